// The whole program on desktops that are not the usual one: servers of depth 16 and 30 without
// Composite, a screen smaller than the window, a server without MIT-SCREEN-SAVER (only the core
// saver), another client destroying or resizing the window, and a window manager that forces its
// own size on every window.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "tests/expected_frame.h"
#include "tests/fallback_session.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

const std::string programPath = BITMAP_HELLO_PATH;

// Reading a window the program has just lost is expected to fail now and then.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class OddDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        XSetErrorHandler(IgnoreXError);
        // Signals that dump core must not leave core files in the build tree.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    }

    void TearDown() override {
        KillProcess(program);
        StopXSession(session);
    }

    // Starts Xvfb with `options` after the usual ones.
    bool StartServer(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {XVFB_PATH, "-noreset", "-nolisten", "tcp"};
        argv.insert(argv.end(), options.begin(), options.end());
        return StartOwnServer(session, argv);
    }

    // Starts the program and waits for its window; None when none showed up.
    Window StartProgram() {
        program = StartProcess({programPath}, "/", session.displayName, true);
        return FindProgramWindow(session, program);
    }

    std::optional<int> WaitForProgramExit(std::chrono::milliseconds limit = 5s) {
        const std::optional<int> status = WaitForExit(program, limit);
        if (status) program = -1;
        return status;
    }

    XSession session;
    pid_t program = -1;
};

// The window's top-left 480 x 270 compared with the greeting; the rest of it must be black.
struct PinnedFrame {
    FrameDifference greeting;
    int inkOutside = 0;
    int width = 0;
    int height = 0;
};

PinnedFrame ReadPinnedFrame(Display* display, Window window, int font) {
    const ExpectedFrame expected = ExpectedGreetingFrame(font);
    const ExpectedFrame frame = ReadWindowFrame(display, window);
    PinnedFrame pinned{{}, 0, frame.width, frame.height};
    if (frame.width < expected.width || frame.height < expected.height) {
        pinned.greeting = {expected.width * expected.height, "the window is smaller than the frame"};
        return pinned;
    }
    ExpectedFrame corner{expected.width, expected.height, {}};
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t ink = frame.ink[static_cast<std::size_t>(y * frame.width + x)];
            if (x < expected.width && y < expected.height)
                corner.ink.push_back(ink);
            else if (ink != 0)
                ++pinned.inkOutside;
        }
    }
    pinned.greeting = CompareFrames(expected, corner);
    return pinned;
}

