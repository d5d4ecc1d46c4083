// The full-screen attempt on a server that can switch modes (Xorg with the dummy video driver),
// through a build whose windowed attempt always fails: the monitor switched to 480 x 270 while the
// program runs, a borderless window covering it from its top-left corner showing the greeting,
// and the original mode back after q, Escape and each termination signal. Under XWayland, whose
// mode switches are only emulated, the attempt fails.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "tests/expected_frame.h"
#include "tests/fallback_session.h"
#include "tests/session_bus.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

// For failure messages: found by GoogleTest beside MonitorMode, in the global namespace.
std::ostream& operator<<(std::ostream& stream, const MonitorMode& mode) {
    return stream << mode.width << "x" << mode.height << "+" << mode.x << "+" << mode.y;
}

namespace {

const std::string windowedFailsPath = WINDOWED_FAILS_PATH;
const std::string windowedFailsMetricsPrinterPath = WINDOWED_FAILS_METRICS_PRINTER_PATH;

constexpr MonitorMode desktopMode{1024, 768};
constexpr MonitorMode programMode{480, 270};

class FullScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dummy driver's server needs the privileges of a display manager.
        if (geteuid() != 0) GTEST_SKIP() << "Xorg with the dummy driver runs as root only";
        // Signals that dump core must not leave core files beside the program.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        char pattern[] = "/tmp/fullscreen-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        ASSERT_TRUE(StartXorgDummy(session, directory)) << "Xorg did not start; see " << directory / "xorg.log";
        ASSERT_EQ(CurrentMonitorMode(session.display), desktopMode);
    }

    void TearDown() override {
        KillProcess(program);
        StopXSession(session);
        if (!directory.empty()) std::filesystem::remove_all(directory);
    }

    // Starts the program and waits for its window; checks the mode and where the window lies.
    Window StartFullScreen(const MonitorMode& switched = programMode) {
        program = StartProcess({windowedFailsPath}, "/", session.displayName, true);
        const Window window = FindProgramWindow(session, program);
        if (window == None) return None;
        EXPECT_EQ(CurrentMonitorMode(session.display), switched) << "the monitor was not switched";
        XWindowAttributes attributes{};
        XGetWindowAttributes(session.display, window, &attributes);
        EXPECT_EQ(RootPosition(session.display, window), std::make_pair(switched.x, switched.y));
        EXPECT_EQ(attributes.width, programMode.width);
        EXPECT_EQ(attributes.height, programMode.height);
        const FrameDifference difference = WaitForFrame(session.display, window, ExpectedGreetingFrame(0));
        EXPECT_EQ(difference.count, 0) << difference.sample;
        return window;
    }

    std::optional<int> WaitForProgramExit() {
        const std::optional<int> status = WaitForExit(program, 5s);
        if (status) program = -1;
        return status;
    }

    std::filesystem::path directory;
    XSession session;
    pid_t program = -1;
};

// How the run ends: a key typed into the window, or a signal, followed at once by a second one
// where `then` is set (a session that ends sends SIGHUP, and SIGTERM soon after).
struct EndCase {
    const char* name;
    unsigned long keysym;
    int signal;
    int then = 0;
};

TEST_F(FullScreenTest, SwitchesTheMonitorWhileRunningAndBackHoweverItEnds) {
    ASSERT_TRUE(OfferMode480x270(session));
    // clang-format off
    const EndCase cases[] = {
        {"q", XK_q, 0},
        {"Escape", XK_Escape, 0},
        {"SIGTERM", 0, SIGTERM},
        {"SIGINT", 0, SIGINT},
        {"SIGHUP", 0, SIGHUP},
        {"SIGHUP then SIGTERM", 0, SIGHUP, SIGTERM},
        {"SIGQUIT", 0, SIGQUIT},
        {"SIGUSR1", 0, SIGUSR1},
        {"SIGUSR2", 0, SIGUSR2},
        {"SIGALRM", 0, SIGALRM},
        {"SIGPIPE", 0, SIGPIPE},
        {"SIGXCPU", 0, SIGXCPU},
    };
    // clang-format on
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Window window = StartFullScreen();
        ASSERT_NE(window, None) << "no window appeared";
        XWindowAttributes attributes{};
        XGetWindowAttributes(session.display, window, &attributes);
        EXPECT_TRUE(attributes.override_redirect) << "without a window manager the window is override-redirect";
        if (c.signal == 0) {
            // Keys that must not end it first, so that the quit key is known to be read in turn.
            TypeKey(session.display, {XK_Shift_L, XK_q});
            TypeKey(session.display, {c.keysym});
        } else if (c.then == 0) {
            kill(program, c.signal);
        } else {
            // Both pending while it is stopped: the second comes before the loop can act on the first.
            ASSERT_TRUE(StopChild(program));
            kill(program, c.signal);
            kill(program, c.then);
            kill(program, SIGCONT);
        }
        const std::optional<int> status = WaitForProgramExit();
        EXPECT_EQ(DescribeStatus(status), c.signal == 0 ? "exit 0" : "signal " + std::to_string(c.signal));
        EXPECT_EQ(CurrentMonitorMode(session.display), desktopMode) << "the mode was not switched back";
    }
}

