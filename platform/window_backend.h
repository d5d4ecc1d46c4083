// The one contract of a window back end: a record of functions that every back end (X11, Wayland,
// Win32, a browser's canvas) fills with its own, with these signatures and meanings, and the
// record of the console that stands in when no window opens. Only the dispatcher (dispatch.h)
// calls them, and nothing they call calls up: what happened comes back as a result (a lost
// connection, a destroyed window), and the dispatcher alone gives everything back and ends.
// Portable; no window-system type.
#pragma once

#include "platform/deadline.h"
#include "platform/display_order.h"
#include "platform/keys.h"
#include "platform/platform.h"

#include <chrono>
#include <string_view>

// What OpenDisplay asks of a back end.
struct DisplayRequest {
    int width;
    int height;
    int depth;        // bits per pixel
    int refreshRate;  // Hz; 0: the system's default
};

// How long a window system may take to answer before start-up goes on without it.
inline constexpr std::chrono::milliseconds serverAnswerLimit{1000};

// What connecting, or one attempt at a window, came to.
enum class OpenResult {
    opened,
    failed,          // nothing of it is left; after a failed attempt the connection stays usable
    connectionLost,  // the server went away meanwhile: nothing more can be sent to it
};

// What presenting a frame found.
enum class PresentResult {
    shown,
    windowGone,      // another client destroyed the window
    connectionLost,  // the server went away or closed the connection
};

struct WindowBackend {
    // Reaches the window system that the environment names, giving up on one that has not
    // answered by `answerBy`. failed: none is named, none answers, or it lacks what a window needs.
    OpenResult (*connect)(Deadline answerBy);

    // One attempt of display_order.h on the connection: the window (or the full-screen one) shown
    // with its OpenGL context current and the screen saver held off; `metrics` then holds the
    // window's size and its pixel format's bits.
    OpenResult (*open)(DisplayAttempt attempt, const DisplayRequest& request, DisplayMetrics& metrics);

    // Swaps the buffers, then turns every pending window event into `keys`, in the order the
    // events came. Waits for nothing but the swap.
    PresentResult (*present)(KeyQueue& keys);

    // Gives back everything the back end changed (window, context, monitor mode, screen saver) and
    // disconnects; does nothing when not connected. After a lost connection it sends nothing on
    // that one, and puts back through a new one what outlives the program's connection.
    void (*close)();

    // The desktop's size and bits per pixel while connected; null for a window system that tells
    // a client nothing of the desktop before its window is shown.
    DisplayMetrics (*desktopMetrics)();
};

// The other record a system fills: where keys come from when no back end opens a window (the
// terminal on Linux, the console on Windows).
struct ConsoleKeySource {
    std::string_view name;  // as the user knows it: "terminal", "console"
    bool (*open)();         // takes it for reading keys; false when there is none
    // Moves what has been typed into `keys`, without waiting; false once it has gone (a terminal
    // that hung up): no key can come from it again.
    bool (*read)(KeyQueue& keys);
    void (*close)();  // gives it back as it was; does nothing when not open
};
