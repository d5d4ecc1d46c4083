// The X11 back end's operations of the window contract (x11Backend): the connection, the window
// and its properties, the event processing into the key queue, and the order of opening and
// closing; the context, the keys, the screen saver and the mode switch are the other x11_*.cpp
// files', handed the parts of the state record they touch. Owns the X11 state record.
#include "platform/deadline.h"
#include "platform/posix_platform.h"
#include "platform/unicode_path.h"
#include "platform/x11_platform.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

X11State x11;

namespace {

// Long enough for a window manager to map the window; the program goes on regardless.
constexpr auto mapWaitLimit = std::chrono::milliseconds(2000);
constexpr const char* windowClass = "bitmap-hello";

// Indexed by X11AtomIndex; interned together in one request.
// clang-format off
const char* AtomNames[x11AtomCount] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "_NET_WM_NAME",
    "_NET_WM_ICON_NAME",
    "_NET_WM_ICON",
    "_NET_WM_PID",
    "UTF8_STRING",
    "_NET_ACTIVE_WINDOW",
    "_NET_SUPPORTING_WM_CHECK",
};
// clang-format on

// NOTE: when a connection breaks Xlib calls the IO error handler and then the display's exit
// handler, whose default ends the process. libX11 1.8 lets a client replace that one
// (XSetIOErrorExitHandler); where both return, the Xlib call under way unwinds, every later call on
// that display returns at once, and Mesa's GLX on it fails its requests without waiting. So the
// loss is only noted here, and the operation under way reports it to the dispatcher, which gives
// everything back and ends without exit handlers.
int NoteConnectionLost(Display* display) {
    if (display == x11.display) x11.connectionLost = true;
    return 0;
}

void ReturnToCaller(Display* /*display*/, void* /*data*/) {}

// Errors are not reported; a failed request leaves things as they were.
int IgnoreProtocolError(Display*, XErrorEvent*) { return 0; }

struct Rectangle {
    int x, y, width, height;
};

// The RandR monitor under the pointer; the whole screen when there are none (or no RandR).
Rectangle PointerMonitor(Display* display, Window root, int screen) {
    Rectangle area{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    Window rootReturn = 0, childReturn = 0;
    int pointerX = 0, pointerY = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, root, &rootReturn, &childReturn, &pointerX, &pointerY, &windowX, &windowY, &mask))
        return area;
    // Asked first: a request to a missing extension makes Xlib print a complaint.
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) return area;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    if (monitors == nullptr) return area;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& monitor = monitors[i];
        if (pointerX >= monitor.x && pointerX < monitor.x + monitor.width && pointerY >= monitor.y &&
            pointerY < monitor.y + monitor.height) {
            area = {monitor.x, monitor.y, monitor.width, monitor.height};
            break;
        }
    }
    XRRFreeMonitors(monitors);
    return area;
}

// Centred on `monitor`, but never with the top-left corner off it, where the caption and the
// greeting start.
std::pair<int, int> CentredPosition(const Rectangle& monitor, int width, int height) {
    return {monitor.x + std::max(0, (monitor.width - width) / 2),
            monitor.y + std::max(0, (monitor.height - height) / 2)};
}

