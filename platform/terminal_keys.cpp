// Terminal key sequences (the common VT and xterm forms, with xterm's modifier parameter, and the
// Linux console's function keys) mapped onto the physical keys' scan codes, so that the codes
// come out of the same BIOS table as the window's.
#include "platform/terminal_keys.h"

#include <cstddef>

namespace {

constexpr std::uint8_t escapeByte = 0x1B;

struct PhysicalKey {
    int scanCode;
    bool extended;
};

constexpr PhysicalKey noKey{0, false};

// CSI/SS3 final letters of the cursor keys and of F1 to F4.
struct LetterKey {
    char letter;
    PhysicalKey key;
};
constexpr LetterKey LetterKeys[] = {
    {'A', {0x48, true}},   // Up
    {'B', {0x50, true}},   // Down
    {'C', {0x4D, true}},   // Right
    {'D', {0x4B, true}},   // Left
    {'H', {0x47, true}},   // Home
    {'F', {0x4F, true}},   // End
    {'E', {0x4C, false}},  // keypad 5 with Num Lock off
    {'G', {0x4C, false}},  // keypad 5, Linux console
    {'P', {0x3B, false}},  // F1
    {'Q', {0x3C, false}},  // F2
    {'R', {0x3D, false}},  // F3
    {'S', {0x3E, false}},  // F4
};

// "CSI n ~": the number names the key.
struct NumberKey {
    int number;
    PhysicalKey key;
};
constexpr NumberKey NumberKeys[] = {
    {1, {0x47, true}},    // Home
    {2, {0x52, true}},    // Insert
    {3, {0x53, true}},    // Delete
    {4, {0x4F, true}},    // End
    {5, {0x49, true}},    // Page Up
    {6, {0x51, true}},    // Page Down
    {7, {0x47, true}},    // Home (rxvt)
    {8, {0x4F, true}},    // End (rxvt)
    {11, {0x3B, false}},  // F1
    {12, {0x3C, false}},  // F2
    {13, {0x3D, false}},  // F3
    {14, {0x3E, false}},  // F4
    {15, {0x3F, false}},  // F5
    {17, {0x40, false}},  // F6
    {18, {0x41, false}},  // F7
    {19, {0x42, false}},  // F8
    {20, {0x43, false}},  // F9
    {21, {0x44, false}},  // F10
    {23, {0x57, false}},  // F11
    {24, {0x58, false}},  // F12
};

// Linux console "CSI [ A" to "CSI [ E" are F1 to F5.
constexpr PhysicalKey ConsoleFunctionKeys[] = {
    {0x3B, false}, {0x3C, false}, {0x3D, false}, {0x3E, false}, {0x3F, false},
};

PhysicalKey KeyOfLetter(char letter) {
    for (const LetterKey& entry : LetterKeys)
        if (entry.letter == letter) return entry.key;
    return noKey;
}

PhysicalKey KeyOfNumber(int number) {
    for (const NumberKey& entry : NumberKeys)
        if (entry.number == number) return entry.key;
    return noKey;
}

// xterm's modifier parameter: 1 + the sum of Shift 1, Alt 2, Ctrl 4, Meta 8 (taken as Alt).
KeyModifiers ModifiersOfParameter(int parameter) {
    const int bits = parameter > 1 ? parameter - 1 : 0;
    return {(bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0};
}

// Larger than any number a key's sequence carries.
constexpr int parameterMax = 1000;

struct Parameters {
    int values[2] = {0, 0};
    int count = 0;
    bool valid = true;
};

// Digits and ';' between the introducer and the final byte; more than two, or huge numbers, make
// a sequence no key of ours sends.
Parameters ParseParameters(std::string_view text) {
    Parameters parameters;
    if (text.empty()) return parameters;
    parameters.count = 1;
    for (char c : text) {
        if (c == ';') {
            if (++parameters.count > 2) parameters.valid = false;
        } else if (c >= '0' && c <= '9' && parameters.count <= 2) {
            int& value = parameters.values[parameters.count - 1];
            // Past the limit the digits are read but not added, so a long run cannot overflow.
            if (value <= parameterMax) value = value * 10 + (c - '0');
            if (value > parameterMax) parameters.valid = false;
        } else {
            parameters.valid = false;
        }
    }
    return parameters;
}

// The code of a complete sequence (without its ESC), or noKeyCode.
std::int32_t DecodeSequence(std::string_view body, bool altPrefix) {
    if (body.size() < 2) return noKeyCode;
    const char introducer = body[0];
    const char final = body.back();
    PhysicalKey key = noKey;
    KeyModifiers modifiers{false, false, false};
    if (introducer == '[' && body.size() == 3 && body[1] == '[') {
        if (final >= 'A' && final <= 'E') key = ConsoleFunctionKeys[final - 'A'];
    } else if (introducer == '[' || introducer == 'O') {
        const Parameters parameters = ParseParameters(body.substr(1, body.size() - 2));
        if (!parameters.valid) return noKeyCode;
        if (final == '~' || final == '$' || final == '^' || final == '@') {
            if (introducer != '[' || parameters.count < 1) return noKeyCode;
            key = KeyOfNumber(parameters.values[0]);
            modifiers = ModifiersOfParameter(parameters.count == 2 ? parameters.values[1] : 1);
            // rxvt marks Shift and Ctrl with the final byte instead.
            if (final == '$' || final == '@') modifiers.shift = true;
            if (final == '^' || final == '@') modifiers.ctrl = true;
        } else {
            key = KeyOfLetter(final);
            // "CSI 1 ; m A" and the older "SS3 m A" both carry the modifiers last.
            int modifierParameter = 1;
            if (parameters.count == 2) {
                modifierParameter = parameters.values[1];
            } else if (introducer == 'O' && parameters.count == 1) {
                modifierParameter = parameters.values[0];
            }
            if (introducer == '[' && parameters.count == 1 && parameters.values[0] != 1) return noKeyCode;
            modifiers = ModifiersOfParameter(modifierParameter);
        }
    }
    if (key.scanCode == 0) return noKeyCode;
    if (altPrefix) modifiers.alt = true;
    return ExtendedKeyCode(key.scanCode, key.extended, modifiers);
}

// ECMA-48 byte classes of a control sequence: parameters, then intermediates, then one final.
bool IsFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// The Linux console's "ESC [ [ x": its second '[' is no final byte, and any byte after it is.
bool InConsolePrefix(const TerminalDecoder& decoder) {
    return decoder.size == 3 && decoder.pending[1] == '[' && decoder.pending[2] == '[';
}

void Reset(TerminalDecoder& decoder) {
    decoder.size = 0;
    decoder.altPrefix = false;
    decoder.overflowed = false;
}

void Append(TerminalDecoder& decoder, std::uint8_t byte) {
    if (decoder.size == terminalSequenceMax)
        decoder.overflowed = true;
    else
        decoder.pending[static_cast<std::size_t>(decoder.size++)] = byte;
}

void Finish(TerminalDecoder& decoder, KeyQueue& queue) {
    if (!decoder.overflowed) {
        const std::string_view body(reinterpret_cast<const char*>(decoder.pending.data()) + 1,
                                    static_cast<std::size_t>(decoder.size - 1));
        const std::int32_t code = DecodeSequence(body, decoder.altPrefix);
        if (code != noKeyCode) PushKeyCode(queue, code);
    }
    Reset(decoder);
}

// A character outside any sequence: Escape starts one, anything else is typed.
void FeedCharacter(TerminalDecoder& decoder, KeyQueue& queue, char32_t character, std::int64_t nowMs) {
    if (character != escapeByte) {
        PushKeyCode(queue, UnicodeToCp437(character));
        return;
    }
    decoder.pending[0] = escapeByte;
    decoder.size = 1;
    decoder.startedMs = nowMs;
}

// A byte outside any sequence, read as the terminal's encoding has it.
void FeedCharacterByte(TerminalDecoder& decoder, KeyQueue& queue, std::uint8_t byte, std::int64_t nowMs) {
    if (decoder.encoding == TerminalEncoding::singleByte) {
        FeedCharacter(decoder, queue, byte < 0x80 ? byte : decoder.highCharacters[byte - 0x80u], nowMs);
        return;
    }
    if (decoder.utf8.needed == 0) decoder.characterStartedMs = nowMs;
    char32_t characters[2];
    const int count = FeedUtf8Byte(decoder.utf8, byte, characters);
    for (int i = 0; i < count; ++i) {
        if (decoder.altCharacter) {
            decoder.altCharacter = false;
            continue;
        }
        FeedCharacter(decoder, queue, characters[i], nowMs);
    }
}

void FeedByte(TerminalDecoder& decoder, KeyQueue& queue, std::uint8_t byte, std::int64_t nowMs) {
    if (decoder.size == 0) {
        FeedCharacterByte(decoder, queue, byte, nowMs);
        return;
    }
    if (decoder.size == 1) {
        if (byte == '[' || byte == 'O') {
            Append(decoder, byte);
        } else if (byte == escapeByte && !decoder.altPrefix) {
            // ESC ESC: Alt held with the key whose sequence follows (or with Escape itself).
            decoder.altPrefix = true;
        } else {
            // ESC and an ordinary byte: Alt with that key, a system key, so nothing; all of the
            // character where the byte begins one of several.
            Reset(decoder);
            if (byte == escapeByte) {
                FeedByte(decoder, queue, byte, nowMs);
            } else if (byte >= 0x80 && decoder.encoding == TerminalEncoding::utf8) {
                decoder.altCharacter = true;
                FeedCharacterByte(decoder, queue, byte, nowMs);
            }
        }
        return;
    }
    if (byte < 0x20 || byte > 0x7E) {
        // No sequence holds such a byte: the pending one was cut short and is dropped.
        Reset(decoder);
        FeedByte(decoder, queue, byte, nowMs);
        return;
    }
    const bool consoleSecondBracket = decoder.size == 2 && decoder.pending[1] == '[' && byte == '[';
    // rxvt ends its Shift-marked sequences with '$', an intermediate byte elsewhere.
    const bool final = InConsolePrefix(decoder) || byte == '$' || (IsFinalByte(byte) && !consoleSecondBracket);
    // An overlong sequence is still read to its final byte, so that its tail is not taken for typing.
    Append(decoder, byte);
    if (final) Finish(decoder, queue);
}

}  // namespace

void FeedTerminalBytes(TerminalDecoder& decoder, KeyQueue& queue, std::string_view bytes, std::int64_t nowMs) {
    // A pass that comes late finds the next key behind an Escape that has already waited out the
    // timeout: settle that Escape first, so that the two are not read as one Alt key.
    ExpireTerminalDecoder(decoder, queue, nowMs);
    for (char c : bytes) FeedByte(decoder, queue, static_cast<std::uint8_t>(c), nowMs);
}

void ExpireTerminalDecoder(TerminalDecoder& decoder, KeyQueue& queue, std::int64_t nowMs) {
    // A terminal sends a character's bytes together; what is left of one after the timeout is junk.
    if (decoder.utf8.needed > 0 && nowMs - decoder.characterStartedMs >= escapeTimeoutMs) {
        decoder.utf8 = Utf8Decoder{};
        if (!decoder.altCharacter) PushKeyCode(queue, '?');
        decoder.altCharacter = false;
    }
    if (decoder.size == 0 || nowMs - decoder.startedMs < escapeTimeoutMs) return;
    if (decoder.size == 1 && !decoder.altPrefix) PushKeyCode(queue, escapeByte);
    Reset(decoder);
}
