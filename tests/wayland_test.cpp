// The whole program on a Wayland compositor: a private headless sway for each test, with the
// tests' own virtual keyboard. The window's role and size from sway's tree, its pixels through
// grim, keys and close requests, idle inhibition, a hidden window, a stopped process, a lost
// compositor; and with WAYLAND_DISPLAY unset, the X11 window instead.
#include <gtest/gtest.h>

#include "tests/wayland_session.h"
#include "tests/x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

const std::string programPath = BITMAP_HELLO_PATH;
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

FrameDifference WaitForScreen(const WaylandSession& session, const ExpectedFrame& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    FrameDifference difference;
    do {
        difference = CompareFrames(expected, CaptureArea(session, 0, 0, expected.width, expected.height));
        if (difference.count == 0) break;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return difference;
}

// The file's lines, without their newlines.
std::vector<std::string> FileLines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

class WaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartSway(session, 1024, 768, extraConfig)) << "sway did not start";
        ASSERT_TRUE(StartKeyboard(session)) << "the virtual keyboard did not start";
    }

    void TearDown() override {
        for (pid_t& pid : programs) KillProcess(pid);
        StopWaylandSession(session);
        for (const auto& directory : temporaryDirectories) std::filesystem::remove_all(directory);
    }

    pid_t StartProgram(const std::string& path = programPath, const std::string& workingDirectory = "/") {
        const pid_t pid = StartWithEnvironment({path}, workingDirectory, ClientEnvironment(session), false);
        programs.push_back(pid);
        return pid;
    }

    // Starts the program and waits until its window shows the first frame.
    SwayView StartAndWaitForFirstFrame(pid_t& pid, const std::string& path = programPath) {
        pid = StartProgram(path);
        SwayView view = WaitForSwayView(session, pid);
        EXPECT_TRUE(view.found) << "no window of the program in sway's tree";
        if (!view.found) return view;
        const FrameDifference difference = WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(0));
        EXPECT_EQ(difference.count, 0) << difference.sample;
        return view;
    }

    std::optional<int> WaitForProgramExit(pid_t pid, std::chrono::milliseconds limit = 3s) {
        const std::optional<int> status = WaitForExit(pid, limit);
        if (status) std::replace(programs.begin(), programs.end(), pid, -1);
        return status;
    }

    // Kills one of the processes started, now.
    void EndStarted(pid_t pid) {
        pid_t killed = pid;
        KillProcess(killed);
        std::replace(programs.begin(), programs.end(), pid, -1);
    }

    // Starts the relay (wayland_relay.cpp) with `change` in front of sway, and makes `relayed`
    // the session whose clients connect through it; -1 when it did not start. sway takes the
    // relay for the client: it knows the window by the relay's pid.
    pid_t StartRelay(const std::string& change, WaylandSession& relayed) {
        relayed = session;
        relayed.socketName = "wayland-relay";
        int ready[2] = {-1, -1};
        if (pipe2(ready, O_CLOEXEC) != 0) return -1;
        ChildOptions options;
        options.argv = {WAYLAND_RELAY_PATH, (session.runtimeDirectory / session.socketName).string(),
                        (session.runtimeDirectory / relayed.socketName).string(), change};
        options.output = ready[1];
        const pid_t relay = StartChild(options);
        programs.push_back(relay);
        close(ready[1]);
        const bool started = ReadLineWithin(ready[0], 5s) == "ready";
        close(ready[0]);
        return started ? relay : -1;
    }

    std::filesystem::path MakeTemporaryDirectory() {
        char pattern[] = "/tmp/bitmap-hello-test-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        temporaryDirectories.emplace_back(pattern);
        return temporaryDirectories.back();
    }

    // The font shown once the window has stopped changing for `quiet`; -2 if it never does.
    int SettledFont(pid_t pid, std::chrono::milliseconds quiet = 150ms) {
        ExpectedFrame last = CaptureView(session, pid);
        auto stableSince = std::chrono::steady_clock::now();
        const auto deadline = stableSince + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            ExpectedFrame frame = CaptureView(session, pid);
            if (frame.ink != last.ink) {
                last = std::move(frame);
                stableSince = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - stableSince >= quiet) {
                return GreetingFontShown(last);
            }
        }
        return -2;
    }

    std::string extraConfig;
    WaylandSession session;
    std::vector<pid_t> programs;
    std::vector<std::filesystem::path> temporaryDirectories;
};

