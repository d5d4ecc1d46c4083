// The whole program on sway, as only Wayland shows it (the cases every back end shares are in
// tests/program_suite.cpp): the window's app id and role from sway's tree, its pixels through
// grim, standard error closed at start, a resize, key codes, a title bar of the client's own and
// odd keymaps (through the relay, tests/wayland_relay.cpp), a key held across a focus change, idle
// inhibition, a hidden window, full screen and the outputs changing under it, a lost or silent
// compositor, memcheck; and with WAYLAND_DISPLAY unset, the X11 window instead.
#include "tests/wayland_program_fixture.h"

#include "tests/x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

constexpr int frameWidth = 480;
constexpr int frameHeight = 270;

// The frame on the whole output scaled by the largest whole factor that fits (2 on 1024 x 768, not
// 2.13 by 2.84), centred on black.
ExpectedFrame FullScreenFrame(int font, int outputWidth = 1024, int outputHeight = 768) {
    const ExpectedFrame frame = ExpectedGreetingFrame(font);
    const int factor = std::max(1, std::min(outputWidth / frame.width, outputHeight / frame.height));
    ExpectedFrame screen;
    screen.width = outputWidth;
    screen.height = outputHeight;
    screen.ink.assign(static_cast<std::size_t>(outputWidth * outputHeight), 0);
    const int left = (outputWidth - frame.width * factor) / 2, top = (outputHeight - frame.height * factor) / 2;
    for (int y = 0; y < frame.height * factor; ++y)
        for (int x = 0; x < frame.width * factor; ++x)
            screen.ink[static_cast<std::size_t>((top + y) * outputWidth + left + x)] =
                frame.ink[static_cast<std::size_t>((y / factor) * frame.width + x / factor)];
    return screen;
}

// Polls the output from its top-left corner until it shows `expected`; the last difference seen.
FrameDifference WaitForScreen(const WaylandSession& session, const ExpectedFrame& expected) {
    return PollUntilShown([&] { return CaptureArea(session, 0, 0, expected.width, expected.height); }, expected, 5s);
}

// The file's lines, without their newlines.
std::vector<std::string> FileLines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// Starts the relay (wayland_relay.cpp) with `change` in front of sway, kept in `scratch`, and
// makes `relayed` the session whose clients connect through it; -1 when it did not start. sway
// takes the relay for the client: it knows the window by the relay's pid.
pid_t StartRelay(const WaylandSession& session, Scratch& scratch, const std::string& change, WaylandSession& relayed) {
    relayed = session;
    relayed.socketName = "wayland-relay";
    int ready[2] = {-1, -1};
    if (pipe2(ready, O_CLOEXEC) != 0) return -1;
    ChildOptions options;
    options.argv = {WAYLAND_RELAY_PATH, (session.runtimeDirectory / session.socketName).string(),
                    (session.runtimeDirectory / relayed.socketName).string(), change};
    options.output = ready[1];
    const pid_t relay = KeepChild(scratch, StartChild(options));
    close(ready[1]);
    const bool started = ReadLineWithin(ready[0], 5s) == "ready";
    close(ready[0]);
    return started ? relay : -1;
}

// The app id is the desktop entry's name whatever the executable is called, so that the desktop
// finds its icon; the window floats at its own size.
TEST_F(WaylandTest, TheAppIdIsTheDesktopEntrysNameWhateverTheFileName) {
    const std::filesystem::path copy = CopyIntoScratch(scratch, programPath, "renamed hello.bin");
    pid_t pid = StartProgram(copy.string());
    ASSERT_TRUE(WaitForFirstFrame(pid));
    const SwayView view = FindSwayView(session, pid);
    EXPECT_EQ(view.title, "renamed hello");
    EXPECT_EQ(view.appId, "bitmap-hello");
    EXPECT_EQ(view.type, "floating_con");
}

