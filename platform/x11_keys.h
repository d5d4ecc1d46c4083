// The translation of one X key press into key queue codes. Pure code over the XKB key name, the
// looked-up bytes, the keysym and the modifier mask, so it needs no X server and no Xlib header.
#pragma once

#include "platform/keys.h"

#include <string_view>

// Modifier mask bits of the X core protocol; the servers here put Num Lock on Mod2.
inline constexpr unsigned x11ShiftMask = 1;
inline constexpr unsigned x11LockMask = 2;
inline constexpr unsigned x11ControlMask = 4;
inline constexpr unsigned x11Mod1Mask = 8;
inline constexpr unsigned x11NumLockMask = 16;

// The facts of one X KeyPress that decide what it enqueues, gathered by the X layer.
struct X11KeyPress {
    std::string_view keyName;      // XKB name of the event's keycode: "UP", "FK10", "KP8", "AD01" (NUL padding allowed)
    std::string_view lookupBytes;  // what XLookupString returned (Latin-1, Ctrl already applied)
    unsigned long keysym;          // the keysym XLookupString returned
    unsigned state;                // the event's modifier mask
};

// Pushes what the press gives (0, 1 or more codes) onto the queue.
void TranslateX11KeyPress(KeyQueue& queue, const X11KeyPress& press);