TEST_F(WaylandTest, WindowIsAFixedFloatingTopLevelNamedAfterTheExecutable) {
    // A copy under another name: the title follows the file name, without its last extension.
    const std::filesystem::path directory = MakeTemporaryDirectory();
    const std::filesystem::path copy = directory / "renamed hello.bin";
    std::filesystem::copy_file(programPath, copy);
    pid_t pid = -1;
    const SwayView view = StartAndWaitForFirstFrame(pid, copy.string());
    ASSERT_TRUE(view.found);
    EXPECT_EQ(view.title, "renamed hello");
    EXPECT_EQ(view.appId, "bitmap-hello");
    EXPECT_EQ(view.type, "floating_con");
    EXPECT_EQ(view.width, frameWidth);
    EXPECT_EQ(view.height, frameHeight);
    EXPECT_TRUE(view.inhibitIdle);
    // The working directory is the executable's, whatever it was started in.
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error), directory);

    ASSERT_TRUE(SendKeys(session, "tap q"));
    const std::optional<int> status = WaitForProgramExit(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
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
    const pid_t pid = StartChild(options);
    programs.push_back(pid);
    ASSERT_TRUE(WaitForSwayView(session, pid).found) << "no window";
    const FrameDifference difference = WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(0));
    EXPECT_EQ(difference.count, 0) << difference.sample;
    ASSERT_TRUE(SendKeys(session, "tap q"));
    const std::optional<int> status = WaitForProgramExit(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
}

TEST_F(WaylandTest, AResizeRequestLeavesTheFrameAsItWas) {
    pid_t pid = -1;
    const SwayView view = StartAndWaitForFirstFrame(pid);
    ASSERT_TRUE(view.found);
    ASSERT_TRUE(SwayMessage(session, {"[pid=" + std::to_string(pid) + "]", "resize", "set", "800", "600"}));
    ASSERT_TRUE(SendKeys(session, "tap Up"));
    const SwayView after = WaitForSwayView(session, pid);
    EXPECT_GT(after.areaWidth, frameWidth) << "sway did not resize the window";
    EXPECT_EQ(after.width, frameWidth);
    EXPECT_EQ(after.height, frameHeight);
    const FrameDifference difference = WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(1));
    EXPECT_EQ(difference.count, 0) << difference.sample;
}

