// The fixture of the tests of the Windows executable under Wine: each test in its own Xvfb with
// openbox, in the one Wine prefix of the run; the programs it started and Wine's processes ended
// at the end. Also the Wine fixture of the whole-program suite (tests/program_suite.h).
#pragma once

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "tests/expected_frame.h"
#include "tests/wine/wine_session.h"
#include "tests/x_session.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

inline const std::string programExe = BITMAP_HELLO_EXE;
inline const std::string programPath = programExe;

class WineProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartXServer(session)) << "Xvfb did not start";
        ASSERT_TRUE(StartWindowManager(session)) << "openbox did not start";
    }

    void TearDown() override {
        // Wine's own processes first, so that none is left using a scratch folder.
        EndWineProcesses(wine);
        ClearScratch(scratch);
        StopXSession(session);
    }

    pid_t StartProgram(const std::string& exe = programExe, const std::string& workingDirectory = "/",
                       const std::string& output = "") {
        return KeepChild(scratch, StartWine({exe}, workingDirectory, session.displayName, output));
    }

    // The program's mapped window (found once, then remembered); None, with the process's state
    // reported, when none shows up.
    Window WaitForProgramWindow(pid_t pid) {
        Window& window = windows[pid];
        if (window != None) return window;
        window = FindProgramWindow(session, pid, 20s);
        if (window == None) {
            const std::optional<int> status = WaitForKeptChild(scratch, pid, 0ms);
            ADD_FAILURE() << "no window from the program, which is " << DescribeStatus(status);
        }
        return window;
    }

    // Starts the program, waits for its window and for the first frame, and gives it the focus.
    Window StartAndWaitForFirstFrame(pid_t& pid) {
        pid = StartProgram();
        return WaitForFirstFrame(pid) ? WaitForProgramWindow(pid) : None;
    }

    void Focus(Window window) {
        XSetInputFocus(X(), window, RevertToParent, CurrentTime);
        XSync(X(), False);
        // Wine activates its window on FocusIn; give that a moment to be processed.
        std::this_thread::sleep_for(200ms);
    }

    std::optional<int> WaitForProgramExit(pid_t pid, std::chrono::milliseconds limit = exitLimit) {
        return WaitForKeptChild(scratch, pid, limit);
    }

    // What the whole-program suite asks of each back end's fixture (tests/program_suite.h).
    static constexpr const char* programSuffix = ".exe";
    static constexpr std::chrono::milliseconds keyFrameLimit = 5s;
    static constexpr std::chrono::milliseconds settleQuiet = 500ms;
    static constexpr std::chrono::milliseconds settleLimit = 10s;
    static constexpr std::chrono::milliseconds exitLimit = 10s;
    static constexpr const char* workingDirectoryUnseen =
        "Wine keeps a Windows program's working directory inside the process, out of /proc's sight "
        "(WineProgramTest.WorkingDirectoryIsTheExecutablesFolder reads it through the key log tool)";

    bool WaitForFirstFrame(pid_t pid) {
        const Window window = WaitForProgramWindow(pid);
        if (window == None) return false;
        const FrameDifference difference = WaitForFrame(X(), window, ExpectedGreetingFrame(0), 10s);
        EXPECT_EQ(difference.count, 0) << difference.sample;
        Focus(window);
        return true;
    }

    WindowFacts ReadWindowFacts(pid_t pid) { return ::ReadWindowFacts(X(), WaitForProgramWindow(pid)); }
    ExpectedFrame ReadFrame(pid_t pid) { return ReadWindowFrame(X(), WaitForProgramWindow(pid)); }
    void TypeKeys(const KeyNames& names) { ::TypeKeys(X(), names); }
    void PressKey(const std::string& name) { SendKeyEvent(X(), name, true); }
    void ReleaseKey(const std::string& name) { SendKeyEvent(X(), name, false); }
    void SetKeyRepeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval) {
        ::SetKeyRepeat(X(), delay, interval);
    }
    void SendCloseRequest(pid_t pid) {
        SendProtocolMessage(X(), WaitForProgramWindow(pid), "WM_DELETE_WINDOW", CurrentTime);
    }
    bool WindowGone(pid_t pid) { return WindowDestroyed(X(), WaitForProgramWindow(pid)); }

    Display* X() { return session.display; }

    XSession session;
    Scratch scratch;
    std::map<pid_t, Window> windows;
};

// The whole-program suite runs on this fixture under Wine, its cases named WineSuite.*.
using WineSuite = WineProgramTest;
#define PROGRAM_SUITE WineSuite
