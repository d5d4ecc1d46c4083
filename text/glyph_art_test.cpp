// Tests of the glyph art checker and compiler on small fixture fonts built here as text.
#include "text/glyph_art.h"
#include "text/font_cells.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks that drawn font art is either rejected with the right fault and place or compiled to
// exact bytes. Both kinds of test start from a complete blank font held as a vector of lines,
// change a few lines by glyph code, and join the result into one text. The table-driven test hands
// that text to CheckFontArt and compares the reported position with the table. The byte tests
// first expect a clean check, then run CompileFontArt and compare its output with bytes written
// out by hand.
const char* FaultName(ArtFault fault) {
    switch (fault) {
        case ArtFault::none: return "none";
        case ArtFault::missingHeader: return "missingHeader";
        case ArtFault::wrongCode: return "wrongCode";
        case ArtFault::tooFewRows: return "tooFewRows";
        case ArtFault::tooManyRows: return "tooManyRows";
        case ArtFault::rowWidth: return "rowWidth";
        case ArtFault::strayCharacter: return "strayCharacter";
        case ArtFault::inkOutsideColumns: return "inkOutsideColumns";
        case ArtFault::inkOutsideRows: return "inkOutsideRows";
        case ArtFault::missingGlyphs: return "missingGlyphs";
        case ArtFault::trailingText: return "trailingText";
    }
    return "?";
}

// Art as lines: glyph g's header is line g * (artHeight + 1), its rows follow, top row first.
using ArtLines = std::vector<std::string>;

// Gives the smallest art the checker accepts: a header such as "= 65 A" and artHeight rows of dots
// for each code from firstGlyphCode on. Since this start has no fault, whatever the checker
// reports comes from a case's own edit.
ArtLines BlankArt(const FontCell& cell) {
    ArtLines lines;
    for (int code = firstGlyphCode; code < firstGlyphCode + glyphCount; ++code) {
        lines.push_back("= " + std::to_string(code) + " " + std::string(1, static_cast<char>(code)));
        for (int row = 0; row < cell.artHeight; ++row)
            lines.push_back(std::string(static_cast<std::size_t>(cell.artWidth), '.'));
    }
    return lines;
}

// Holds only while the glyphs before this one still have artHeight + 1 lines each. With four-row
// cells and first code 32, 'A' (65) has its header at (65 - 32) * 5 = 165.
std::size_t HeaderLine(const FontCell& cell, int code) {
    return static_cast<std::size_t>((code - firstGlyphCode) * (cell.artHeight + 1));
}

// Row 0 is the top row, one line below the header. The reference points into the vector, so assign
// through it at once: an insert or erase can leave it dangling. Edits that add or remove lines
// must come after the row edits for later glyphs, whose positions would otherwise be off.
std::string& Row(ArtLines& lines, const FontCell& cell, int code, int row) {
    return lines[HeaderLine(cell, code) + 1 + static_cast<std::size_t>(row)];
}

// Every line from `at` on moves down by one, which HeaderLine and Row don't know about.
void Insert(ArtLines& lines, std::size_t at, std::string line) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void Erase(ArtLines& lines, std::size_t at) { lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at)); }