TEST_F(WaylandTest, UpAndDownStepAndWrap) {
    pid_t pid = -1;
    const SwayView view = StartAndWaitForFirstFrame(pid);
    ASSERT_TRUE(view.found);
    struct Step {
        const char* keys;
        int font;
    };
    // From font 0: Down wraps to 5, Up from 5 back to 0, six Ups come round again.
    const Step steps[] = {{"tap Down", 5}, {"tap Up", 0},           {"tap Up", 1},    {"tap Shift_L+Up", 2},
                          {"tap Down", 1}, {"tap Shift_L+Down", 0}, {"tap KP_Up", 1}, {"tap KP_Down", 0}};
    for (const Step& step : steps) {
        ASSERT_TRUE(SendKeys(session, step.keys));
        const FrameDifference difference = WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(step.font));
        EXPECT_EQ(difference.count, 0) << "after " << step.keys << ":" << difference.sample;
    }
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(SendKeys(session, "tap Up"));
    EXPECT_EQ(SettledFont(pid), 0);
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
    const std::filesystem::path log = MakeTemporaryDirectory() / "keys";
    const pid_t pid = StartWithEnvironment({KEY_LOG_PATH, log.string()}, "/", ClientEnvironment(session), false);
    programs.push_back(pid);
    ASSERT_TRUE(WaitForSwayView(session, pid).found);
    const auto Logged = [&log] {
        std::ifstream file(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    };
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
    ASSERT_TRUE(SwayMessage(session, {"[pid=" + std::to_string(pid) + "]", "kill"}));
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
    const pid_t relay = StartRelay("without-server-decorations", relayed);
    ASSERT_GT(relay, 0) << "the relay did not start";
    programs.push_back(StartWithEnvironment({programPath}, "/", ClientEnvironment(relayed), false));
    const SwayView windowed = WaitForSwayView(session, relay);
    ASSERT_TRUE(windowed.found) << "no window";
    ASSERT_GT(windowed.areaHeight, frameHeight) << "no title bar counted in the window";
    const std::string criteria = "[pid=" + std::to_string(relay) + "]";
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
        const pid_t relay = StartRelay(c.change, relayed);
        ASSERT_GT(relay, 0) << "the relay did not start";
        const std::filesystem::path log = MakeTemporaryDirectory() / "keys";
        const pid_t pid = StartWithEnvironment({KEY_LOG_PATH, log.string()}, "/", ClientEnvironment(relayed), false);
        programs.push_back(pid);
        ASSERT_TRUE(WaitForSwayView(session, relay).found) << "no window";
        ASSERT_TRUE(SendKeys(session, "tap q"));
        const std::vector<std::string> expected = {"open 0", c.qGives};
        std::vector<std::string> logged;
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while ((logged = FileLines(log)).size() < expected.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(logged, expected);
        ASSERT_TRUE(SwayMessage(session, {"[pid=" + std::to_string(relay) + "]", "kill"}));
        const std::optional<int> status = WaitForProgramExit(pid);
        EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
        EndStarted(relay);
    }
}

TEST_F(WaylandTest, OtherKeysChangeNothing) {
    pid_t pid = -1;
    const SwayView view = StartAndWaitForFirstFrame(pid);
    ASSERT_TRUE(view.found);
    const char* const keys[] = {"tap Shift_L+q", "tap Left",         "tap Right",          "tap Return",
                                "tap space",     "tap Control_L+Up", "tap Control_L+Down", "tap Alt_L+Up",
                                "tap Alt_L+q",   "tap Shift_L+KP_Up"};
    for (const char* key : keys) ASSERT_TRUE(SendKeys(session, key)) << key;
    // One Up after them all: the program is still running and only that key moved it.
    ASSERT_TRUE(SendKeys(session, "tap Up"));
    const FrameDifference difference = WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(1));
    EXPECT_EQ(difference.count, 0) << difference.sample;
    EXPECT_EQ(SettledFont(pid), 1);
    EXPECT_FALSE(WaitForExit(pid, 0ms));
}

TEST_F(WaylandTest, QuitKeysAndTheCloseRequestEndWithStatusZero) {
    const char* const ways[] = {"tap q", "tap Escape", "close"};
    for (const char* way : ways) {
        pid_t pid = -1;
        const SwayView view = StartAndWaitForFirstFrame(pid);
        ASSERT_TRUE(view.found) << way;
        if (std::string_view(way) == "close") {
            ASSERT_TRUE(SwayMessage(session, {"[pid=" + std::to_string(pid) + "]", "kill"}));
        } else {
            ASSERT_TRUE(SendKeys(session, way));
        }
        const std::optional<int> status = WaitForProgramExit(pid);
        EXPECT_TRUE(ExitedWith(status, 0)) << way << ": " << DescribeStatus(status);
    }
}

