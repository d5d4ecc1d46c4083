// DecodeUtf8, FeedUtf8Byte, AppendUtf8, ValidUtf8, Latin1OfUtf8 and StemOfPath; pure code.
#include "platform/unicode_path.h"

#include <cstdint>

namespace {

// The length of the sequence that `lead` starts and the allowed range of its second byte (the
// later ones are always 80..BF); length 0 for a byte that cannot start one.
struct LeadByte {
    int length;
    std::uint8_t secondLow;
    std::uint8_t secondHigh;
};

// The tests run in ascending order and lean on the ones before them, so the single-byte cases E0,
// ED and F0 must stay ahead of the broader test that would otherwise take them.
LeadByte ClassifyLead(std::uint8_t lead, Utf8Surrogates surrogates) {
    if (lead < 0x80) return {1, 0, 0};
    if (lead < 0xC2) return {0, 0, 0};  // continuation bytes and overlong two-byte leads
    if (lead < 0xE0) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};                                            // excludes overlong forms
    // With surrogates kept, this test fails and ED takes the general three-byte row below, whose
    // second byte may reach BF, so ED A0 80 is accepted as D800.
    if (lead == 0xED && surrogates == Utf8Surrogates::replaced) return {3, 0x80, 0x9F};  // no D800..DFFF
    if (lead < 0xF0) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};  // excludes overlong forms
    if (lead < 0xF4) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    return {0, 0, 0};
}

// The payload bits of a lead byte, by sequence length.
constexpr std::uint8_t leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};

}  // namespace

// Takes bytes only while they fit, so a failed sequence reports just the prefix that was still
// possible: E2 82 78 gives U+FFFD with length 2, and the caller reads 78 next. The length is never
// zero, which the loops below need in order to advance.
Utf8Character DecodeUtf8(std::string_view bytes, std::size_t index, Utf8Surrogates surrogates) {
    const auto first = static_cast<std::uint8_t>(bytes[index]);
    const LeadByte lead = ClassifyLead(first, surrogates);
    if (lead.length == 0) return {replacementCharacter, 1};
    char32_t codePoint = first & leadBits[lead.length];
    int valid = 1;
    while (valid < lead.length && index + static_cast<std::size_t>(valid) < bytes.size()) {
        const auto next = static_cast<std::uint8_t>(bytes[index + static_cast<std::size_t>(valid)]);
        const std::uint8_t low = valid == 1 ? lead.secondLow : 0x80;
        const std::uint8_t high = valid == 1 ? lead.secondHigh : 0xBF;
        if (next < low || next > high) break;
        codePoint = (codePoint << 6) | (next & 0x3F);
        ++valid;
    }
    // The byte that broke the sequence starts afresh.
    if (valid < lead.length) return {replacementCharacter, static_cast<std::size_t>(valid)};
    return {codePoint, static_cast<std::size_t>(valid)};
}

// Keeps between calls what DecodeUtf8 holds in locals. `out` needs room for two: after E2, the
// byte 78 first ends the cut sequence as U+FFFD and then counts as 'x'.
int FeedUtf8Byte(Utf8Decoder& decoder, std::uint8_t byte, char32_t out[2]) {
    int count = 0;
    if (decoder.needed > 0) {
        if (byte >= decoder.lowest && byte <= decoder.highest) {
            decoder.partial = decoder.partial << 6 | (byte & 0x3Fu);
            // The narrower range set by the lead applies to the second byte only.
            decoder.lowest = 0x80;
            decoder.highest = 0xBF;
            if (--decoder.needed == 0) out[count++] = decoder.partial;
            return count;
        }
        // Cleared before the byte is classified, since an ASCII or impossible byte leaves `needed`
        // as it is and the decoder must then be idle.
        decoder.needed = 0;
        out[count++] = replacementCharacter;
    }
    const LeadByte lead = ClassifyLead(byte, Utf8Surrogates::replaced);
    if (lead.length == 1) {
        out[count++] = byte;
    } else if (lead.length == 0) {
        out[count++] = replacementCharacter;
    } else {
        decoder.needed = lead.length - 1;
        decoder.partial = byte & leadBits[lead.length];
        decoder.lowest = lead.secondLow;
        decoder.highest = lead.secondHigh;
    }
    return count;
}

// Splits the code point into six-bit groups, highest first: U+20AC becomes E2, 82, AC.
void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string ValidUtf8(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Character character = DecodeUtf8(bytes, i);
        // A U+FFFD that was properly encoded in the input also lands here and comes out as the
        // same three bytes.
        if (character.codePoint == replacementCharacter) {
            AppendUtf8(result, replacementCharacter);
        } else {
            result += bytes.substr(i, character.length);
        }
        i += character.length;
    }
    return result;
}

std::string Latin1OfUtf8(std::string_view utf8) {
    std::string result;
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Character character = DecodeUtf8(utf8, i);
        // The range is tested before the cast, which would cut U+0100 to a zero byte. Ill-formed
        // input reads as U+FFFD and so gives '?' too.
        result += character.codePoint <= 0xFF ? static_cast<char>(character.codePoint) : '?';
        i += character.length;
    }
    return result;
}

// The result is a view into `path`, valid only while those characters live.
std::string_view StemOfPath(std::string_view path, std::string_view separators) {
    const std::size_t separator = path.find_last_of(separators);
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return name;
}
