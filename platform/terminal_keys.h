// Decoding of the bytes a terminal sends for keys into key-queue codes, for when the program
// has no window and reads its keys from the terminal. Pure code: the caller supplies the time.
#pragma once

#include "platform/keys.h"
#include "platform/unicode_path.h"

#include <array>
#include <cstdint>
#include <string_view>

// How long a lone Escape waits for the rest of a sequence before it counts as the Escape key.
inline constexpr std::int64_t escapeTimeoutMs = 40;

inline constexpr int terminalSequenceMax = 16;

// How the terminal encodes characters past ASCII: UTF-8, or one byte each, as the locale says.
enum class TerminalEncoding { utf8, singleByte };

// Bytes of an escape sequence received so far, and when its first byte came; the character being
// read.
struct TerminalDecoder {
    std::array<std::uint8_t, terminalSequenceMax> pending{};
    int size = 0;
    bool altPrefix = false;   // an ESC came before this sequence's ESC
    bool overflowed = false;  // longer than any key's sequence: read to its end, then dropped
    std::int64_t startedMs = 0;
    TerminalEncoding encoding = TerminalEncoding::utf8;
    std::array<char32_t, 128> highCharacters{};  // singleByte: the characters of bytes 0x80 to 0xFF
    Utf8Decoder utf8;
    std::int64_t characterStartedMs = 0;  // when the first byte of a UTF-8 character came
    bool altCharacter = false;            // the character being read came after an ESC: Alt with it
};

// Feeds bytes read from the terminal at time nowMs. Characters are decoded by the terminal's
// encoding and pushed as their code page 437 bytes ('?' for any other character or a malformed
// byte), control bytes as they are; a complete escape sequence for a cursor, editing or function
// key is pushed as the key's PC BIOS extended code (the same codes the window gives); an unknown
// sequence pushes nothing. A sequence or character left pending for escapeTimeoutMs is settled
// first, as ExpireTerminalDecoder does.
void FeedTerminalBytes(TerminalDecoder& decoder, KeyQueue& queue, std::string_view bytes, std::int64_t nowMs);

// Settles a sequence left pending for escapeTimeoutMs: a lone Escape becomes 27, anything longer
// (and Alt+Escape) is dropped as an unknown key, a character cut short becomes '?'.
void ExpireTerminalDecoder(TerminalDecoder& decoder, KeyQueue& queue, std::int64_t nowMs);
