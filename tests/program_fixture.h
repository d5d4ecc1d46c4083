// The fixture of the whole-program tests: a private Xvfb for each test, the programs it started
// killed and its temporary folders removed at the end.
#pragma once

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "tests/x_session.h"

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline const std::string programPath = BITMAP_HELLO_PATH;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartXServer(session)) << "Xvfb did not start"; }

    void TearDown() override {
        for (pid_t& pid : programs) KillProcess(pid);
        StopXSession(session);
        for (const std::filesystem::path& directory : temporaryDirectories) std::filesystem::remove_all(directory);
    }

    pid_t StartProgram(const std::string& path = programPath, const std::string& workingDirectory = "/") {
        const pid_t pid = StartProcess({path}, workingDirectory, session.displayName, false);
        programs.push_back(pid);
        return pid;
    }

    // Starts the program and waits for its window to show the first frame.
    Window StartAndWaitForFirstFrame(pid_t& pid) {
        pid = StartProgram();
        const Window window = FindProgramWindow(session, pid);
        if (window == None) return None;
        const FrameDifference difference = WaitForFrame(session.display, window, ExpectedGreetingFrame(0));
        EXPECT_EQ(difference.count, 0) << difference.sample;
        return window;
    }

    // The exit status, reaping the program; nothing if it is still running after `limit`.
    std::optional<int> WaitForProgramExit(pid_t pid, std::chrono::milliseconds limit = 3s) {
        const std::optional<int> status = WaitForExit(pid, limit);
        if (status) std::replace(programs.begin(), programs.end(), pid, -1);
        return status;
    }

    // What the whole-program suite (program_suite.cpp) asks of each back end's fixture.
    static constexpr const char* programSuffix = ".bin";
    static constexpr std::chrono::milliseconds keyFrameLimit = 3s;   // a typed key's frame shows within
    static constexpr std::chrono::milliseconds settleQuiet = 300ms;  // no change for this long: settled
    static constexpr std::chrono::milliseconds settleLimit = 5s;

    // The program's window, or None.
    Window WindowOf(pid_t pid) { return FindProgramWindow(session, pid); }

    // A copy of the program named `stem` + `suffix` in a folder of this test's own.
    std::filesystem::path ProgramCopy(const std::string& stem, const std::string& suffix) {
        if (copiesDirectory.empty()) copiesDirectory = MakeTemporaryDirectory();
        std::filesystem::path copy = copiesDirectory / (stem + suffix);
        std::filesystem::copy_file(programPath, copy, std::filesystem::copy_options::overwrite_existing);
        return copy;
    }

    std::filesystem::path MakeTemporaryDirectory() {
        char pattern[] = "/tmp/bitmap-hello-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        temporaryDirectories.emplace_back(pattern);
        return temporaryDirectories.back();
    }

    Display* X() { return session.display; }

    XSession session;
    std::vector<pid_t> programs;
    std::vector<std::filesystem::path> temporaryDirectories;
    std::filesystem::path copiesDirectory;
};

// The whole-program suite runs on this fixture natively.
using ProgramSuite = ProgramTest;