TEST_F(WaylandTest, HeldUpRepeatsOneStepAtATime) {
    pid_t pid = -1;
    const SwayView view = StartAndWaitForFirstFrame(pid);
    ASSERT_TRUE(view.found);
    // Held for 1.2 s at sway's default delay (600 ms) and rate (25 a second): the first press and
    // about fifteen repetitions. Each font seen must follow the last by the steps between.
    std::vector<int> seen;
    std::thread hold([&] { EXPECT_TRUE(SendKeys(session, "hold Up 1200")); });
    const auto deadline = std::chrono::steady_clock::now() + 1300ms;
    while (std::chrono::steady_clock::now() < deadline) {
        const int font = GreetingFontShown(CaptureView(session, pid));
        if (font >= 0 && (seen.empty() || seen.back() != font)) seen.push_back(font);
    }
    hold.join();
    // More fonts than the press alone gives.
    EXPECT_GE(seen.size(), 4U);
    const int settled = SettledFont(pid);
    std::this_thread::sleep_for(300ms);
    // The repeat stops with the release.
    EXPECT_EQ(SettledFont(pid), settled);
}

// A key held while the focus moves: the window that gains the focus does not replay it, and the
// one that lost it stops repeating it.
TEST_F(WaylandTest, AKeyHeldAcrossAFocusChangeIsNeitherReplayedNorRepeatedOn) {
    // Side by side, so that each is read from the screen whole.
    pid_t first = -1;
    ASSERT_TRUE(StartAndWaitForFirstFrame(first).found);
    ASSERT_TRUE(SwayMessage(session, {"[pid=" + std::to_string(first) + "]", "move", "position", "10", "10"}));
    pid_t second = StartProgram();
    ASSERT_TRUE(WaitForSwayView(session, second).found);
    ASSERT_TRUE(SwayMessage(session, {"[pid=" + std::to_string(second) + "]", "move", "position", "520", "480"}));
    ASSERT_EQ(WaitForCapturedFrame(session, second, ExpectedGreetingFrame(0)).count, 0);
    ASSERT_EQ(WaitForCapturedFrame(session, first, ExpectedGreetingFrame(0)).count, 0);
    // The second window has the focus: Up held there, then the focus given to the first.
    std::thread hold([&] { EXPECT_TRUE(SendKeys(session, "hold Up 1500")); });
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(SwayMessage(session, {"[pid=" + std::to_string(first) + "]", "focus"}));
    hold.join();
    EXPECT_EQ(SettledFont(first), 0) << "the first window took the held key";
    // The press alone stepped the second window; no repeat came after its focus went.
    EXPECT_EQ(SettledFont(second), 1);
}

TEST_F(WaylandTest, SixteenKeysWhileStoppedLoseOnlyTheOldest) {
    pid_t pid = -1;
    const SwayView view = StartAndWaitForFirstFrame(pid);
    ASSERT_TRUE(view.found);
    ASSERT_TRUE(StopChild(pid)) << "SIGSTOP did not stop it";
    // Escape first: if it were kept, the program would end. Down then 14 Ups: 13 steps, font 1.
    ASSERT_TRUE(SendKeys(session, "tap Escape"));
    ASSERT_TRUE(SendKeys(session, "tap Down"));
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(SendKeys(session, "tap Up"));
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    // Settled only once it has begun to change (see the same case in program_suite.cpp).
    EXPECT_EQ(WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(1)).count, 0);
    EXPECT_EQ(SettledFont(pid, 300ms), 1);
    EXPECT_FALSE(WaitForExit(pid, 0ms)) << "the oldest key was kept";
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
        const std::filesystem::path mark = MakeTemporaryDirectory() / "idle";
        pid_t idle = StartWithEnvironment({SWAYIDLE_PATH, "-w", "timeout", "1", "touch " + mark.string()}, "/",
                                          ClientEnvironment(session), true);
        programs.push_back(idle);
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
    const std::string criteria = "[pid=" + std::to_string(pid) + "]";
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
        const std::string criteria = "[pid=" + std::to_string(pid) + "]";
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
    ASSERT_TRUE(SwayMessage(session, {"[pid=" + std::to_string(pid) + "]", "fullscreen", "enable"}));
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
    const std::filesystem::path log = MakeTemporaryDirectory() / "memcheck.log";
    // Mesa unloads its driver when EGL closes; preloaded, the driver stays mapped and is scanned.
    const pid_t pid = StartWithEnvironment(
        {VALGRIND_PATH, "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite,indirect,possible",
         "--errors-for-leak-kinds=definite,indirect,possible", "--error-exitcode=99", "--num-callers=30",
         std::string("--suppressions=") + VALGRIND_SUPPRESSIONS, "--log-file=" + log.string(), programPath},
        "/", ClientEnvironment(session, {std::string("LD_PRELOAD=") + MESA_DRIVER_PATH}), false);
    programs.push_back(pid);
    // valgrind runs the program in its own process, so the window carries this pid.
    ASSERT_TRUE(WaitForSwayView(session, pid, 60s).found);
    FrameDifference difference = WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(0), 30s);
    ASSERT_EQ(difference.count, 0) << difference.sample;
    ASSERT_TRUE(SendKeys(session, "tap Up"));
    difference = WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(1), 30s);
    EXPECT_EQ(difference.count, 0) << "Up under memcheck;" << difference.sample;
    for (const char* key : {"tap Down", "tap Shift_L+q", "tap Alt_L+q", "hold Up 800"})
        ASSERT_TRUE(SendKeys(session, key));
    ASSERT_TRUE(SwayMessage(session, {"[pid=" + std::to_string(pid) + "]", "resize", "set", "800", "600"}));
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
    EXPECT_LT(elapsed, 4s);
}

