// The bare reference on X11: the program's window and loop in Xlib and GLX alone, for the
// benchmark to hold the program against. A 480 x 270 window that cannot be resized, one
// double-buffered RGBA context, and the shared pass; q, Escape and the close request end it
// with status 0.
#include "bench/bare_pass.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// The test XIfEvent applies to each event. Events that fail it stay queued, so a key pressed
// before the window is mapped still reaches the loop.
Bool IsMapNotify(Display*, XEvent* event, XPointer) { return event->type == MapNotify; }

// Index 0 asks for the key's symbol without modifiers, so q ends the program with Shift or Caps
// Lock on as well.
BareKey KeyOf(XKeyEvent& event) {
    switch (XLookupKeysym(&event, 0)) {
        case XK_Up: return BareKey::up;
        case XK_Down: return BareKey::down;
        case XK_q:
        case XK_Escape: return BareKey::quit;
        default: return BareKey::none;
    }
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const int screen = DefaultScreen(display);
    // clang-format off
    const int attributes[] = {
        GLX_X_RENDERABLE,  True,
        GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
        GLX_RENDER_TYPE,   GLX_RGBA_BIT,
        GLX_DOUBLEBUFFER,  True,
        GLX_RED_SIZE,      8,
        GLX_GREEN_SIZE,    8,
        GLX_BLUE_SIZE,     8,
        GLX_ALPHA_SIZE,    8,
        GLX_DEPTH_SIZE,    16,
        None,
    };
    // clang-format on
    int count = 0;
    // The sizes are minimums and the list comes sorted by GLX's own preference, so the first entry
    // is taken.
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
    if (configs == nullptr || count == 0) return 1;
    const GLXFBConfig config = configs[0];
    // Frees only the array; the config copied out of it is a handle that stays valid.
    XFree(configs);
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
    if (visual == nullptr) return 1;

    const Window root = RootWindow(display, screen);
    XSetWindowAttributes windowAttributes{};
    // The config's visual may not be the root's: the window needs a colormap of its own.
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    windowAttributes.background_pixel = 0;
    // Needed along with the colormap: the default border is copied from the parent, and the server
    // refuses that with BadMatch when the depths differ.
    windowAttributes.border_pixel = 0;
    // StructureNotifyMask brings the MapNotify that XIfEvent waits for below; without it that wait
    // would never end.
    windowAttributes.event_mask = KeyPressMask | StructureNotifyMask;
    // Centred on the screen: on 1280 x 720 the corner is at (1280 - 480) / 2 = 400 and (720 - 270)
    // / 2 = 225.
    const Window window = XCreateWindow(display, root, (DisplayWidth(display, screen) - bareWidth) / 2,
                                        (DisplayHeight(display, screen) - bareHeight) / 2, bareWidth, bareHeight, 0,
                                        visual->depth, InputOutput, visual->visual,
                                        CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &windowAttributes);
    XFree(visual);
    XSizeHints size{};
    // Equal minimum and maximum sizes are how a window manager is told that the window cannot be
    // resized.
    size.flags = PMinSize | PMaxSize;
    size.min_width = size.max_width = bareWidth;
    size.min_height = size.max_height = bareHeight;
    XSetWMNormalHints(display, window, &size);
    XStoreName(display, window, "bare-x11");
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // With this protocol declared, a window manager sends a ClientMessage on close instead of
    // cutting the connection, so the loop can end normally.
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XMapWindow(display, window);

    const GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    if (context == nullptr || !glXMakeCurrent(display, window, context)) return 1;
    XEvent event;
    // Sends the buffered requests and blocks until the window is mapped; what is drawn to an
    // unmapped window is lost.
    XIfEvent(display, &event, IsMapNotify, nullptr);
    SetUpBareGl(bareWidth, bareHeight);

    BareKeyQueue keys;
    BareLoop loop;
    while (loop.running) {
        StepBareLoop(loop, PopBareKey(keys));
        DrawBareFrame(loop.font);
        glXSwapBuffers(display, window);
        // XPending flushes the output and counts what has arrived without blocking, so XNextEvent
        // is called only when an event is there. All waiting events are drained, but the loop
        // takes one key a pass.
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (event.type == KeyPress) {
                const BareKey key = KeyOf(event.xkey);
                // Other keys are kept out of the queue, where each would use up a pass ahead of a
                // real one.
                if (key != BareKey::none) PushBareKey(keys, key);
            } else if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
                PushBareKey(keys, BareKey::quit);
            }
        }
        PauseBarePass();
    }
    // The context is released before it is destroyed, and the display is closed last because the
    // calls before it need the connection.
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
