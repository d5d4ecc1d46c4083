// The whole program as only X11 shows it (the cases every back end shares are in
// tests/program_suite.cpp), against a private Xvfb (and openbox where a window manager matters):
// its window's properties, place and size, its caption in both encodings, pings, the window
// manager's focus and close, and the screen saver.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "tests/expected_frame.h"
#include "tests/program_fixture.h"
#include "tests/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace {

// XInternAtom is called with False, so it makes the atom when the name is new and the search then
// simply finds no match. An empty item list also gives false, so an EXPECT_FALSE on this proves
// something only once another atom has been found in the same list.
bool HasAtom(Display* display, const PropertyValue& value, const char* name) {
    const long atom = static_cast<long>(XInternAtom(display, name, False));
    return std::find(value.items.begin(), value.items.end(), atom) != value.items.end();
}

// With no window manager running, nothing reparents, moves or decorates the window, so what is
// read here is what the program set up itself.
TEST_F(ProgramTest, WindowWithoutWindowManager) {
    const pid_t pid = StartProgram();
    const Window window = FindProgramWindow(session, pid);
    ASSERT_NE(window, None);

    Window root = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // XGetGeometry gives x and y relative to the parent window, so only the size is taken from it;
    // the place on the screen is checked through RootPosition. The root, border and depth are read
    // because the call demands somewhere to put them.
    ASSERT_TRUE(XGetGeometry(X(), window, &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_EQ(width, 480u);
    EXPECT_EQ(height, 270u);
    // Centred on the whole 1280 x 720 screen, the only monitor.
    EXPECT_EQ(RootPosition(X(), window), std::make_pair(400, 225));

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(X(), window, &hints, &supplied));
    // Only these bits are required, and others may be set beside them. A minimum size equal to the
    // maximum is how a client tells a window manager that its window cannot be resized, so both
    // pairs below must be 480 x 270.
    const long required = PMinSize | PMaxSize | PWinGravity | PPosition | USPosition;
    EXPECT_EQ(hints.flags & required, required);
    EXPECT_EQ(std::make_pair(hints.min_width, hints.min_height), std::make_pair(480, 270));
    EXPECT_EQ(std::make_pair(hints.max_width, hints.max_height), std::make_pair(480, 270));
    // Static gravity makes the requested position that of the client area instead of the frame
    // around it. The centred place, (1280 - 480) / 2 = 400 and (720 - 270) / 2 = 225, therefore
    // holds under a window manager that adds a title bar.
    EXPECT_EQ(hints.win_gravity, StaticGravity);
    EXPECT_EQ(std::make_pair(hints.x, hints.y), std::make_pair(400, 225));

    const PropertyValue protocols = ReadProperty(X(), window, "WM_PROTOCOLS");
    EXPECT_TRUE(HasAtom(X(), protocols, "WM_DELETE_WINDOW"));
    EXPECT_TRUE(HasAtom(X(), protocols, "_NET_WM_PING"));
    XClassHint classHint{};
    ASSERT_TRUE(XGetClassHint(X(), window, &classHint));
    EXPECT_STREQ(classHint.res_name, "bitmap-hello");
    // XGetClassHint allocates both strings for the caller, so each is freed on its own, after the
    // last look at it.
    XFree(classHint.res_name);
    XFree(classHint.res_class);
    EXPECT_EQ(ReadProperty(X(), window, "WM_NAME").bytes, "bitmap-hello");

    // With nobody else to hand it focus, the program takes it itself once mapped.
    Window focus = None;
    int revert = 0;
    // The window can be found before the focus has moved to it, so the focus is asked for again
    // until it matches or two seconds are up. Each XGetInputFocus waits for the server's reply,
    // which paces the loop without a sleep.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    do {
        XGetInputFocus(X(), &focus, &revert);
    } while (focus != window && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(focus, window);
}

TEST_F(ProgramTest, FirstFrameIsTheGreetingInFontZero) {
    const pid_t pid = StartProgram();
    const Window window = FindProgramWindow(session, pid);
    ASSERT_NE(window, None);
    const FrameDifference difference = WaitForFrame(X(), window, ExpectedGreetingFrame(0));
    EXPECT_EQ(difference.count, 0) << difference.sample;
}

// Runs copies of the program under different file names and compares both title properties byte
// for byte. Only the last extension goes: "my prog.v2.bin" keeps ".v2", and "plain" has nothing to
// lose.
TEST_F(ProgramTest, CaptionIsTheFileNameWithoutItsLastExtension) {
    struct Case {
        std::string fileName;
        // A character outside Latin-1 is expected as a question mark here, such as the euro sign
        // in the last case, while the UTF-8 title keeps it. A byte that is not valid UTF-8 becomes
        // a question mark here and U+FFFD, the bytes EF BF BD, in the other.
        std::string wmName;     // STRING: Latin-1
        std::string netWmName;  // UTF8_STRING
    };
    const Case cases[] = {
        {"my prog.v2.bin", "my prog.v2", "my prog.v2"},
        {"plain", "plain", "plain"},
        // A stray 0xE9 is no UTF-8; the properly encoded "été" is, and fits Latin-1.
        {"caf\xE9 \xC3\xA9t\xC3\xA9.x", "caf? \xE9t\xE9", "caf\xEF\xBF\xBD \xC3\xA9t\xC3\xA9"},
        {"\xE2\x82\xAC sign.run", "? sign", "\xE2\x82\xAC sign"},
    };
    const std::filesystem::path directory = MakeScratchFolder(scratch);
    for (const Case& c : cases) {
        const std::filesystem::path copy = directory / c.fileName;
        // copy_file throws when the target already exists, so each case needs a file name of its
        // own within the shared folder.
        std::filesystem::copy_file(programPath, copy);
        const pid_t pid = StartProgram(copy.string());
        // The loop does not end one copy before it starts the next, so the window is looked up by
        // process and not by its title.
        const Window window = FindProgramWindow(session, pid);
        ASSERT_NE(window, None) << c.fileName;
        const PropertyValue wmName = ReadProperty(X(), window, "WM_NAME");
        // The type is checked as well as the bytes because it tells a reader how to decode them;
        // for a plain ASCII name the bytes alone would be the same in both properties.
        EXPECT_EQ(wmName.type, XA_STRING) << c.fileName;
        EXPECT_EQ(wmName.bytes, c.wmName) << c.fileName;
        const PropertyValue netWmName = ReadProperty(X(), window, "_NET_WM_NAME");
        EXPECT_EQ(netWmName.type, XInternAtom(X(), "UTF8_STRING", False)) << c.fileName;
        EXPECT_EQ(netWmName.bytes, c.netWmName) << c.fileName;
    }
}

// The window must be centred on the monitor that holds the pointer. For the right monitor x is 640
// + (640 - 480) / 2 = 720, for the left (640 - 480) / 2 = 80, and y is (720 - 270) / 2 = 225 in
// every case. The pointer at 1279, 0 tries the outermost corner pixel of the right monitor.
TEST_F(ProgramTest, CentredOnTheMonitorUnderThePointer) {
    struct Case {
        const char* what;
        bool twoMonitors;
        bool windowManager;
        int pointerX, pointerY;
        int x, y;  // expected client-area position
    };
    // Two 640 x 720 monitors side by side; the window is 480 x 270.
    const Case cases[] = {
        {"one monitor", false, false, 1000, 300, 400, 225},
        {"right monitor", true, false, 1000, 300, 720, 225},
        {"left monitor", true, false, 100, 700, 80, 225},
        {"right monitor under openbox", true, true, 1279, 0, 720, 225},
    };
    // The monitors and the window manager stay in place for the cases after the one that first
    // needs them. The order of the table therefore matters: the single-monitor case comes first
    // and the openbox case last.
    bool monitorsSet = false;
    for (const Case& c : cases) {
        if (c.twoMonitors && !monitorsSet) {
            // The geometry is width/millimetres x height/millimetres + x + y. LEFT takes over the
            // output called screen, and RIGHT is given no output, since an output belongs to one
            // monitor at a time.
            ASSERT_TRUE(RunXrandr(session, {"--setmonitor", "LEFT", "640/170x720/190+0+0", "screen"}));
            ASSERT_TRUE(RunXrandr(session, {"--setmonitor", "RIGHT", "640/170x720/190+640+0", "none"}));
            monitorsSet = true;
        }
        if (c.windowManager && session.windowManager < 0) {
            ASSERT_TRUE(StartWindowManager(session));
        }
        // With no source window and the root as destination, the pointer goes to these absolute
        // coordinates. The XSync makes sure the server has moved it before the program, on a
        // connection of its own, can ask where it is.
        XWarpPointer(X(), None, DefaultRootWindow(X()), 0, 0, 0, 0, c.pointerX, c.pointerY);
        XSync(X(), False);
        pid_t pid = StartProgram();
        const Window window = FindProgramWindow(session, pid);
        ASSERT_NE(window, None) << c.what;
        EXPECT_EQ(RootPosition(X(), window), std::make_pair(c.x, c.y)) << c.what;
        KillProcess(pid);
    }
}

// Asks for a bigger window in the two ways a client or pager can; openbox must refuse the size.
TEST_F(ProgramTest, OpenboxCannotResizeTheWindow) {
    ASSERT_TRUE(StartWindowManager(session));
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);

    // Finding the move action shows that the list was really read; without it, the two missing
    // actions below would also pass on an empty list.
    const PropertyValue actions = ReadProperty(X(), window, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_TRUE(HasAtom(X(), actions, "_NET_WM_ACTION_MOVE"));
    EXPECT_FALSE(HasAtom(X(), actions, "_NET_WM_ACTION_RESIZE"));
    EXPECT_FALSE(HasAtom(X(), actions, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    // openbox puts its frame around the client area, yet the client area stays at the centred
    // place.
    EXPECT_EQ(RootPosition(X(), window), std::make_pair(400, 225));

    // Both targets differ from 400, 225, so a handled request always shows as a change of
    // position.
    struct Request {
        const char* what;
        bool ewmhMessage;
        int x, y;
    };
    const Request requests[] = {{"XMoveResizeWindow", false, 150, 90}, {"_NET_MOVERESIZE_WINDOW", true, 100, 80}};
    for (const Request& request : requests) {
        if (request.ewmhMessage) {
            // The first data word packs three things: gravity 10, the four given-value flags as
            // 0xF00 and the source as 0x2000, together 0x2F0A. The window field names the window
            // to change, although the message itself is sent to the root.
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom(X(), "_NET_MOVERESIZE_WINDOW", False);
            event.xclient.format = 32;
            // Static gravity, x, y, width and height given, from a pager (source 2).
            event.xclient.data.l[0] = StaticGravity | (0xF << 8) | (2 << 12);
            event.xclient.data.l[1] = request.x;
            event.xclient.data.l[2] = request.y;
            event.xclient.data.l[3] = 900;
            event.xclient.data.l[4] = 650;
            // Messages for the window manager go to the root with these two masks, because it is
            // the client that has selected substructure events there.
            XSendEvent(X(), DefaultRootWindow(X()), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        } else {
            // For a managed window the server does not carry this out itself but passes it to
            // openbox as a configure request, so openbox decides about place and size.
            XMoveResizeWindow(X(), window, request.x, request.y, 900, 650);
        }
        XSync(X(), False);
        // The move shows that openbox has handled the request; the size must not have followed.
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (RootPosition(X(), window) == std::make_pair(400, 225) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        EXPECT_NE(RootPosition(X(), window), std::make_pair(400, 225)) << request.what << " was not handled";
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(X(), window, &attributes));
        EXPECT_EQ(std::make_pair(attributes.width, attributes.height), std::make_pair(480, 270)) << request.what;
        // The window goes back to its starting place before the next request. If it stayed away
        // from 400, 225, the next wait for a move would end at once, before openbox had handled
        // anything.
        XMoveWindow(X(), window, 400, 225);
        XSync(X(), False);
        const auto back = std::chrono::steady_clock::now() + 3s;
        while (RootPosition(X(), window) != std::make_pair(400, 225) && std::chrono::steady_clock::now() < back)
            std::this_thread::sleep_for(5ms);
    }
    // Still the program's own frame, unchanged in size.
    const FrameDifference difference = WaitForFrame(X(), window, ExpectedGreetingFrame(0));
    EXPECT_EQ(difference.count, 0) << difference.sample;
}

// A window manager pings a client to learn whether it still responds, and the client answers by
// sending the same message on to the root window. This test plays the window manager's part.
TEST_F(ProgramTest, PingIsAnsweredThroughTheRoot) {
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    const Window root = DefaultRootWindow(X());
    // This must come before the ping: events reach only clients that have selected them by the
    // time they are sent, so a quick answer would otherwise be lost.
    XSelectInput(X(), root, SubstructureNotifyMask);
    // The value only has to come back unchanged, which ties the answer to this ping.
    const long timestamp = 123456;
    SendProtocolMessage(X(), window, "_NET_WM_PING", timestamp, static_cast<long>(window));
    const Atom ping = XInternAtom(X(), "_NET_WM_PING", False);
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        XEvent event;
        // This takes client messages alone, leaves other events queued and does not block, so the
        // deadline holds even when no answer comes.
        if (!XCheckTypedEvent(X(), ClientMessage, &event)) {
            std::this_thread::sleep_for(2ms);
            continue;
        }
        // An answer carries the root in its window field, and the pinged window is left in the
        // third data word. A client message that does not match in all four values is dropped and
        // the wait goes on.
        answered = event.xclient.window == root && static_cast<Atom>(event.xclient.data.l[0]) == ping &&
                   event.xclient.data.l[1] == timestamp && event.xclient.data.l[2] == static_cast<long>(window);
    }
    EXPECT_TRUE(answered);
    EXPECT_TRUE(ProcessRunning(pid)) << "a ping is no close request";
}

TEST_F(ProgramTest, OpenboxFocusesAndClosesTheWindow) {
    // The expected frames must differ, or a wrong font could pass for the right one.
    ASSERT_EQ(FontsDrawingTheGreetingAlike(), "");
    ASSERT_TRUE(StartWindowManager(session));
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    const PropertyValue active = ReadProperty(X(), DefaultRootWindow(X()), "_NET_ACTIVE_WINDOW");
    // The size is asserted before the first item is read, because a missing property would leave
    // nothing to index.
    ASSERT_EQ(active.items.size(), 1u);
    EXPECT_EQ(static_cast<Window>(active.items[0]), window);
    // Keys reach it: openbox gave it the focus.
    TypeKey(X(), {XK_Up});
    const FrameDifference stepped = WaitForFrame(X(), window, ExpectedGreetingFrame(1), 3s);
    EXPECT_EQ(stepped.count, 0) << "Up under openbox: font 1 not shown;" << stepped.sample;

    // openbox turns _NET_CLOSE_WINDOW into WM_DELETE_WINDOW and a ping.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(X(), "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    // The second data word is the source of the request, and 2 stands for a pager or similar tool
    // acting for the user.
    event.xclient.data.l[1] = 2;
    XSendEvent(X(), DefaultRootWindow(X()), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(X(), False);
    const std::optional<int> status = WaitForProgramExit(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
}

TEST_F(ProgramTest, ScreenSaverHeldOffWhileRunningRestoredAfter) {
    // A one-second saver, as `xset s 1 0` sets it.
    XSetScreenSaver(X(), 1, 0, DontPreferBlanking, AllowExposures);
    // The reset ends a saver that is already on and starts the idle time afresh under the new
    // timeout.
    XForceScreenSaver(X(), ScreenSaverReset);
    XSync(X(), False);
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    // No key is typed in these 2.5 seconds, which is more than twice the one-second timeout, so
    // the saver would come on unless the program held it off. The state is sampled every 20 ms so
    // that a saver that comes on and goes off again is noticed too.
    const auto until = std::chrono::steady_clock::now() + 2500ms;
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_NE(ScreenSaverState(X()), ScreenSaverOn) << "the saver came on while the program ran";
        std::this_thread::sleep_for(20ms);
    }
    TypeKey(X(), {XK_Escape});
    const std::optional<int> status = WaitForProgramExit(pid);
    ASSERT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    // Once the program has ended, the saver needs a full idle second before it can come on; four
    // seconds leave room for a slow machine.
    const auto deadline = std::chrono::steady_clock::now() + 4s;
    while (ScreenSaverState(X()) != ScreenSaverOn && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ScreenSaverState(X()), ScreenSaverOn) << "the saver stayed off after the program ended";
}

}  // namespace