// Polls until the top-left corner shows the greeting with black around it.
PinnedFrame WaitForPinnedFrame(Display* display, Window window, int font, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    PinnedFrame pinned;
    do {
        pinned = ReadPinnedFrame(display, window, font);
        if (pinned.greeting.count == 0 && pinned.inkOutside == 0) return pinned;
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return pinned;
}

std::pair<int, int> WindowSize(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
}

// Polls until the window has the size `size`; returns the last size seen.
std::pair<int, int> WaitForSize(Display* display, Window window, std::pair<int, int> size,
                                std::chrono::milliseconds limit = 3s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::pair<int, int> seen = WindowSize(display, window);
    while (seen != size && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        seen = WindowSize(display, window);
    }
    return seen;
}

TEST_F(OddDesktopTest, ShowsTheGreetingOnDepth16And30ServersWithoutComposite) {
    for (const char* screen : {"1280x720x16", "1280x720x30"}) {
        SCOPED_TRACE(screen);
        ASSERT_TRUE(StartServer({"-screen", "0", screen, "-extension", "Composite"})) << "Xvfb did not start";
        const Window window = StartProgram();
        ASSERT_NE(window, None) << "no window: the program fell back although GLX works here";
        const FrameDifference difference = WaitForFrame(session.display, window, ExpectedGreetingFrame(0));
        EXPECT_EQ(difference.count, 0) << difference.sample;
        TypeKey(session.display, {XK_q});
        EXPECT_EQ(DescribeStatus(WaitForProgramExit()), "exit 0");
        StopXSession(session);
    }
}

TEST_F(OddDesktopTest, OnAScreenSmallerThanTheWindowItsTopLeftCornerStaysOnTheScreen) {
    ASSERT_TRUE(StartServer({"-screen", "0", "320x200x24"})) << "Xvfb did not start";
    const Window window = StartProgram();
    ASSERT_NE(window, None);
    EXPECT_EQ(RootPosition(session.display, window), std::make_pair(0, 0));
    EXPECT_EQ(WindowSize(session.display, window), std::make_pair(480, 270));
    TypeKey(session.display, {XK_q});
    EXPECT_EQ(DescribeStatus(WaitForProgramExit()), "exit 0");
}

struct SaverSettings {
    int timeout = 0, interval = 0, preferBlanking = 0, allowExposures = 0;
    bool operator==(const SaverSettings&) const = default;
};

SaverSettings ReadSaverSettings(Display* display) {
    SaverSettings settings;
    XGetScreenSaver(display, &settings.timeout, &settings.interval, &settings.preferBlanking, &settings.allowExposures);
    return settings;
}

// What another client destroys of the program's: nothing, its window, or the drawing in it.
enum class Destroyed { nothing, window, drawing };

// How a run on the server without MIT-SCREEN-SAVER ends, and the status it must end with.
struct SaverEnd {
    const char* name;
    unsigned long keysym;  // typed, or
    int signal;            // sent, or
    Destroyed destroyed;   // destroyed by another client
    const char* status;
};

// Only the core screen saver runs here: the program must switch its timeout off while it runs and
// give back the user's exact settings however it ends, also when its window, or the drawing that
// OpenGL draws into, is taken from it.
TEST_F(OddDesktopTest, WithoutTheSaverExtensionTheCoreSaverIsHeldOffAndGivenBack) {
    ASSERT_TRUE(StartServer({"-screen", "0", "1280x720x24", "-extension", "MIT-SCREEN-SAVER"})) << "Xvfb did not start";
    int opcode = 0, event = 0, error = 0;
    ASSERT_FALSE(XQueryExtension(session.display, "MIT-SCREEN-SAVER", &opcode, &event, &error));
    const std::string sigterm = "signal " + std::to_string(SIGTERM);
    const std::string sigusr1 = "signal " + std::to_string(SIGUSR1);
    const SaverEnd ends[] = {
        {"q", XK_q, 0, Destroyed::nothing, "exit 0"},
        {"SIGTERM", 0, SIGTERM, Destroyed::nothing, sigterm.c_str()},
        {"SIGUSR1", 0, SIGUSR1, Destroyed::nothing, sigusr1.c_str()},
        {"window destroyed by another client", 0, 0, Destroyed::window, "exit 1"},
        {"drawing destroyed by another client", 0, 0, Destroyed::drawing, "exit 1"},
    };
    for (const SaverEnd& end : ends) {
        SCOPED_TRACE(end.name);
        // A two-second saver that draws over the screen (Xvfb cannot blank), with settings of the
        // user's own that a reset to defaults would lose.
        XSetScreenSaver(session.display, 2, 7, DontPreferBlanking, AllowExposures);
        XForceScreenSaver(session.display, ScreenSaverReset);
        XSync(session.display, False);
        const SaverSettings user = ReadSaverSettings(session.display);
        const Window window = StartProgram();
        ASSERT_NE(window, None);
        ASSERT_EQ(WaitForFrame(session.display, window, ExpectedGreetingFrame(0)).count, 0);
        // Past the saver's timeout the window must still show the greeting, not the saver.
        std::this_thread::sleep_for(3500ms);
        const FrameDifference difference =
            CompareFrames(ExpectedGreetingFrame(0), ReadWindowFrame(session.display, window));
        EXPECT_EQ(difference.count, 0) << "the saver came on over the window;" << difference.sample;
        if (end.keysym != 0) {
            TypeKey(session.display, {end.keysym});
        } else if (end.signal != 0) {
            kill(program, end.signal);
        } else {
            const Window drawing = DrawingOf(session.display, window);
            ASSERT_NE(drawing, None) << "the window holds no drawing";
            XDestroyWindow(session.display, end.destroyed == Destroyed::drawing ? drawing : window);
            XSync(session.display, False);
        }
        EXPECT_EQ(DescribeStatus(WaitForProgramExit()), end.status);
        KillProcess(program);
        EXPECT_TRUE(ReadSaverSettings(session.display) == user) << "the saver's settings were not given back";
        XForceScreenSaver(session.display, ScreenSaverReset);
        XSync(session.display, False);
    }
}

// Another client resizes the window, as some window managers let it do: while no window manager
// stands in the way the window asks for its own size back, and whatever size it has the frame
// stays at its top-left corner with black around it.
TEST_F(OddDesktopTest, ResizedByAnotherClientItTakesItsSizeBackAndKeepsTheFrameTopLeft) {
    ASSERT_TRUE(StartServer({"-screen", "0", "1280x720x24"})) << "Xvfb did not start";
    const Window window = StartProgram();
    ASSERT_NE(window, None);
    ASSERT_EQ(WaitForFrame(session.display, window, ExpectedGreetingFrame(0)).count, 0);
    XResizeWindow(session.display, window, 720, 400);
    XSync(session.display, False);
    EXPECT_EQ(WaitForSize(session.display, window, {480, 270}), std::make_pair(480, 270))
        << "the window did not ask for its size back";
    const PinnedFrame pinned = WaitForPinnedFrame(session.display, window, 0);
    EXPECT_EQ(pinned.greeting.count, 0) << pinned.greeting.sample;
    TypeKey(session.display, {XK_Up});
    EXPECT_EQ(WaitForFrame(session.display, window, ExpectedGreetingFrame(1)).count, 0) << "Up not answered";
    TypeKey(session.display, {XK_q});
    EXPECT_EQ(DescribeStatus(WaitForProgramExit()), "exit 0");
}

// Waits until a window manager names its check window on the root.
bool WaitForWindowManager(Display* display, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK").items.size() == 1)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A window manager that gives every window the whole screen, size hints or not.
TEST_F(OddDesktopTest, UnderAWindowManagerThatForcesItsSizeTheFrameStaysTopLeft) {
    ASSERT_TRUE(StartServer({"-screen", "0", "1280x720x24"})) << "Xvfb did not start";
    session.windowManager = StartProcess({MATCHBOX_PATH}, "/", session.displayName, true);
    ASSERT_TRUE(WaitForWindowManager(session.display)) << "the window manager did not start";
    const Window window = StartProgram();
    ASSERT_NE(window, None);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (WindowSize(session.display, window) == std::make_pair(480, 270) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    const auto [width, height] = WindowSize(session.display, window);
    ASSERT_GT(width * height, 480 * 270) << "the window manager did not force a larger size";
    for (const int font : {0, 1}) {
        if (font == 1) TypeKey(session.display, {XK_Up});
        const PinnedFrame pinned = WaitForPinnedFrame(session.display, window, font);
        EXPECT_EQ(pinned.greeting.count, 0)
            << "font " << font << " in a " << width << " x " << height << " window;" << pinned.greeting.sample;
        EXPECT_EQ(pinned.inkOutside, 0) << "font " << font << ": ink outside the top-left 480 x 270";
    }
    TypeKey(session.display, {XK_q});
    EXPECT_EQ(DescribeStatus(WaitForProgramExit()), "exit 0");
}

}  // namespace
