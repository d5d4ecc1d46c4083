// Fuzzes the terminal key decoder with any bytes, split into reads at any times.
// Input: records of a gap in milliseconds since the previous read (1 byte), a length (1 byte, taken
// mod 15) and that many bytes; after each read the decoder is expired at the same time, as the
// console reader does once per pass. A read settles at most one Escape or cut character left from
// before and then gives at most one code per byte (a byte that cuts a character short gives two,
// the character's own bytes none), so with at most 14 bytes it cannot overflow the drained queue,
// and every code it gives is seen.
#include "fuzz/fuzz_checks.h"
#include "platform/terminal_keys.h"

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string_view>
#include <vector>

namespace {

struct Read {
    std::int64_t atMs;
    std::string_view bytes;
};

std::vector<Read> SplitIntoReads(const std::uint8_t* data, std::size_t size) {
    std::vector<Read> reads;
    std::int64_t nowMs = 1000;
    std::size_t at = 0;
    while (at + 2 <= size) {
        nowMs += data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1] % keyQueueCapacity, size - at - 2);
        reads.push_back({nowMs, std::string_view(reinterpret_cast<const char*>(data + at + 2), length)});
        at += 2 + length;
    }
    return reads;
}

struct Decoded {
    std::vector<std::int32_t> codes;
    std::int64_t endMs = 0;
};

// Drains the queue after every read, so no code is lost to the queue's capacity.
Decoded Decode(const std::vector<Read>& reads, bool byteAtATime) {
    TerminalDecoder decoder;
    KeyQueue queue;
    Decoded decoded;
    auto take = [&] {
        Require(QueueIsSound(queue), "the queue's head and size stay in range");
        Require(decoder.size >= 0 && decoder.size <= terminalSequenceMax, "the pending sequence stays in its buffer");
        const std::vector<std::int32_t> codes = DrainQueue(queue);
        decoded.codes.insert(decoded.codes.end(), codes.begin(), codes.end());
    };
    for (const Read& read : reads) {
        if (byteAtATime) {
            for (std::size_t i = 0; i < read.bytes.size(); ++i) {
                FeedTerminalBytes(decoder, queue, read.bytes.substr(i, 1), read.atMs);
                take();
            }
        } else {
            FeedTerminalBytes(decoder, queue, read.bytes, read.atMs);
            take();
        }
        ExpireTerminalDecoder(decoder, queue, read.atMs);
        take();
        decoded.endMs = read.atMs;
    }
    // Whatever is still pending is settled once the timeout has passed: nothing waits for ever.
    ExpireTerminalDecoder(decoder, queue, decoded.endMs + escapeTimeoutMs);
    take();
    Require(decoder.size == 0, "a pending sequence is settled by the timeout");
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The oracle below decodes UTF-8 through the C library.
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<Read> reads = SplitIntoReads(data, size);
    const Decoded decoded = Decode(reads, false);

    // How read() happened to split the bytes must not matter.
    Require(Decode(reads, true).codes == decoded.codes, "one byte per read decodes the same");

    // Without an Escape there is no sequence: every character is a key of its own, in code page
    // 437. Where each read holds whole characters, the C library's own UTF-8 decoder says which.
    bool escapeSeen = false;
    bool wholeCharacters = true;
    std::vector<std::int32_t> typed;
    for (const Read& read : reads) {
        for (char byte : read.bytes) escapeSeen = escapeSeen || byte == '\x1B';
        std::mbstate_t state{};
        for (std::string_view rest = read.bytes; !rest.empty() && wholeCharacters;) {
            wchar_t character = 0;
            const std::size_t length = std::mbrtowc(&character, rest.data(), rest.size(), &state);
            if (length == 0 || length > rest.size()) {
                wholeCharacters = false;
            } else {
                typed.push_back(UnicodeToCp437(static_cast<char32_t>(character)));
                rest.remove_prefix(length);
            }
        }
    }
    if (!escapeSeen && wholeCharacters) Require(decoded.codes == typed, "characters come through in code page 437");
    Require(decoded.codes.size() <= size, "one code per byte at most");
    for (std::int32_t code : decoded.codes)
        Require(code <= 255 || escapeSeen, "an extended code needs an escape sequence");
    return 0;
}
