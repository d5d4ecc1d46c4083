// Key events from an xkbcommon keymap and state into queue codes: XKB key names to PC scan codes,
// keysyms to characters, the compose sequences, and the rules that decide between a character, an
// extended key code and nothing; and the keyboard record's setting up, keymap swaps and freeing.
// No window system; the compose table's choice reads the locale's environment variables.
#include "platform/xkb_keys.h"

#include "platform/unicode_path.h"

#include "platform/keys.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

struct XkbKey {
    std::string_view name;
    std::uint8_t scanCode;  // PC scan code set 1
    bool extended;          // sent after an E0 prefix
    bool numLockKeypad;     // a keypad key that types a digit or the decimal point with Num Lock on
};

// The physical keys of the PC 105-key keyboard (and the Japanese extras) by their XKB names,
// older alias names included. Unsorted: searched in full.
// clang-format off
constexpr XkbKey XkbKeys[] = {
    {"ESC", 0x01, false, false},            // Escape
    {"AE01", 0x02, false, false},           // 1
    {"AE02", 0x03, false, false},           // 2
    {"AE03", 0x04, false, false},           // 3
    {"AE04", 0x05, false, false},           // 4
    {"AE05", 0x06, false, false},           // 5
    {"AE06", 0x07, false, false},           // 6
    {"AE07", 0x08, false, false},           // 7
    {"AE08", 0x09, false, false},           // 8
    {"AE09", 0x0A, false, false},           // 9
    {"AE10", 0x0B, false, false},           // 0
    {"AE11", 0x0C, false, false},           // minus
    {"AE12", 0x0D, false, false},           // equals
    {"BKSP", 0x0E, false, false},           // Backspace
    {"TAB", 0x0F, false, false},            // Tab
    {"AD01", 0x10, false, false},           // Q
    {"AD02", 0x11, false, false},           // W
    {"AD03", 0x12, false, false},           // E
    {"AD04", 0x13, false, false},           // R
    {"AD05", 0x14, false, false},           // T
    {"AD06", 0x15, false, false},           // Y
    {"AD07", 0x16, false, false},           // U
    {"AD08", 0x17, false, false},           // I
    {"AD09", 0x18, false, false},           // O
    {"AD10", 0x19, false, false},           // P
    {"AD11", 0x1A, false, false},           // left bracket
    {"AD12", 0x1B, false, false},           // right bracket
    {"RTRN", 0x1C, false, false},           // Enter
    {"LCTL", 0x1D, false, false},           // left Ctrl
    {"AC01", 0x1E, false, false},           // A
    {"AC02", 0x1F, false, false},           // S
    {"AC03", 0x20, false, false},           // D
    {"AC04", 0x21, false, false},           // F
    {"AC05", 0x22, false, false},           // G
    {"AC06", 0x23, false, false},           // H
    {"AC07", 0x24, false, false},           // J
    {"AC08", 0x25, false, false},           // K
    {"AC09", 0x26, false, false},           // L
    {"AC10", 0x27, false, false},           // semicolon
    {"AC11", 0x28, false, false},           // apostrophe
    {"TLDE", 0x29, false, false},           // grave accent
    {"LFSH", 0x2A, false, false},           // left Shift
    {"BKSL", 0x2B, false, false},           // backslash
    {"AC12", 0x2B, false, false},           // backslash, ISO name
    {"AB01", 0x2C, false, false},           // Z
    {"AB02", 0x2D, false, false},           // X
    {"AB03", 0x2E, false, false},           // C
    {"AB04", 0x2F, false, false},           // V
    {"AB05", 0x30, false, false},           // B
    {"AB06", 0x31, false, false},           // N
    {"AB07", 0x32, false, false},           // M
    {"AB08", 0x33, false, false},           // comma
    {"AB09", 0x34, false, false},           // period
    {"AB10", 0x35, false, false},           // slash
    {"RTSH", 0x36, false, false},           // right Shift
    {"KPMU", 0x37, false, false},           // keypad *
    {"LALT", 0x38, false, false},           // left Alt
    {"SPCE", 0x39, false, false},           // Space
    {"CAPS", 0x3A, false, false},           // Caps Lock
    {"FK01", 0x3B, false, false},           // F1
    {"FK02", 0x3C, false, false},           // F2
    {"FK03", 0x3D, false, false},           // F3
    {"FK04", 0x3E, false, false},           // F4
    {"FK05", 0x3F, false, false},           // F5
    {"FK06", 0x40, false, false},           // F6
    {"FK07", 0x41, false, false},           // F7
    {"FK08", 0x42, false, false},           // F8
    {"FK09", 0x43, false, false},           // F9
    {"FK10", 0x44, false, false},           // F10
    {"NMLK", 0x45, false, false},           // Num Lock
    {"SCLK", 0x46, false, false},           // Scroll Lock
    {"KP7", 0x47, false, true},             // keypad 7 / Home
    {"KP8", 0x48, false, true},             // keypad 8 / Up
    {"KP9", 0x49, false, true},             // keypad 9 / Page Up
    {"KPSU", 0x4A, false, false},           // keypad -
    {"KP4", 0x4B, false, true},             // keypad 4 / Left
    {"KP5", 0x4C, false, true},             // keypad 5
    {"KP6", 0x4D, false, true},             // keypad 6 / Right
    {"KPAD", 0x4E, false, false},           // keypad +
    {"KP1", 0x4F, false, true},             // keypad 1 / End
    {"KP2", 0x50, false, true},             // keypad 2 / Down
    {"KP3", 0x51, false, true},             // keypad 3 / Page Down
    {"KP0", 0x52, false, true},             // keypad 0 / Insert
    {"KPDL", 0x53, false, true},            // keypad . / Delete
    {"SYRQ", 0x54, false, false},           // System Request (Alt+Print Screen)
    {"LSGT", 0x56, false, false},           // the ISO key left of Z
    {"FK11", 0x57, false, false},           // F11
    {"FK12", 0x58, false, false},           // F12
    {"HKTG", 0x70, false, false},           // Hiragana/Katakana
    {"AB11", 0x73, false, false},           // Ro
    {"HENK", 0x79, false, false},           // Henkan
    {"MUHE", 0x7B, false, false},           // Muhenkan
    {"AE13", 0x7D, false, false},           // Yen
    {"KPEN", 0x1C, true, false},            // keypad Enter
    {"RCTL", 0x1D, true, false},            // right Ctrl
    {"KPDV", 0x35, true, false},            // keypad /
    {"PRSC", 0x37, true, false},            // Print Screen
    {"RALT", 0x38, true, false},            // right Alt
    {"ALGR", 0x38, true, false},            // right Alt, older name
    {"BRK", 0x46, true, false},             // Break (Ctrl+Pause)
    {"PAUS", 0x45, true, false},            // Pause (E1 1D 45: no code in any column)
    {"HOME", 0x47, true, false},            // Home
    {"UP", 0x48, true, false},              // Up
    {"PGUP", 0x49, true, false},            // Page Up
    {"LEFT", 0x4B, true, false},            // Left
    {"RGHT", 0x4D, true, false},            // Right
    {"END", 0x4F, true, false},             // End
    {"DOWN", 0x50, true, false},            // Down
    {"PGDN", 0x51, true, false},            // Page Down
    {"INS", 0x52, true, false},             // Insert
    {"DELE", 0x53, true, false},            // Delete
    {"LWIN", 0x5B, true, false},            // left logo key
    {"LMTA", 0x5B, true, false},            // left logo key, older name
    {"RWIN", 0x5C, true, false},            // right logo key
    {"RMTA", 0x5C, true, false},            // right logo key, older name
    {"COMP", 0x5D, true, false},            // Menu
    {"MENU", 0x5D, true, false},            // Menu, older name
};
// clang-format on

