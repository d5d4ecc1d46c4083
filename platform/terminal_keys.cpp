// Terminal key sequences (the common VT and xterm forms, with xterm's modifier parameter, and the
// Linux console's function keys) mapped onto the physical keys' scan codes, so that the codes
// come out of the same BIOS table as the window's.
#include "platform/terminal_keys.h"

#include <cstddef>

namespace {

constexpr std::uint8_t escapeByte = 0x1B;

// CSI/SS3 final letters of the cursor keys and of F1 to F4.
struct LetterKey {
    char letter;
    PhysicalKey key;
};
// clang-format off
constexpr LetterKey LetterKeys[] = {
    {'A', PhysicalKey::up},
    {'B', PhysicalKey::down},
    {'C', PhysicalKey::right},
    {'D', PhysicalKey::left},
    {'H', PhysicalKey::home},
    {'F', PhysicalKey::end},
    {'E', PhysicalKey::keypad5},  // with Num Lock off
    {'G', PhysicalKey::keypad5},  // the Linux console's
    {'P', PhysicalKey::f1},
    {'Q', PhysicalKey::f2},
    {'R', PhysicalKey::f3},
    {'S', PhysicalKey::f4},
};
// clang-format on

// "CSI n ~": the number names the key.
struct NumberKey {
    int number;
    PhysicalKey key;
};
// clang-format off
constexpr NumberKey NumberKeys[] = {
    {1, PhysicalKey::home},
    {2, PhysicalKey::insert},
    {3, PhysicalKey::deleteKey},
    {4, PhysicalKey::end},
    {5, PhysicalKey::pageUp},
    {6, PhysicalKey::pageDown},
    {7, PhysicalKey::home},  // rxvt
    {8, PhysicalKey::end},   // rxvt
    {11, PhysicalKey::f1},
    {12, PhysicalKey::f2},
    {13, PhysicalKey::f3},
    {14, PhysicalKey::f4},
    {15, PhysicalKey::f5},
    {17, PhysicalKey::f6},
    {18, PhysicalKey::f7},
    {19, PhysicalKey::f8},
    {20, PhysicalKey::f9},
    {21, PhysicalKey::f10},
    {23, PhysicalKey::f11},
    {24, PhysicalKey::f12},
};
// clang-format on

// Linux console "CSI [ A" to "CSI [ E" are F1 to F5.
constexpr PhysicalKey ConsoleFunctionKeys[] = {
    PhysicalKey::f1, PhysicalKey::f2, PhysicalKey::f3, PhysicalKey::f4, PhysicalKey::f5,
};

PhysicalKey KeyOfLetter(char letter) {
    for (const LetterKey& entry : LetterKeys)
        if (entry.letter == letter) return entry.key;
    return PhysicalKey::none;
}

PhysicalKey KeyOfNumber(int number) {
    for (const NumberKey& entry : NumberKeys)
        if (entry.number == number) return entry.key;
    return PhysicalKey::none;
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
    PhysicalKey key = PhysicalKey::none;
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
    if (key == PhysicalKey::none) return noKeyCode;
    if (altPrefix) modifiers.alt = true;
    return ExtendedKeyCode(key, modifiers);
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
