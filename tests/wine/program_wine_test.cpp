// The Windows executable under Wine, checked from outside as the X11 program is: each test in its
// own Xvfb with openbox, one fresh Wine prefix for the whole run. Window and caption, centring on
// two monitors, frames read back with XGetImage, keys typed through XTEST, close requests, the
// working directory and the screen saver.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "tests/expected_frame.h"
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
#include <sstream>
#include <thread>

namespace {

const std::string programExe = BITMAP_HELLO_EXE;
const std::string screenSaverProbeExe = SCREENSAVER_PROBE_EXE;
const std::string keylogExe = KEYLOG_EXE;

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

    std::filesystem::path MakeScratchDirectory(const std::string& name) {
        std::filesystem::path directory = std::filesystem::path(wine.directory) / name;
        std::filesystem::create_directories(directory);
        return directory;
    }

    Display* X() { return session.display; }

    XSession session;
    std::vector<pid_t> programs;
};

std::pair<int, int> ClientSize(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
}

struct StepCase {
    KeyChord key;
    int font;  // shown once the key has been handled
    const char* what;
};

bool RunXrandr(const XSession& session, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {XRANDR_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_t pid = StartProcess(argv, "/", session.displayName, true);
    const std::optional<int> status = WaitForExit(pid, 5s);
    if (!status) KillProcess(pid);
    return ExitedWith(status, 0);
}

// Each step must show a frame different from the one before it, or it would pass unseen.
void TypeAndExpectFonts(Display* display, Window window, const std::vector<StepCase>& steps, int startFont) {
    int previous = startFont;
    for (const StepCase& step : steps) {
        ASSERT_NE(CompareFrames(ExpectedGreetingFrame(previous), ExpectedGreetingFrame(step.font)).count, 0)
            << step.what << ": fonts " << previous << " and " << step.font << " draw the greeting alike";
        TypeKey(display, step.key);
        const FrameDifference difference = WaitForFrame(display, window, ExpectedGreetingFrame(step.font), 5s);
        ASSERT_EQ(difference.count, 0) << step.what << ": font " << step.font << " not shown;" << difference.sample;
        previous = step.font;
    }
}

TEST_F(WineProgramTest, FixedSizeWindowCaptionedWithTheRenamedFileName) {
    struct Case {
        std::string fileName;
        std::string caption;  // _NET_WM_NAME, UTF-8
    };
    const Case cases[] = {
        {"bitmap-hello.exe", "bitmap-hello"},
        {"my prog.v2.exe", "my prog.v2"},
        {"caf\xC3\xA9 \xE2\x82\xAC.exe", "caf\xC3\xA9 \xE2\x82\xAC"},
    };
    const std::filesystem::path directory = MakeScratchDirectory("captions");
    for (const Case& c : cases) {
        const std::filesystem::path copy = directory / c.fileName;
        std::filesystem::copy_file(programExe, copy, std::filesystem::copy_options::overwrite_existing);
        pid_t pid = StartProgram(copy.string());
        const Window window = WaitForProgramWindow(pid);
        ASSERT_NE(window, None) << c.fileName;
        EXPECT_EQ(ReadProperty(X(), window, "_NET_WM_NAME").bytes, c.caption) << c.fileName;
        EXPECT_EQ(ClientSize(X(), window), std::make_pair(480, 270)) << c.fileName;
        // No sizing border: Wine tells the window manager that the size is fixed, and openbox
        // then offers neither resizing nor maximising.
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(X(), window, &hints, &supplied));
        EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize) << c.fileName;
        EXPECT_EQ(std::make_pair(hints.min_width, hints.min_height), std::make_pair(480, 270)) << c.fileName;
        EXPECT_EQ(std::make_pair(hints.max_width, hints.max_height), std::make_pair(480, 270)) << c.fileName;
        KillProcess(pid);
    }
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

TEST_F(WineProgramTest, UpAndDownStepThroughTheFontsAndWrap) {
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    TypeAndExpectFonts(X(), window,
                       {
                           {{XK_Down}, 5, "Down from 0 wraps"},
                           {{XK_Up}, 0, "Up from 5 wraps"},
                           {{XK_Up}, 1, "Up"},
                           {{XK_Shift_L, XK_Up}, 2, "Shift+Up"},
                           {{XK_KP_Up}, 3, "keypad 8, Num Lock off"},
                           {{XK_Up}, 4, "Up"},
                           {{XK_Up}, 5, "Up"},
                           {{XK_Up}, 0, "sixth Up"},
                           {{XK_Shift_L, XK_Down}, 5, "Shift+Down"},
                           {{XK_KP_Down}, 4, "keypad 2, Num Lock off"},
                       },
                       0);
}

