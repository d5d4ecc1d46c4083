// Tests of the stored font data through FontTable: the table, the layout of the glyph blocks, each
// font's metrics measured from its ink, the fixed glyphs and the scaling relations between fonts.
#include "text/bitmap_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Reads the stored glyph bytes through FontTable and compares them with expected figures, with one
// another and with a few glyphs spelled out byte by byte. The FontTest cases run once per font and
// gather ink pixels into an InkBox, which is then held against the font's row in FigureTable. The
// FontData cases look at block order, padding bits and the two doublings. Nothing here writes to
// the fonts, so the tests do not depend on their order.
constexpr int glyphs = 96;

// Rounds up to whole bytes: a 12-pixel row takes (12 + 7) / 8 = 2 bytes, an 8-pixel row takes 1.
int BytesPerRow(const BitmapFont& font) { return (font.width + 7) / 8; }

// Takes an index from 0 to 95, not a character code. There is no range check: index 96 already
// points past this font's block.
const std::uint8_t* Glyph(const BitmapFont& font, int glyph) { return font.glyphs + glyph * font.bytesPerGlyph; }

// Row 0 is the bottom row of the cell, column 0 the leftmost.
bool Ink(const BitmapFont& font, int glyph, int row, int column) { return GlyphInk(font, glyph, row, column); }

// The rows and columns mean something only once any is true. Until then their zeros look just like
// ink at row 0, column 0.
struct InkBox {
    bool any = false;
    int lowestRow = 0;
    int highestRow = 0;
    int firstColumn = 0;
    int lastColumn = 0;
};

void Widen(InkBox& box, int row, int column) {
    // The first pixel sets all four bounds. Taking the minimum against the initial zeros instead
    // would pin lowestRow and firstColumn at 0.
    if (!box.any) box = {true, row, row, column, column};
    box.lowestRow = std::min(box.lowestRow, row);
    box.highestRow = std::max(box.highestRow, row);
    box.firstColumn = std::min(box.firstColumn, column);
    box.lastColumn = std::max(box.lastColumn, column);
}

// Both glyph indices are inclusive; passing the same one twice measures a single glyph.
InkBox InkBoxOf(const BitmapFont& font, int glyphFirst, int glyphLast) {
    InkBox box;
    for (int glyph = glyphFirst; glyph <= glyphLast; ++glyph)
        for (int row = 0; row < font.height; ++row)
            for (int column = 0; column < font.width; ++column)
                if (Ink(font, glyph, row, column)) Widen(box, row, column);
    return box;
}

int GlyphOf(char character) { return character - 32; }

// Tests whole bytes rather than pixels, so a set padding bit also makes a glyph count as not
// blank.
bool Blank(const BitmapFont& font, int glyph) {
    for (int i = 0; i < font.bytesPerGlyph; ++i)
        if (Glyph(font, glyph)[i] != 0) return false;
    return true;
}

std::vector<std::uint8_t> GlyphBytes(const BitmapFont& font, int glyph) {
    return {Glyph(font, glyph), Glyph(font, glyph) + font.bytesPerGlyph};
}

// The stored form of an 8 x 8 design (bottom row first) with every pixel doubled to 2 x 2.
std::vector<std::uint8_t> Doubled8x8(const std::vector<std::uint8_t>& design) {
    std::vector<std::uint8_t> stored;
    for (std::uint8_t designRow : design) {
        unsigned wide = 0;
        // Multiplying the bit by 3 turns 1 into binary 11 and leaves 0 as 00. The row 0x42
        // (01000010) becomes 0011000000001100, or 0x300C.
        for (int bit = 7; bit >= 0; --bit) wide = (wide << 2) | (((designRow >> bit) & 1u) * 3u);
        // The same two bytes go in twice, once per stored row, high byte first because it holds
        // the left half. Eight design rows give 8 x 2 x 2 = 32 bytes, one glyph of font 1.
        for (int copy = 0; copy < 2; ++copy) {
            stored.push_back(static_cast<std::uint8_t>(wide >> 8));
            stored.push_back(static_cast<std::uint8_t>(wide & 0xFF));
        }
    }
    return stored;
}

// Rows count from the bottom of the cell and columns from the left, both from 0. The last four
// fields are extremes over all 96 glyphs.
struct FontFigures {
    int width;
    int height;
    int baselineRow;  // bottom ink row of "H"
    int capHeight;    // rows of "H"
    int xHeight;      // rows of "x"
    int lowestInkRow;
    int highestInkRow;
    int firstInkColumn;
    int lastInkColumn;
};

