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

// Removes the head code and returns its key string ("" when the queue is empty).
std::string PopKeyString(KeyQueue& queue);

// "" for 0 (and negative codes), one byte for 1 to 255, else low byte then bits 8 to 15.
std::string KeyStringOfCode(std::int32_t code);

struct KeyModifiers {
    bool shift;
    bool ctrl;
    bool alt;
};

// The code for a key that produced no character: B * 256 + 255, B being the PC BIOS extended
// code of the physical key (PC scan code set 1 plus the extended-key flag) in the column of the
// first modifier held in the order Alt, Ctrl, Shift. noKeyCode when the key has none there, for
// F10 and for Alt without Ctrl (system keys).
std::int32_t ExtendedKeyCode(int scanCode, bool extended, KeyModifiers modifiers);

// The control character the PC BIOS gives for Escape, Backspace, Tab, Enter and keypad Enter in
// the column ExtendedKeyCode would read; 0 for every other key and column. For key sources that
// report such a press without its character.
char32_t BiosControlCharacter(int scanCode, bool extended, KeyModifiers modifiers);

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

// The code for a typed character (a Unicode code point): its code page 437 byte; noKeyCode with
// Alt held and Ctrl not (system keys). Code point 0 gives 0.
std::int32_t CharacterKeyCode(char32_t character, KeyModifiers modifiers);

// The code page 437 byte of a Unicode code point; '?' when code page 437 has no such
// character (as a Windows code-page conversion gives by default).
std::uint8_t UnicodeToCp437(char32_t character);

// The Unicode code point of a code page 437 byte; bytes below 0x80 are ASCII and control codes.
char32_t Cp437ToUnicode(std::uint8_t byte);
