// What every fuzz target checks the same way: a failed property prints what broke and aborts, so that
// libFuzzer keeps the input; and the shape of the codes a key queue may hold.
#pragma once

#include "platform/keys.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

inline void Require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// A code is a character byte (0 to 255) or B * 256 + 255 for a BIOS extended code B of 1 to 255.
inline bool IsQueueCode(std::int32_t code) {
    if (code >= 0 && code <= 255) return true;
    const std::int32_t extended = code >> 8;
    return (code & 0xFF) == 0xFF && extended >= 1 && extended <= 255;
}

inline bool QueueIsSound(const KeyQueue& queue) {
    return queue.size >= 0 && queue.size <= keyQueueCapacity && queue.head >= 0 && queue.head < keyQueueCapacity;
}

// Removes every waiting code, oldest first, checking each key string on the way.
inline std::vector<std::int32_t> DrainQueue(KeyQueue& queue) {
    std::vector<std::int32_t> codes;
    while (queue.size > 0) {
        const std::int32_t code = queue.codes[static_cast<std::size_t>(queue.head)];
        Require(IsQueueCode(code), "the queue holds only character bytes and extended codes");
        const std::string key = PopKeyString(queue);
        const std::size_t expectedLength = code == 0 ? 0 : code <= 255 ? 1 : 2;
        Require(key.size() == expectedLength, "a key string has the length its code gives");
        Require(key.size() < 2 || static_cast<unsigned char>(key[0]) == 0xFF, "a two-byte key string starts with 255");
        codes.push_back(code);
    }
    Require(PopKeyString(queue).empty(), "an empty queue reads as the empty string");
    return codes;
}
