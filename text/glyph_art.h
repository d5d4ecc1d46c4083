// Glyph art: the source form of the fonts, and its compile-time translation into the stored
// glBitmap form. Pure constexpr code; no OpenGL, no I/O.
//
// A font's art is one text, one glyph after another for codes 32 to 127 in order:
//
//   = 72 H          a header line: "=", a space, the decimal code, then anything (a reminder)
//   #......#        then one line per art row, TOP row first as the eye reads it:
//   #......#        '#' is ink, '.' is background, exactly artWidth characters
//   ########
//   ...
//
// Empty lines are ignored. Each art pixel becomes scale × scale stored pixels, so an 8 × 8
// design becomes a 16 × 16 font and an 8 × 16 face its own double.
//
// The stored form (what glBitmap reads with an unpack alignment of 1): each glyph is `height`
// rows, the BOTTOM row first; each row is ceil(width / 8) bytes, the leftmost pixel in the most
// significant bit of the first byte, unused low bits zero. Worked through for the font 3 "H":
//
//   art row 0 (top)      "........"  ->  stored row 15  ->  byte 0x00 (last byte of the glyph)
//   art row 1            "#.....#."  ->  stored row 14  ->  0b1000'0010 = 0x82
//   art row 7            "#######."  ->  stored row 8   ->  0xFE
//   art row 15 (bottom)  "........"  ->  stored row 0   ->  0x00 (first byte of the glyph)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr int firstGlyphCode = 32;
inline constexpr int glyphCount = 96;

// What a font's art must be: its cell and the box its ink must stay in, in stored pixels
// (columns from the left, rows from the bottom of the cell).
struct FontCell {
    int fontNumber;
    int artWidth;
    int artHeight;
    int scale;
    int inkColumnFirst;
    int inkColumnLast;
    int inkRowLowest;
    int inkRowHighest;
};

constexpr int StoredWidth(const FontCell& cell) { return cell.artWidth * cell.scale; }
constexpr int StoredHeight(const FontCell& cell) { return cell.artHeight * cell.scale; }
constexpr int BytesPerRow(const FontCell& cell) { return (StoredWidth(cell) + 7) / 8; }
constexpr int BytesPerGlyph(const FontCell& cell) { return StoredHeight(cell) * BytesPerRow(cell); }
constexpr std::size_t FontBytes(const FontCell& cell) {
    return static_cast<std::size_t>(glyphCount) * static_cast<std::size_t>(BytesPerGlyph(cell));
}

enum class ArtFault {
    none,
    missingHeader,      // stray text, or a whole glyph's rows, where a "= code" header was due
    wrongCode,          // the header names another code than the next one in order
    tooFewRows,         // the glyph ends (next header or end of text) before artHeight rows
    tooManyRows,        // art rows after the glyph's artHeight rows and before the next header
    rowWidth,           // a row with more or fewer than artWidth characters
    strayCharacter,     // a row character other than '#' and '.'
    inkOutsideColumns,  // ink left of inkColumnFirst or right of inkColumnLast
    inkOutsideRows,     // ink below inkRowLowest or above inkRowHighest
    missingGlyphs,      // the text ends before code 127
    trailingText,       // text after the glyph of code 127
};

// The first fault found: which font, which character, which art row (0 = top) and column.
struct ArtCheck {
    int fontNumber;
    char character;
    ArtFault fault;
    int artRow;
    int artColumn;
};

namespace glyph_art_detail {

struct LineReader {
    std::string_view text;
    std::size_t next = 0;

    // Next non-empty line, or an empty view at the end of the text.
    constexpr std::string_view Read() {
        while (next < text.size()) {
            std::size_t end = text.find('\n', next);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(next, end - next);
            next = end + 1;
            if (!line.empty()) return line;
        }
        return {};
    }
    constexpr std::string_view Peek() const {
        LineReader copy = *this;
        return copy.Read();
    }
};

constexpr bool IsHeader(std::string_view line) { return line.size() >= 2 && line[0] == '=' && line[1] == ' '; }

constexpr bool IsArtRow(std::string_view line) {
    if (line.empty()) return false;
    for (char pixel : line)
        if (pixel != '#' && pixel != '.') return false;
    return true;
}

// How many art rows follow, up to the next line that is not one.
constexpr int ArtRowsAhead(LineReader reader) {
    int rows = 0;
    while (IsArtRow(reader.Peek())) {
        reader.Read();
        ++rows;
    }
    return rows;
}

constexpr int HeaderCode(std::string_view line) {
    int code = 0;
    std::size_t i = 2;
    if (i >= line.size() || line[i] < '0' || line[i] > '9') return -1;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        code = code * 10 + (line[i] - '0');
        if (code > 1000) return -1;
    }
    if (i < line.size() && line[i] != ' ') return -1;
    return code;
}

