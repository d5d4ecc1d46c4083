// The fixture of the whole-program tests on Wayland: a private headless sway for each test with
// the tests' own virtual keyboard, the programs it started killed and its temporary folders
// removed at the end. Also the Wayland fixture of the whole-program suite (tests/program_suite.h).
#pragma once

#include <gtest/gtest.h>

#include "tests/child_process.h"
#include "tests/frame_polling.h"
#include "tests/program_suite.h"
#include "tests/wayland_session.h"

#include <filesystem>
#include <optional>
#include <string>

inline const std::string programPath = BITMAP_HELLO_PATH;

class WaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartSway(session, 1024, 768)) << "sway did not start";
        ASSERT_TRUE(StartKeyboard(session)) << "the virtual keyboard did not start";
    }

    void TearDown() override {
        ClearScratch(scratch);
        StopWaylandSession(session);
    }

    pid_t StartProgram(const std::string& path = programPath, const std::string& workingDirectory = "/") {
        return KeepChild(scratch, StartWithEnvironment({path}, workingDirectory, ClientEnvironment(session), false));
    }

    // Starts the program and waits until its window shows the first frame.
    SwayView StartAndWaitForFirstFrame(pid_t& pid) {
        pid = StartProgram();
        return WaitForFirstFrame(pid) ? FindSwayView(session, pid) : SwayView{};
    }

    std::optional<int> WaitForProgramExit(pid_t pid, std::chrono::milliseconds limit = exitLimit) {
        return WaitForKeptChild(scratch, pid, limit);
    }

    // The font shown once the window has stopped changing for `quiet`; -1 if it never does.
    int SettledFont(pid_t pid, std::chrono::milliseconds quiet = settleQuiet) {
        return GreetingFontShown(PollUntilSettled([&] { return ReadFrame(pid); }, quiet, settleLimit));
    }

    // sway's criteria for the program's window.
    static std::string Criteria(pid_t pid) { return "[pid=" + std::to_string(pid) + "]"; }

    // What the whole-program suite asks of each back end's fixture (tests/program_suite.h).
    static constexpr const char* programSuffix = ".bin";
    static constexpr std::chrono::milliseconds keyFrameLimit = 5s;
    static constexpr std::chrono::milliseconds settleQuiet = 300ms;
    static constexpr std::chrono::milliseconds settleLimit = 5s;
    static constexpr std::chrono::milliseconds exitLimit = 3s;
    static constexpr const char* workingDirectoryUnseen = nullptr;

    bool WaitForFirstFrame(pid_t pid) {
        if (!WaitForSwayView(session, pid).found) {
            ADD_FAILURE() << "no window of the program in sway's tree";
            return false;
        }
        const FrameDifference difference = WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(0));
        EXPECT_EQ(difference.count, 0) << difference.sample;
        return true;
    }

    WindowFacts ReadWindowFacts(pid_t pid) {
        const SwayView view = WaitForSwayView(session, pid);
        // sway floats a top level whose smallest and largest sizes are the same.
        return {view.found, view.title, view.width, view.height, view.type == "floating_con"};
    }

    ExpectedFrame ReadFrame(pid_t pid) { return CaptureView(session, pid); }

    void TypeKeys(const KeyNames& names) {
        std::string chord;
        for (const std::string& name : names) chord += (chord.empty() ? "" : "+") + name;
        EXPECT_TRUE(SendKeys(session, "tap " + chord)) << chord;
    }

    void PressKey(const std::string& name) { EXPECT_TRUE(SendKeys(session, "press " + name)) << name; }
    void ReleaseKey(const std::string& name) { EXPECT_TRUE(SendKeys(session, "release " + name)) << name; }

    void SetKeyRepeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval) {
        EXPECT_TRUE(SwayMessage(session, {"input", "type:keyboard", "repeat_delay", std::to_string(delay.count())}));
        EXPECT_TRUE(SwayMessage(session, {"input", "type:keyboard", "repeat_rate",
                                          std::to_string(std::chrono::milliseconds(1s) / interval)}));
    }

    // xdg_toplevel's close event, as the title bar's button sends it.
    void SendCloseRequest(pid_t pid) { EXPECT_TRUE(SwayMessage(session, {Criteria(pid), "kill"})); }

    bool WindowGone(pid_t pid) { return !FindSwayView(session, pid).found; }

    WaylandSession session;
    Scratch scratch;
};

// The whole-program suite runs on this fixture on Wayland, its cases named WaylandSuite.*.
using WaylandSuite = WaylandTest;
#define PROGRAM_SUITE WaylandSuite
