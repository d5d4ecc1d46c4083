// The X11 keyboard: its keymap read from the server through xkbcommon-x11 and read again when
// the server's keyboard changes, the compose state, and key presses into queue codes through
// the shared xkbcommon translation.
#pragma once

#include "platform/keys.h"

#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>

struct X11Keyboard {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    xkb_compose_table* composeTable = nullptr;
    xkb_compose_state* compose = nullptr;
    std::int32_t deviceId = -1;
    int xkbEventType = -1;  // the XKB extension's event code on this connection
    bool stale = false;     // the server's keyboard changed since the keymap was read
};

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