void SetTextProperty(Atom property, Atom type, std::string_view text) {
    XChangeProperty(x11.display, x11.window, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

// The executable's file name without folder and last extension, as window and icon name.
void SetCaption() {
    const std::string caption = ValidUtf8(StemOfPath(LinuxExecutablePath()));
    const std::string latin1 = Latin1OfUtf8(caption);
    SetTextProperty(XA_WM_NAME, XA_STRING, latin1);
    SetTextProperty(XA_WM_ICON_NAME, XA_STRING, latin1);
    SetTextProperty(x11.atoms[netWmNameAtom], x11.atoms[utf8StringAtom], caption);
    SetTextProperty(x11.atoms[netWmIconNameAtom], x11.atoms[utf8StringAtom], caption);
}

void SetWindowProperties(int x, int y, int width, int height) {
    SetCaption();

    // min = max fixes the size; StaticGravity puts the client area, not the frame, at (x, y).
    XSizeHints sizeHints{};
    sizeHints.flags = USPosition | PPosition | PSize | PMinSize | PMaxSize | PWinGravity;
    sizeHints.x = x;
    sizeHints.y = y;
    sizeHints.width = sizeHints.min_width = sizeHints.max_width = width;
    sizeHints.height = sizeHints.min_height = sizeHints.max_height = height;
    sizeHints.win_gravity = StaticGravity;
    XSetWMNormalHints(x11.display, x11.window, &sizeHints);

    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(x11.display, x11.window, &wmHints);

    XClassHint classHint{const_cast<char*>(windowClass), const_cast<char*>(windowClass)};
    XSetClassHint(x11.display, x11.window, &classHint);

    const Atom protocols[] = {x11.atoms[wmDeleteWindowAtom], x11.atoms[netWmPingAtom]};
    XChangeProperty(x11.display, x11.window, x11.atoms[wmProtocolsAtom], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(protocols), 2);

    X11SetDesktopProperties(x11.display, x11.window, x11.atoms[netWmIconAtom], x11.atoms[netWmPidAtom]);
}

// Polls the connection until the window is mapped or the limit has passed.
void WaitForMapNotify() {
    const Deadline deadline = DeadlineAfter(mapWaitLimit);
    XEvent event;
    // XCheckTypedWindowEvent leaves every other event queued for PresentFrame.
    while (!XCheckTypedWindowEvent(x11.display, x11.window, MapNotify, &event)) {
        const int left = MsLeft(deadline);
        if (left == 0 || x11.connectionLost) return;
        pollfd connection{ConnectionNumber(x11.display), POLLIN, 0};
        poll(&connection, 1, left);
    }
}

// The window that `window`'s _NET_SUPPORTING_WM_CHECK names; None when it has none (or is gone).
Window SupportingWmCheck(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x11.display, window, x11.atoms[netSupportingWmCheckAtom], 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data);
    Window check = None;
    if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
        check = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr) XFree(data);
    return check;
}

// NOTE: EWMH 1.5 _NET_SUPPORTING_WM_CHECK: the window the root names names itself as well. A
// window manager that was killed leaves the root's property behind, naming a window that is gone.
bool WindowManagerRunning() {
    const Window check = SupportingWmCheck(x11.root);
    return check != None && SupportingWmCheck(check) == check;
}

// NOTE: a window manager decides focus itself; EWMH 1.5 _NET_ACTIVE_WINDOW asks it to activate
// the window, source indication 1 marking the request as the application's own.
void TakeFocus() {
    if (WindowManagerRunning()) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = x11.window;
        event.xclient.message_type = x11.atoms[netActiveWindowAtom];
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = None;
        XSendEvent(x11.display, x11.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
    } else {
        XSetInputFocus(x11.display, x11.window, RevertToParent, CurrentTime);
    }
    XFlush(x11.display);
}

// Releases the window, its context and the mode switched for it; the display stays open.
void CloseWindow() {
    X11DestroyContext(x11.display, x11.gl);
    // The drawing goes with it.
    if (x11.window != 0) XDestroyWindow(x11.display, x11.window);
    if (x11.colormap != 0) XFreeColormap(x11.display, x11.colormap);
    X11RestoreMonitorMode(x11.display, x11.root, x11.modeSwitch);
    x11.window = 0;
    x11.drawing = 0;
    x11.colormap = 0;
}

// The server may live on after it closed the program's connection (a window manager or xkill can
// close one client), and a switched mode and the core saver's settings outlive their client, so a
// connection of its own puts them back; where the server is gone that connection fails at once.
void RestoreAfterConnectionLost() {
    if (!x11.modeSwitch.switched && !x11.screenSaver.coreHeld) return;
    if (!X11ServerAnswers(DeadlineAfter(serverAnswerLimit))) return;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XSetIOErrorExitHandler(display, ReturnToCaller, nullptr);
    X11RestoreMonitorMode(display, DefaultRootWindow(display), x11.modeSwitch);
    X11RestoreCoreSaver(display, x11.screenSaver);
    XSync(display, False);
    XCloseDisplay(display);
}