// With standard error closed the compositor's socket must not take descriptor 2: EGL's and
// Mesa's messages would go into it, and the compositor would drop the connection as garbled.
TEST_F(WaylandTest, OpensItsWindowWhenStartedWithStandardErrorClosed) {
    ChildOptions options;
    options.argv = {programPath};
    options.workingDirectory = "/";
    options.output = nullDevice;
    options.errors = closedStream;
    options.environment = ClientEnvironment(session, {"EGL_LOG_LEVEL=debug", "LIBGL_DEBUG=verbose"});
    const pid_t pid = KeepChild(scratch, StartChild(options));
    ASSERT_TRUE(WaitForFirstFrame(pid));
    ASSERT_TRUE(SendKeys(session, "tap q"));
    const std::optional<int> status = WaitForProgramExit(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
}

TEST_F(WaylandTest, AResizeRequestLeavesTheFrameAsItWas) {
    pid_t pid = -1;
    const SwayView view = StartAndWaitForFirstFrame(pid);
    ASSERT_TRUE(view.found);
    ASSERT_TRUE(SwayMessage(session, {Criteria(pid), "resize", "set", "800", "600"}));
    ASSERT_TRUE(SendKeys(session, "tap Up"));
    const SwayView after = WaitForSwayView(session, pid);
    EXPECT_GT(after.areaWidth, frameWidth) << "sway did not resize the window";
    EXPECT_EQ(after.width, frameWidth);
    EXPECT_EQ(after.height, frameHeight);
    const FrameDifference difference = WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(1));
    EXPECT_EQ(difference.count, 0) << difference.sample;
}