// Unsetting WAYLAND_DISPLAY selects the X server, as it does for other programs, even with a
// compositor running in the runtime folder.
TEST_F(WaylandTest, WithoutWaylandDisplayTheX11WindowOpens) {
    XSession x;
    ASSERT_TRUE(StartXServer(x));
    std::vector<std::string> environment;
    for (const std::string& entry : ClientEnvironment(session)) {
        if (entry.rfind("WAYLAND_DISPLAY=", 0) != 0) environment.push_back(entry);
    }
    environment.push_back("DISPLAY=" + x.displayName);
    const pid_t pid = StartWithEnvironment({programPath}, "/", environment, false);
    programs.push_back(pid);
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

namespace {

constexpr std::uint32_t white = 0xFFFFFF;

std::uint8_t InkOf(std::uint32_t pixel) { return pixel == 0 ? 0 : pixel == white ? 1 : 2; }

// Where the image shows `expected` exactly, found from its first white pixel; nothing if nowhere.
std::optional<std::pair<int, int>> FindFrame(const RgbImage& image, const ExpectedFrame& expected) {
    const auto first = std::find(expected.ink.begin(), expected.ink.end(), 1);
    if (first == expected.ink.end()) return std::nullopt;
    const int firstX = static_cast<int>(first - expected.ink.begin()) % expected.width;
    const int firstY = static_cast<int>(first - expected.ink.begin()) / expected.width;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.pixels[static_cast<std::size_t>(y * image.width + x)] != white) continue;
            const int left = x - firstX, top = y - firstY;
            if (left < 0 || top < 0 || left + expected.width > image.width || top + expected.height > image.height)
                continue;
            bool same = true;
            for (int row = 0; row < expected.height && same; ++row)
                for (int column = 0; column < expected.width && same; ++column)
                    same = InkOf(image.pixels[static_cast<std::size_t>((top + row) * image.width + left + column)]) ==
                           expected.ink[static_cast<std::size_t>(row * expected.width + column)];
            if (same) return std::make_pair(left, top);
        }
    }
    return std::nullopt;
}

class WestonTest : public ::testing::Test {
protected:
    void TearDown() override {
        KillProcess(program);
        StopWaylandSession(session);
    }

