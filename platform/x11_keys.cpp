// The X key press translation: XKB key names to PC scan codes, keysyms to characters, and the
// rules that decide between a character, an extended key code and nothing.
#include "platform/x11_keys.h"

#include "platform/keys.h"

#include <cstdint>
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
constexpr XkbKey xkbKeys[] = {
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

constexpr const XkbKey* FindXkbKey(std::string_view name) {
    for (const XkbKey& key : xkbKeys) {
        if (key.name == name) return &key;
    }
    return nullptr;
}

// Legacy keysyms (neither Latin-1 nor 0x01000000 + U) whose characters code page 437 holds.
struct LegacyKeysym {
    unsigned long keysym;
    char32_t character;
};

// clang-format off
constexpr LegacyKeysym legacyKeysyms[] = {
    {0x07C3, 0x0393},  // Greek_GAMMA
    {0x07C8, 0x0398},  // Greek_THETA
    {0x07D2, 0x03A3},  // Greek_SIGMA
    {0x07D6, 0x03A6},  // Greek_PHI
    {0x07D9, 0x03A9},  // Greek_OMEGA
    {0x07E1, 0x03B1},  // Greek_alpha
    {0x07E4, 0x03B4},  // Greek_delta
    {0x07E5, 0x03B5},  // Greek_epsilon
    {0x07F0, 0x03C0},  // Greek_pi
    {0x07F2, 0x03C3},  // Greek_sigma
    {0x07F4, 0x03C4},  // Greek_tau
    {0x07F6, 0x03C6},  // Greek_phi
    {0x08A4, 0x2320},  // topintegral
    {0x08A5, 0x2321},  // botintegral
    {0x08BC, 0x2264},  // lessthanequal
    {0x08BE, 0x2265},  // greaterthanequal
    {0x08C2, 0x221E},  // infinity
    {0x08CF, 0x2261},  // identical
    {0x08D6, 0x221A},  // radical
    {0x08DC, 0x2229},  // intersection
    {0x08F6, 0x0192},  // function
    {0x09E1, 0x2592},  // checkerboard
    {0x09EA, 0x2518},  // lowrightcorner
    {0x09EB, 0x2510},  // uprightcorner
    {0x09EC, 0x250C},  // upleftcorner
    {0x09ED, 0x2514},  // lowleftcorner
    {0x09EE, 0x253C},  // crossinglines
    {0x09F1, 0x2500},  // horizlinescan5
    {0x09F4, 0x251C},  // leftt
    {0x09F5, 0x2524},  // rightt
    {0x09F6, 0x2534},  // bott
    {0x09F7, 0x252C},  // topt
    {0x09F8, 0x2502},  // vertbar
};
// clang-format on

constexpr unsigned long unicodeKeysymBase = 0x01000000;
constexpr char32_t lastCodePoint = 0x10FFFF;
// The legacy character keysyms, and the currency signs that map straight to U+20A0..U+20AC.
constexpr unsigned long firstLegacyKeysym = 0x0100;
constexpr unsigned long firstCurrencyKeysym = 0x20A0;
constexpr unsigned long lastCurrencyKeysym = 0x20AC;
constexpr unsigned long deleteKeysym = 0xFFFF;
// A keysym that stands for no character.
constexpr char32_t noCharacter = 0xFFFFFFFF;

// The character a keysym stands for, for a press whose lookup gave no bytes. A legacy character
// keysym that code page 437 lacks gives a character it cannot show, so that it reads as '?'.
constexpr char32_t CharacterOfKeysym(unsigned long keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        return static_cast<char32_t>(keysym);
    }
    if (keysym >= unicodeKeysymBase && keysym - unicodeKeysymBase <= lastCodePoint) {
        return static_cast<char32_t>(keysym - unicodeKeysymBase);
    }
    if (keysym >= firstCurrencyKeysym && keysym <= lastCurrencyKeysym) return static_cast<char32_t>(keysym);
    if (keysym >= firstLegacyKeysym && keysym < firstCurrencyKeysym) {
        for (const LegacyKeysym& legacy : legacyKeysyms) {
            if (legacy.keysym == keysym) return legacy.character;
        }
        return U'\uFFFD';
    }
    return noCharacter;
}

// The ASCII character of a keysym before Ctrl, or 0 for any other keysym.
constexpr char AsciiOfKeysym(unsigned long keysym) {
    return keysym >= 0x20 && keysym <= 0x7E ? static_cast<char>(keysym) : 0;
}

// NOTE: Xlib carries Ctrl past the ASCII control letters: Ctrl+3 to Ctrl+8 and Ctrl+/ come out as
// ESC to US and DEL. A PC keyboard types no character there (Ctrl+3 would otherwise read as
// Escape), so such a press counts as a key without one. Ctrl+2 (NUL) and Ctrl+6 (RS) stay: the PC
// types those too.
constexpr bool IsXlibDigitControl(const X11KeyPress& press) {
    if ((press.state & x11ControlMask) == 0 || press.lookupBytes.size() != 1) return false;
    const char ascii = AsciiOfKeysym(press.keysym);
    const bool extendedByXlib = (ascii >= '3' && ascii <= '8' && ascii != '6') || ascii == '/';
    return extendedByXlib && press.lookupBytes[0] != ascii;
}

}  // namespace

void TranslateX11KeyPress(KeyQueue& queue, const X11KeyPress& press) {
    const KeyModifiers modifiers = {(press.state & x11ShiftMask) != 0, (press.state & x11ControlMask) != 0,
                                    (press.state & x11Mod1Mask) != 0};
    if (modifiers.alt && !modifiers.ctrl) return;
    // XKB pads a name shorter than four characters with NULs.
    const XkbKey* key = FindXkbKey(press.keyName.substr(0, press.keyName.find('\0')));

    // The PC keypad is a cursor pad with Num Lock off, and under Ctrl always. With Num Lock off, X
    // lets Shift type its digits instead; the PC gives no code then.
    const bool numLockOff = (press.state & x11NumLockMask) == 0;
    const bool keypadAsCursorKeys = key != nullptr && key->numLockKeypad && (numLockOff || modifiers.ctrl);
    // X gives DEL for the Delete keysym; on a PC it is a key without a character.
    const bool typesCharacter = !keypadAsCursorKeys && press.keysym != deleteKeysym && !IsXlibDigitControl(press);
    if (typesCharacter) {
        if (!press.lookupBytes.empty()) {
            for (char byte : press.lookupBytes) {
                PushKeyCode(queue, CharacterKeyCode(static_cast<unsigned char>(byte), modifiers));
            }
            return;
        }
        const char32_t character = CharacterOfKeysym(press.keysym);
        if (character != noCharacter) {
            PushKeyCode(queue, CharacterKeyCode(character, modifiers));
            return;
        }
    }
    if (key == nullptr) return;
    const std::int32_t code = ExtendedKeyCode(key->scanCode, key->extended, modifiers);
    if (code != noKeyCode) PushKeyCode(queue, code);
}
