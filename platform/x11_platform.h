// What the X11 back end's files share: its one state record, the back end's record of the window
// contract (x11Backend, the only thing linux_platform.cpp uses), and the operations its files offer
// each other, all named X11.... x11_window.cpp owns the state and hands the other files the parts
// they touch, as parameters. Only linux_platform.cpp, the x11_*.cpp files and the tests of the X11
// keyboard include this header.
#pragma once

#include "platform/deadline.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/window_backend.h"
#include "platform/xkb_keys.h"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

enum X11AtomIndex {
    wmProtocolsAtom,
    wmDeleteWindowAtom,
    netWmPingAtom,
    netWmNameAtom,
    netWmIconNameAtom,
    netWmIconAtom,
    netWmPidAtom,
    utf8StringAtom,
    netActiveWindowAtom,
    netSupportingWmCheckAtom,
    x11AtomCount
};

// What a mode switch changed, so that it can be undone exactly.
struct X11ModeSwitch {
    bool switched = false;
    RRCrtc crtc = None;
    RRMode originalMode = None;
    Rotation originalRotation = RR_Rotate_0;
    int x = 0;  // the monitor's top-left corner on the root window, unchanged by the switch
    int y = 0;
    std::vector<RROutput> outputs;
};

// The core screen saver's settings, as XGetScreenSaver reports them.
struct X11CoreSaver {
    int timeout = 0;
    int interval = 0;
    int preferBlanking = 0;
    int allowExposures = 0;
};

// The server's screen saver held off (x11_screensaver.cpp).
struct X11ScreenSaver {
    bool suspended = false;  // through MIT-SCREEN-SAVER, which the server ends with the connection
    bool coreHeld = false;   // without it: the core saver's timeout switched off
    X11CoreSaver core;       // the settings to put back
};

// The OpenGL config and context (x11_gl.cpp).
struct X11Gl {
    GLXFBConfig config = nullptr;   // chosen once per connection; null when the server offers none
    XVisualInfo* visual = nullptr;  // the config's, until a window has been opened
    int bufferBits = 0;             // the config's colour bits
    GLXContext context = nullptr;
};

// The keyboard through xkbcommon-x11 (x11_keys.cpp).
struct X11Keyboard {
    XkbCommonKeyboard xkb;
    std::int32_t deviceId = -1;
    int xkbEventType = -1;  // the XKB extension's event code on this connection
    bool stale = false;     // the server's keyboard changed since the keymap was read
};

struct X11State {
    Display* display = nullptr;
    Window root = 0;
    Window window = 0;   // the top-level window: caption, events, what window managers handle
    Window drawing = 0;  // its child at the top-left corner, of the requested size: the GL drawable
    int width = 0;       // the requested size
    int height = 0;
    int shownWidth = 0;  // the window's size as last reported
    int shownHeight = 0;
    Colormap colormap = 0;
    X11Gl gl;
    std::array<Atom, x11AtomCount> atoms{};
    X11ScreenSaver screenSaver;
    bool connectionLost = false;  // the connection broke: Xlib is not called on it again
    X11Keyboard keyboard;
    X11ModeSwitch modeSwitch;  // the full-screen attempt's, undone at the end
};

extern X11State x11;

// The X11 back end's operations (x11_window.cpp): it connects where a server answers, even one
// without a usable OpenGL config, which then reports the desktop while both attempts fail.
extern const WindowBackend x11Backend;

// --- Keys (x11_keys.cpp) ---
// The keymap read from the server through xkbcommon-x11 and read again when the server's keyboard
// changes, the compose state, and key presses into queue codes through the shared xkbcommon
// translation (xkb_keys.h).

// Reads the core keyboard's keymap and asks the server to report changes to it. False when the
// server has no usable XKB: then no key translates.
bool X11OpenKeyboard(X11Keyboard& keyboard, Display* display);

void X11CloseKeyboard(X11Keyboard& keyboard);

// Takes note of an XKB event that changes the keyboard (a new keyboard, its map or its names);
// false for any other event.
bool X11NoteKeyboardEvent(X11Keyboard& keyboard, const XEvent& event);

// Pushes what the press gives onto the queue, with the modifiers and group of the event itself;
// the keymap is read again first when the keyboard changed since it was read (once however many
// notices the change brought), so that the keys after a change give the new layout's characters
// and the new keycodes' physical keys.
void X11TranslateKeyPress(X11Keyboard& keyboard, Display* display, KeyQueue& queue, const XKeyEvent& event);

// --- OpenGL (x11_gl.cpp) ---

// Chooses the config and its visual on `display`; false when the server offers none.
bool X11ChooseConfig(Display* display, X11Gl& gl);

// Creates the context for `drawing` and makes it current; false (nothing left current) on failure.
bool X11CreateContext(Display* display, Window drawing, X11Gl& gl);
void X11DestroyContext(Display* display, X11Gl& gl);
void X11SwapBuffers(Display* display, Window drawing);

// --- Screen saver (x11_screensaver.cpp) ---

// Holds off the server's screen saver (suspended through MIT-SCREEN-SAVER, else the core saver's
// timeout switched off) and asks the session's to stay off too.
void X11HoldOffScreenSaver(Display* display, X11ScreenSaver& saver);
void X11RestoreScreenSaver(Display* display, X11ScreenSaver& saver);

// Puts the core saver's settings back through `display`, which may be another connection than the
// one that changed them; does nothing when they were not changed.
void X11RestoreCoreSaver(Display* display, X11ScreenSaver& saver);

// --- Full screen (x11_fullscreen.cpp) ---

// Switches the monitor under the pointer (else the primary one, else the first lit one) to a
// width x height mode that all of its outputs offer. False, with nothing changed, without RandR
// 1.2, where no such mode is offered, and under XWayland, whose mode switches are only emulated.
// A monitor already in such a mode counts as switched, with nothing to undo.
bool X11SwitchMonitorMode(Display* display, Window root, int width, int height, X11ModeSwitch& modeSwitch);

// Puts the recorded mode back; does nothing when nothing was switched.
void X11RestoreMonitorMode(Display* display, Window root, X11ModeSwitch& modeSwitch);

// Marks a window that is not mapped yet to cover its monitor: the window manager's full-screen
// state where one runs, else override-redirect, which no window manager decorates or moves.
void X11MarkWindowFullScreen(Display* display, Window window, bool windowManagerRunning);

// --- Whether the server answers (x11_server_answers.cpp) ---
// Asked without risking the program's own start-up: a server that accepts a connection and never
// replies (stopped, hung, or a stale listener) would otherwise hold XOpenDisplay forever.

// True when the display that XOpenDisplay would reach opened by `answerBy`; false when none could
// be, or no answer came in time.
bool X11ServerAnswers(Deadline answerBy);

// --- The desktop (x11_desktop.cpp) ---

// The default screen of `display`: its size and its bits per pixel (32 for a depth-24 screen), the
// desktop the program would have drawn on.
DisplayMetrics X11DesktopMetrics(Display* display);

// Sets _NET_WM_ICON (the program's icon at several sizes), _NET_WM_PID and WM_CLIENT_MACHINE.
// The two atoms come interned with the window layer's others, in its one round trip.
void X11SetDesktopProperties(Display* display, Window window, Atom iconAtom, Atom pidAtom);