// Indexed by font number, so the order must match FontTable. Font 4's row follows from font 3's:
// cap height 13 becomes 26, and highest row 15 becomes 2 x 15 + 1 = 31.
const FontFigures FigureTable[fontCount] = {
    {16, 26, 7, 11, 8, 3, 19, 3, 13},   // light serif
    {16, 16, 2, 14, 10, 0, 15, 0, 15},  // 8 x 8 design doubled
    {12, 22, 4, 14, 10, 0, 21, 0, 11},  // sans, two-pixel strokes
    {8, 16, 2, 13, 9, 0, 15, 0, 7},     // sans, one-pixel strokes
    {16, 32, 4, 26, 18, 0, 31, 0, 15},  // font 3 doubled
    {12, 24, 5, 15, 11, 1, 22, 0, 11},  // sans, two-pixel strokes
};

class FontTest : public testing::TestWithParam<int> {
protected:
    const BitmapFont& font = FontTable[GetParam()];
    const FontFigures& figures = FigureTable[GetParam()];
};

TEST_P(FontTest, RowHoldsCellAndGlyphSize) {
    EXPECT_EQ(font.width, figures.width);
    EXPECT_EQ(font.height, figures.height);
    EXPECT_EQ(font.bytesPerGlyph, font.height * ((font.width + 7) / 8));
    EXPECT_NE(font.glyphs, nullptr);
}

TEST_P(FontTest, MetricsMeasuredFromInk) {
    const InkBox h = InkBoxOf(font, GlyphOf('H'), GlyphOf('H'));
    const InkBox x = InkBoxOf(font, GlyphOf('x'), GlyphOf('x'));
    const InkBox all = InkBoxOf(font, 0, glyphs - 1);
    // Stops the test here, since an empty box would feed its zeros into the comparisons below and
    // hide the real cause.
    ASSERT_TRUE(h.any && x.any && all.any) << "\"H\" or \"x\" has no ink";
    EXPECT_EQ(h.lowestRow, figures.baselineRow) << "baseline row (bottom of \"H\")";
    // Both end rows count, hence the + 1: the font 3 "H" has ink in rows 2 to 14, which is 13
    // rows.
    EXPECT_EQ(h.highestRow - h.lowestRow + 1, figures.capHeight) << "cap height (rows of \"H\")";
    EXPECT_EQ(x.highestRow - x.lowestRow + 1, figures.xHeight) << "x-height (rows of \"x\")";
    EXPECT_EQ(all.lowestRow, figures.lowestInkRow) << "lowest ink row of all glyphs";
    EXPECT_EQ(all.highestRow, figures.highestInkRow) << "highest ink row of all glyphs";
    EXPECT_EQ(all.firstColumn, figures.firstInkColumn) << "first ink column of all glyphs";
    EXPECT_EQ(all.lastColumn, figures.lastInkColumn) << "last ink column of all glyphs";
}

TEST_P(FontTest, SpaceIsBlankAndCode127BlankButInTheSmallDesign) {
    EXPECT_TRUE(Blank(font, GlyphOf(' ')));
    // Index 95 is code 127. Font 1 has a house there, which FixedGlyphs checks instead.
    if (GetParam() != 1) {
        EXPECT_TRUE(Blank(font, 95));
    }
}

// A readability floor: catches a glyph left blank or never drawn.
TEST_P(FontTest, EveryPrintableGlyphHasInk) {
    // Collects the blank characters so that one failure names them all.
    std::string blank;
    for (int code = 33; code <= 126; ++code)
        if (Blank(font, code - 32)) blank += static_cast<char>(code);
    EXPECT_EQ(blank, "") << "glyphs without ink";
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontTest, testing::Range(0, fontCount));

TEST(FontData, BlocksLieBackToBackInTableOrder) {
    for (int n = 1; n < fontCount; ++n) {
        const BitmapFont& before = FontTable[n - 1];
        EXPECT_EQ(FontTable[n].glyphs, before.glyphs + glyphs * before.bytesPerGlyph) << "font " << n;
    }
    const BitmapFont& last = FontTable[fontCount - 1];
    // The bytes per glyph of fonts 0 to 5 are 52, 32, 44, 16, 64 and 48, together 256; times 96
    // glyphs that is 24576.
    EXPECT_EQ(last.glyphs + glyphs * last.bytesPerGlyph - FontTable[0].glyphs, 24576);
}

