// The private X server and window manager, and the Xlib helpers of the tests.
#include "tests/x_session.h"

#include "tests/frame_polling.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

// Shared by the whole process, as Xlib has one error handler for all displays; it grows until
// TakeXErrors reads and clears it.
int xErrors = 0;

// Xlib's default handler ends the process on an error such as BadWindow. With this one a request
// on a window that has just gone merely fails, and its caller sees the failed return value.
int CountXError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

}  // namespace

// The server picks a free display number itself and reports it through a pipe. `session.server` is
// set even when this returns false later on, so StopXSession still has the process to end.
bool StartOwnServer(XSession& session, std::vector<std::string> argv, bool connect) {
    int displayPipe[2];
    if (pipe(displayPipe) != 0) return false;
    // The server gets the descriptor as a number in text, so it must be open under that same
    // number in the child; pipe() sets no close-on-exec flag.
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(displayPipe[1])});
    session.server = StartProcess(argv, "/", "", true);
    // With this copy still open, the read below could never meet end of file if the server exited
    // without writing a number.
    close(displayPipe[1]);
    // The server writes its display number once it accepts connections.
    const std::optional<std::string> number = ReadLineWithin(displayPipe[0], 20s);
    close(displayPipe[0]);
    if (!number || number->empty()) return false;
    session.displayName = ":" + *number;
    if (!connect) return true;
    XSetErrorHandler(CountXError);
    session.display = XOpenDisplay(session.displayName.c_str());
    return session.display != nullptr;
}

bool StartXServer(XSession& session) {
    return StartOwnServer(
        session, {XVFB_PATH, "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x720x24", "+extension", "RANDR"});
}

// Needs the display that StartXServer opened.
bool StartWindowManager(XSession& session) {
    session.windowManager = StartProcess({OPENBOX_PATH, "--sm-disable"}, "/", session.displayName, true);
    const Window root = DefaultRootWindow(session.display);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        const PropertyValue check = ReadProperty(session.display, root, "_NET_SUPPORTING_WM_CHECK");
        // Until the window manager sets the property, the read gives no items and the loop goes
        // on.
        if (check.type == XA_WINDOW && check.items.size() == 1) {
            // The check window is set up last, once openbox manages the screen.
            const PropertyValue name =
                ReadProperty(session.display, static_cast<Window>(check.items[0]), "_NET_WM_NAME");
            if (!name.bytes.empty()) return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The connection is closed while the server still runs: XCloseDisplay on a broken connection would
// end up in Xlib's I/O error handler, which exits the process.
void StopXSession(XSession& session) {
    if (session.display != nullptr) XCloseDisplay(session.display);
    session.display = nullptr;
    KillProcess(session.windowManager);
    KillProcess(session.server);
}

namespace {

bool HasPid(Display* display, Window window, pid_t pid) {
    const PropertyValue value = ReadProperty(display, window, "_NET_WM_PID");
    return value.type == XA_CARDINAL && value.items.size() == 1 && value.items[0] == pid;
}

// IsViewable also requires every ancestor to be mapped, so a window inside a frame that is not yet
// mapped does not count.
bool IsMapped(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// A program may own unmapped windows too (Wine's input-method window): only a mapped one counts.
Window SearchTree(Display* display, Window window, pid_t pid, int depth) {
    // Checked before the children, so the outermost matching window wins.
    if (HasPid(display, window, pid) && IsMapped(display, window)) return window;
    if (depth == 0) return None;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    // Fails when the window has gone since its parent was listed; the search then goes on with the
    // next sibling.
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) found = SearchTree(display, children[i], pid, depth - 1);
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

// Returns None without searching at all when `limit` is zero.
Window FindProgramWindow(XSession& session, pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Top level without a window manager, one level down under openbox's frame.
        const Window window = SearchTree(session.display, DefaultRootWindow(session.display), pid, 2);
        if (window != None) return window;
        std::this_thread::sleep_for(5ms);
    }
    return None;
}

// Turns the window's pixels into one ink value each, row by row. A window that has gone or cannot
// be read gives an empty frame, so polling callers can simply try again.
ExpectedFrame ReadWindowFrame(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return {};
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    ExpectedFrame frame{attributes.width, attributes.height, {}};
    frame.ink.resize(static_cast<std::size_t>(frame.width * frame.height));
    // Leaves out padding bits, which carry no colour: masks of 0xFF0000, 0xFF00 and 0xFF give
    // 0xFFFFFF.
    const unsigned long colourBits = image->red_mask | image->green_mask | image->blue_mask;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y) & colourBits;
            // Black is 0, white 1 and anything between 2: with 0xFFFFFF as colour bits, 0x808080
            // gives 2, so blended or tinted pixels match neither ink nor background.
            frame.ink[static_cast<std::size_t>(y * frame.width + x)] = pixel == 0 ? 0 : pixel == colourBits ? 1 : 2;
        }
    }
    XDestroyImage(image);
    return frame;
}

FrameDifference WaitForFrame(Display* display, Window window, const ExpectedFrame& expected,
                             std::chrono::milliseconds limit) {
    return PollUntilShown([=] { return ReadWindowFrame(display, window); }, expected, limit);
}

