// Decoding of the bytes a terminal sends for keys into key-queue codes, for when the program
// has no window and reads its keys from the terminal. Pure code: the caller supplies the time.
#pragma once

#include "platform/keys.h"

#include <array>
#include <cstdint>
#include <string_view>

// How long a lone Escape waits for the rest of a sequence before it counts as the Escape key.
inline constexpr std::int64_t escapeTimeoutMs = 40;

inline constexpr int terminalSequenceMax = 16;

// Bytes of an escape sequence received so far, and when its first byte came.
struct TerminalDecoder {
    std::array<std::uint8_t, terminalSequenceMax> pending{};
    int size = 0;
    bool altPrefix = false;   // an ESC came before this sequence's ESC
    bool overflowed = false;  // longer than any key's sequence: read to its end, then dropped
    std::int64_t startedMs = 0;
};

// Feeds bytes read from the terminal at time nowMs. Ordinary bytes are pushed as they are; a
// complete escape sequence for a cursor, editing or function key is pushed as the key's PC BIOS
// extended code (the same codes the window gives); an unknown sequence pushes nothing. A sequence
// left pending for escapeTimeoutMs is settled first, as ExpireTerminalDecoder does.
void FeedTerminalBytes(TerminalDecoder& decoder, KeyQueue& queue, std::string_view bytes, std::int64_t nowMs);

// Settles a sequence left pending for escapeTimeoutMs: a lone Escape becomes 27, anything longer
// (and Alt+Escape) is dropped as an unknown key.
void ExpireTerminalDecoder(TerminalDecoder& decoder, KeyQueue& queue, std::int64_t nowMs);
