// Key presses as a web page reports them into queue codes: KeyboardEvent.code values to PC scan
// codes, KeyboardEvent.key to the characters it types, and the rules that choose between a
// character, an extended key code and nothing. Pure code: the page's listener is in web_window.cpp.
#include "platform/keys.h"
#include "platform/unicode_path.h"
#include "platform/web_platform.h"

#include <cstdint>
#include <string_view>

namespace {

struct WebKey {
    std::string_view code;
    std::uint8_t scanCode;  // PC scan code set 1
    bool extended;          // sent after an E0 prefix
    bool numLockKeypad;     // a keypad key that types a digit or the decimal point with Num Lock on
};

// The physical keys of the PC 105-key keyboard and the Japanese extras by their KeyboardEvent.code
// values, older names included. Unsorted: searched in full.
// clang-format off
constexpr WebKey WebKeys[] = {
    {"Escape", 0x01, false, false},          // Escape
    {"Digit1", 0x02, false, false},          // 1
    {"Digit2", 0x03, false, false},          // 2
    {"Digit3", 0x04, false, false},          // 3
    {"Digit4", 0x05, false, false},          // 4
    {"Digit5", 0x06, false, false},          // 5
    {"Digit6", 0x07, false, false},          // 6
    {"Digit7", 0x08, false, false},          // 7
    {"Digit8", 0x09, false, false},          // 8
    {"Digit9", 0x0A, false, false},          // 9
    {"Digit0", 0x0B, false, false},          // 0
    {"Minus", 0x0C, false, false},           // minus
    {"Equal", 0x0D, false, false},           // equals
    {"Backspace", 0x0E, false, false},       // Backspace
    {"Tab", 0x0F, false, false},             // Tab
    {"KeyQ", 0x10, false, false},            // Q
    {"KeyW", 0x11, false, false},            // W
    {"KeyE", 0x12, false, false},            // E
    {"KeyR", 0x13, false, false},            // R
    {"KeyT", 0x14, false, false},            // T
    {"KeyY", 0x15, false, false},            // Y
    {"KeyU", 0x16, false, false},            // U
    {"KeyI", 0x17, false, false},            // I
    {"KeyO", 0x18, false, false},            // O
    {"KeyP", 0x19, false, false},            // P
    {"BracketLeft", 0x1A, false, false},     // left bracket
    {"BracketRight", 0x1B, false, false},    // right bracket
    {"Enter", 0x1C, false, false},           // Enter
    {"ControlLeft", 0x1D, false, false},     // left Ctrl
    {"KeyA", 0x1E, false, false},            // A
    {"KeyS", 0x1F, false, false},            // S
    {"KeyD", 0x20, false, false},            // D
    {"KeyF", 0x21, false, false},            // F
    {"KeyG", 0x22, false, false},            // G
    {"KeyH", 0x23, false, false},            // H
    {"KeyJ", 0x24, false, false},            // J
    {"KeyK", 0x25, false, false},            // K
    {"KeyL", 0x26, false, false},            // L
    {"Semicolon", 0x27, false, false},       // semicolon
    {"Quote", 0x28, false, false},           // apostrophe
    {"Backquote", 0x29, false, false},       // grave accent
    {"ShiftLeft", 0x2A, false, false},       // left Shift
    {"Backslash", 0x2B, false, false},       // backslash
    {"KeyZ", 0x2C, false, false},            // Z
    {"KeyX", 0x2D, false, false},            // X
    {"KeyC", 0x2E, false, false},            // C
    {"KeyV", 0x2F, false, false},            // V
    {"KeyB", 0x30, false, false},            // B
    {"KeyN", 0x31, false, false},            // N
    {"KeyM", 0x32, false, false},            // M
    {"Comma", 0x33, false, false},           // comma
    {"Period", 0x34, false, false},          // period
    {"Slash", 0x35, false, false},           // slash
    {"ShiftRight", 0x36, false, false},      // right Shift
    {"NumpadMultiply", 0x37, false, false},  // keypad *
    {"AltLeft", 0x38, false, false},         // left Alt
    {"Space", 0x39, false, false},           // Space
    {"CapsLock", 0x3A, false, false},        // Caps Lock
    {"F1", 0x3B, false, false},              // F1
    {"F2", 0x3C, false, false},              // F2
    {"F3", 0x3D, false, false},              // F3
    {"F4", 0x3E, false, false},              // F4
    {"F5", 0x3F, false, false},              // F5
    {"F6", 0x40, false, false},              // F6
    {"F7", 0x41, false, false},              // F7
    {"F8", 0x42, false, false},              // F8
    {"F9", 0x43, false, false},              // F9
    {"F10", 0x44, false, false},             // F10
    {"NumLock", 0x45, false, false},         // Num Lock
    {"ScrollLock", 0x46, false, false},      // Scroll Lock
    {"Numpad7", 0x47, false, true},          // keypad 7 / Home
    {"Numpad8", 0x48, false, true},          // keypad 8 / Up
    {"Numpad9", 0x49, false, true},          // keypad 9 / Page Up
    {"NumpadSubtract", 0x4A, false, false},  // keypad -
    {"Numpad4", 0x4B, false, true},          // keypad 4 / Left
    {"Numpad5", 0x4C, false, true},          // keypad 5
    {"Numpad6", 0x4D, false, true},          // keypad 6 / Right
    {"NumpadAdd", 0x4E, false, false},       // keypad +
    {"Numpad1", 0x4F, false, true},          // keypad 1 / End
    {"Numpad2", 0x50, false, true},          // keypad 2 / Down
    {"Numpad3", 0x51, false, true},          // keypad 3 / Page Down
    {"Numpad0", 0x52, false, true},          // keypad 0 / Insert
    {"NumpadDecimal", 0x53, false, true},    // keypad . / Delete
    {"IntlBackslash", 0x56, false, false},   // the ISO key left of Z
    {"F11", 0x57, false, false},             // F11
    {"F12", 0x58, false, false},             // F12
    {"KanaMode", 0x70, false, false},        // Hiragana/Katakana
    {"IntlRo", 0x73, false, false},          // Ro
    {"Convert", 0x79, false, false},         // Henkan
    {"NonConvert", 0x7B, false, false},      // Muhenkan
    {"IntlYen", 0x7D, false, false},         // Yen
    {"NumpadEnter", 0x1C, true, false},      // keypad Enter
    {"ControlRight", 0x1D, true, false},     // right Ctrl
    {"NumpadDivide", 0x35, true, false},     // keypad /
    {"PrintScreen", 0x37, true, false},      // Print Screen
    {"AltRight", 0x38, true, false},         // right Alt
    {"Pause", 0x45, true, false},            // Pause (E1 1D 45: no code in any column)
    {"Home", 0x47, true, false},             // Home
    {"ArrowUp", 0x48, true, false},          // Up
    {"PageUp", 0x49, true, false},           // Page Up
    {"ArrowLeft", 0x4B, true, false},        // Left
    {"ArrowRight", 0x4D, true, false},       // Right
    {"End", 0x4F, true, false},              // End
    {"ArrowDown", 0x50, true, false},        // Down
    {"PageDown", 0x51, true, false},         // Page Down
    {"Insert", 0x52, true, false},           // Insert
    {"Delete", 0x53, true, false},           // Delete
    {"MetaLeft", 0x5B, true, false},         // left logo key
    {"OSLeft", 0x5B, true, false},           // left logo key, older name
    {"MetaRight", 0x5C, true, false},        // right logo key
    {"OSRight", 0x5C, true, false},          // right logo key, older name
    {"ContextMenu", 0x5D, true, false},      // Menu
};
// clang-format on

const WebKey* FindWebKey(std::string_view code) {
    for (const WebKey& key : WebKeys) {
        if (key.code == code) return &key;
    }
    return nullptr;
}

// A key's name ("ArrowUp", "F1", "Dead") as opposed to the text it types: letters and digits only,
// more than one of them.
bool IsKeyName(std::string_view key) {
    if (key.size() < 2) return false;
    for (const char c : key) {
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

bool IsSingleCharacter(std::string_view key) { return !key.empty() && DecodeUtf8(key, 0).length == key.size(); }

// The function keys' presses, with or without modifiers, are the browser's own (help, find,
// reload, full screen, its developer tools).
bool IsFunctionKey(std::string_view code) {
    return code.size() >= 2 && code.size() <= 3 && code[0] == 'F' && code[1] >= '1' && code[1] <= '9';
}

// Pushes the text's characters; with Ctrl alone held, as their control characters.
bool PushTypedText(KeyQueue& queue, std::string_view text, KeyModifiers modifiers) {
    bool pushed = false;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character typed = DecodeUtf8(text, at);
        at += typed.length;
        // Ctrl and Alt together choose a level of the layout (AltGr, as Windows reports it): the
        // character is the one the layout gave.
        const char32_t character =
            modifiers.ctrl && !modifiers.alt ? ControlCharacter(typed.codePoint) : typed.codePoint;
        if (character == noCharacter) continue;
        PushKeyCode(queue, CharacterKeyCode(character, modifiers));
        pushed = true;
    }
    return pushed;
}

}  // namespace

bool WebPushKeyPress(KeyQueue& queue, const WebKeyPress& press) {
    const KeyModifiers modifiers = press.modifiers;
    // Keys pressed with Alt and not Ctrl are system keys. A dead key starts a composition that
    // the browser finishes: its result arrives as the key of the press that completes it.
    if ((modifiers.alt && !modifiers.ctrl) || press.key == "Dead" || press.key == "Process") return false;
    const WebKey* key = FindWebKey(press.code);
    bool pushed = false;
    // The PC keypad is a cursor pad under Ctrl, and gives no code with Shift: only a digit typed
    // without either is the digit.
    const bool keypadAsCursorKeys =
        key != nullptr && key->numLockKeypad && (modifiers.ctrl || modifiers.shift || !IsSingleCharacter(press.key));
    if (!keypadAsCursorKeys && !IsKeyName(press.key)) {
        pushed = PushTypedText(queue, press.key, modifiers);
    } else if (key != nullptr) {
        // Named keys that type a control character on a PC (Escape, Enter, Tab, Backspace) give
        // it; the rest give their extended code, if they have one in this column.
        const char32_t control = BiosControlCharacter(key->scanCode, key->extended, modifiers);
        const std::int32_t code = control != 0 ? CharacterKeyCode(control, modifiers)
                                               : ExtendedKeyCode(key->scanCode, key->extended, modifiers);
        if (code != noKeyCode) {
            PushKeyCode(queue, code);
            pushed = true;
        }
    }
    return pushed && !modifiers.ctrl && !press.meta && !IsFunctionKey(press.code);
}