ExpectedFrame WaitForSettledFrame(Display* display, Window window, std::chrono::milliseconds quiet,
                                  std::chrono::milliseconds limit) {
    return PollUntilSettled([=] { return ReadWindowFrame(display, window); }, quiet, limit);
}

// Presses in order and releases in reverse, so a modifier named first is held around the keys
// after it. Only keycodes are sent: the keysym for "A" presses the same key as "a", and Shift must
// be in the chord itself.
void TypeKey(Display* display, const KeyChord& chord) {
    for (unsigned long keysym : chord) XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), True, CurrentTime);
    for (auto keysym = chord.rbegin(); keysym != chord.rend(); ++keysym)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *keysym), False, CurrentTime);
    SyncDelivered(display);
}

// The second round trip begins only after the first was answered, giving the server another turn
// once the requests are handled. Neither waits for the program to act on its events.
void SyncDelivered(Display* display) {
    XSync(display, False);
    XSync(display, False);
}

// The names form one chord, not a sequence: {"Control_L", "c"} is Ctrl+C.
void TypeKeys(Display* display, const KeyNames& names) {
    KeyChord chord;
    for (const std::string& name : names) chord.push_back(XStringToKeysym(name.c_str()));
    TypeKey(display, chord);
}

// A press without its release leaves the key down, so the server's auto-repeat can run until the
// matching release.
void SendKeyEvent(Display* display, const std::string& name, bool press) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(name.c_str())), press ? True : False,
                      CurrentTime);
    XSync(display, False);
}

void SetKeyRepeat(Display* display, std::chrono::milliseconds delay, std::chrono::milliseconds interval) {
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, static_cast<unsigned>(delay.count()),
                         static_cast<unsigned>(interval.count()));
    XSync(display, False);
}

WindowFacts ReadWindowFacts(Display* display, Window window) {
    WindowFacts facts;
    XWindowAttributes attributes{};
    if (window == None || !XGetWindowAttributes(display, window, &attributes)) return facts;
    facts.found = true;
    facts.caption = ReadProperty(display, window, "_NET_WM_NAME").bytes;
    facts.width = attributes.width;
    facts.height = attributes.height;
    XSizeHints hints{};
    long supplied = 0;
    // Both hints must be present and equal to the current size: a 400x200 window with a maximum
    // width of 800 is not fixed.
    facts.fixedSize = XGetWMNormalHints(display, window, &hints, &supplied) &&
                      (hints.flags & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize) &&
                      hints.min_width == facts.width && hints.max_width == facts.width &&
                      hints.min_height == facts.height && hints.max_height == facts.height;
    return facts;
}

// An unmapped window still exists and gives false.
bool WindowDestroyed(Display* display, Window window) {
    XWindowAttributes attributes{};
    const bool destroyed = !XGetWindowAttributes(display, window, &attributes);
    // The failed request above counts as an X error that is expected here. Taking it also discards
    // errors counted earlier, so a test that wants those must call TakeXErrors first.
    TakeXErrors();
    return destroyed;
}

void SendProtocolMessage(Display* display, Window window, const char* protocol, long argument1, long argument2) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, protocol, False));
    event.xclient.data.l[1] = argument1;
    event.xclient.data.l[2] = argument2;
    // With an empty event mask the server sends the event to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    SyncDelivered(display);
}

// A property that does not exist is no failure: its type is None and its format 0, so both `bytes`
// and `items` stay empty.
PropertyValue ReadProperty(Display* display, Window window, const char* name) {
    PropertyValue value;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so up to 4 MiB are read.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 20, False, AnyPropertyType,
                           &value.type, &value.format, &count, &after, &data) != Success)
        return {};
    if (value.format == 8) value.bytes.assign(reinterpret_cast<const char*>(data), count);
    if (value.format == 32) {
        // Xlib hands out format 32 items as longs, even where a long has 64 bits.
        const long* items = reinterpret_cast<const long*>(data);
        value.items.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return value;
}

// The window's single child; None when it has no child or several.
Window DrawingOf(Display* display, Window window) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return None;
    const Window drawing = count == 1 ? children[0] : None;
    if (children != nullptr) XFree(children);
    return drawing;
}

// Position of the window's inner top left corner on the screen, whatever frame it sits in: a frame
// at (100, 50) that places it at (1, 20) gives (101, 70).
std::pair<int, int> RootPosition(Display* display, Window window) {
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y};
}

// Errors of requests without a reply arrive later, so sync the display before relying on the
// count.
int TakeXErrors() {
    const int errors = xErrors;
    xErrors = 0;
    return errors;
}

bool RunXrandr(const XSession& session, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {XRANDR_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_t pid = StartProcess(argv, "/", session.displayName, true);
    const std::optional<int> status = WaitForExit(pid, 5s);
    // An xrandr still running after the limit is ended here, so it cannot change the screen during
    // a later step.
    if (!status) KillProcess(pid);
    return ExitedWith(status, 0);
}

int ScreenSaverState(Display* display) {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
    const int state = info->state;
    XFree(info);
    return state;
}
