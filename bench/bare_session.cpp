// Finding a top-level window by its size, and pointing at it.
#include "bench/bare_session.h"

#include <X11/extensions/XTest.h>

#include <thread>

namespace {

// Polls the root window's children for a viewable one of exactly the given size, then puts the
// pointer on its middle through XTEST. Only direct children are examined, so a window reparented
// into a window manager's frame would not be found.
Window MappedChildOfSize(Display* display, int width, int height) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.width == width && attributes.height == height)
            found = children[i];
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

Window FindMappedWindow(Display* display, int width, int height, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The test comes last, so even a zero limit gets one look.
    do {
        const Window window = MappedChildOfSize(display, width, height);
        if (window != None) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return None;
}

void PointAt(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    Window child = None;
    int x = 0, y = 0;
    // XTEST takes root coordinates: a 480 x 270 window at (100, 50) gives (340, 185).
    XTranslateCoordinates(display, window, DefaultRootWindow(display), attributes.width / 2, attributes.height / 2, &x,
                          &y, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    // Waits until the server has handled the motion, so a key faked next finds the pointer already
    // there.
    XSync(display, False);
}
