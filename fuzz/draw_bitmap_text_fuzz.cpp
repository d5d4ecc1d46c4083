// Fuzzes DrawBitmapText on the recording GL with any bytes and any font number. Input: the font
// number (4 bytes, little-endian, signed), then the text.
#include "fuzz/fuzz_checks.h"
#include "fuzz/recording_gl.h"
#include "text/bitmap_font.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr int firstGlyphCode = 32;
// Codes 32 to 127, which is why the checks below treat 128 and above as having no glyph.
constexpr int glyphCount = 96;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // Bytes FF FF FF FF give -1, which reaches the clamp to font 0. The top byte is widened to
    // unsigned before the shift, because a value of 128 or more shifted by 24 does not fit a
    // signed int.
    const auto fontNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(data[0]) | data[1] << 8 |
                                                      data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24);
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);

    // The list outlives one run, so calls left from the previous input would break the count
    // below.
    recordedGlCalls.clear();
    DrawBitmapText(text, fontNumber);

    const int expectedFont = fontNumber < 0 ? 0 : fontNumber > fontCount - 1 ? fontCount - 1 : fontNumber;
    const BitmapFont& font = FontTable[expectedFont];
    const std::uint8_t* blockEnd = font.glyphs + glyphCount * font.bytesPerGlyph;
    // Without a zero byte, find returns npos and min picks the full size. The text "A", zero, "B"
    // gives 1, so two calls are expected: the alignment and one glyph.
    const std::size_t drawn = std::min(text.find('\0'), text.size());

    Require(!recordedGlCalls.empty(), "the unpack alignment is set even for no text");
    const RecordedGlCall& first = recordedGlCalls.front();
    Require(first.kind == RecordedGlCall::pixelStore && first.pname == GL_UNPACK_ALIGNMENT && first.param == 1,
            "the unpack alignment is set to 1 before any glyph");
    Require(recordedGlCalls.size() == drawn + 1, "one glBitmap per byte before the first zero byte, nothing more");
    for (std::size_t i = 0; i < drawn; ++i) {
        const RecordedGlCall& call = recordedGlCalls[i + 1];
        Require(call.kind == RecordedGlCall::bitmap, "only glBitmap follows");
        Require(call.width == font.width && call.height == font.height, "the cell is the clamped font's");
        Require(call.xorig == 0.0f && call.yorig == 0.0f && call.ymove == 0.0f, "origin 0, 0 and no vertical move");
        Require(call.xmove == static_cast<float>(font.width), "each glyph advances one cell");
        Require(call.bitmapData >= font.glyphs && call.bitmapData + font.bytesPerGlyph <= blockEnd,
                "the glyph lies inside its own font's block");
        // Going through unsigned char keeps bytes from 128 up positive where char is signed.
        const int code = static_cast<unsigned char>(text[i]);
        const int shown = code < firstGlyphCode || code > 127 ? firstGlyphCode : code;
        // For 'A', code 65, the data must start 33 glyphs into the block; code 200 is shown as 32
        // and must start at the block's beginning.
        Require(call.bitmapData == font.glyphs + (shown - firstGlyphCode) * font.bytesPerGlyph,
                "the glyph is the byte's, or the blank cell for a byte without one");
        Require(shown != firstGlyphCode || call.bitmapSum == 0, "the blank cell draws nothing");
    }
    return 0;
}
