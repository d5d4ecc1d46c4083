// What the whole-program tests need around the program (child processes: child_process.h): a
// private Xvfb server (and openbox when a test needs a window manager), finding the program's
// window, reading its pixels and typing keys into it through XTEST.
#pragma once

#include "tests/child_process.h"
#include "tests/expected_frame.h"
#include "tests/program_suite.h"

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct XSession {
    pid_t server = -1;
    pid_t windowManager = -1;
    std::string displayName;
    Display* display = nullptr;
};

// Starts the X server `argv` (one that takes -displayfd, as Xvfb and Xorg do) on a free display
// and, unless told not to, connects to it.
bool StartOwnServer(XSession& session, std::vector<std::string> argv, bool connect = true);

// Starts Xvfb on a free display (1280 x 720 x 24 with RandR) and connects to it.
bool StartXServer(XSession& session);

// Starts openbox and waits until it has taken over the screen.
bool StartWindowManager(XSession& session);

void StopXSession(XSession& session);

// Polls the window tree until a mapped top-level client window of `pid` shows up.
Window FindProgramWindow(XSession& session, pid_t pid, std::chrono::milliseconds limit = 5s);

// The window's client area as an ink map; width 0 when it cannot be read.
ExpectedFrame ReadWindowFrame(Display* display, Window window);

// Polls the window until it shows `expected`, returning the last difference seen.
FrameDifference WaitForFrame(Display* display, Window window, const ExpectedFrame& expected,
                             std::chrono::milliseconds limit = 5s);

// Polls the window until its frame has stayed the same for `quiet` (the program has handled the
// keys sent to it) and returns it; an empty frame when it still changes after `limit`.
ExpectedFrame WaitForSettledFrame(Display* display, Window window, std::chrono::milliseconds quiet,
                                  std::chrono::milliseconds limit);

// A key typed with modifiers held: presses the keysyms in order, then releases them in reverse;
// returns once the events have gone out to the client with the focus (SyncDelivered).
using KeyChord = std::vector<unsigned long>;
void TypeKey(Display* display, const KeyChord& chord);

// The same by keysym names ({"Shift_L", "Up"}), as the whole-program suite gives keys.
void TypeKeys(Display* display, const KeyNames& names);

// Presses or releases the key of keysym `name` and leaves it so.
void SendKeyEvent(Display* display, const std::string& name, bool press);

// The server's key repeat for held keys (what `xset r rate` sets).
void SetKeyRepeat(Display* display, std::chrono::milliseconds delay, std::chrono::milliseconds interval);

// What the window manager reads of `window`: _NET_WM_NAME, the client area's size, and the
// size hints that fix it (smallest and largest size both the size).
WindowFacts ReadWindowFacts(Display* display, Window window);

// Whether `window` no longer exists (the protocol error of asking is taken).
bool WindowDestroyed(Display* display, Window window);

// Returns once what `display`'s requests so far made the server send has gone out to every
// client. One XSync is not enough: the server writes its reply with the events that the requests
// caused, and it may write to this connection first, leaving a client whose own requests wait
// to be read for later. A second request is read only after that.
void SyncDelivered(Display* display);

// Sends a WM_PROTOCOLS ClientMessage carrying `protocol` to `window`, as a window manager does.
void SendProtocolMessage(Display* display, Window window, const char* protocol, long argument1 = 0, long argument2 = 0);

// A property of `window` read whole: its type and bytes (8-bit) or items (32-bit, as longs).
struct PropertyValue {
    Atom type = None;
    int format = 0;
    std::string bytes;
    std::vector<long> items;
};
PropertyValue ReadProperty(Display* display, Window window, const char* name);

// The program's drawing: the one child of its window, which OpenGL draws into; None without one.
Window DrawingOf(Display* display, Window window);

// The client area's top-left corner on the root window.
std::pair<int, int> RootPosition(Display* display, Window window);

// The server's screen saver state (ScreenSaverOn, ScreenSaverOff, ScreenSaverDisabled).
int ScreenSaverState(Display* display);

// Runs xrandr against the session's server, the way a user sets up virtual monitors; whether it
// ended with status 0.
bool RunXrandr(const XSession& session, const std::vector<std::string>& arguments);

// Protocol errors seen since the last call (tests expect some, e.g. reading a destroyed window).
int TakeXErrors();
