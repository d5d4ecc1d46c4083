// The fixture of the whole-program tests on X11: a private Xvfb for each test, the programs it
// started killed and its temporary folders removed at the end. Also the X11 fixture of the
// whole-program suite (tests/program_suite.h).
#pragma once

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "tests/frame_polling.h"
#include "tests/program_suite.h"
#include "tests/x_session.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

inline const std::string programPath = BITMAP_HELLO_PATH;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartXServer(session)) << "Xvfb did not start"; }

    void TearDown() override {
        ClearScratch(scratch);
        StopXSession(session);
    }

    pid_t StartProgram(const std::string& path = programPath, const std::string& workingDirectory = "/") {
        return KeepChild(scratch, StartProcess({path}, workingDirectory, session.displayName, false));
    }

    // Starts the program and waits for its window to show the first frame.
    Window StartAndWaitForFirstFrame(pid_t& pid) {
        pid = StartProgram();
        return WaitForFirstFrame(pid) ? WindowOf(pid) : None;
    }

    // The exit status, reaping the program; nothing if it is still running after `limit`.
    std::optional<int> WaitForProgramExit(pid_t pid, std::chrono::milliseconds limit = exitLimit) {
        return WaitForKeptChild(scratch, pid, limit);
    }

    Display* X() { return session.display; }

    // What the whole-program suite asks of each back end's fixture (tests/program_suite.h).
    static constexpr const char* programSuffix = ".bin";
    static constexpr std::chrono::milliseconds keyFrameLimit = 3s;
    static constexpr std::chrono::milliseconds settleQuiet = 300ms;
    static constexpr std::chrono::milliseconds settleLimit = 5s;
    static constexpr std::chrono::milliseconds exitLimit = 3s;
    static constexpr const char* workingDirectoryUnseen = nullptr;

    // The program's window (found once, then remembered), or None.
    Window WindowOf(pid_t pid) {
        Window& window = windows[pid];
        if (window == None) window = FindProgramWindow(session, pid);
        return window;
    }

    bool WaitForFirstFrame(pid_t pid) {
        const Window window = WindowOf(pid);
        if (window == None) {
            ADD_FAILURE() << "no window from the program";
            return false;
        }
        const FrameDifference difference = WaitForFrame(X(), window, ExpectedGreetingFrame(0));
        EXPECT_EQ(difference.count, 0) << difference.sample;
        return true;
    }

    WindowFacts ReadWindowFacts(pid_t pid) { return ::ReadWindowFacts(X(), WindowOf(pid)); }
    ExpectedFrame ReadFrame(pid_t pid) { return ReadWindowFrame(X(), WindowOf(pid)); }
    void TypeKeys(const KeyNames& names) { ::TypeKeys(X(), names); }
    void PressKey(const std::string& name) { SendKeyEvent(X(), name, true); }
    void ReleaseKey(const std::string& name) { SendKeyEvent(X(), name, false); }
    void SetKeyRepeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval) {
        ::SetKeyRepeat(X(), delay, interval);
    }
    void SendCloseRequest(pid_t pid) { SendProtocolMessage(X(), WindowOf(pid), "WM_DELETE_WINDOW", CurrentTime); }
    bool WindowGone(pid_t pid) { return WindowDestroyed(X(), WindowOf(pid)); }

    XSession session;
    Scratch scratch;
    std::map<pid_t, Window> windows;
};

// The whole-program suite runs on this fixture on X11, its cases named X11Suite.*.
using X11Suite = ProgramTest;
#define PROGRAM_SUITE X11Suite