    // Screenshots until one shows `expected` somewhere, or `limit` has passed.
    std::optional<std::pair<int, int>> WaitForFrame(const ExpectedFrame& expected, RgbImage& image,
                                                    std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            image = WestonScreenshot(session);
            if (const auto place = FindFrame(image, expected)) return place;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    WaylandSession session;
    pid_t program = -1;
};

// A kiosk shell makes every window full screen and centres it on black itself: the frame is
// scaled by the largest whole factor that fits (2 on 1200 x 700, not 2.5 by 2.59) and centred,
// whether the windowed attempt asked for a window or failed and asked for full screen.
TEST_F(WestonTest, AKioskShellShowsTheFrameScaledByAWholeFactorAndCentred) {
    constexpr int outputWidth = 1200, outputHeight = 700, factor = 2;
    XSession x;
    ASSERT_TRUE(StartXServer(x)) << "Xvfb did not start";
    ASSERT_TRUE(StartWeston(session, "kiosk-shell.so", outputWidth, outputHeight, x.displayName))
        << "weston did not start";
    const ExpectedFrame frame = ExpectedGreetingFrame(0);
    ExpectedFrame scaled;
    scaled.width = frame.width * factor;
    scaled.height = frame.height * factor;
    for (int y = 0; y < scaled.height; ++y)
        for (int column = 0; column < scaled.width; ++column)
            scaled.ink.push_back(frame.ink[static_cast<std::size_t>((y / factor) * frame.width + column / factor)]);
    for (const std::string& path : {programPath, std::string(WINDOWED_FAILS_PATH)}) {
        SCOPED_TRACE(path);
        program = StartWithEnvironment({path}, "/", ClientEnvironment(session), false);
        RgbImage image;
        const auto place = WaitForFrame(scaled, image);
        EXPECT_TRUE(place) << "the frame scaled by " << factor << " was not shown";
        if (place) {
            EXPECT_EQ(place->first, (outputWidth - scaled.width) / 2);
            EXPECT_EQ(place->second, (outputHeight - scaled.height) / 2);
            int others = 0;
            for (int y = 0; y < image.height; ++y)
                for (int column = 0; column < image.width; ++column) {
                    const bool inFrame = column >= place->first && column < place->first + scaled.width &&
                                         y >= place->second && y < place->second + scaled.height;
                    if (!inFrame && image.pixels[static_cast<std::size_t>(y * image.width + column)] != 0) ++others;
                }
            EXPECT_EQ(others, 0) << "pixels around the frame are not black";
        }
        KillProcess(program);
    }
    StopWaylandSession(session);
    StopXSession(x);
}

// weston offers no server-side decorations: libdecor draws the title bar, above the frame, over
// what the desktop showed there before.
TEST_F(WestonTest, WithoutServerSideDecorationsTheClientDrawsATitleBar) {
    ASSERT_TRUE(StartWeston(session, "desktop-shell.so", 1024, 768)) << "weston did not start";
    // The desktop as it is before the window: once its shell has drawn it and it stays so.
    RgbImage before = WestonScreenshot(session);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        std::this_thread::sleep_for(200ms);
        RgbImage again = WestonScreenshot(session);
        const bool drawn =
            std::any_of(again.pixels.begin(), again.pixels.end(), [](std::uint32_t p) { return p != 0; });
        if ((drawn && again.pixels == before.pixels) || std::chrono::steady_clock::now() > deadline) break;
        before = std::move(again);
    }
    program = StartWithEnvironment({programPath}, "/", ClientEnvironment(session), false);
    RgbImage image;
    const auto place = WaitForFrame(ExpectedGreetingFrame(0), image);
    ASSERT_TRUE(place) << "the first frame was not shown";
    ASSERT_EQ(before.pixels.size(), image.pixels.size());
    const auto [left, top] = *place;
    // The band just above the frame is the title bar's: nearly all of it changed.
    constexpr int barRows = 20;
    ASSERT_GE(top, barRows);
    int changed = 0;
    for (int y = top - barRows; y < top; ++y)
        for (int x = left; x < left + frameWidth; ++x) {
            const auto i = static_cast<std::size_t>(y * image.width + x);
            if (image.pixels[i] != before.pixels[i]) ++changed;
        }
    EXPECT_GT(changed, barRows * frameWidth * 9 / 10) << "no title bar above the frame";
}

}  // namespace
