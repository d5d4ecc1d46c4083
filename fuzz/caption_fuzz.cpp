// Fuzzes the caption text made from the executable's file name: any bytes in, valid UTF-8 out,
// checked against glibc's own UTF-8 decoder (iconv), and one Latin-1 byte per character.
#include "fuzz/fuzz_checks.h"
#include "platform/unicode_path.h"

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The number of code points in `bytes` if iconv decodes all of it as UTF-8, else nothing.
std::optional<std::size_t> DecodedLength(std::string_view bytes) {
    static const iconv_t decoder = iconv_open("UTF-32LE", "UTF-8");
    Require(decoder != reinterpret_cast<iconv_t>(-1), "iconv converts UTF-8");
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    std::string input(bytes);
    std::string output(bytes.size() * 4 + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size(), outLeft = output.size();
    if (iconv(decoder, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    return (output.size() - outLeft) / 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string valid = ValidUtf8(bytes);
    const std::optional<std::size_t> characters = DecodedLength(valid);
    Require(characters.has_value(), "the caption is valid UTF-8");
    Require(ValidUtf8(valid) == valid, "valid UTF-8 passes unchanged");
    if (DecodedLength(bytes).has_value()) Require(valid == bytes, "a name that is valid UTF-8 is kept as it is");
    Require(valid.size() <= bytes.size() * 3, "each byte becomes at most one replacement character");
    Require(Latin1OfUtf8(valid).size() == *characters, "the Latin-1 form has one byte per character");
    return 0;
}
