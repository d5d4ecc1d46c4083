// The portable half of key input: the key queue, the key-string form, and the translation of a
// physical key or a character into a queue code. Shared by every window layer; no OS types.
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr int keyQueueCapacity = 15;

// A close request travels through the queue like a key: "\xFFk".
inline constexpr std::int32_t closeRequestCode = 0x6BFF;

// Returned by the translations when a key enqueues nothing.
inline constexpr std::int32_t noKeyCode = -1;

// First in, first out; a push onto a full queue discards the oldest code.
struct KeyQueue {
    std::array<std::int32_t, keyQueueCapacity> codes{};
    int head = 0;
    int size = 0;
};

void PushKeyCode(KeyQueue& queue, std::int32_t code);

// Moves every code of `from` onto `to` in order, as if each had been pushed there, and leaves
// `from` empty: for a back end whose callbacks stage codes outside the present that owns `to`.
void MoveKeyCodes(KeyQueue& from, KeyQueue& to);

// Removes the head code and returns its key string ("" when the queue is empty).
std::string PopKeyString(KeyQueue& queue);

// "" for 0 (and negative codes), one byte for 1 to 255, else low byte then bits 8 to 15.
std::string KeyStringOfCode(std::int32_t code);

struct KeyModifiers {
    bool shift;
    bool ctrl;
    bool alt;
};

// Alt held without Ctrl marks a system key, which gives nothing, neither a code nor a character.
constexpr bool IsSystemChord(KeyModifiers modifiers) { return modifiers.alt && !modifiers.ctrl; }

// The keys of the PC keyboard by where they are, whatever the layout prints on them, each its PC
// scan code (set 1), plus 0x100 for those sent after an E0 prefix. Every key source names the
// keys it knows through these: the window systems' key names, the terminal's sequences.
enum class PhysicalKey : std::uint16_t {
    none = 0,
    escape = 0x01,
    digit1 = 0x02,
    digit2 = 0x03,
    digit3 = 0x04,
    digit4 = 0x05,
    digit5 = 0x06,
    digit6 = 0x07,
    digit7 = 0x08,
    digit8 = 0x09,
    digit9 = 0x0A,
    digit0 = 0x0B,
    minus = 0x0C,
    equals = 0x0D,
    backspace = 0x0E,
    tab = 0x0F,
    q = 0x10,
    w = 0x11,
    e = 0x12,
    r = 0x13,
    t = 0x14,
    y = 0x15,
    u = 0x16,
    i = 0x17,
    o = 0x18,
    p = 0x19,
    leftBracket = 0x1A,
    rightBracket = 0x1B,
    enter = 0x1C,
    leftCtrl = 0x1D,
    a = 0x1E,
    s = 0x1F,
    d = 0x20,
    f = 0x21,
    g = 0x22,
    h = 0x23,
    j = 0x24,
    k = 0x25,
    l = 0x26,
    semicolon = 0x27,
    apostrophe = 0x28,
    graveAccent = 0x29,
    leftShift = 0x2A,
    backslash = 0x2B,
    z = 0x2C,
    x = 0x2D,
    c = 0x2E,
    v = 0x2F,
    b = 0x30,
    n = 0x31,
    m = 0x32,
    comma = 0x33,
    period = 0x34,
    slash = 0x35,
    rightShift = 0x36,
    keypadMultiply = 0x37,
    leftAlt = 0x38,
    space = 0x39,
    capsLock = 0x3A,
    f1 = 0x3B,
    f2 = 0x3C,
    f3 = 0x3D,
    f4 = 0x3E,
    f5 = 0x3F,
    f6 = 0x40,
    f7 = 0x41,
    f8 = 0x42,
    f9 = 0x43,
    f10 = 0x44,
    numLock = 0x45,
    scrollLock = 0x46,
    keypad7 = 0x47,  // Home with Num Lock off
    keypad8 = 0x48,  // Up
    keypad9 = 0x49,  // Page Up
    keypadMinus = 0x4A,
    keypad4 = 0x4B,  // Left
    keypad5 = 0x4C,
    keypad6 = 0x4D,  // Right
    keypadPlus = 0x4E,
    keypad1 = 0x4F,        // End
    keypad2 = 0x50,        // Down
    keypad3 = 0x51,        // Page Down
    keypad0 = 0x52,        // Insert
    keypadPeriod = 0x53,   // Delete
    systemRequest = 0x54,  // Alt+Print Screen
    lessGreater = 0x56,    // the ISO key left of Z
    f11 = 0x57,
    f12 = 0x58,
    hiraganaKatakana = 0x70,
    ro = 0x73,
    henkan = 0x79,
    muhenkan = 0x7B,
    yen = 0x7D,
    keypadEnter = 0x11C,
    rightCtrl = 0x11D,
    keypadDivide = 0x135,
    printScreen = 0x137,
    rightAlt = 0x138,
    pause = 0x145,  // sent as E1 1D 45, known by its Ctrl-less half
    ctrlBreak = 0x146,
    home = 0x147,
    up = 0x148,
    pageUp = 0x149,
    left = 0x14B,
    right = 0x14D,
    end = 0x14F,
    down = 0x150,
    pageDown = 0x151,
    insert = 0x152,
    deleteKey = 0x153,
    leftLogo = 0x15B,
    rightLogo = 0x15C,
    menu = 0x15D,
};

