// The fixture of the tests of the Windows executable under Wine: each test in its own Xvfb with
// openbox, in the one Wine prefix of the run; the programs it started and Wine's processes ended
// at the end.
#pragma once

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "tests/expected_frame.h"
#include "tests/wine/wine_session.h"
#include "tests/x_session.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

inline const std::string programExe = BITMAP_HELLO_EXE;

class WineProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartXServer(session)) << "Xvfb did not start";
        ASSERT_TRUE(StartWindowManager(session)) << "openbox did not start";
    }

    void TearDown() override {
        for (pid_t& pid : programs) KillProcess(pid);
        EndWineProcesses(wine);
        StopXSession(session);
    }

    pid_t StartProgram(const std::string& exe = programExe, const std::string& workingDirectory = "/",
                       const std::string& output = "") {
        const pid_t pid = StartWine({exe}, workingDirectory, session.displayName, output);
        programs.push_back(pid);
        return pid;
    }

    // The program's mapped window; None, with the process's state reported, when none shows up.
    Window WaitForProgramWindow(pid_t pid) {
        const Window window = FindProgramWindow(session, pid, 20s);
        if (window == None) {
            const std::optional<int> status = WaitForExit(pid, 0ms);
            if (status) std::replace(programs.begin(), programs.end(), pid, -1);
            ADD_FAILURE() << "no window from the program, which is " << DescribeStatus(status);
        }
        return window;
    }

    // Starts the program, waits for its window and for the first frame, and gives it the focus.
    Window StartAndWaitForFirstFrame(pid_t& pid) {
        pid = StartProgram();
        const Window window = WaitForProgramWindow(pid);
        if (window == None) return None;
        const FrameDifference difference = WaitForFrame(X(), window, ExpectedGreetingFrame(0), 10s);
        EXPECT_EQ(difference.count, 0) << difference.sample;
        Focus(window);
        return window;
    }

    void Focus(Window window) {
        XSetInputFocus(X(), window, RevertToParent, CurrentTime);
        XSync(X(), False);
        // Wine activates its window on FocusIn; give that a moment to be processed.
        std::this_thread::sleep_for(200ms);
    }

    std::optional<int> WaitForProgramExit(pid_t pid, std::chrono::milliseconds limit = 10s) {
        const std::optional<int> status = WaitForExit(pid, limit);
        if (status) std::replace(programs.begin(), programs.end(), pid, -1);
        return status;
    }

    // What the whole-program suite (program_suite.cpp) asks of each back end's fixture.
    static constexpr const char* programSuffix = ".exe";
    static constexpr std::chrono::milliseconds keyFrameLimit = 5s;
    static constexpr std::chrono::milliseconds settleQuiet = 500ms;
    static constexpr std::chrono::milliseconds settleLimit = 10s;

    Window WindowOf(pid_t pid) { return WaitForProgramWindow(pid); }

    std::filesystem::path ProgramCopy(const std::string& stem, const std::string& suffix) {
        std::filesystem::path copy = MakeScratchDirectory("copies") / (stem + suffix);
        std::filesystem::copy_file(programExe, copy, std::filesystem::copy_options::overwrite_existing);
        return copy;
    }

    std::filesystem::path MakeScratchDirectory(const std::string& name) {
        std::filesystem::path directory = std::filesystem::path(wine.directory) / name;
        std::filesystem::create_directories(directory);
        return directory;
    }

    Display* X() { return session.display; }

    XSession session;
    std::vector<pid_t> programs;
};

// The whole-program suite runs on this fixture under Wine.
using ProgramSuite = WineProgramTest;