// The server lives on but closes the program's connection, as xkill or a window manager's
// force-quit do, or another client destroys the window or the drawing in it: the program ends
// with a failure and the mode still comes back.
TEST_F(FullScreenTest, AClosedConnectionOrADestroyedWindowStillPutsTheModeBack) {
    ASSERT_TRUE(OfferMode480x270(session));
    for (const char* loss : {"connection closed", "window destroyed", "drawing destroyed"}) {
        SCOPED_TRACE(loss);
        const Window window = StartFullScreen();
        ASSERT_NE(window, None) << "no window appeared";
        const Window drawing = DrawingOf(session.display, window);
        ASSERT_NE(drawing, None) << "the window holds no drawing";
        if (loss[0] == 'c')
            XKillClient(session.display, window);
        else
            XDestroyWindow(session.display, loss[0] == 'w' ? window : drawing);
        XSync(session.display, False);
        EXPECT_EQ(DescribeStatus(WaitForProgramExit()), "exit 1");
        EXPECT_EQ(CurrentMonitorMode(session.display), desktopMode) << "the mode was not switched back";
        KillProcess(program);
    }
}

TEST_F(FullScreenTest, ASignalRepeatedEndsItWhenTheLoopIsStuck) {
    ASSERT_TRUE(OfferMode480x270(session));
    ASSERT_NE(StartFullScreen(), None) << "no window appeared";
    // With the server stopped the next frame's drawing waits on it for ever.
    kill(session.server, SIGSTOP);
    kill(program, SIGTERM);
    std::this_thread::sleep_for(4500ms);
    kill(program, SIGTERM);
    const std::optional<int> status = WaitForProgramExit();
    kill(session.server, SIGCONT);
    EXPECT_EQ(DescribeStatus(status), "signal " + std::to_string(SIGTERM));
}

TEST_F(FullScreenTest, UnderAWindowManagerTheWindowTakesTheFullScreenState) {
    ASSERT_TRUE(OfferMode480x270(session));
    ASSERT_TRUE(StartWindowManager(session));
    const Window window = StartFullScreen();
    ASSERT_NE(window, None) << "no window appeared";
    const PropertyValue state = ReadProperty(session.display, window, "_NET_WM_STATE");
    const long fullScreen = static_cast<long>(XInternAtom(session.display, "_NET_WM_STATE_FULLSCREEN", False));
    EXPECT_NE(std::find(state.items.begin(), state.items.end(), fullScreen), state.items.end());
    TypeKey(session.display, {XK_q});
    EXPECT_EQ(DescribeStatus(WaitForProgramExit()), "exit 0");
    EXPECT_EQ(CurrentMonitorMode(session.display), desktopMode);
}

TEST_F(FullScreenTest, AMonitorAwayFromTheScreensCornerIsCoveredFromItsOwnCorner) {
    ASSERT_TRUE(OfferMode480x270(session));
    ASSERT_TRUE(MoveMonitor(session.display, 100, 50));
    const MonitorMode moved{desktopMode.width, desktopMode.height, 100, 50};
    ASSERT_EQ(CurrentMonitorMode(session.display), moved);
    ASSERT_NE(StartFullScreen({programMode.width, programMode.height, 100, 50}), None) << "no window appeared";
    TypeKey(session.display, {XK_q});
    EXPECT_EQ(DescribeStatus(WaitForProgramExit()), "exit 0");
    EXPECT_EQ(CurrentMonitorMode(session.display), moved);
}

TEST_F(FullScreenTest, MetricsAreTheRequestedOnesInTheSwitchedMode) {
    ASSERT_TRUE(OfferMode480x270(session));
    const CapturedRun metrics = RunAndCapture(windowedFailsMetricsPrinterPath, session.displayName);
    EXPECT_EQ(DescribeStatus(metrics.status), "exit 0");
    EXPECT_EQ(metrics.output, "480 270 32\n");
    EXPECT_EQ(CurrentMonitorMode(session.display), desktopMode);
}

