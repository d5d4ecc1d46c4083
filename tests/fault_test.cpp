// The whole program surviving faults and hostile input on a private Xvfb: floods of keys, the X
// server or the window manager going away, minimising and focus changes, termination signals,
// and executable paths with odd bytes or deeper than PATH_MAX.
#include "tests/program_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cstring>
#include <fstream>
#include <thread>

namespace {

using FaultTest = ProgramTest;

// The program's resident set in KiB, from /proc; -1 when it cannot be read.
long ResidentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

// Waits until the window has shown one frame for `quiet` (the program has handled every key),
// and returns its font, or -1 when it shows none of the six greetings.
int SettledFont(Display* display, Window window, std::chrono::milliseconds quiet = 300ms) {
    return GreetingFontShown(WaitForSettledFrame(display, window, quiet, 10s));
}

// Presses (and releases) `key` `count` times as fast as XTEST takes them.
void FloodKey(Display* display, KeySym keysym, int count) {
    const KeyCode key = XKeysymToKeycode(display, keysym);
    for (int i = 0; i < count; ++i) {
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        if (i % 100 == 99) XFlush(display);
    }
    SyncDelivered(display);
}

constexpr int floodSize = 4000;

// AddressSanitizer's allocator holds freed blocks back and keeps caches of its own, so resident
// memory says nothing about leaks there; its leak check at exit does.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool plainAllocator = false;
#elif defined(__has_feature)
constexpr bool plainAllocator = !__has_feature(address_sanitizer);
#else
constexpr bool plainAllocator = true;
#endif

TEST_F(FaultTest, KeyFloodKeepsFifteenKeysAndFlatMemoryAndAnswersQ) {
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);

    // Floods alike while it runs: whatever the first two grew (Xlib keeps the event queue's
    // entries for reuse, the driver's threads warm their caches), ten more must not grow further
    // than the noise of a busy machine (up to some 500 KiB seen); a leak of 26 bytes a key would.
    // The first flood waits for a stopped program, queued up in its socket and the server, so that
    // it sets the queue's high-water mark: a later flood met by a program slowed by a busy machine
    // cannot reach past it.
    ASSERT_TRUE(StopChild(pid)) << "SIGSTOP did not stop it";
    const auto floodStart = std::chrono::steady_clock::now();
    FloodKey(X(), XK_Up, floodSize);
    const auto floodTime = std::chrono::steady_clock::now() - floodStart;
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    ASSERT_NE(SettledFont(X(), window), -1);
    FloodKey(X(), XK_Up, floodSize);
    ASSERT_NE(SettledFont(X(), window), -1);
    const long afterTwo = ResidentKib(pid);
    for (int flood = 0; flood < 10; ++flood) FloodKey(X(), XK_Up, floodSize);
    const int font = SettledFont(X(), window);
    ASSERT_NE(font, -1);
    const long afterTwelve = ResidentKib(pid);
    ASSERT_GT(afterTwo, 0);
    if (plainAllocator) {
        EXPECT_LE(afterTwelve, afterTwo + 1024)
            << "resident KiB after two floods " << afterTwo << ", after twelve " << afterTwelve;
    }

    // Stopped, it finds the whole burst waiting at once: only the newest 15 keys may count, 11 Ups
    // and 4 Downs, so the font moves on by 7 (1 modulo 6). Keeping 16 would move it by 2, the
    // oldest 15 by 3, all of them by 0. The burst is small enough to wait whole in the
    // connection: a stopped client's socket takes some 280 of a flood's events, the server keeps
    // the rest, and a busy server may write those only after the program's next read.
    ASSERT_TRUE(StopChild(pid)) << "SIGSTOP did not stop it";
    FloodKey(X(), XK_Up, 40);
    FloodKey(X(), XK_Down, 4);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    EXPECT_EQ(SettledFont(X(), window), (font + 1) % 6);

    // A q at the end of a flood is answered once the 14 keys ahead of it are handled.
    FloodKey(X(), XK_Up, floodSize);
    TypeKey(X(), {XK_q});
    const std::optional<int> status = WaitForProgramExit(pid, 3s);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    std::cout << "[ flood    ] " << floodSize << " presses sent in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(floodTime).count() << " ms; resident "
              << afterTwo << " KiB after two floods, " << afterTwelve << " KiB after twelve\n";
}

