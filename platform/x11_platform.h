// What the X11 back end's files share: its one state record and its operations, all named X11...,
// which linux_platform.cpp calls. Only linux_platform.cpp, the x11_*.cpp files and the tests of
// the X11 keyboard include this header.
#pragma once

#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/xkb_keys.h"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <array>
#include <chrono>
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
    GLXFBConfig config = nullptr;   // chosen once per connection; null when the server offers none
    XVisualInfo* visual = nullptr;  // the config's, until a window has been opened
    int bufferBits = 0;             // the config's colour bits
    GLXContext context = nullptr;
    std::array<Atom, x11AtomCount> atoms{};
    bool screenSaverSuspended = false;
    bool coreSaverHeld = false;  // without MIT-SCREEN-SAVER: the core saver's timeout switched off
    X11CoreSaver coreSaver;      // the settings to put back
    bool connectionLost = false;
    X11Keyboard keyboard;
    X11ModeSwitch modeSwitch;  // the full-screen attempt's, undone at the end
};

extern X11State x11;

// --- The window (x11_window.cpp) ---

// Opens the display, where a server answers, and chooses the OpenGL config; false when there is no
// display. A display without a usable config stays open for X11DesktopMetrics, and both window
// attempts then fail.
bool X11Connect();

// Opens the window centred on the monitor under the pointer, with its context current, holds off
// the screen saver and waits for the window to be mapped; false with nothing of it left.
bool X11OpenWindowed(int width, int height, DisplayMetrics& metrics);

// The same, full screen on a monitor switched to width x height.
bool X11OpenFullScreen(int width, int height, DisplayMetrics& metrics);

// Swaps the buffers, then processes every pending event into `keys`; false once another client
// has destroyed the window or the drawing in it.
bool X11PresentFrame(KeyQueue& keys);

// Releases whatever is open, in the reverse order of opening; does nothing without a display.
// After the connection was lost, puts back through a connection of its own what outlives the
// program's (the monitor's mode, the core saver's settings), where the server still answers.
void X11Close();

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

// Reads the keymap again if the keyboard changed; the keys pressed after the change then give
// the new layout's characters and the new keycodes' physical keys.
void X11RefreshKeyboard(X11Keyboard& keyboard, Display* display);

// Pushes what the press gives onto the queue, with the modifiers and group of the event itself.
void X11TranslateKeyPress(X11Keyboard& keyboard, Display* display, KeyQueue& queue, const XKeyEvent& event);

// --- OpenGL (x11_gl.cpp) ---

// Chooses the config and its visual on the open display; false when the server offers none.
bool X11ChooseConfig();

// Creates the context for the window and makes it current; false (nothing left current) on failure.
bool X11CreateContext();
void X11DestroyContext();
void X11SwapBuffers();

// --- Screen saver (x11_screensaver.cpp) ---

// Holds off the server's screen saver (suspended through MIT-SCREEN-SAVER, else the core saver's
// timeout switched off) and asks the session's to stay off too.
void X11HoldOffScreenSaver();
void X11RestoreScreenSaver();

// Puts the core saver's settings back through `display`; does nothing when they were not changed.
void X11RestoreCoreSaver(Display* display);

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

// The open display's default screen: its size and its bits per pixel (32 for a depth-24 screen), the
// desktop the program would have drawn on.
DisplayMetrics X11DesktopMetrics();

// --- The server probe (x11_probe.cpp) ---
// Whether the X server that XOpenDisplay would reach answers at all, asked without risking the
// program's own start-up: a server that accepts a connection and never replies (stopped, hung,
// or a stale listener) would otherwise hold XOpenDisplay forever.

// How long start-up waits for a server's answer before it goes on without a display.
inline constexpr std::chrono::milliseconds x11ServerAnswerLimit{1000};

// True when a display opened within `limit`; false when none could be, or no answer came.
bool X11ServerAnswers(std::chrono::milliseconds limit);

// --- Desktop properties (x11_desktop.cpp) ---

// Sets _NET_WM_ICON (the program's icon at several sizes), _NET_WM_PID and WM_CLIENT_MACHINE.
// The two atoms come interned with the window layer's others, in its one round trip.
void X11SetDesktopProperties(Display* display, Window window, Atom iconAtom, Atom pidAtom);