void HandleClientMessage(const XClientMessageEvent& message, KeyQueue& keys) {
    if (message.message_type != x11.atoms[wmProtocolsAtom] || message.format != 32) return;
    const auto protocol = static_cast<Atom>(message.data.l[0]);
    if (protocol == x11.atoms[wmDeleteWindowAtom]) {
        PushKeyCode(keys, closeRequestCode);
    } else if (protocol == x11.atoms[netWmPingAtom]) {
        // NOTE: EWMH 1.5 _NET_WM_PING: the answer is the same message sent back to the root.
        XEvent reply{};
        reply.xclient = message;
        reply.xclient.window = x11.root;
        XSendEvent(x11.display, x11.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
    }
}

// A window manager or another client gave the window another size. The drawing keeps its size
// in the top-left corner whatever happens; the window asks for its own size back once per change
// away from it, so that a window manager that insists is not answered with a request each time.
void HandleConfigure(const XConfigureEvent& configure) {
    if (configure.window != x11.window) return;
    const bool wasRequested = x11.shownWidth == x11.width && x11.shownHeight == x11.height;
    x11.shownWidth = configure.width;
    x11.shownHeight = configure.height;
    const bool isRequested = configure.width == x11.width && configure.height == x11.height;
    if (wasRequested && !isRequested)
        XResizeWindow(x11.display, x11.window, static_cast<unsigned>(x11.width), static_cast<unsigned>(x11.height));
}

// False once the window is gone.
bool HandleEvent(XEvent& event, KeyQueue& keys) {
    switch (event.type) {
        case KeyPress: X11TranslateKeyPress(x11.keyboard, x11.display, keys, event.xkey); break;
        case ClientMessage: HandleClientMessage(event.xclient, keys); break;
        case ConfigureNotify: HandleConfigure(event.xconfigure); break;
        case DestroyNotify:
            // Destroyed by another client: nothing of it is left to release. Without its drawing
            // the window shows nothing more, and the driver's swaps to a drawable that is gone
            // fail and retry at full speed; the window itself is closed with the rest.
            if (event.xdestroywindow.window == x11.drawing) {
                x11.drawing = 0;
                return false;
            }
            if (event.xdestroywindow.window == x11.window) {
                x11.window = 0;
                x11.drawing = 0;
                return false;
            }
            break;
        default: X11NoteKeyboardEvent(x11.keyboard, event); break;
    }
    return true;
}

// Opaque black in `visual`: no colour bits, and every bit outside them set (alpha, where the
// visual has it), so that a compositor does not show the desktop through the margin.
unsigned long OpaqueBlack(const XVisualInfo& visual) {
    const unsigned long allBits = visual.depth >= 32 ? 0xFFFFFFFFUL : (1UL << visual.depth) - 1;
    return allBits & ~(visual.red_mask | visual.green_mask | visual.blue_mask);
}

// Creates the window at (x, y) with its context current; on failure nothing of it is left.
bool OpenWindow(const XVisualInfo& visual, int x, int y, int width, int height, bool fullScreen) {
    // NOTE: the config's visual may differ from the root's (depth 32 on a depth-24 screen); the
    // window needs a colormap and a border pixel of its own visual or creating it fails.
    x11.colormap = XCreateColormap(x11.display, x11.root, visual.visual, AllocNone);
    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = x11.colormap;
    windowAttributes.border_pixel = 0;
    windowAttributes.background_pixel = OpaqueBlack(visual);
    windowAttributes.event_mask = KeyPressMask | StructureNotifyMask;
    x11.window = XCreateWindow(x11.display, x11.root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                               0, visual.depth, InputOutput, visual.visual,
                               CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &windowAttributes);
    // The drawing is a child in the top-left corner, so that a window given another size keeps the
    // frame where its coordinates put it, with the window's black around it. It selects only its
    // own structure's events (its destruction): its keys go on to the window.
    XSetWindowAttributes drawingAttributes{};
    drawingAttributes.colormap = x11.colormap;
    drawingAttributes.border_pixel = 0;
    drawingAttributes.background_pixmap = None;
    drawingAttributes.event_mask = StructureNotifyMask;
    x11.drawing = XCreateWindow(x11.display, x11.window, 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, visual.depth, InputOutput, visual.visual,
                                CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &drawingAttributes);
    XMapWindow(x11.display, x11.drawing);
    x11.width = x11.shownWidth = width;
    x11.height = x11.shownHeight = height;
    SetWindowProperties(x, y, width, height);
    if (fullScreen) X11MarkWindowFullScreen(x11.display, x11.window, WindowManagerRunning());
    // Mapped before the context is made: a window manager takes milliseconds to frame and map
    // the window, and it does so while the driver builds the context instead of after.
    XMapRaised(x11.display, x11.window);
    XFlush(x11.display);

    if (!X11CreateContext(x11.display, x11.drawing, x11.gl)) {
        CloseWindow();
        return false;
    }
    return true;
}

// What both attempts do once the window is open: keys, screen saver, mapping and focus.
void FinishOpening() {
    XFree(x11.gl.visual);
    x11.gl.visual = nullptr;
    // Held keys repeat as presses alone, without the release between them.
    XkbSetDetectableAutoRepeat(x11.display, True, nullptr);
    X11OpenKeyboard(x11.keyboard, x11.display);

    X11HoldOffScreenSaver(x11.display, x11.screenSaver);

    WaitForMapNotify();
    TakeFocus();
}

bool OpenWindowed(int width, int height) {
    if (x11.gl.visual == nullptr) return false;
    const auto [x, y] =
        CentredPosition(PointerMonitor(x11.display, x11.root, DefaultScreen(x11.display)), width, height);
    if (!OpenWindow(*x11.gl.visual, x, y, width, height, false)) return false;
    FinishOpening();
    return true;
}

bool OpenFullScreen(int width, int height) {
    if (x11.gl.visual == nullptr) return false;
    if (!X11SwitchMonitorMode(x11.display, x11.root, width, height, x11.modeSwitch)) return false;
    if (!OpenWindow(*x11.gl.visual, x11.modeSwitch.x, x11.modeSwitch.y, width, height, true)) return false;
    FinishOpening();
    return true;
}

OpenResult Connect(Deadline answerBy) {
    XSetIOErrorHandler(NoteConnectionLost);
    XSetErrorHandler(IgnoreProtocolError);
    // A server that never answers would hold XOpenDisplay forever; ask it at arm's length first.
    if (X11ServerAnswers(answerBy)) x11.display = XOpenDisplay(nullptr);
    if (x11.display == nullptr) return OpenResult::failed;
    XSetIOErrorExitHandler(x11.display, ReturnToCaller, nullptr);
    x11.root = RootWindow(x11.display, DefaultScreen(x11.display));
    XInternAtoms(x11.display, const_cast<char**>(AtomNames), x11AtomCount, False, x11.atoms.data());
    X11ChooseConfig(x11.display, x11.gl);
    return x11.connectionLost ? OpenResult::connectionLost : OpenResult::opened;
}

OpenResult Open(DisplayAttempt attempt, const DisplayRequest& request, DisplayMetrics& metrics) {
    const bool opened = attempt == DisplayAttempt::windowed ? OpenWindowed(request.width, request.height)
                                                            : OpenFullScreen(request.width, request.height);
    if (x11.connectionLost) return OpenResult::connectionLost;
    if (!opened) return OpenResult::failed;
    metrics = {request.width, request.height, x11.gl.bufferBits};
    return OpenResult::opened;
}

PresentResult Present(KeyQueue& keys) {
    X11SwapBuffers(x11.display, x11.drawing);
    while (!x11.connectionLost && XPending(x11.display) > 0) {
        XEvent event;
        XNextEvent(x11.display, &event);
        if (!HandleEvent(event, keys)) return PresentResult::windowGone;
    }
    return x11.connectionLost ? PresentResult::connectionLost : PresentResult::shown;
}

void Close() {
    if (x11.display == nullptr) return;
    if (x11.connectionLost) {
        // Nothing can be sent on the old connection; Xlib may not be called on it again.
        RestoreAfterConnectionLost();
        LinuxReleaseSessionScreenSaver();
        X11CloseKeyboard(x11.keyboard);  // its own memory only
        x11 = X11State{};
        return;
    }
    CloseWindow();
    X11CloseKeyboard(x11.keyboard);
    X11RestoreScreenSaver(x11.display, x11.screenSaver);
    if (x11.gl.visual != nullptr) XFree(x11.gl.visual);
    XCloseDisplay(x11.display);
    x11 = X11State{};
}

DisplayMetrics DesktopMetrics() { return X11DesktopMetrics(x11.display); }

}  // namespace

const WindowBackend x11Backend = {
    .connect = Connect,
    .open = Open,
    .present = Present,
    .close = Close,
    .desktopMetrics = DesktopMetrics,
};