TEST_F(FullScreenTest, WithoutSuchAModeTheAttemptFailsAndLeavesTheMonitorAlone) {
    // No 480 x 270 mode offered: the loop runs without a display, on the desktop's metrics, and
    // reads its terminal.
    const CapturedRun metrics = RunAndCapture(windowedFailsMetricsPrinterPath, session.displayName, 10s, false, true);
    EXPECT_EQ(DescribeStatus(metrics.status), "exit 0");
    EXPECT_EQ(metrics.output, "1024 768 32\n");
    TerminalRun run = StartOnTerminal({windowedFailsPath}, session.displayName, KeySource::standardInput);
    EXPECT_TRUE(WaitForReadingMode(run)) << "without a display the loop must still run and read the terminal";
    EXPECT_EQ(CurrentMonitorMode(session.display), desktopMode);
    kill(run.pid, SIGTERM);
    const std::optional<int> status = WaitForExit(run.pid, 5s);
    if (status) run.pid = -1;
    EXPECT_EQ(DescribeStatus(status), "signal " + std::to_string(SIGTERM));
    EXPECT_EQ(CurrentMonitorMode(session.display), desktopMode);
    StopTerminalRun(run);
}

// Full screen the termination signals are caught for the loop to give the mode back; the session
// screen saver's inhibition must be given back on that path too, and on q.
TEST_F(FullScreenTest, GivesTheSessionScreenSaverBackHoweverItEnds) {
    ASSERT_TRUE(OfferMode480x270(session));
    struct Case {
        const char* name;
        unsigned long keysym;  // typed to end it, or 0
        int signal;            // else sent to end it
    };
    const Case cases[] = {{"q", XK_q, 0}, {"SIGTERM", 0, SIGTERM}, {"SIGHUP", 0, SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionBus bus;
        ScreenSaverService service;
        ASSERT_TRUE(StartSessionBus(bus, (directory / "bus").string())) << "dbus-daemon did not start";
        ASSERT_TRUE(StartScreenSaverService(service, bus)) << "the service did not get its name";
        ChildOptions options;
        options.argv = {windowedFailsPath};
        options.workingDirectory = "/";
        options.display = session.displayName;
        options.environment = EnvironmentWith({"DBUS_SESSION_BUS_ADDRESS=" + bus.address});
        options.output = options.errors = nullDevice;
        program = StartChild(options);
        const auto called = [&](const char* method) {
            return ServeUntil(service, 5s, [&] { return !CallsTo(service, method).empty(); });
        };
        EXPECT_TRUE(called("Inhibit")) << "no Inhibit";
        EXPECT_NE(FindProgramWindow(session, program), None) << "no window appeared";
        EXPECT_EQ(CurrentMonitorMode(session.display), programMode) << "the monitor was not switched";
        if (c.signal == 0) {
            TypeKey(session.display, {c.keysym});
        } else {
            kill(program, c.signal);
        }
        EXPECT_TRUE(called("UnInhibit")) << "no UnInhibit";
        const std::optional<int> status = WaitForProgramExit();
        EXPECT_EQ(DescribeStatus(status), c.signal == 0 ? "exit 0" : "signal " + std::to_string(c.signal));
        EXPECT_EQ(CurrentMonitorMode(session.display), desktopMode) << "the mode was not switched back";
        const std::vector<ScreenSaverCall> inhibits = CallsTo(service, "Inhibit");
        const std::vector<ScreenSaverCall> releases = CallsTo(service, "UnInhibit");
        EXPECT_EQ(inhibits.size(), 1u);
        EXPECT_EQ(releases.size(), 1u) << "released more than once";
        if (inhibits.size() == 1 && releases.size() == 1) {
            EXPECT_EQ(releases[0].cookie, inhibits[0].cookie);
        }
        KillProcess(program);
        StopScreenSaverService(service);
        StopSessionBus(bus);
    }
}

// XWayland's modes are only emulated, so the attempt fails there even when the monitor already
// shows 480 x 270 and nothing would have to be switched: the loop runs without a display and
// reads the terminal.
TEST(XwaylandFullScreenTest, FailsEvenWhenTheMonitorIsAlreadyInTheMode) {
    char pattern[] = "/tmp/xwayland-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path directory = pattern;
    XSession session;
    TerminalRun run;
    const auto cleanUp = [&] {
        StopTerminalRun(run);
        StopXwayland(session);
        std::filesystem::remove_all(directory);
    };
    if (!StartXwayland(session, directory, programMode.width, programMode.height)) {
        cleanUp();
        FAIL() << "XWayland did not start";
    }
    EXPECT_EQ(CurrentMonitorMode(session.display), programMode);
    run = StartOnTerminal({windowedFailsPath}, session.displayName, KeySource::standardInput);
    EXPECT_TRUE(WaitForReadingMode(run)) << "the terminal was not taken: a full-screen window opened";
    EXPECT_EQ(write(run.master, "q", 1), 1);
    const std::optional<int> status = WaitForExit(run.pid, 5s);
    if (status) run.pid = -1;
    EXPECT_EQ(DescribeStatus(status), "exit 0");
    cleanUp();
}

}  // namespace