// PC scan code set 1 make codes run from 0x01 to 0x7F; bit 7 marks a release.
inline constexpr int scanCodeCount = 0x80;
inline constexpr std::uint16_t extendedKeyBit = 0x100;

constexpr int ScanCodeOf(PhysicalKey key) { return static_cast<int>(key) & (scanCodeCount - 1); }
constexpr bool IsExtendedKey(PhysicalKey key) { return (static_cast<std::uint16_t>(key) & extendedKeyBit) != 0; }

// The key of a scan code and E0 flag as a key message reports them; none for a code out of range.
constexpr PhysicalKey PhysicalKeyOf(int scanCode, bool extended) {
    if (scanCode <= 0 || scanCode >= scanCodeCount) return PhysicalKey::none;
    return static_cast<PhysicalKey>(scanCode | (extended ? extendedKeyBit : 0));
}

// The code for a key that produced no character: B * 256 + 255, B being the PC BIOS extended
// code of the physical key in the column of the first modifier held in the order Alt, Ctrl,
// Shift. noKeyCode when the key has none there, for F10 and for system keys.
std::int32_t ExtendedKeyCode(PhysicalKey key, KeyModifiers modifiers);

// The control character the PC BIOS gives for Escape, Backspace, Tab, Enter and keypad Enter in
// the column ExtendedKeyCode would read; 0 for every other key and column. For key sources that
// report such a press without its character.
char32_t BiosControlCharacter(PhysicalKey key, KeyModifiers modifiers);

// A key that types no character.
inline constexpr char32_t noCharacter = 0xFFFFFFFF;

// The character a key types with Ctrl held (and not used up choosing the key's level): the ASCII
// control codes from '@' to '~' and Space, and the two digits a PC keyboard also turns into
// control codes (Ctrl+2 NUL, Ctrl+6 RS). Other digits and '/' type nothing under Ctrl on a PC (X
// would give ESC to US and DEL, so that Ctrl+3 would read as Escape): noCharacter. The rest stay
// as they are.
constexpr char32_t ControlCharacter(char32_t character) {
    if ((character >= '@' && character <= '~') || character == ' ') return character & 0x1F;
    if (character == '2') return 0;
    if (character == '6') return 0x1E;
    if ((character >= '3' && character <= '8') || character == '/') return noCharacter;
    return character;
}

// The code for a typed character (a Unicode code point): its code page 437 byte; noKeyCode for
// system keys. Code point 0 gives 0.
std::int32_t CharacterKeyCode(char32_t character, KeyModifiers modifiers);

// The code page 437 byte of a Unicode code point; '?' when code page 437 has no such
// character (as a Windows code-page conversion gives by default).
std::uint8_t UnicodeToCp437(char32_t character);

// The Unicode code point of a code page 437 byte; bytes below 0x80 are ASCII and control codes.
char32_t Cp437ToUnicode(std::uint8_t byte);
