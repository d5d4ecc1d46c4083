// ValidUtf8, Latin1OfUtf8 and StemOfPath; pure code.
#include "platform/unicode_path.h"

#include <cstdint>

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// The length of the sequence that `lead` starts and the allowed range of its second byte (the
// later ones are always 80..BF); length 0 for a byte that cannot start one.
struct LeadByte {
    int length;
    std::uint8_t secondLow;
    std::uint8_t secondHigh;
};

LeadByte ClassifyLead(std::uint8_t lead) {
    if (lead < 0x80) return {1, 0, 0};
    if (lead < 0xC2) return {0, 0, 0};  // continuation bytes and overlong two-byte leads
    if (lead < 0xE0) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};  // excludes overlong forms
    if (lead == 0xED) return {3, 0x80, 0x9F};  // excludes the surrogates D800..DFFF
    if (lead < 0xF0) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};  // excludes overlong forms
    if (lead < 0xF4) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    return {0, 0, 0};
}

}  // namespace

std::string ValidUtf8(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const LeadByte lead = ClassifyLead(static_cast<std::uint8_t>(bytes[i]));
        if (lead.length == 0) {
            result += replacementCharacter;
            ++i;
            continue;
        }
        int valid = 1;
        while (valid < lead.length && i + static_cast<std::size_t>(valid) < bytes.size()) {
            const auto next = static_cast<std::uint8_t>(bytes[i + static_cast<std::size_t>(valid)]);
            const std::uint8_t low = valid == 1 ? lead.secondLow : 0x80;
            const std::uint8_t high = valid == 1 ? lead.secondHigh : 0xBF;
            if (next < low || next > high) break;
            ++valid;
        }
        if (valid == lead.length) {
            result += bytes.substr(i, static_cast<std::size_t>(valid));
        } else {
            result += replacementCharacter;  // the byte that broke the sequence starts afresh
        }
        i += static_cast<std::size_t>(valid);
    }
    return result;
}

std::string Latin1OfUtf8(std::string_view utf8) {
    std::string result;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length == 1) {
            result += static_cast<char>(lead);
        } else if (length == 2 && lead <= 0xC3 && i + 1 < utf8.size()) {
            const auto next = static_cast<std::uint8_t>(utf8[i + 1]);
            result += static_cast<char>(((lead & 0x1F) << 6) | (next & 0x3F));
        } else {
            result += '?';
        }
        i += static_cast<std::size_t>(length);
    }
    return result;
}

std::string_view StemOfPath(std::string_view path) {
    const std::size_t separator = path.rfind('/');
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return name;
}
