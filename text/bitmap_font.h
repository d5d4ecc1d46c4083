// The six bitmap fonts and the drawing of byte strings with them through glBitmap.
// The font data is static and read-only; DrawBitmapText needs a current OpenGL context.
#pragma once

#include <cstdint>
#include <string_view>

// One font: glyph g (0 to 95) is the character g + 32 and starts at glyphs + g * bytesPerGlyph,
// stored in glBitmap's form (bottom row first, leftmost pixel in the high bit, rows packed to
// whole bytes; see glyph_art.h).
struct BitmapFont {
    std::int32_t width;          // cell width in pixels, also the advance per character
    std::int32_t height;         // cell height in pixels (rows per glyph)
    std::int32_t bytesPerGlyph;  // height * ceil(width / 8)
    const std::uint8_t* glyphs;  // glyph 0 (the space) of this font
};

inline constexpr int fontCount = 6;

// Indexed by font number 0 to 5; nothing validates the index, DrawBitmapText clamps it.
extern const BitmapFont FontTable[fontCount];

// Whether the pixel `column` from the left of row `row` from the bottom of glyph `glyph` (0 to 95)
// is ink: the one reading of the stored form, for whatever draws or checks glyphs pixel by pixel.
inline bool GlyphInk(const BitmapFont& font, int glyph, int row, int column) {
    const int bytesPerRow = (font.width + 7) / 8;
    const std::uint8_t byte = font.glyphs[glyph * font.bytesPerGlyph + row * bytesPerRow + column / 8];
    return (byte & (0x80 >> (column % 8))) != 0;
}

// Draws `text` at the current raster position, one glyph per byte, advancing the raster position
// one cell per byte. A zero byte ends the text; bytes outside 32..127 draw a blank cell. The font
// number is clamped to 0..5. Leaves GL_UNPACK_ALIGNMENT at 1.
void DrawBitmapText(std::string_view text, int fontNumber);