// Ways the connection to the server can end under the program.
enum class ServerLoss { killed, killedDuringPause, clientKilled };

TEST_F(FaultTest, EndsPromptlyWithFailureWhenTheServerGoes) {
    struct Case {
        const char* what;
        ServerLoss loss;
    };
    const Case cases[] = {
        {"server killed while running", ServerLoss::killed},
        {"server killed while the program is stopped", ServerLoss::killedDuringPause},
        {"connection closed by the server (xkill)", ServerLoss::clientKilled},
    };
    for (const Case& c : cases) {
        if (session.display == nullptr) {
            ASSERT_TRUE(StartXServer(session)) << "Xvfb did not start again";
        }
        pid_t pid = -1;
        const Window window = StartAndWaitForFirstFrame(pid);
        ASSERT_NE(window, None) << c.what;
        if (c.loss == ServerLoss::clientKilled) {
            XKillClient(X(), window);
            XSync(X(), False);
        } else {
            if (c.loss == ServerLoss::killedDuringPause) {
                ASSERT_TRUE(StopChild(pid)) << c.what;
            }
            XCloseDisplay(session.display);
            session.display = nullptr;
            KillProcess(session.server);
            if (c.loss == ServerLoss::killedDuringPause) kill(pid, SIGCONT);
        }
        const auto lost = std::chrono::steady_clock::now();
        const std::optional<int> status = WaitForProgramExit(pid, 3s);
        const auto took = std::chrono::steady_clock::now() - lost;
        ASSERT_TRUE(status.has_value()) << c.what << ": still running 3 s later";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << c.what << ": " << DescribeStatus(status);
        std::cout << "[ lost     ] " << c.what << ": ended after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
        StopXSession(session);
    }
}