const XkbKey* FindXkbKey(const char* name) {
    if (name == nullptr) return nullptr;
    const std::string_view wanted(name);
    for (const XkbKey& key : XkbKeys) {
        if (key.name == wanted) return &key;
    }
    return nullptr;
}

constexpr xkb_keysym_t deleteKeysym = 0xFFFF;

// What the key types at its level: Ctrl applied, no character for keysyms that stand for none.
char32_t TypedCharacter(xkb_state* state, xkb_keycode_t keycode, xkb_keysym_t keysym, bool ctrl) {
    const char32_t character = xkb_keysym_to_utf32(keysym);
    if (character == 0) return noCharacter;
    // Ctrl that chose the level (Ctrl+Alt as AltGr, say) is spent on it.
    const bool ctrlApplies =
        ctrl && xkb_state_mod_index_is_consumed(
                    state, keycode, xkb_keymap_mod_get_index(xkb_state_get_keymap(state), XKB_MOD_NAME_CTRL)) == 0;
    return ctrlApplies ? ControlCharacter(character) : character;
}

// Pushes the characters a finished compose sequence gives; a sequence that gives no character
// pushes nothing.
void PushComposed(KeyQueue& queue, xkb_compose_state* compose, KeyModifiers modifiers) {
    const xkb_keysym_t keysym = xkb_compose_state_get_one_sym(compose);
    const char32_t character = keysym != XKB_KEY_NoSymbol ? xkb_keysym_to_utf32(keysym) : 0;
    if (character != 0) {
        PushKeyCode(queue, CharacterKeyCode(character, modifiers));
        return;
    }
    // A sequence may give a string of several characters and no keysym.
    char utf8[64];
    const int length = xkb_compose_state_get_utf8(compose, utf8, sizeof utf8);
    const std::size_t size =
        length > 0 && static_cast<std::size_t>(length) < sizeof utf8 ? static_cast<std::size_t>(length) : 0;
    Utf8Decoder decoder;
    for (std::size_t i = 0; i < size; ++i) {
        char32_t characters[2];
        const int count = FeedUtf8Byte(decoder, static_cast<std::uint8_t>(utf8[i]), characters);
        for (int k = 0; k < count; ++k) PushKeyCode(queue, CharacterKeyCode(characters[k], modifiers));
    }
}

}  // namespace

