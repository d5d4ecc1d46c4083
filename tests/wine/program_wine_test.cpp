// The Windows executable under Wine, checked from outside as the X11 program is: each test in its
// own Xvfb with openbox, one fresh Wine prefix for the whole run. Window and caption, centring on
// two monitors, frames read back with XGetImage, keys typed through XTEST, close requests, the
// working directory and the screen saver.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "tests/expected_frame.h"
#include "tests/wine/wine_program_fixture.h"
#include "tests/wine/wine_session.h"
#include "tests/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

const std::string screenSaverFlagExe = SCREENSAVER_FLAG_EXE;
const std::string keylogExe = KEYLOG_EXE;
const std::string sessionEndExe = SESSION_END_EXE;
const std::string withoutHighResolutionTimerExe = WITHOUT_HIGH_RESOLUTION_TIMER_EXE;

std::pair<int, int> ClientSize(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
}

TEST_F(WineProgramTest, ResizeAndMaximiseRequestsLeaveTheClientArea) {
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    const PropertyValue actions = ReadProperty(X(), window, "_NET_WM_ALLOWED_ACTIONS");
    const auto allowed = [&](const char* name) {
        const long atom = static_cast<long>(XInternAtom(X(), name, False));
        return std::find(actions.items.begin(), actions.items.end(), atom) != actions.items.end();
    };
    EXPECT_FALSE(allowed("_NET_WM_ACTION_RESIZE"));
    // A pager's maximise request, then a plain resize by another client.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(X(), "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(X(), "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(X(), "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 2;
    XSendEvent(X(), DefaultRootWindow(X()), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XResizeWindow(X(), window, 900, 650);
    XSync(X(), False);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(ClientSize(X(), window), std::make_pair(480, 270));
    const FrameDifference difference = WaitForFrame(X(), window, ExpectedGreetingFrame(0));
    EXPECT_EQ(difference.count, 0) << difference.sample;
}

TEST_F(WineProgramTest, CentredOnTheMonitorUnderThePointer) {
    // Two 640 x 720 monitors side by side on the 1280 x 720 screen.
    ASSERT_TRUE(RunXrandr(session, {"--setmonitor", "LEFT", "640/170x720/190+0+0", "screen"}));
    ASSERT_TRUE(RunXrandr(session, {"--setmonitor", "RIGHT", "640/170x720/190+640+0", "none"}));
    struct Case {
        const char* what;
        int pointerX, pointerY;
        int monitorLeft;
    };
    const Case cases[] = {{"right monitor", 1000, 300, 640}, {"left monitor", 100, 700, 0}};
    for (const Case& c : cases) {
        XWarpPointer(X(), None, DefaultRootWindow(X()), 0, 0, 0, 0, c.pointerX, c.pointerY);
        XSync(X(), False);
        pid_t pid = StartProgram();
        const Window window = WaitForProgramWindow(pid);
        ASSERT_NE(window, None) << c.what;
        // The window (frame included) is centred: the client area sits exactly in the middle
        // across, and below the middle by half the caption's height.
        const auto [x, y] = RootPosition(X(), window);
        EXPECT_EQ(x, c.monitorLeft + (640 - 480) / 2) << c.what;
        EXPECT_GE(y, (720 - 270) / 2) << c.what;
        EXPECT_LE(y, (720 - 270) / 2 + 20) << c.what;
        KillProcess(pid);
    }
}

// Wine keeps the Windows working directory to itself (the Unix one stays where the process
// started), so the key log tool, which starts as the program does, reports it.
TEST_F(WineProgramTest, WorkingDirectoryIsTheExecutablesFolder) {
    // A folder name with a space and non-ASCII letters, deep enough to need a second try at
    // reading the module path.
    std::filesystem::path deep = MakeScratchFolder(scratch) / "with space \xC3\xA9\xE2\x82\xAC";
    for (int i = 0; i < 3; ++i) deep /= std::string(100, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    const std::filesystem::path copy = deep / "win32_keylog.exe";
    std::filesystem::copy_file(keylogExe, copy, std::filesystem::copy_options::overwrite_existing);
    const std::string output = wine.directory + "/keylog-cwd.txt";
    StartProgram(copy.string(), "/", output);
    std::string expected = "cwd Z:" + deep.string();
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(WaitForLine(output, "cwd ", 20s), expected);
}

std::string ScreenSaverFlag(const std::string& displayName, const std::string& set = "") {
    const std::string output = wine.directory + "/screensaver.txt";
    std::vector<std::string> argv = {screenSaverFlagExe};
    if (!set.empty()) argv.push_back(set);
    pid_t pid = StartWine(argv, "/", displayName, output);
    if (!WaitForExit(pid, 30s)) KillProcess(pid);
    std::ifstream file(output);
    std::string line;
    std::getline(file, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

TEST_F(WineProgramTest, ScreenSaverOffWhileOpenThenAsBefore) {
    // SystemParametersInfo's saver flag is shared by the session's processes under Wine, so a
    // second program sees what the first one set.
    for (const std::string before : {"1", "0"}) {
        ASSERT_EQ(ScreenSaverFlag(session.displayName, before), "active " + before);
        pid_t pid = -1;
        const Window window = StartAndWaitForFirstFrame(pid);
        ASSERT_NE(window, None);
        EXPECT_EQ(ScreenSaverFlag(session.displayName), "active 0") << "before: " << before;
        TypeKey(X(), {XK_q});
        const std::optional<int> status = WaitForProgramExit(pid);
        ASSERT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
        EXPECT_EQ(ScreenSaverFlag(session.displayName), "active " + before) << "not restored";
    }
}

// Ctrl+C in the console that the program runs in ends it without ExitProgram. The process's
// execution state goes with it, but the session's saver flag would stay off until logoff.
TEST_F(WineProgramTest, ScreenSaverBackWhenCtrlCInTheConsoleEndsTheProgram) {
    ASSERT_EQ(ScreenSaverFlag(session.displayName, "1"), "active 1");
    Terminal terminal;
    const pid_t pid = StartWineOnTerminal({programExe}, terminal, session.displayName);
    ASSERT_GT(pid, 0);
    KeepChild(scratch, pid);
    const Window window = WaitForProgramWindow(pid);
    const FrameDifference difference = WaitForFrame(X(), window, ExpectedGreetingFrame(0), 10s);
    EXPECT_EQ(difference.count, 0) << difference.sample;
    EXPECT_EQ(ScreenSaverFlag(session.displayName), "active 0");
    EXPECT_EQ(write(terminal.master, "\x03", 1), 1);
    const std::optional<int> status = WaitForProgramExit(pid);
    close(terminal.master);
    ASSERT_TRUE(status) << "Ctrl+C did not end the program";
    EXPECT_EQ(ScreenSaverFlag(session.displayName), "active 1") << "not restored";
}

// At log-off the window gets WM_QUERYENDSESSION, then WM_ENDSESSION, after which the system may
// end the process at once, without ExitProgram: the flag must be back when WM_ENDSESSION returns.
// A process that the system leaves running ends by itself.
TEST_F(WineProgramTest, ScreenSaverBackWhenTheSessionEnds) {
    struct Case {
        const char* what;
        bool terminated;
        const char* status;  // the program's, as Windows reports it
    };
    const Case cases[] = {{"ended by the system at once", true, "exit 99"}, {"left running", false, "exit 0"}};
    for (const Case& c : cases) {
        // A process with a window reads the X server's own saver, which a process ended at once
        // may have left switched off (its last request never sent): both are switched on.
        XSetScreenSaver(X(), -1, -1, DefaultBlanking, DefaultExposures);
        XSync(X(), False);
        ASSERT_EQ(ScreenSaverFlag(session.displayName, "1"), "active 1") << c.what;
        pid_t pid = -1;
        ASSERT_NE(StartAndWaitForFirstFrame(pid), None) << c.what;
        EXPECT_EQ(ScreenSaverFlag(session.displayName), "active 0") << c.what;
        std::vector<std::string> argv = {sessionEndExe};
        if (!c.terminated) argv.push_back("stay");
        const std::string output = wine.directory + "/session-end.txt";
        pid_t ender = StartWine(argv, "/", session.displayName, output);
        const std::optional<int> ended = WaitForExit(ender, 30s);
        if (!ended) KillProcess(ender);
        EXPECT_TRUE(ExitedWith(ended, 0)) << c.what << ": the session end tool is " << DescribeStatus(ended);
        EXPECT_EQ(ReadLines(output), (std::vector<std::string>{"active 1", c.status})) << c.what;
        EXPECT_TRUE(WaitForProgramExit(pid)) << c.what;
        EXPECT_EQ(ScreenSaverFlag(session.displayName), "active 1") << c.what << ": not restored";
    }
}

// The calls of a relay trace into the pause's functions, in order, each as "module.Name(arguments)".
std::vector<std::string> TracedPauseCalls(const std::string& trace) {
    std::vector<std::string> calls;
    for (const std::string& line : ReadLines(trace)) {
        const std::size_t call = line.find(":Call ");
        const std::size_t end = line.find(") ret=");
        if (call == std::string::npos || end == std::string::npos) continue;
        const std::string name = line.substr(call + 6, end + 1 - call - 6);
        if (name.rfind("KERNEL32.", 0) == 0 || name.rfind("winmm.", 0) == 0) calls.push_back(name);
    }
    return calls;
}

// The calls the pause makes, seen through Wine's relay trace (limited to them by RelayInclude).
// Wine's own sleep is exact, so the timer period's effect cannot show here, only its use.
TEST_F(WineProgramTest, PauseWaitsOnAHighResolutionTimerElseRaisesTheTimerPeriodUntilEveryEnding) {
    const std::string traced =
        "kernel32.CreateWaitableTimerExW;kernel32.SetWaitableTimer;winmm.timeBeginPeriod;winmm.timeEndPeriod";
    const pid_t setting = StartWine(
        {"reg", "add", "HKCU\\Software\\Wine\\Debug", "/v", "RelayInclude", "/t", "REG_SZ", "/d", traced, "/f"}, "/",
        session.displayName);
    ASSERT_TRUE(ExitedWith(WaitForExit(setting, 30s), 0));
    enum class Ending { quitKey, sessionEnd, ctrlC };
    struct Case {
        const char* what;
        bool highResolutionTimer;  // whether Windows has one: the program, else its test build
        Ending ending;
    };
    const Case cases[] = {
        {"a high-resolution timer", true, Ending::quitKey},
        {"no high-resolution timer, ended by q", false, Ending::quitKey},
        {"no high-resolution timer, ended with the session", false, Ending::sessionEnd},
        {"no high-resolution timer, ended by Ctrl+C", false, Ending::ctrlC},
    };
    const std::string raised = "winmm.timeBeginPeriod(00000001)";
    const std::string givenBack = "winmm.timeEndPeriod(00000001)";
    int run = 0;
    for (const Case& c : cases) {
        // A file of its own each time: Wine's system processes, started by the first run, write
        // to the one they inherited.
        const std::string trace = wine.directory + "/relay-" + std::to_string(++run) + ".txt";
        Terminal terminal;
        setenv("WINEDEBUG", "-all,+relay", 1);
        const std::string& exe = c.highResolutionTimer ? programExe : withoutHighResolutionTimerExe;
        const auto started = std::chrono::steady_clock::now();
        const pid_t pid = StartWineOnTerminal({exe}, terminal, session.displayName, trace);
        setenv("WINEDEBUG", "-all,err+module", 1);
        ASSERT_GT(pid, 0) << c.what;
        KeepChild(scratch, pid);
        const Window window = WaitForProgramWindow(pid);
        ASSERT_NE(window, None) << c.what;
        // The first pause has begun: the ending comes after it.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (TracedPauseCalls(trace).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_FALSE(TracedPauseCalls(trace).empty()) << c.what << ": none of the pause's calls traced";
        switch (c.ending) {
            case Ending::quitKey:
                Focus(window);
                TypeKey(X(), {XK_q});
                break;
            case Ending::sessionEnd: {
                pid_t ender = StartWine({sessionEndExe}, "/", session.displayName, wine.directory + "/session-end.txt");
                if (!WaitForExit(ender, 30s)) KillProcess(ender);
                break;
            }
            case Ending::ctrlC: EXPECT_EQ(write(terminal.master, "\x03", 1), 1); break;
        }
        EXPECT_TRUE(WaitForProgramExit(pid)) << c.what << ": still running";
        const auto ran =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        close(terminal.master);
        const std::vector<std::string> calls = TracedPauseCalls(trace);
        if (c.highResolutionTimer) {
            ASSERT_FALSE(calls.empty()) << c.what << ": no timer made";
            // Its third argument is the flags: CREATE_WAITABLE_TIMER_HIGH_RESOLUTION.
            EXPECT_EQ(calls[0].rfind("KERNEL32.CreateWaitableTimerExW(00000000,00000000,00000002,", 0), 0u)
                << c.what << ": " << calls[0];
            const auto waits = std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
                return call.rfind("KERNEL32.SetWaitableTimer(", 0) == 0;
            });
            // One wait a pause, at most a pause every 10 ms; a second wait when the first ends early.
            EXPECT_GE(waits, 3) << c.what << ": the timer is not what the pauses wait on";
            EXPECT_LE(waits, 2 * (ran.count() / 10 + 1))
                << c.what << ": waits that end at once, in " << ran.count() << " ms";
            EXPECT_EQ(std::count(calls.begin(), calls.end(), raised), 0) << c.what;
        } else {
            EXPECT_EQ(calls, (std::vector<std::string>{raised, givenBack})) << c.what;
        }
    }
}

// No display at all: both the window and the full-screen attempt fail, and the keys come from the
// console, here a terminal whose input Wine turns into console key events.
class WineConsoleTest : public ::testing::Test {
protected:
    void TearDown() override {
        KillProcess(pid);
        EndWineProcesses(wine);
        if (terminal.master >= 0) close(terminal.master);
    }

    void Type(const std::string& bytes) {
        ASSERT_EQ(write(terminal.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    Terminal terminal;
    pid_t pid = -1;
};

// The key lines of the key log tool's output (spaces are lost on the terminal: "keyFF48"). The
// console draws its screen with cursor moves, which on a loaded machine may stand in for the end of
// the line before, so a key line is taken from its "key" on, not from a line's start.
std::vector<std::string> KeyLines(const std::string& text) {
    std::vector<std::string> keys;
    for (std::size_t at = text.find("key"); at != std::string::npos; at = text.find("key", at + 1)) {
        const std::size_t end = text.find_first_not_of("0123456789ABCDEF", at + 3);
        if (end == std::string::npos || text[end] != '\n' || end < at + 5) continue;
        keys.push_back(text.substr(at, end - at));
    }
    return keys;
}

TEST_F(WineConsoleTest, KeysComeFromTheConsoleWhenNoDisplayOpens) {
    pid = StartWineOnTerminal({keylogExe}, terminal);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForTerminalText(terminal, "open-1", 30s)) << "no display expected:\n" << TerminalText(terminal);
    struct Case {
        const char* what;
        std::string typed;
        std::string logged;
    };
    const Case cases[] = {
        {"Up", "\x1B[A", "keyFF48"}, {"Down", "\x1B[B", "keyFF50"}, {"Ctrl+Up", "\x1B[1;5A", "keyFF8D"},
        {"F1", "\x1BOP", "keyFF3B"}, {"q", "q", "key71"},           {"Shift+q", "Q", "key51"},
        {"Ctrl+q", "\x11", "key11"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        Type(c.typed);
        expected.push_back(c.logged);
        EXPECT_TRUE(WaitForTerminalText(terminal, c.logged + "\n", 5s)) << c.what;
    }
    EXPECT_EQ(KeyLines(TerminalText(terminal)), expected);
}

TEST_F(WineConsoleTest, QTypedInTheConsoleEndsTheProgramWithStatusZero) {
    pid = StartWineOnTerminal({programExe}, terminal);
    ASSERT_GT(pid, 0);
    // Held by the terminal until the console reads it.
    Type("q");
    const std::optional<int> status = WaitForExit(pid, 30s);
    if (status) pid = -1;
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
}

}  // namespace