// The codes that reach the queue on Wayland, key by key: the PC BIOS extended codes from the
// physical key in the first held modifier's column, the characters in code page 437, nothing for
// system keys. The same portable translation as on X11, fed from the compositor's keymap.
TEST_F(WaylandTest, KeysGiveTheBiosCodesAndCharacters) {
    struct Case {
        const char* keys;
        const char* logged;  // the key string as the key log writes it; "" for none
    };
    const Case cases[] = {
        {"tap Up", "key FF 48"},
        {"tap Down", "key FF 50"},
        {"tap Left", "key FF 4B"},
        {"tap Right", "key FF 4D"},
        {"tap Home", "key FF 47"},
        {"tap End", "key FF 4F"},
        {"tap Prior", "key FF 49"},
        {"tap Next", "key FF 51"},
        {"tap Insert", "key FF 52"},
        {"tap Delete", "key FF 53"},
        {"tap F1", "key FF 3B"},
        {"tap F10", ""},
        {"tap F11", "key FF 85"},
        {"tap F12", "key FF 86"},
        {"tap Shift_L+Up", "key FF 48"},
        {"tap Control_L+Up", "key FF 8D"},
        {"tap Control_L+Down", "key FF 91"},
        {"tap Alt_L+Up", ""},
        {"tap Shift_L+F1", "key FF 54"},
        {"tap Control_L+F1", "key FF 5E"},
        {"tap Alt_L+F1", ""},
        {"tap KP_Up", "key FF 48"},
        {"tap Control_L+KP_Up", "key FF 8D"},
        {"tap Shift_L+KP_Up", ""},
        {"tap Escape", "key 1B"},
        {"tap Return", "key 0D"},
        {"tap Tab", "key 09"},
        {"tap BackSpace", "key 08"},
        {"tap space", "key 20"},
        {"tap a", "key 61"},
        {"tap Shift_L+a", "key 41"},
        {"tap Control_L+a", "key 01"},
        {"tap Control_L+q", "key 11"},
        {"tap Shift_L+q", "key 51"},
        {"tap q", "key 71"},
        {"tap Alt_L+q", ""},
        {"tap Shift_L", ""},
    };
    const std::filesystem::path log = MakeScratchFolder(scratch) / "keys";
    const pid_t pid = StartWithEnvironment({KEY_LOG_PATH, log.string()}, "/", ClientEnvironment(session), false);
    KeepChild(scratch, pid);
    ASSERT_TRUE(WaitForSwayView(session, pid).found);
    const auto Logged = [&log] { return FileLines(log); };
    // One key at a time, each waited for: typed together, more than 15 would overflow the queue.
    std::vector<std::string> expected = {"open 0"};
    for (const Case& key : cases) {
        ASSERT_TRUE(SendKeys(session, key.keys)) << key.keys;
        if (key.logged[0] == '\0') continue;
        expected.emplace_back(key.logged);
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (Logged().size() < expected.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        // A key that gives nothing shows here as a code too many before this one.
        ASSERT_EQ(Logged(), expected) << "after " << key.keys;
    }
    // The key log ends at a close request.
    ASSERT_TRUE(SwayMessage(session, {Criteria(pid), "kill"}));
    const std::optional<int> status = WaitForProgramExit(pid);
    ASSERT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    EXPECT_EQ(Logged(), expected);
}

// Where the compositor draws no title bars (GNOME's), libdecor draws one and sets the window's
// geometry to take it in; the program leaves that geometry to it, so the compositor counts the
// title bar as part of the window before full screen and after. The relay hides sway's decoration
// manager, as such a compositor offers none.
TEST_F(WaylandTest, WithItsOwnTitleBarTheWindowKeepsItsGeometryThroughFullScreen) {
    WaylandSession relayed;
    const pid_t relay = StartRelay(session, scratch, "without-server-decorations", relayed);
    ASSERT_GT(relay, 0) << "the relay did not start";
    KeepChild(scratch, StartWithEnvironment({programPath}, "/", ClientEnvironment(relayed), false));
    const SwayView windowed = WaitForSwayView(session, relay);
    ASSERT_TRUE(windowed.found) << "no window";
    ASSERT_GT(windowed.areaHeight, frameHeight) << "no title bar counted in the window";
    const std::string criteria = Criteria(relay);
    // Polls sway's tree until the window's area is (or, with `differs`, is no longer) the windowed one.
    const auto WaitForArea = [&](bool differs) {
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        SwayView view = FindSwayView(session, relay);
        while ((view.areaHeight == windowed.areaHeight) == differs && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            view = FindSwayView(session, relay);
        }
        return view;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("full screen and back, time " + std::to_string(round + 1));
        ASSERT_TRUE(SwayMessage(session, {criteria, "fullscreen", "enable"}));
        EXPECT_NE(WaitForArea(true).areaHeight, windowed.areaHeight) << "full screen did not change the window";
        ASSERT_TRUE(SwayMessage(session, {criteria, "fullscreen", "disable"}));
        const SwayView after = WaitForArea(false);
        EXPECT_EQ(after.areaWidth, windowed.areaWidth);
        EXPECT_EQ(after.areaHeight, windowed.areaHeight) << "the title bar is no longer part of the window";
    }
}

// A compositor may send a keymap said to be larger than the file it comes in: read to its stated
// end it would run past the file's and fault. Such a keymap is ignored and the one before stays in
// use; one that fills its file exactly, with no NUL after it, is read up to its stated end. They
// come through a relay that adds one after each of the compositor's own, with q turned into a,
// so the key log shows which keymap is in use.
TEST_F(WaylandTest, AKeymapLargerThanItsFileIsIgnoredAndOneWithoutANulIsTaken) {
    struct Case {
        const char* change;
        const char* qGives;
    };
    const Case cases[] = {{"oversized-keymap", "key 71"}, {"unterminated-keymap", "key 61"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        WaylandSession relayed;
        const pid_t relay = StartRelay(session, scratch, c.change, relayed);
        ASSERT_GT(relay, 0) << "the relay did not start";
        const std::filesystem::path log = MakeScratchFolder(scratch) / "keys";
        const pid_t pid = KeepChild(
            scratch, StartWithEnvironment({KEY_LOG_PATH, log.string()}, "/", ClientEnvironment(relayed), false));
        ASSERT_TRUE(WaitForSwayView(session, relay).found) << "no window";
        ASSERT_TRUE(SendKeys(session, "tap q"));
        const std::vector<std::string> expected = {"open 0", c.qGives};
        std::vector<std::string> logged;
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while ((logged = FileLines(log)).size() < expected.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(logged, expected);
        ASSERT_TRUE(SwayMessage(session, {Criteria(relay), "kill"}));
        const std::optional<int> status = WaitForProgramExit(pid);
        EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
        KillKeptChild(scratch, relay);
    }
}

// A key held while the focus moves: the window that gains the focus does not replay it, and the
// one that lost it stops repeating it.
TEST_F(WaylandTest, AKeyHeldAcrossAFocusChangeIsNeitherReplayedNorRepeatedOn) {
    // Side by side, so that each is read from the screen whole.
    pid_t first = -1;
    ASSERT_TRUE(StartAndWaitForFirstFrame(first).found);
    ASSERT_TRUE(SwayMessage(session, {Criteria(first), "move", "position", "10", "10"}));
    pid_t second = StartProgram();
    ASSERT_TRUE(WaitForSwayView(session, second).found);
    ASSERT_TRUE(SwayMessage(session, {Criteria(second), "move", "position", "520", "480"}));
    ASSERT_EQ(WaitForCapturedFrame(session, second, ExpectedGreetingFrame(0)).count, 0);
    ASSERT_EQ(WaitForCapturedFrame(session, first, ExpectedGreetingFrame(0)).count, 0);
    // The second window has the focus: Up held there, then the focus given to the first.
    std::thread hold([&] { EXPECT_TRUE(SendKeys(session, "hold Up 1500")); });
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(SwayMessage(session, {Criteria(first), "focus"}));
    hold.join();
    EXPECT_EQ(SettledFont(first), 0) << "the first window took the held key";
    // The press alone stepped the second window; no repeat came after its focus went.
    EXPECT_EQ(SettledFont(second), 1);
}

// Ended by q or by a termination signal, the program gives the inhibitor back: a compositor
// may keep the inhibitor of a client that a signal ended.
TEST_F(WaylandTest, IdleIsInhibitedWhileOpenAndReleasedAfter) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "q");
        pid_t pid = -1;
        const SwayView view = StartAndWaitForFirstFrame(pid);
        ASSERT_TRUE(view.found);
        EXPECT_TRUE(view.inhibitIdle);
        const std::filesystem::path mark = MakeScratchFolder(scratch) / "idle";
        pid_t idle = StartWithEnvironment({SWAYIDLE_PATH, "-w", "timeout", "1", "touch " + mark.string()}, "/",
                                          ClientEnvironment(session), true);
        KeepChild(scratch, idle);
        std::this_thread::sleep_for(2500ms);
        EXPECT_FALSE(std::filesystem::exists(mark)) << "the session went idle with the window open";

        if (bySignal) {
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        } else {
            ASSERT_TRUE(SendKeys(session, "tap q"));
        }
        const std::optional<int> status = WaitForProgramExit(pid);
        if (bySignal) {
            EXPECT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << DescribeStatus(status);
        } else {
            EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
        }
        const auto deadline = std::chrono::steady_clock::now() + 4s;
        while (!std::filesystem::exists(mark) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(std::filesystem::exists(mark)) << "the session did not go idle after the program ended";
        KillProcess(idle);
    }
}

TEST_F(WaylandTest, AWindowOnAHiddenWorkspaceKeepsItsLoopRunning) {
    pid_t pid = -1;
    const SwayView view = StartAndWaitForFirstFrame(pid);
    ASSERT_TRUE(view.found);
    const std::string criteria = Criteria(pid);
    ASSERT_TRUE(SwayMessage(session, {criteria, "move", "container", "to", "workspace", "hidden"}));
    const SwayView hidden = FindSwayView(session, pid);
    ASSERT_TRUE(hidden.found);
    EXPECT_FALSE(hidden.visible);
    // No frame callbacks come for a hidden window: a swap that waited for one would hold the loop.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(SwayMessage(session, {criteria, "kill"}));
    const std::optional<int> status = WaitForProgramExit(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
}

// Wayland switches no mode: full screen, asked for when the windowed attempt fails or forced by
// the compositor, shows the 480 x 270 frame scaled by a whole factor, so pixels stay square blocks.
TEST_F(WaylandTest, FullScreenScalesTheFrameByAWholeFactorCentredOnBlack) {
    {
        SCOPED_TRACE("the windowed attempt failed");
        const pid_t pid = StartProgram(WINDOWED_FAILS_PATH);
        const FrameDifference difference = WaitForScreen(session, FullScreenFrame(0));
        EXPECT_EQ(difference.count, 0) << difference.sample;
        ASSERT_TRUE(SendKeys(session, "tap Up"));
        const FrameDifference stepped = WaitForScreen(session, FullScreenFrame(1));
        EXPECT_EQ(stepped.count, 0) << stepped.sample;
        ASSERT_TRUE(SendKeys(session, "tap q"));
        const std::optional<int> status = WaitForProgramExit(pid);
        EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    }
    {
        SCOPED_TRACE("full screen forced, then undone");
        pid_t pid = -1;
        ASSERT_TRUE(StartAndWaitForFirstFrame(pid).found);
        const std::string criteria = Criteria(pid);
        ASSERT_TRUE(SwayMessage(session, {criteria, "fullscreen", "enable"}));
        const FrameDifference difference = WaitForScreen(session, FullScreenFrame(0));
        EXPECT_EQ(difference.count, 0) << difference.sample;
        ASSERT_TRUE(SwayMessage(session, {criteria, "fullscreen", "disable"}));
        const FrameDifference windowed = WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(0));
        EXPECT_EQ(windowed.count, 0) << windowed.sample;
        EXPECT_EQ(FindSwayView(session, pid).width, frameWidth);
    }
}

// sway sends a full-screen window a configure of the output's new size when its mode changes, and
// may send another when an output is plugged in; after each the frame is scaled and centred anew.
TEST_F(WaylandTest, FullScreenStaysCentredWhenTheOutputsChange) {
    pid_t pid = -1;
    ASSERT_TRUE(StartAndWaitForFirstFrame(pid).found);
    ASSERT_TRUE(SwayMessage(session, {Criteria(pid), "fullscreen", "enable"}));
    ASSERT_EQ(WaitForScreen(session, FullScreenFrame(0)).count, 0);
    struct Change {
        const char* what;
        std::vector<std::string> message;  // to sway
        int width, height;                 // the output's size after it
    };
    const Change changes[] = {
        {"mode 1000 x 300", {"output", "HEADLESS-1", "resolution", "1000x300"}, 1000, 300},
        {"another output plugged in", {"create_output"}, 1000, 300},
        {"mode 1600 x 900", {"output", "HEADLESS-1", "resolution", "1600x900"}, 1600, 900},
        {"mode 1024 x 768 again", {"output", "HEADLESS-1", "resolution", "1024x768"}, 1024, 768},
    };
    for (const Change& change : changes) {
        ASSERT_TRUE(SwayMessage(session, change.message)) << change.what;
        const FrameDifference difference = WaitForScreen(session, FullScreenFrame(0, change.width, change.height));
        EXPECT_EQ(difference.count, 0) << "after " << change.what << ":" << difference.sample;
    }
}

TEST_F(WaylandTest, ALostCompositorEndsTheProgramWithStatusOne) {
    pid_t pid = -1;
    const SwayView view = StartAndWaitForFirstFrame(pid);
    ASSERT_TRUE(view.found);
    KillProcess(session.compositor);
    const std::optional<int> status = WaitForProgramExit(pid);
    EXPECT_TRUE(ExitedWith(status, 1)) << DescribeStatus(status);
}

#ifdef VALGRIND_PATH
// The Wayland path under valgrind's memcheck: no invalid access, no undefined value used, nothing
// leaked at the end.
TEST_F(WaylandTest, RunsCleanUnderMemcheck) {
    const std::filesystem::path log = MakeScratchFolder(scratch) / "memcheck.log";
    // Mesa unloads its driver when EGL closes; preloaded, the driver stays mapped and is scanned.
    const pid_t pid = StartWithEnvironment(
        {VALGRIND_PATH, "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite,indirect,possible",
         "--errors-for-leak-kinds=definite,indirect,possible", "--error-exitcode=99", "--num-callers=30",
         std::string("--suppressions=") + VALGRIND_SUPPRESSIONS, "--log-file=" + log.string(), programPath},
        "/", ClientEnvironment(session, {std::string("LD_PRELOAD=") + MESA_DRIVER_PATH}), false);
    KeepChild(scratch, pid);
    // valgrind runs the program in its own process, so the window carries this pid.
    ASSERT_TRUE(WaitForSwayView(session, pid, 60s).found);
    FrameDifference difference = WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(0), 30s);
    ASSERT_EQ(difference.count, 0) << difference.sample;
    ASSERT_TRUE(SendKeys(session, "tap Up"));
    difference = WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(1), 30s);
    EXPECT_EQ(difference.count, 0) << "Up under memcheck;" << difference.sample;
    for (const char* key : {"tap Down", "tap Shift_L+q", "tap Alt_L+q", "hold Up 800"})
        ASSERT_TRUE(SendKeys(session, key));
    ASSERT_TRUE(SwayMessage(session, {Criteria(pid), "resize", "set", "800", "600"}));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(SendKeys(session, "tap q"));
    const std::optional<int> status = WaitForProgramExit(pid, 90s);
    std::ifstream file(log);
    const std::string report((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(status.has_value()) << "still running 90 s after q";
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status) << " (99: memcheck found errors)\n" << report;
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
}
#endif