// With no lines at all the result is still a single line break, so the EmptyText case checks a
// text of one empty line.
std::string Join(const ArtLines& lines) {
    std::string text = "\n";  // the art texts open with a line break after the raw string's quote
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// 5 x 4 cells, ink allowed in columns 1..3 and rows 1..2 from the bottom (art rows 1..2).
constexpr FontCell narrowCell{7, 5, 4, 1, 1, 3, 1, 2};
// 4 x 3 art doubled to 8 x 6; ink allowed in stored columns 1..6 and rows 1..4. The box cuts the
// outer 2 x 2 blocks in half, so only art columns 1..2 of art row 1 lie wholly inside.
constexpr FontCell doubledCell{9, 4, 3, 2, 1, 6, 1, 4};

// Real columns count from 0, so -1 can't be mistaken for one.
constexpr int anyColumn = -1;

struct FaultCase {
    const char* name;
    FontCell cell;
    // A plain function pointer, so the lambdas in the table can't capture anything; the cell is
    // passed in so that they can find their lines.
    void (*edit)(ArtLines& lines, const FontCell& cell);
    ArtFault fault;
    int character;
    // For a wrong row count this is the index of the first row missing or in excess: 3 when three
    // of four rows are there, 4 when a fifth follows. Faults in a header expect 0.
    int artRow;
    int artColumn;  // anyColumn where the fault has no column
};

// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.name; }

// Each edit makes one fault, and its length matters as much as its content. The carriage return
// case uses four dots plus the return, five characters in all, so the width is right and the stray
// character at column 4 is what gets reported. In the doubled cell, art column 3 covers stored
// columns 6 and 7; column 7 is outside the box, so "..##" is reported at column 3.
const FaultCase FaultCases[] = {
    {"InkInsideTheBoxAndEmptyLinesPass", narrowCell,
     [](ArtLines& l, const FontCell& s) {
         Row(l, s, 'A', 1) = ".###.";
         Row(l, s, 'A', 2) = ".#.#.";
         Row(l, s, 127, 2) = "...#.";
         Insert(l, HeaderLine(s, 'B'), "");
         // The empty line just inserted pushed B's header down to HeaderLine + 1, so + 2 falls
         // between that header and its first row. Empty lines are thus tried both between glyphs
         // and inside one.
         Insert(l, HeaderLine(s, 'B') + 2, "");
     },
     ArtFault::none, 0, 0, anyColumn},
    {"DoubledInkInsideTheBoxPasses", doubledCell, [](ArtLines& l, const FontCell& s) { Row(l, s, 'x', 1) = ".##."; },
     ArtFault::none, 0, 0, anyColumn},
    {"RowMissingBeforeNextHeader", narrowCell, [](ArtLines& l, const FontCell& s) { Erase(l, HeaderLine(s, 'A') + 2); },
     ArtFault::tooFewRows, 'A', 3, anyColumn},
    {"RowMissingAtEndOfText", narrowCell, [](ArtLines& l, const FontCell&) { l.pop_back(); }, ArtFault::tooFewRows, 127,
     3, anyColumn},
    {"ExtraRowBeforeNextHeader", narrowCell,
     [](ArtLines& l, const FontCell& s) { Insert(l, HeaderLine(s, 'B'), "....."); }, ArtFault::tooManyRows, 'A', 4,
     anyColumn},
    {"ExtraRowAfterLastGlyph", narrowCell, [](ArtLines& l, const FontCell&) { l.push_back("..#.."); },
     ArtFault::tooManyRows, 127, 4, anyColumn},
    {"RowTooWide", narrowCell, [](ArtLines& l, const FontCell& s) { Row(l, s, 'b', 1) = "......"; }, ArtFault::rowWidth,
     'b', 1, anyColumn},
    {"RowTooNarrow", narrowCell, [](ArtLines& l, const FontCell& s) { Row(l, s, '~', 0) = "...."; }, ArtFault::rowWidth,
     '~', 0, anyColumn},
    {"LetterInARow", narrowCell, [](ArtLines& l, const FontCell& s) { Row(l, s, 'Q', 2) = ".#o#."; },
     ArtFault::strayCharacter, 'Q', 2, 2},
    {"SpaceInARow", narrowCell, [](ArtLines& l, const FontCell& s) { Row(l, s, ' ', 3) = ". ..."; },
     ArtFault::strayCharacter, ' ', 3, 1},
    {"CarriageReturnLineEnd", narrowCell, [](ArtLines& l, const FontCell& s) { Row(l, s, '5', 1) = "....\r"; },
     ArtFault::strayCharacter, '5', 1, 4},
    {"InkLeftOfTheBox", narrowCell, [](ArtLines& l, const FontCell& s) { Row(l, s, '0', 1) = "#...."; },
     ArtFault::inkOutsideColumns, '0', 1, 0},
    {"InkRightOfTheBox", narrowCell, [](ArtLines& l, const FontCell& s) { Row(l, s, '0', 2) = ".#..#"; },
     ArtFault::inkOutsideColumns, '0', 2, 4},
    {"InkAboveTheBox", narrowCell, [](ArtLines& l, const FontCell& s) { Row(l, s, 'T', 0) = "..#.."; },
     ArtFault::inkOutsideRows, 'T', 0, 2},
    {"InkBelowTheBox", narrowCell, [](ArtLines& l, const FontCell& s) { Row(l, s, 'g', 3) = "...#."; },
     ArtFault::inkOutsideRows, 'g', 3, 3},
    {"DoubledInkLeftOfTheBox", doubledCell, [](ArtLines& l, const FontCell& s) { Row(l, s, 'x', 1) = "#..."; },
     ArtFault::inkOutsideColumns, 'x', 1, 0},
    {"DoubledInkRightOfTheBox", doubledCell, [](ArtLines& l, const FontCell& s) { Row(l, s, 'x', 1) = "..##"; },
     ArtFault::inkOutsideColumns, 'x', 1, 3},
    {"DoubledInkAboveTheBox", doubledCell, [](ArtLines& l, const FontCell& s) { Row(l, s, 'x', 0) = ".#.."; },
     ArtFault::inkOutsideRows, 'x', 0, 1},
    {"DoubledInkBelowTheBox", doubledCell, [](ArtLines& l, const FontCell& s) { Row(l, s, 'x', 2) = "..#."; },
     ArtFault::inkOutsideRows, 'x', 2, 2},
    {"HeaderNamesAnotherCode", narrowCell, [](ArtLines& l, const FontCell& s) { l[HeaderLine(s, 'A')] = "= 66 B"; },
     ArtFault::wrongCode, 'A', 0, anyColumn},
    {"HeaderWithoutCode", narrowCell, [](ArtLines& l, const FontCell& s) { l[HeaderLine(s, 'A')] = "= A"; },
     ArtFault::wrongCode, 'A', 0, anyColumn},
    {"HeaderCodeRunIntoName", narrowCell, [](ArtLines& l, const FontCell& s) { l[HeaderLine(s, 'A')] = "= 65A"; },
     ArtFault::wrongCode, 'A', 0, anyColumn},
    {"GlyphPastedTwice", narrowCell,
     [](ArtLines& l, const FontCell& s) {
         // The lines are copied out first because a vector can't insert a range of its own
         // elements, and the insert may invalidate `first`. The second "= 65 A" then stands where
         // B's header is due, so the fault is expected at 'B', not 'A'.
         const auto first = l.begin() + static_cast<std::ptrdiff_t>(HeaderLine(s, 'A'));
         const ArtLines copy(first, first + s.artHeight + 1);
         l.insert(first + s.artHeight + 1, copy.begin(), copy.end());
     },
     ArtFault::wrongCode, 'B', 0, anyColumn},
    {"HeaderDropped", narrowCell, [](ArtLines& l, const FontCell& s) { Erase(l, HeaderLine(s, 'M')); },
     ArtFault::missingHeader, 'M', 0, anyColumn},
    {"FirstHeaderDropped", narrowCell, [](ArtLines& l, const FontCell&) { Erase(l, 0); }, ArtFault::missingHeader, ' ',
     0, anyColumn},
    {"HeaderWithoutSpace", narrowCell, [](ArtLines& l, const FontCell& s) { l[HeaderLine(s, 'M')] = "=77 M"; },
     ArtFault::missingHeader, 'M', 0, anyColumn},
    {"CommentBetweenGlyphs", narrowCell,
     [](ArtLines& l, const FontCell& s) { Insert(l, HeaderLine(s, 'a'), "// lower case"); }, ArtFault::missingHeader,
     'a', 0, anyColumn},
    {"TextEndsEarly", narrowCell, [](ArtLines& l, const FontCell& s) { l.resize(HeaderLine(s, 'e')); },
     ArtFault::missingGlyphs, 'e', 0, anyColumn},
    {"EmptyText", narrowCell, [](ArtLines& l, const FontCell&) { l.clear(); }, ArtFault::missingGlyphs, ' ', 0,
     anyColumn},
    {"GlyphAfterCode127", narrowCell,
     [](ArtLines& l, const FontCell& s) {
         // The header line makes this trailing text. A bare row in the same place counts as one
         // row too many for code 127, as ExtraRowAfterLastGlyph expects.
         l.push_back("= 128");
         for (int row = 0; row < s.artHeight; ++row) l.push_back(".....");
     },
     ArtFault::trailingText, 127, 4, anyColumn},
    {"WordsAfterCode127", narrowCell, [](ArtLines& l, const FontCell&) { l.push_back("end of font"); },
     ArtFault::trailingText, 127, 4, anyColumn},
};

class ArtFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(ArtFaultTest, ReportsFontCharacterAndRow) {
    const FaultCase& c = GetParam();
    ArtLines lines = BlankArt(c.cell);
    c.edit(lines, c.cell);
    const ArtCheck check = CheckFontArt(Join(lines), c.cell);
    // Comparing names rather than enum values makes a failure print the two faults as words.
    EXPECT_STREQ(FaultName(check.fault), FaultName(c.fault));
    // A case without a fault has no position, so its remaining table values are placeholders and
    // aren't compared.
    if (c.fault == ArtFault::none) return;
    EXPECT_EQ(check.fontNumber, c.cell.fontNumber);
    EXPECT_EQ(static_cast<unsigned char>(check.character), c.character);
    EXPECT_EQ(check.artRow, c.artRow);
    if (c.artColumn != anyColumn) {
        EXPECT_EQ(check.artColumn, c.artColumn);
    }
}

// The case name becomes the last part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ArtFaultTest, testing::ValuesIn(FaultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

using Bytes = std::vector<std::uint8_t>;

// The cell is a template parameter because CompileFontArt needs it at compile time, so callers
// must pass a constexpr cell. Copying into a vector gives one type to compare, whatever the font's
// size.
template <FontCell cell>
Bytes Compile(const ArtLines& lines) {
    const std::string art = Join(lines);
    const ArtCheck check = CheckFontArt(art, cell);
    // The fatal ASSERT macros need a function returning void, so a failed check is recorded here
    // and the compile below still runs.
    EXPECT_EQ(check.fault, ArtFault::none) << FaultName(check.fault) << " at code " << int{check.character};
    const auto bytes = CompileFontArt<cell>(art);
    return Bytes(bytes.begin(), bytes.end());
}

// Overwrites without growing the vector, so the whole glyph must fit between `at` and the end.
void Place(Bytes& bytes, std::size_t at, const Bytes& glyphBytes) {
    for (std::size_t i = 0; i < glyphBytes.size(); ++i) bytes[at + i] = glyphBytes[i];
}

// 12-pixel rows take two bytes; the four unused low bits of the second stay clear even under a
// full row of ink.
TEST(CompileFontArt, TwelveWideRowsBottomFirstHighBitLeftmost) {
    constexpr FontCell cell{5, 12, 3, 1, 0, 11, 0, 2};
    ArtLines lines = BlankArt(cell);
    Row(lines, cell, ' ', 0) = "...........#";
    Row(lines, cell, 'A', 0) = "#..........#";
    Row(lines, cell, 'A', 1) = "############";
    Row(lines, cell, 'A', 2) = ".#.#.#.#.#.#";
    Row(lines, cell, 127, 2) = "#...........";
    // Starting from zeros means the comparison also covers the glyphs left blank, and ink spilling
    // into a neighbour fails the test.
    Bytes expected(FontBytes(cell), 0);
    Place(expected, 0 * 6, {0x00, 0x00, 0x00, 0x00, 0x00, 0x10});
    // 'A' is glyph 65 - 32 = 33, at six bytes each. Art row 2 is the bottom one and comes first:
    // ".#.#.#.#.#.#" gives 0x55 0x50. The top row comes last, its pixel 11 being bit 0x10 of the
    // second byte.
    Place(expected, 33 * 6, {0x55, 0x50, 0xFF, 0xF0, 0x80, 0x10});
    Place(expected, 95 * 6, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(Compile<cell>(lines), expected);
}

// Each art pixel becomes a 2 x 2 block: art columns 0..3 fill the first byte of a row, 4..7 the second.
TEST(CompileFontArt, ScaleTwoDoublesBothWays) {
    constexpr FontCell cell{6, 8, 2, 2, 0, 15, 0, 3};
    ArtLines lines = BlankArt(cell);
    Row(lines, cell, '"', 0) = "##..#...";
    Row(lines, cell, '"', 1) = "...#...#";
    Bytes expected(FontBytes(cell), 0);
    // The quote is code 34, hence glyph 2, with four stored rows of two bytes. The lower art row
    // "...#...#" inks pixels 6, 7, 14 and 15, giving 0x03 0x03 twice. In "##..#..." columns 0 and
    // 1 become pixels 0 to 3 (0xF0) and column 4 becomes 8 and 9 (0xC0).
    Place(expected, 2 * 8, {0x03, 0x03, 0x03, 0x03, 0xF0, 0xC0, 0xF0, 0xC0});
    EXPECT_EQ(Compile<cell>(lines), expected);
}

// The two stored glyphs of the 8 x 16 face that are fixed byte for byte, drawn as art.
TEST(CompileFontArt, EightBySixteenFaceGivesTheFixedGlyphs) {
    // This takes a real entry of the font table, so the test depends on its position there and on
    // its being 8 x 16 at scale 1.
    constexpr FontCell cell = FontCells[3];
    ArtLines lines = BlankArt(cell);
    // Art row r ends up as byte 15 - r of the glyph: the crossbar in row 7 is the 0xFE at index 8
    // below.
    const char* h[] = {"........", "#.....#.", "#.....#.", "#.....#.", "#.....#.", "#.....#.", "#.....#.", "#######.",
                       "#.....#.", "#.....#.", "#.....#.", "#.....#.", "#.....#.", "#.....#.", "........", "........"};
    const char* g[] = {"........", "........", "........", "........", "........", "..###.##", ".#...#..", ".#...#..",
                       ".#...#..", "..###...", ".#......", ".####...", "#....#..", "#.....#.", "#.....#.", ".#####.."};
    for (int row = 0; row < 16; ++row) {
        Row(lines, cell, 'H', row) = h[row];
        Row(lines, cell, 'g', row) = g[row];
    }
    const Bytes bytes = Compile<cell>(lines);
    // One byte per row makes 16 bytes per glyph, so 'H' (72) starts at 40 * 16 = 640.
    const auto glyph = [&bytes](int code) {
        const auto at = bytes.begin() + (code - firstGlyphCode) * 16;
        return Bytes(at, at + 16);
    };
    EXPECT_EQ(glyph('H'),
              (Bytes{0x00, 0x00, 0x82, 0x82, 0x82, 0x82, 0x82, 0x82, 0xFE, 0x82, 0x82, 0x82, 0x82, 0x82, 0x82, 0x00}));
    EXPECT_EQ(glyph('g'),
              (Bytes{0x7C, 0x82, 0x82, 0x84, 0x78, 0x40, 0x38, 0x44, 0x44, 0x44, 0x3B, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // 'G' sits directly before 'H' and was never drawn, so it must still be blank.
    EXPECT_EQ(glyph('G'), Bytes(16, 0));
}

}  // namespace
