// The bare reference programs hold up the benchmark's ratios only if they do what the program
// does: each must draw the program's own first frame, follow Up and Down through the fonts with
// the wrap, and end with status 0 on q, Escape and the close request. Checked on a private Xvfb
// and a private headless sway, the program's frame read first in the same session.
#include <gtest/gtest.h>

#include "bench/bare_pass.h"
#include "bench/bare_session.h"
#include "tests/wayland_session.h"
#include "tests/x_session.h"

#include <X11/keysym.h>

#include <functional>
#include <string>

namespace {

// The same keys on both systems: each step's key and the font it must show after.
struct FontStep {
    unsigned long keysym;
    const char* keyName;
    int font;
};

// clang-format off
const FontStep FontSteps[] = {
    {XK_Up,   "Up",   1},
    {XK_Down, "Down", 0},
    {XK_Down, "Down", 5},  // wraps
};
// clang-format on

// How a run is ended, on each system.
struct Ending {
    const char* name;
    unsigned long keysym;  // 0: the close request
    const char* keyName;
};

// clang-format off
const Ending Endings[] = {
    {"q",             XK_q,      "q"},
    {"Escape",        XK_Escape, "Escape"},
    {"close request", 0,         nullptr},
};
// clang-format on

// Ends `pid` as `ending` says through `send`, and expects status 0.
void ExpectEndsWithZero(pid_t& pid, const std::function<void()>& send) {
    send();
    const std::optional<int> status = WaitForExit(pid, 5s);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    if (status) pid = -1;
    KillProcess(pid);
}

TEST(BareX11Test, DrawsTheProgramsFramesAndEndsWithZero) {
    XSession session;
    ASSERT_TRUE(StartXServer(session));
    Display* display = session.display;
    pid_t program = StartProcess({BITMAP_HELLO_PATH}, "/", session.displayName, true);
    const Window programWindow = FindMappedWindow(display, bareWidth, bareHeight, 10s);
    ASSERT_NE(programWindow, None);
    ASSERT_EQ(WaitForFrame(display, programWindow, ExpectedGreetingFrame(0)).count, 0);
    const ExpectedFrame programFrame = ReadWindowFrame(display, programWindow);
    ExpectEndsWithZero(program, [&] { TypeKey(display, {XK_q}); });

    for (const Ending& ending : Endings) {
        SCOPED_TRACE(ending.name);
        pid_t bare = StartProcess({BARE_X11_PATH}, "/", session.displayName, true);
        const Window window = FindMappedWindow(display, bareWidth, bareHeight, 10s);
        ASSERT_NE(window, None);
        EXPECT_EQ(WaitForFrame(display, window, programFrame).count, 0);
        PointAt(display, window);
        if (&ending == &Endings[0]) {
            for (const FontStep& step : FontSteps) {
                TypeKey(display, {step.keysym});
                EXPECT_EQ(WaitForFrame(display, window, ExpectedGreetingFrame(step.font)).count, 0) << step.keyName;
            }
        }
        ExpectEndsWithZero(bare, [&] {
            if (ending.keysym != 0) {
                TypeKey(display, {ending.keysym});
            } else {
                SendProtocolMessage(display, window, "WM_DELETE_WINDOW");
            }
        });
    }
    StopXSession(session);
}

TEST(BareWaylandTest, DrawsTheProgramsFramesAndEndsWithZero) {
    WaylandSession session;
    ASSERT_TRUE(StartSway(session));
    ASSERT_TRUE(StartKeyboard(session));
    pid_t program = StartWithEnvironment({BITMAP_HELLO_PATH}, "/", ClientEnvironment(session), true);
    ASSERT_EQ(WaitForCapturedFrame(session, program, ExpectedGreetingFrame(0)).count, 0);
    const ExpectedFrame programFrame = CaptureView(session, program);
    ExpectEndsWithZero(program, [&] { EXPECT_TRUE(SendKeys(session, "tap q")); });

    for (const Ending& ending : Endings) {
        SCOPED_TRACE(ending.name);
        pid_t bare = StartWithEnvironment({BARE_WAYLAND_PATH}, "/", ClientEnvironment(session), true);
        EXPECT_EQ(WaitForCapturedFrame(session, bare, programFrame).count, 0);
        if (&ending == &Endings[0]) {
            for (const FontStep& step : FontSteps) {
                ASSERT_TRUE(SendKeys(session, std::string("tap ") + step.keyName));
                EXPECT_EQ(WaitForCapturedFrame(session, bare, ExpectedGreetingFrame(step.font)).count, 0)
                    << step.keyName;
            }
        }
        ExpectEndsWithZero(bare, [&] {
            if (ending.keyName != nullptr) {
                EXPECT_TRUE(SendKeys(session, std::string("tap ") + ending.keyName));
            } else {
                EXPECT_TRUE(SwayMessage(session, {"[app_id=bare-wayland] kill"}).has_value());
            }
        });
    }
    StopWaylandSession(session);
}

}  // namespace