// Bits right of the cell in a row's last byte are padding and must stay clear: the low 4 bits of
// the second byte in the 12-pixel fonts, the only ones whose rows do not fill whole bytes.
TEST(FontData, PaddingBitsOfTwelvePixelFontsAreClear) {
    std::vector<int> padded;
    for (int n = 0; n < fontCount; ++n) {
        const BitmapFont& font = FontTable[n];
        const int padding = BytesPerRow(font) * 8 - font.width;
        if (padding == 0) continue;
        padded.push_back(n);
        const unsigned mask = (1u << padding) - 1;
        for (int glyph = 0; glyph < glyphs; ++glyph)
            for (int row = 0; row < font.height; ++row)
                EXPECT_EQ(Glyph(font, glyph)[(row + 1) * BytesPerRow(font) - 1] & mask, 0u)
                    << "font " << n << " code " << glyph + 32 << " row " << row;
    }
    // Keeps the loop from passing by skipping every font: exactly fonts 2 and 5 must have been
    // checked.
    EXPECT_EQ(padded, (std::vector<int>{2, 5}));
}

TEST(FontData, FontFourIsFontThreeDoubled) {
    const BitmapFont& small = FontTable[3];
    const BitmapFont& large = FontTable[4];
    // The loop below halves the large font's coordinates, so they stay inside the small cell only
    // if both sizes are exactly double.
    ASSERT_EQ(large.width, 2 * small.width);
    ASSERT_EQ(large.height, 2 * small.height);
    for (int glyph = 0; glyph < glyphs; ++glyph) {
        // Counting per glyph gives one message for a bad glyph instead of up to 32 x 16 = 512.
        int wrong = 0;
        for (int row = 0; row < large.height; ++row)
            for (int column = 0; column < large.width; ++column)
                if (Ink(large, glyph, row, column) != Ink(small, glyph, row / 2, column / 2)) ++wrong;
        EXPECT_EQ(wrong, 0) << "pixels of code " << glyph + 32 << " that differ from font 3 doubled";
    }
}

TEST(FontData, FontOneIsAnEightByEightDesignDoubled) {
    const BitmapFont& font = FontTable[1];
    // The loop steps by 2 and reads one row and column further, so it relies on even sizes.
    ASSERT_EQ(font.width, 16);
    ASSERT_EQ(font.height, 16);
    for (int glyph = 0; glyph < glyphs; ++glyph) {
        int mixedBlocks = 0;
        for (int row = 0; row < font.height; row += 2)
            for (int column = 0; column < font.width; column += 2) {
                const bool corner = Ink(font, glyph, row, column);
                if (Ink(font, glyph, row, column + 1) != corner || Ink(font, glyph, row + 1, column) != corner ||
                    Ink(font, glyph, row + 1, column + 1) != corner)
                    ++mixedBlocks;
            }
        EXPECT_EQ(mixedBlocks, 0) << "2 x 2 blocks of code " << glyph + 32 << " that are not one design pixel";
    }
}

// The name also becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct FixedGlyph {
    const char* name;
    int font;
    int code;
    std::vector<std::uint8_t> bytes;
};

// clang-format off
const FixedGlyph FixedGlyphs[] = {
    {"Font3H", 3, 'H',
     {0x00, 0x00, 0x82, 0x82, 0x82, 0x82, 0x82, 0x82, 0xFE, 0x82, 0x82, 0x82, 0x82, 0x82, 0x82, 0x00}},
    {"Font3g", 3, 'g',
     {0x7C, 0x82, 0x82, 0x84, 0x78, 0x40, 0x38, 0x44, 0x44, 0x44, 0x3B, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"Font1H", 1, 'H',
     {0x00, 0x00, 0x00, 0x00, 0xC0, 0x0C, 0xC0, 0x0C, 0xC0, 0x0C, 0xC0, 0x0C, 0xC0, 0x0C, 0xC0, 0x0C,
      0xFF, 0xFC, 0xFF, 0xFC, 0xC0, 0x0C, 0xC0, 0x0C, 0xC0, 0x0C, 0xC0, 0x0C, 0xC0, 0x0C, 0xC0, 0x0C}},
    // The small house outline.
    {"Font1House", 1, 127, Doubled8x8({0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x24, 0x18})},
};
// clang-format on

std::ostream& operator<<(std::ostream& out, const FixedGlyph& glyph) { return out << glyph.name; }

class FixedGlyphTest : public testing::TestWithParam<FixedGlyph> {};

TEST_P(FixedGlyphTest, StoredByteForByte) {
    const FixedGlyph& fixed = GetParam();
    EXPECT_EQ(GlyphBytes(FontTable[fixed.font], fixed.code - 32), fixed.bytes);
}

INSTANTIATE_TEST_SUITE_P(Glyphs, FixedGlyphTest, testing::ValuesIn(FixedGlyphs),
                         [](const testing::TestParamInfo<FixedGlyph>& info) { return std::string(info.param.name); });

}  // namespace
