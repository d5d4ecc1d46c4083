// The whole program under valgrind's memcheck on a private Xvfb, with keys typed and q to end it:
// no invalid read or write, no use of undefined values, and nothing leaked when it exits.
#include "tests/program_fixture.h"

#include <X11/keysym.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

using MemcheckTest = ProgramTest;

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(MemcheckTest, RunsCleanUnderMemcheck) {
    const std::filesystem::path log = MakeScratchFolder(scratch) / "memcheck.log";
    // Mesa unloads its driver when the display closes; what only the driver's globals point to
    // would then look lost. Preloaded, the driver stays mapped and is scanned.
    const std::string preload = std::string("LD_PRELOAD=") + MESA_DRIVER_PATH;
    const std::string suppressions = std::string("--suppressions=") + VALGRIND_SUPPRESSIONS;
    const pid_t pid = StartProcess(
        {"/usr/bin/env", preload, VALGRIND_PATH, "--tool=memcheck", "--leak-check=full",
         "--show-leak-kinds=definite,indirect,possible", "--errors-for-leak-kinds=definite,indirect,possible",
         "--error-exitcode=99", "--num-callers=30", suppressions, "--log-file=" + log.string(), programPath},
        "/", session.displayName, false);
    KeepChild(scratch, pid);
    // valgrind runs the program in its own process, so the window carries this pid.
    const Window window = FindProgramWindow(session, pid, 60s);
    ASSERT_NE(window, None) << ReadWholeFile(log);
    FrameDifference difference = WaitForFrame(X(), window, ExpectedGreetingFrame(0), 30s);
    ASSERT_EQ(difference.count, 0) << difference.sample;

    TypeKey(X(), {XK_Up});
    difference = WaitForFrame(X(), window, ExpectedGreetingFrame(1), 30s);
    EXPECT_EQ(difference.count, 0) << "Up under memcheck;" << difference.sample;
    for (const KeyChord& chord : {KeyChord{XK_Down}, KeyChord{XK_Left}, KeyChord{XK_a}, KeyChord{XK_Shift_L, XK_q},
                                  KeyChord{XK_Alt_L, XK_q}, KeyChord{XK_Control_L, XK_Up}, KeyChord{XK_Up}}) {
        TypeKey(X(), chord);
        std::this_thread::sleep_for(200ms);
    }
    SendProtocolMessage(X(), window, "_NET_WM_PING", 1, static_cast<long>(window));
    std::this_thread::sleep_for(2s);
    TypeKey(X(), {XK_q});

    const std::optional<int> status = WaitForProgramExit(pid, 90s);
    const std::string report = ReadWholeFile(log);
    ASSERT_TRUE(status.has_value()) << "still running 90 s after q";
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status) << " (99: memcheck found errors)\n" << report;
    // Leaks count as errors here (--errors-for-leak-kinds), so this line covers them too.
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
}

}  // namespace
