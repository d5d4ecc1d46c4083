// The glyph bytes of the six fonts, compiled from their art, and FontTable over them.
#include "text/bitmap_font.h"
#include "text/font0_art.h"
#include "text/font1_art.h"
#include "text/font2_art.h"
#include "text/font3_art.h"
#include "text/font5_art.h"
#include "text/font_cells.h"
#include "text/glyph_art.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// The art each font is compiled from, in table order: font 4 is font 3's art at scale 2.
constexpr std::array<std::string_view, fontCount> FontArt = {font0Art, font1Art, font2Art,
                                                             font3Art, font3Art, font5Art};

template <int n>
constexpr bool CheckArt() {
    constexpr ArtCheck check = CheckFontArt(FontArt[n], FontCells[n]);
    return GlyphArtIsMalformed<check>::ok;
}
static_assert(CheckArt<0>() && CheckArt<1>() && CheckArt<2>() && CheckArt<3>() && CheckArt<4>() && CheckArt<5>());

constexpr std::size_t totalFontBytes = [] {
    std::size_t total = 0;
    for (const FontCell& cell : FontCells) total += FontBytes(cell);
    return total;
}();

// Each font is compiled in a constant expression of its own, so that no single evaluation
// runs into the compiler's step limit.
template <int n>
constexpr auto fontBlock = CompileFontArt<FontCells[n]>(FontArt[n]);

// All six glyph blocks back to back, font 0 first.
constexpr std::array<std::uint8_t, totalFontBytes> AllFontBytes = [] {
    std::array<std::uint8_t, totalFontBytes> all{};
    std::size_t at = 0;
    auto append = [&](const auto& block) {
        for (std::uint8_t b : block) all[at++] = b;
    };
    append(fontBlock<0>);
    append(fontBlock<1>);
    append(fontBlock<2>);
    append(fontBlock<3>);
    append(fontBlock<4>);
    append(fontBlock<5>);
    return all;
}();

constexpr std::size_t BlockOffset(int n) {
    std::size_t offset = 0;
    for (int i = 0; i < n; ++i) offset += FontBytes(FontCells[static_cast<std::size_t>(i)]);
    return offset;
}

constexpr BitmapFont MakeFont(int n) {
    const FontCell& cell = FontCells[static_cast<std::size_t>(n)];
    return {StoredWidth(cell), StoredHeight(cell), BytesPerGlyph(cell), AllFontBytes.data() + BlockOffset(n)};
}

}  // namespace

const BitmapFont FontTable[fontCount] = {MakeFont(0), MakeFont(1), MakeFont(2), MakeFont(3), MakeFont(4), MakeFont(5)};