TEST_F(WineProgramTest, OtherKeysChangeNothing) {
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    const KeyChord ignored[] = {
        {XK_Shift_L, XK_q},
        {XK_Left},
        {XK_Right},
        {XK_Return},
        {XK_space},
        {XK_Control_L, XK_Up},
        {XK_Control_L, XK_Down},
        {XK_Alt_L, XK_Up},
        {XK_Alt_L, XK_Down},
        {XK_Shift_L, XK_KP_Up},
        {XK_F10},
        {XK_Alt_L, XK_q},
        {XK_Alt_L, XK_Escape},
        {XK_Control_L, XK_q},
        {XK_Shift_L},
        {XK_Caps_Lock},
        {XK_q},
        {XK_Caps_Lock},
        {XK_Home},
        {XK_Down},
        {XK_Up},
    };
    // Caps Lock makes the q between the two Caps Lock presses a "Q"; the closing Down and Up
    // cancel out, and the Up after them shows that every key before it has been read.
    for (const KeyChord& chord : ignored) TypeKey(X(), chord);
    TypeAndExpectFonts(X(), window, {{{XK_Up}, 1, "Up after the ignored keys"}}, 0);
    EXPECT_TRUE(ProcessRunning(pid));
}

TEST_F(WineProgramTest, QuitKeysAndCloseRequestEndWithStatusZero) {
    struct Case {
        const char* what;
        KeyChord key;  // empty: a WM_DELETE_WINDOW message instead
    };
    const Case cases[] = {{"Escape", {XK_Escape}}, {"q", {XK_q}}, {"close request", {}}};
    for (const Case& c : cases) {
        pid_t pid = -1;
        const Window window = StartAndWaitForFirstFrame(pid);
        ASSERT_NE(window, None) << c.what;
        if (c.key.empty()) {
            SendProtocolMessage(X(), window, "WM_DELETE_WINDOW", CurrentTime);
        } else {
            TypeKey(X(), c.key);
        }
        const std::optional<int> status = WaitForProgramExit(pid);
        EXPECT_TRUE(ExitedWith(status, 0)) << c.what << ": " << DescribeStatus(status);
        TakeXErrors();
    }
}

TEST_F(WineProgramTest, CloseRequestLeavesTheWindowUntilItsTurn) {
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    for (int i = 0; i < 3; ++i) TypeKey(X(), {XK_Up});
    SendProtocolMessage(X(), window, "WM_DELETE_WINDOW", CurrentTime);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    // The three Ups are read one a pass before the close request: font 3 must show.
    const FrameDifference difference = WaitForFrame(X(), window, ExpectedGreetingFrame(3), 5s);
    EXPECT_EQ(difference.count, 0) << "the window went before the keys ahead of the close request" << difference.sample;
    const std::optional<int> status = WaitForProgramExit(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    TakeXErrors();
}

TEST_F(WineProgramTest, SixteenKeysWaitingLoseTheOldest) {
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    // Down then 15 Ups, all processed in one PresentFrame. Kept newest 15: font 3. Dropping the
    // newest instead gives 1; keeping all 16 gives 2.
    TypeKey(X(), {XK_Down});
    for (int i = 0; i < 15; ++i) TypeKey(X(), {XK_Up});
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    // Settled: the same frame for half a second.
    const ExpectedFrame last = WaitForSettledFrame(X(), window, 500ms, 10s);
    for (int other : {1, 2})
        ASSERT_NE(CompareFrames(ExpectedGreetingFrame(3), ExpectedGreetingFrame(other)).count, 0) << other;
    EXPECT_EQ(CompareFrames(ExpectedGreetingFrame(3), last).count, 0) << "font shown: " << GreetingFontShown(last);
}

// Wine keeps the Windows working directory to itself (the Unix one stays where the process
// started), so the key log tool, which starts as the program does, reports it.
TEST_F(WineProgramTest, WorkingDirectoryIsTheExecutablesFolder) {
    // A folder name with a space and non-ASCII letters, deep enough to need a second try at
    // reading the module path.
    std::filesystem::path deep = MakeScratchDirectory("with space \xC3\xA9\xE2\x82\xAC");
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
    std::vector<std::string> argv = {screenSaverProbeExe};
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
    programs.push_back(pid);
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

// The key lines of the key log tool's output (spaces are lost on the terminal: "keyFF48").
std::vector<std::string> KeyLines(const std::string& text) {
    std::vector<std::string> keys;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("key", 0) == 0) keys.push_back(line);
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