void TranslateXkbKey(KeyQueue& queue, xkb_state* state, xkb_compose_state* compose, xkb_keycode_t keycode,
                     KeyDirection direction) {
    if (direction == KeyDirection::release) return;
    const xkb_mod_mask_t mods = xkb_state_serialize_mods(state, XKB_STATE_MODS_EFFECTIVE);
    const KeyModifiers modifiers = {(mods & xkbShiftMask) != 0, (mods & xkbControlMask) != 0,
                                    (mods & xkbMod1Mask) != 0};
    if (modifiers.alt && !modifiers.ctrl) return;
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, keycode);

    // Dead keys and the compose key start sequences; the key that ends one types its result, and
    // a key that breaks one off counts on its own, as if no sequence had begun.
    if (compose != nullptr && keysym != XKB_KEY_NoSymbol &&
        xkb_compose_state_feed(compose, keysym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose)) {
            case XKB_COMPOSE_COMPOSING: return;
            case XKB_COMPOSE_COMPOSED:
                PushComposed(queue, compose, modifiers);
                xkb_compose_state_reset(compose);
                return;
            case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(compose); break;
            case XKB_COMPOSE_NOTHING: break;
        }
    }

    const XkbKey* key = FindXkbKey(xkb_keymap_key_get_name(xkb_state_get_keymap(state), keycode));
    // The PC keypad is a cursor pad with Num Lock off, and under Ctrl always. With Num Lock off, X
    // lets Shift type its digits instead; the PC gives no code then.
    const bool numLockOff = (mods & xkbNumLockMask) == 0;
    const bool keypadAsCursorKeys = key != nullptr && key->numLockKeypad && (numLockOff || modifiers.ctrl);
    // The Delete keysym stands for DEL; on a PC it is a key without a character.
    if (!keypadAsCursorKeys && keysym != deleteKeysym) {
        const char32_t character = TypedCharacter(state, keycode, keysym, modifiers.ctrl);
        if (character != noCharacter) {
            PushKeyCode(queue, CharacterKeyCode(character, modifiers));
            return;
        }
    }
    if (key == nullptr) return;
    const std::int32_t code = ExtendedKeyCode(key->scanCode, key->extended, modifiers);
    if (code != noKeyCode) PushKeyCode(queue, code);
}

namespace {

void IgnoreXkbLog(xkb_context*, xkb_log_level, const char*, va_list) {}

}  // namespace

xkb_context* NewXkbContext() {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context != nullptr) xkb_context_set_log_fn(context, IgnoreXkbLog);
    return context;
}

// NOTE: xkbcommon reads only UTF-8 compose files (a single-byte locale's fails to parse), and
// takes the C locale's to be the UTF-8 one.
xkb_compose_table* NewComposeTable(xkb_context* context) {
    const char* locale = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        locale = std::getenv(variable);
        if (locale != nullptr && *locale != '\0') break;
    }
    const std::string_view name = locale != nullptr ? locale : "";
    const bool utf8 = name.find("UTF-8") != std::string_view::npos || name.find("utf8") != std::string_view::npos;
    xkb_compose_table* table =
        utf8 ? xkb_compose_table_new_from_locale(context, locale, XKB_COMPOSE_COMPILE_NO_FLAGS) : nullptr;
    if (table == nullptr) table = xkb_compose_table_new_from_locale(context, "C.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
    return table;
}

bool OpenXkbKeyboard(XkbCommonKeyboard& keyboard) {
    keyboard.context = NewXkbContext();
    if (keyboard.context == nullptr) return false;
    keyboard.composeTable = NewComposeTable(keyboard.context);
    return true;
}

bool TakeXkbKeymap(XkbCommonKeyboard& keyboard, xkb_keymap* keymap) {
    if (keymap == nullptr) return false;
    xkb_state* state = xkb_state_new(keymap);
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        return false;
    }
    DropXkbKeymap(keyboard);
    keyboard.keymap = keymap;
    keyboard.state = state;
    if (keyboard.composeTable != nullptr)
        keyboard.compose = xkb_compose_state_new(keyboard.composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
    return true;
}

void DropXkbKeymap(XkbCommonKeyboard& keyboard) {
    xkb_compose_state_unref(keyboard.compose);
    xkb_state_unref(keyboard.state);
    xkb_keymap_unref(keyboard.keymap);
    keyboard.compose = nullptr;
    keyboard.state = nullptr;
    keyboard.keymap = nullptr;
}

void CloseXkbKeyboard(XkbCommonKeyboard& keyboard) {
    DropXkbKeymap(keyboard);
    xkb_compose_table_unref(keyboard.composeTable);
    xkb_context_unref(keyboard.context);
    keyboard = XkbCommonKeyboard{};
}