// Walks the art; calls sink(glyph, artRow, artColumn) for every ink pixel. Stops at the first
// fault and returns it.
template <typename InkSink>
constexpr ArtCheck WalkArt(std::string_view art, const FontCell& cell, InkSink sink) {
    LineReader reader{art};
    for (int glyph = 0; glyph < glyphCount; ++glyph) {
        const int code = firstGlyphCode + glyph;
        ArtCheck at{cell.fontNumber, static_cast<char>(code), ArtFault::none, 0, 0};
        if (glyph > 0 && IsArtRow(reader.Peek()) && ArtRowsAhead(reader) != cell.artHeight) {
            // Rows short of a whole glyph where a header was due: the glyph above has too many.
            return {cell.fontNumber, static_cast<char>(code - 1), ArtFault::tooManyRows, cell.artHeight, 0};
        }
        std::string_view header = reader.Read();
        if (header.empty()) {
            at.fault = ArtFault::missingGlyphs;
            return at;
        }
        if (!IsHeader(header)) {
            at.fault = ArtFault::missingHeader;
            return at;
        }
        if (HeaderCode(header) != code) {
            at.fault = ArtFault::wrongCode;
            return at;
        }
        for (int row = 0; row < cell.artHeight; ++row) {
            at.artRow = row;
            std::string_view line = reader.Peek();
            if (line.empty() || IsHeader(line)) {
                at.fault = ArtFault::tooFewRows;
                return at;
            }
            reader.Read();
            if (line.size() != static_cast<std::size_t>(cell.artWidth)) {
                at.fault = ArtFault::rowWidth;
                return at;
            }
            for (int column = 0; column < cell.artWidth; ++column) {
                at.artColumn = column;
                const char pixel = line[static_cast<std::size_t>(column)];
                if (pixel == '.') continue;
                if (pixel != '#') {
                    at.fault = ArtFault::strayCharacter;
                    return at;
                }
                const int storedLeft = column * cell.scale;
                const int storedBottom = (cell.artHeight - 1 - row) * cell.scale;
                if (storedLeft < cell.inkColumnFirst || storedLeft + cell.scale - 1 > cell.inkColumnLast) {
                    at.fault = ArtFault::inkOutsideColumns;
                    return at;
                }
                if (storedBottom < cell.inkRowLowest || storedBottom + cell.scale - 1 > cell.inkRowHighest) {
                    at.fault = ArtFault::inkOutsideRows;
                    return at;
                }
                sink(glyph, row, column);
            }
        }
    }
    std::string_view rest = reader.Read();
    if (!rest.empty()) {
        // More text after code 127: report it against the last glyph, at the row after its last.
        return {cell.fontNumber, static_cast<char>(firstGlyphCode + glyphCount - 1),
                IsArtRow(rest) ? ArtFault::tooManyRows : ArtFault::trailingText, cell.artHeight, 0};
    }
    return {cell.fontNumber, 0, ArtFault::none, 0, 0};
}

}  // namespace glyph_art_detail

// The first fault in a font's art, or fault == none.
constexpr ArtCheck CheckFontArt(std::string_view art, const FontCell& cell) {
    return glyph_art_detail::WalkArt(art, cell, [](int, int, int) {});
}

// Makes the compiler name the font, character, fault and row of malformed art: instantiating
// this with a failed check stops the build, and the diagnostic prints the check's fields.
template <ArtCheck check>
struct GlyphArtIsMalformed {
    static_assert(check.fault == ArtFault::none,
                  "malformed glyph art: the font number, character, fault and art row (0 = top) "
                  "are the fields of the ArtCheck named above");
    static constexpr bool ok = true;
};

// The stored bytes of a font whose art has passed CheckFontArt.
template <FontCell cell>
constexpr std::array<std::uint8_t, FontBytes(cell)> CompileFontArt(std::string_view art) {
    std::array<std::uint8_t, FontBytes(cell)> bytes{};
    glyph_art_detail::WalkArt(art, cell, [&bytes](int glyph, int artRow, int artColumn) {
        const int storedTop = (cell.artHeight - 1 - artRow) * cell.scale + cell.scale - 1;
        for (int dy = 0; dy < cell.scale; ++dy) {
            for (int dx = 0; dx < cell.scale; ++dx) {
                const int x = artColumn * cell.scale + dx;
                const int y = storedTop - dy;
                const auto index =
                    static_cast<std::size_t>(glyph * BytesPerGlyph(cell) + y * BytesPerRow(cell) + x / 8);
                bytes[index] = static_cast<std::uint8_t>(bytes[index] | (0x80u >> (x % 8)));
            }
        }
    });
    return bytes;
}
