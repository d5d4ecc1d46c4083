// The xkbcommon keyboard every xkbcommon back end keeps (context, keymap, state, compose), its
// setting up and freeing, and the translation of one key event into key queue codes from it. It
// talks to no server: the back ends read the keymaps themselves and hand them over.
#pragma once

#include "platform/keys.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

// Real modifier bits, the same in xkbcommon masks as in the X core protocol: xkbcommon gives the
// eight real modifiers the first eight indices, and the keymaps here put Num Lock on Mod2.
inline constexpr xkb_mod_mask_t xkbShiftMask = 1;
inline constexpr xkb_mod_mask_t xkbLockMask = 2;
inline constexpr xkb_mod_mask_t xkbControlMask = 4;
inline constexpr xkb_mod_mask_t xkbMod1Mask = 8;  // Alt
inline constexpr xkb_mod_mask_t xkbNumLockMask = 16;

enum class KeyDirection { press, repeat, release };

// Pushes what the key event gives (nothing, one code, or the characters of a finished compose
// sequence) onto the queue. `state` holds the modifiers and layout in force for the event, as
// the caller last set them (xkb_state_update_mask); the key's own press is not yet applied.
// `compose` (may be null: no dead keys) is fed on presses and repeats. The BIOS code comes
// from the physical key, found by its XKB name in the keymap, so any keycode set gives the same.
void TranslateXkbKey(KeyQueue& queue, xkb_state* state, xkb_compose_state* compose, xkb_keycode_t keycode,
                     KeyDirection direction);

// The compose table for the user's locale (LC_ALL, LC_CTYPE, LANG, with ~/.XCompose and
// XCOMPOSEFILE as xkbcommon reads them); where that locale has none, or only a single-byte one
// (the C locale's), the UTF-8 default's. Null when no table loads.
xkb_compose_table* NewComposeTable(xkb_context* context);

// The xkbcommon handles of one keyboard; all null until set up, and again once freed.
struct XkbCommonKeyboard {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;                 // null while no keymap is in use
    xkb_compose_table* composeTable = nullptr;  // dead keys and compose sequences of the locale
    xkb_compose_state* compose = nullptr;       // null without a compose table or a keymap
};

// A context for the keymaps and compose tables, silent (the program reports no failures, and a
// keymap or compose file it cannot read only leaves those keys without characters), and the
// locale's compose table (NewComposeTable). False when no context can be made; a missing compose
// table only leaves the keyboard without dead keys.
bool OpenXkbKeyboard(XkbCommonKeyboard& keyboard);

// Puts `keymap` (owned from here on, may be null) in use with a fresh state and compose state.
// False when it is null or no state can be made for it: then the keymap in use before stays.
bool TakeXkbKeymap(XkbCommonKeyboard& keyboard, xkb_keymap* keymap);

// Frees everything and clears the record.
void CloseXkbKeyboard(XkbCommonKeyboard& keyboard);