// A socket that takes the connection but never answers (a compositor stopped or hung) holds
// start-up for a second at most; then the X server is tried, and with none and no terminal the
// program ends with status 1.
TEST(WaylandStallTest, ACompositorThatNeverAnswersHoldsStartUpForASecondAtMost) {
    char pattern[] = "/tmp/bitmap-hello-stall-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path directory = pattern;
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (directory / "wayland-0").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    WaylandSession stalled;
    stalled.runtimeDirectory = directory;
    stalled.socketName = "wayland-0";
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = StartWithEnvironment({programPath}, "/", ClientEnvironment(stalled), true);
    const std::optional<int> status = WaitForExit(pid, 10s);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!status) KillProcess(pid);
    close(listener);
    std::filesystem::remove_all(directory);
    EXPECT_TRUE(ExitedWith(status, 1)) << DescribeStatus(status);
    // The answer limit once, with room for start-up, but not twice (once for each attempt).
    EXPECT_LT(elapsed, 1500ms);
}

// Unsetting WAYLAND_DISPLAY selects the X server, as it does for other programs, even with a
// compositor running in the runtime folder.
TEST_F(WaylandTest, WithoutWaylandDisplayTheX11WindowOpens) {
    XSession x;
    ASSERT_TRUE(StartXServer(x));
    const pid_t pid = KeepChild(
        scratch,
        StartWithEnvironment({programPath}, "/",
                             ClientEnvironment(session, {"WAYLAND_DISPLAY", "DISPLAY=" + x.displayName}), false));
    const Window window = FindProgramWindow(x, pid);
    EXPECT_NE(window, 0U);
    if (window != 0) {
        const FrameDifference difference = WaitForFrame(x.display, window, ExpectedGreetingFrame(0));
        EXPECT_EQ(difference.count, 0) << difference.sample;
    }
    EXPECT_FALSE(FindSwayView(session, pid).found);
    TypeKey(x.display, {'q'});
    const std::optional<int> status = WaitForProgramExit(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    StopXSession(x);
}

}  // namespace
