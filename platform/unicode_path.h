// The portable text and path rules, the one place for each: how UTF-8 is read (one policy, below),
// its Latin-1 form for the window's older name properties, and the caption's file-name stem.
// Pure code: no system calls.
//
// The UTF-8 policy: bytes are read as UTF-8, and each maximal ill-formed subpart (a sequence cut
// short, a stray byte, an overlong or out-of-range form) reads as one U+FFFD, the byte that broke
// a sequence starting afresh. The one exception is a Windows path, which may hold an unpaired
// surrogate: the program carries one in the surrogate's three-byte form, and reads that form back
// as the surrogate where it asks for Utf8Surrogates::kept, so that every path survives the trip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char32_t replacementCharacter = U'\uFFFD';

enum class Utf8Surrogates { replaced, kept };

struct Utf8Character {
    char32_t codePoint;  // replacementCharacter for an ill-formed subpart
    std::size_t length;  // the bytes it took, at least one
};

// The character that starts at `bytes[index]` (index < bytes.size()).
Utf8Character DecodeUtf8(std::string_view bytes, std::size_t index,
                         Utf8Surrogates surrogates = Utf8Surrogates::replaced);

// The same policy for bytes that arrive in pieces (a terminal's, a key's): a sequence read so far.
struct Utf8Decoder {
    char32_t partial = 0;
    int needed = 0;               // continuation bytes still to come
    std::uint8_t lowest = 0x80;   // the range the next continuation byte must be in: no overlong
    std::uint8_t highest = 0xBF;  // forms, surrogates or code points past U+10FFFF
};

// Feeds one byte; writes the code points it completes to `out` and returns how many (0 to 2).
// A malformed or cut sequence gives U+FFFD once, and the byte that broke it counts anew.
int FeedUtf8Byte(Utf8Decoder& decoder, std::uint8_t byte, char32_t out[2]);

// Appends `codePoint` (up to U+10FFFF) in UTF-8; a surrogate gets its three-byte form.
void AppendUtf8(std::string& out, char32_t codePoint);

// `bytes` with every ill-formed subpart replaced by U+FFFD: valid UTF-8.
std::string ValidUtf8(std::string_view bytes);

// Valid UTF-8 as Latin-1: code points up to U+00FF become their byte, all others '?'.
std::string Latin1OfUtf8(std::string_view utf8);

// What ends a folder name in a path on each system (Windows: also the drive's colon).
inline constexpr std::string_view posixPathSeparators = "/";
inline constexpr std::string_view windowsPathSeparators = "\\/:";

// The caption's rule: the last component of `path` (after the last of `separators`), with its
// last extension removed, the dot starting it and what follows. A leading dot starts no extension
// (".hidden" stays whole). Byte-wise, so any ASCII separator works on UTF-8 and on ill-formed bytes.
std::string_view StemOfPath(std::string_view path, std::string_view separators = posixPathSeparators);