// Clicks the middle of `window`, as a user gives a window the focus.
void ClickWindow(Display* display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    const auto [x, y] = RootPosition(display, window);
    XTestFakeMotionEvent(display, DefaultScreen(display), x + attributes.width / 2, y + attributes.height / 2,
                         CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

// Sends an EWMH or ICCCM request about `window` to the root, where the window manager hears it.
void SendToWindowManager(Display* display, Window window, const char* type, long argument0, long argument1 = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = argument0;
    event.xclient.data.l[1] = argument1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
}

// NOTE: EWMH 1.5 _NET_ACTIVE_WINDOW with source indication 2 comes from a pager or taskbar, the
// user's own choice, which the window manager follows.
void Activate(Display* display, Window window) {
    SendToWindowManager(display, window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

bool WaitForMapState(Display* display, Window window, int state, std::chrono::milliseconds limit = 3s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    XWindowAttributes attributes{};
    while (XGetWindowAttributes(display, window, &attributes) && attributes.map_state != state) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return attributes.map_state == state;
}

bool WaitForFocus(Display* display, Window window, std::chrono::milliseconds limit = 3s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus == window) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// Types Up and waits for the next font: the program is alive and its keys reach it.
void ExpectUpAnswered(Display* display, Window window, int& font, const char* after) {
    TypeKey(display, {XK_Up});
    font = (font + 1) % 6;
    const FrameDifference difference = WaitForFrame(display, window, ExpectedGreetingFrame(font), 3s);
    EXPECT_EQ(difference.count, 0) << "Up after " << after << " not answered;" << difference.sample;
}

TEST_F(FaultTest, RunsOnThroughWindowManagerRestartMinimiseAndFocusChanges) {
    ASSERT_TRUE(StartWindowManager(session));
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    int font = 0;

    // The window manager dies: the window goes back to the root, still mapped.
    KillProcess(session.windowManager);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(ProcessRunning(pid)) << "ended with the window manager";
    ASSERT_TRUE(StartWindowManager(session));
    ASSERT_TRUE(WaitForMapState(X(), window, IsViewable)) << "not managed again";
    ClickWindow(X(), window);
    ASSERT_TRUE(WaitForFocus(X(), window));
    ExpectUpAnswered(X(), window, font, "the window manager's restart");

    // ICCCM 4.1.4: WM_CHANGE_STATE with IconicState asks for the window to be minimised.
    SendToWindowManager(X(), window, "WM_CHANGE_STATE", IconicState);
    ASSERT_TRUE(WaitForMapState(X(), window, IsUnmapped)) << "not minimised";
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(ProcessRunning(pid)) << "ended while minimised";
    Activate(X(), window);
    ASSERT_TRUE(WaitForMapState(X(), window, IsViewable)) << "not restored";
    ASSERT_TRUE(WaitForFocus(X(), window));
    ExpectUpAnswered(X(), window, font, "minimising and restoring");

    // Another window takes the focus: keys typed then are its own, not the program's.
    const Window other = XCreateSimpleWindow(X(), DefaultRootWindow(X()), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(X(), other, KeyPressMask);
    XMapRaised(X(), other);
    XSync(X(), False);
    ASSERT_TRUE(WaitForMapState(X(), other, IsViewable));
    Activate(X(), other);
    ASSERT_TRUE(WaitForFocus(X(), other));
    TypeKey(X(), {XK_Up});
    TypeKey(X(), {XK_q});
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(ProcessRunning(pid)) << "a q typed into another window ended it";
    EXPECT_EQ(SettledFont(X(), window), font) << "an Up typed into another window reached it";
    Activate(X(), window);
    ASSERT_TRUE(WaitForFocus(X(), window));
    ExpectUpAnswered(X(), window, font, "the focus came back");

    TypeKey(X(), {XK_q});
    const std::optional<int> status = WaitForProgramExit(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    XDestroyWindow(X(), other);
}

// A window manager that was killed leaves _NET_SUPPORTING_WM_CHECK on the root, naming a window
// that is gone; nobody answers a request to activate a window then, so the program must take the
// focus itself, as with no window manager at all.
TEST_F(FaultTest, TakesTheFocusItselfAfterTheWindowManagerWasKilled) {
    ASSERT_TRUE(StartWindowManager(session));
    KillProcess(session.windowManager);
    ASSERT_EQ(ReadProperty(X(), DefaultRootWindow(X()), "_NET_SUPPORTING_WM_CHECK").items.size(), 1u)
        << "the killed window manager's mark is expected to stay on the root";
    // The pointer away from where the window opens: keys reach the window only through the focus.
    XTestFakeMotionEvent(X(), DefaultScreen(X()), 0, 0, CurrentTime);
    XSync(X(), False);
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    EXPECT_TRUE(WaitForFocus(X(), window)) << "the window was not given the focus";
    TypeKey(X(), {XK_q});
    const std::optional<int> status = WaitForProgramExit(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
}

struct SaverSettings {
    int timeout, interval, preferBlanking, allowExposures;
    bool operator==(const SaverSettings&) const = default;
};

SaverSettings ReadSaverSettings(Display* display) {
    SaverSettings settings{};
    XGetScreenSaver(display, &settings.timeout, &settings.interval, &settings.preferBlanking, &settings.allowExposures);
    return settings;
}

bool SameTerminalSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Starts the program with a new pseudo-terminal as its controlling terminal and standard
// streams, as a shell in a terminal window does; `terminal` is the pty's other side.
pid_t StartOnTerminal(const std::string& displayName, int& terminal, int& terminalSide) {
    int controller = -1, side = -1;
    if (openpty(&controller, &side, nullptr, nullptr, nullptr) != 0) return -1;
    fcntl(controller, F_SETFD, FD_CLOEXEC);
    fcntl(side, F_SETFD, FD_CLOEXEC);
    ChildOptions options;
    options.argv = {programPath};
    options.workingDirectory = "/";
    options.display = displayName;
    options.newSession = true;
    options.controllingTerminal = side;
    options.input = side;
    options.output = side;
    options.errors = side;
    const pid_t pid = StartChild(options);
    terminal = controller;
    terminalSide = side;  // kept open, so the settings outlive the program
    return pid;
}

TEST_F(FaultTest, TerminationSignalsLeaveSettingsAsTheyWere) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string what = strsignal(signal);
        // A one-second saver with settings of the user's own that a reset would lose.
        XSetScreenSaver(X(), 1, 7, PreferBlanking, AllowExposures);
        XForceScreenSaver(X(), ScreenSaverReset);
        XSync(X(), False);
        const SaverSettings saver = ReadSaverSettings(X());

        int terminal = -1, terminalSide = -1;
        const pid_t pid = StartOnTerminal(session.displayName, terminal, terminalSide);
        ASSERT_GT(pid, 0) << what;
        KeepChild(scratch, pid);
        termios before{};
        ASSERT_EQ(tcgetattr(terminalSide, &before), 0);
        const Window window = FindProgramWindow(session, pid);
        ASSERT_NE(window, None) << what;
        ASSERT_EQ(WaitForFrame(X(), window, ExpectedGreetingFrame(0)).count, 0) << what;
        std::this_thread::sleep_for(1500ms);
        ASSERT_NE(ScreenSaverState(X()), ScreenSaverOn) << what << ": the saver came on while the program ran";

        ASSERT_EQ(kill(pid, signal), 0);
        const std::optional<int> status = WaitForProgramExit(pid);
        ASSERT_TRUE(status.has_value()) << what << ": still running";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << what << ": " << DescribeStatus(status);

        EXPECT_TRUE(ReadSaverSettings(X()) == saver) << what << ": screen saver settings changed";
        const auto deadline = std::chrono::steady_clock::now() + 4s;
        while (ScreenSaverState(X()) != ScreenSaverOn && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(ScreenSaverState(X()), ScreenSaverOn) << what << ": the saver is still held off";
        termios after{};
        ASSERT_EQ(tcgetattr(terminalSide, &after), 0);
        EXPECT_TRUE(SameTerminalSettings(before, after)) << what << ": terminal settings changed";
        close(terminal);
        close(terminalSide);
    }
}

// A standard descriptor closed at start must not be handed to the display connection: Mesa's
// messages to standard error (plenty with LIBGL_DEBUG=verbose) would go into the X socket, and
// start-up would wait for ever for a reply.
TEST_F(FaultTest, OpensItsWindowWhenStartedWithStandardDescriptorsClosed) {
    struct Case {
        const char* what;
        int input, output;  // standard error is closed in every case
    };
    const Case cases[] = {
        {"standard error closed", nullDevice, nullDevice},
        {"all three closed", closedStream, closedStream},
    };
    const std::vector<std::string> environment =
        EnvironmentWith({"DISPLAY=" + session.displayName, "LIBGL_DEBUG=verbose"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildOptions options;
        options.argv = {programPath};
        options.workingDirectory = "/";
        options.input = c.input;
        options.output = c.output;
        options.errors = closedStream;
        options.environment = environment;
        const pid_t pid = StartChild(options);
        KeepChild(scratch, pid);
        const Window window = FindProgramWindow(session, pid);
        ASSERT_NE(window, None) << "no window";
        const FrameDifference difference = WaitForFrame(X(), window, ExpectedGreetingFrame(0));
        EXPECT_EQ(difference.count, 0) << difference.sample;
        std::error_code error;
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/2", error), "/dev/null");
        TypeKey(X(), {XK_q});
        const std::optional<int> status = WaitForProgramExit(pid);
        EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    }
}

// An upgrade removes the executable, or renames its new version over it, while the old one runs:
// the kernel then names the running file by its path with " (deleted)" after it. The caption stays
// the file's name, and the working directory its folder. The change is made while the program
// is stopped at exec, before any of its code has run.
TEST_F(FaultTest, CaptionStaysTheExecutablesNameWhenItsFileIsRemovedOrReplaced) {
    enum class Change { none, removed, replaced };
    struct Case {
        const char* what;
        std::string fileName;
        Change change;
        std::string caption;
    };
    const Case cases[] = {
        {"removed", "bitmap-hello", Change::removed, "bitmap-hello"},
        {"replaced by a rename", "hello world", Change::replaced, "hello world"},
        {"a file whose own name ends in the kernel's mark", "hello (deleted)", Change::none, "hello (deleted)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path directory = MakeScratchFolder(scratch);
        const std::filesystem::path path = directory / c.fileName;
        std::filesystem::copy_file(programPath, path);
        ChildOptions options;
        options.argv = {path.string()};
        options.workingDirectory = "/";
        options.display = session.displayName;
        options.stoppedAtExec = true;
        const pid_t pid = StartChild(options);
        KeepChild(scratch, pid);
        ASSERT_TRUE(WaitForExecStop(pid));
        if (c.change == Change::removed) std::filesystem::remove(path);
        if (c.change == Change::replaced) {
            std::filesystem::copy_file(programPath, directory / "new version");
            std::filesystem::rename(directory / "new version", path);
        }
        ASSERT_TRUE(ResumeFromExecStop(pid));
        const Window window = FindProgramWindow(session, pid);
        ASSERT_NE(window, None);
        EXPECT_EQ(ReadProperty(X(), window, "_NET_WM_NAME").bytes, c.caption);
        EXPECT_EQ(ReadProperty(X(), window, "WM_NAME").bytes, c.caption);
        std::error_code error;
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error), directory);
        TypeKey(X(), {XK_q});
        const std::optional<int> status = WaitForProgramExit(pid);
        EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    }
}

// Makes `path` (possibly longer than PATH_MAX) one folder at a time; returns an O_PATH descriptor.
int MakeDeepDirectories(const std::filesystem::path& base, const std::vector<std::string>& components) {
    int directory = open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& component : components) {
        mkdirat(directory, component.c_str(), 0755);
        const int next = openat(directory, component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(directory);
        if (next < 0) return -1;
        directory = next;
    }
    return directory;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The program started from `startedIn` by the relative name `relativeProgram`, for paths the kernel
// cannot take whole. /proc/<pid>/cwd is compared by inode, since it cannot be read as a link either.
TEST_F(FaultTest, WorkingDirectoryRightForOddAndOverlongPaths) {
    const std::filesystem::path temporary = MakeScratchFolder(scratch);
    struct Case {
        const char* what;
        std::vector<std::string> folders;  // below the temporary folder
        std::size_t startedAt;             // how many of them the program is started in
        std::string fileName;
        std::string caption;  // _NET_WM_NAME
    };
    const std::vector<std::string> deep(24, std::string(200, 'd'));  // 4824 bytes, past PATH_MAX
    const Case cases[] = {
        {"folders with spaces and bytes that are not UTF-8",
         {"a folder", "caf\xE9 \xFF\xFE", "sub dir"},
         1,
         "hello \xC0.bin",
         "hello \xEF\xBF\xBD"},
        {"nested deeper than PATH_MAX", deep, 12, "bitmap-hello", "bitmap-hello"},
    };
    for (const Case& c : cases) {
        const int directory = MakeDeepDirectories(temporary, c.folders);
        ASSERT_GE(directory, 0) << c.what;
        {
            std::ifstream source(programPath, std::ios::binary);
            const int target = openat(directory, c.fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
            ASSERT_GE(target, 0) << c.what;
            const std::string bytes{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
            ASSERT_EQ(write(target, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            close(target);
        }
        std::filesystem::path startedIn = temporary;
        std::string relativeProgram = ".";
        for (std::size_t i = 0; i < c.folders.size(); ++i) {
            if (i < c.startedAt)
                startedIn /= c.folders[i];
            else
                relativeProgram += "/" + c.folders[i];
        }
        relativeProgram += "/" + c.fileName;
        const pid_t pid = StartProgram(relativeProgram, startedIn.string());
        const Window window = FindProgramWindow(session, pid);
        ASSERT_NE(window, None) << c.what;
        struct stat expected {
        }, actual{};
        ASSERT_EQ(fstat(directory, &expected), 0);
        ASSERT_EQ(stat(("/proc/" + std::to_string(pid) + "/cwd").c_str(), &actual), 0);
        EXPECT_TRUE(SameFile(expected, actual)) << c.what << ": not in the executable's folder";
        EXPECT_EQ(ReadProperty(X(), window, "_NET_WM_NAME").bytes, c.caption) << c.what;
        close(directory);
    }
    // remove_all takes each file by its full name, which is too long here; rm works from inside.
    pid_t remover = StartProcess({"/bin/rm", "-rf", temporary.string()}, "/", "", true);
    EXPECT_TRUE(WaitForExit(remover, 10s).has_value());
}

}  // namespace
