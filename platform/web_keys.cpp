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
    PhysicalKey key;
    bool numLockKeypad;  // a keypad key that types a digit or the decimal point with Num Lock on
};

// The physical keys of the PC 105-key keyboard and the Japanese extras by their KeyboardEvent.code
// values, older names included. Unsorted: searched in full.
// clang-format off
constexpr WebKey WebKeys[] = {
    {"Escape", PhysicalKey::escape, false},
    {"Digit1", PhysicalKey::digit1, false},
    {"Digit2", PhysicalKey::digit2, false},
    {"Digit3", PhysicalKey::digit3, false},
    {"Digit4", PhysicalKey::digit4, false},
    {"Digit5", PhysicalKey::digit5, false},
    {"Digit6", PhysicalKey::digit6, false},
    {"Digit7", PhysicalKey::digit7, false},
    {"Digit8", PhysicalKey::digit8, false},
    {"Digit9", PhysicalKey::digit9, false},
    {"Digit0", PhysicalKey::digit0, false},
    {"Minus", PhysicalKey::minus, false},
    {"Equal", PhysicalKey::equals, false},
    {"Backspace", PhysicalKey::backspace, false},
    {"Tab", PhysicalKey::tab, false},
    {"KeyQ", PhysicalKey::q, false},
    {"KeyW", PhysicalKey::w, false},
    {"KeyE", PhysicalKey::e, false},
    {"KeyR", PhysicalKey::r, false},
    {"KeyT", PhysicalKey::t, false},
    {"KeyY", PhysicalKey::y, false},
    {"KeyU", PhysicalKey::u, false},
    {"KeyI", PhysicalKey::i, false},
    {"KeyO", PhysicalKey::o, false},
    {"KeyP", PhysicalKey::p, false},
    {"BracketLeft", PhysicalKey::leftBracket, false},
    {"BracketRight", PhysicalKey::rightBracket, false},
    {"Enter", PhysicalKey::enter, false},
    {"ControlLeft", PhysicalKey::leftCtrl, false},
    {"KeyA", PhysicalKey::a, false},
    {"KeyS", PhysicalKey::s, false},
    {"KeyD", PhysicalKey::d, false},
    {"KeyF", PhysicalKey::f, false},
    {"KeyG", PhysicalKey::g, false},
    {"KeyH", PhysicalKey::h, false},
    {"KeyJ", PhysicalKey::j, false},
    {"KeyK", PhysicalKey::k, false},
    {"KeyL", PhysicalKey::l, false},
    {"Semicolon", PhysicalKey::semicolon, false},
    {"Quote", PhysicalKey::apostrophe, false},
    {"Backquote", PhysicalKey::graveAccent, false},
    {"ShiftLeft", PhysicalKey::leftShift, false},
    {"Backslash", PhysicalKey::backslash, false},
    {"KeyZ", PhysicalKey::z, false},
    {"KeyX", PhysicalKey::x, false},
    {"KeyC", PhysicalKey::c, false},
    {"KeyV", PhysicalKey::v, false},
    {"KeyB", PhysicalKey::b, false},
    {"KeyN", PhysicalKey::n, false},
    {"KeyM", PhysicalKey::m, false},
    {"Comma", PhysicalKey::comma, false},
    {"Period", PhysicalKey::period, false},
    {"Slash", PhysicalKey::slash, false},
    {"ShiftRight", PhysicalKey::rightShift, false},
    {"NumpadMultiply", PhysicalKey::keypadMultiply, false},
    {"AltLeft", PhysicalKey::leftAlt, false},
    {"Space", PhysicalKey::space, false},
    {"CapsLock", PhysicalKey::capsLock, false},
    {"F1", PhysicalKey::f1, false},
    {"F2", PhysicalKey::f2, false},
    {"F3", PhysicalKey::f3, false},
    {"F4", PhysicalKey::f4, false},
    {"F5", PhysicalKey::f5, false},
    {"F6", PhysicalKey::f6, false},
    {"F7", PhysicalKey::f7, false},
    {"F8", PhysicalKey::f8, false},
    {"F9", PhysicalKey::f9, false},
    {"F10", PhysicalKey::f10, false},
    {"NumLock", PhysicalKey::numLock, false},
    {"ScrollLock", PhysicalKey::scrollLock, false},
    {"Numpad7", PhysicalKey::keypad7, true},
    {"Numpad8", PhysicalKey::keypad8, true},
    {"Numpad9", PhysicalKey::keypad9, true},
    {"NumpadSubtract", PhysicalKey::keypadMinus, false},
    {"Numpad4", PhysicalKey::keypad4, true},
    {"Numpad5", PhysicalKey::keypad5, true},
    {"Numpad6", PhysicalKey::keypad6, true},
    {"NumpadAdd", PhysicalKey::keypadPlus, false},
    {"Numpad1", PhysicalKey::keypad1, true},
    {"Numpad2", PhysicalKey::keypad2, true},
    {"Numpad3", PhysicalKey::keypad3, true},
    {"Numpad0", PhysicalKey::keypad0, true},
    {"NumpadDecimal", PhysicalKey::keypadPeriod, true},
    {"IntlBackslash", PhysicalKey::lessGreater, false},
    {"F11", PhysicalKey::f11, false},
    {"F12", PhysicalKey::f12, false},
    {"KanaMode", PhysicalKey::hiraganaKatakana, false},
    {"IntlRo", PhysicalKey::ro, false},
    {"Convert", PhysicalKey::henkan, false},
    {"NonConvert", PhysicalKey::muhenkan, false},
    {"IntlYen", PhysicalKey::yen, false},
    {"NumpadEnter", PhysicalKey::keypadEnter, false},
    {"ControlRight", PhysicalKey::rightCtrl, false},
    {"NumpadDivide", PhysicalKey::keypadDivide, false},
    {"PrintScreen", PhysicalKey::printScreen, false},
    {"AltRight", PhysicalKey::rightAlt, false},
    {"Pause", PhysicalKey::pause, false},  // Pause (E1 1D 45: no code in any column)
    {"Home", PhysicalKey::home, false},
    {"ArrowUp", PhysicalKey::up, false},
    {"PageUp", PhysicalKey::pageUp, false},
    {"ArrowLeft", PhysicalKey::left, false},
    {"ArrowRight", PhysicalKey::right, false},
    {"End", PhysicalKey::end, false},
    {"ArrowDown", PhysicalKey::down, false},
    {"PageDown", PhysicalKey::pageDown, false},
    {"Insert", PhysicalKey::insert, false},
    {"Delete", PhysicalKey::deleteKey, false},
    {"MetaLeft", PhysicalKey::leftLogo, false},
    {"OSLeft", PhysicalKey::leftLogo, false},  // left logo key, older name
    {"MetaRight", PhysicalKey::rightLogo, false},
    {"OSRight", PhysicalKey::rightLogo, false},  // right logo key, older name
    {"ContextMenu", PhysicalKey::menu, false},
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
    // A dead key starts a composition that the browser finishes: its result arrives as the key of
    // the press that completes it.
    if (IsSystemChord(modifiers) || press.key == "Dead" || press.key == "Process") return false;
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
        const char32_t control = BiosControlCharacter(key->key, modifiers);
        const std::int32_t code =
            control != 0 ? CharacterKeyCode(control, modifiers) : ExtendedKeyCode(key->key, modifiers);
        if (code != noKeyCode) {
            PushKeyCode(queue, code);
            pushed = true;
        }
    }
    return pushed && !modifiers.ctrl && !press.meta && !IsFunctionKey(press.code);
}
