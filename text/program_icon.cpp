// Draws the program's icon from the glyphs of its own fonts.
#include "text/program_icon.h"

#include "text/bitmap_font.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace {

constexpr std::string_view iconText = "Hi";

struct InkBox {
    int left, top, right, bottom;  // text pixels, rows from the top; right and bottom exclusive
    int pixels;                    // how many are ink
};

// Whether the pixel `x` from the left and `y` from the top of the text's row of cells is ink.
bool TextInk(const BitmapFont& font, int x, int y) {
    if (x < 0 || y < 0 || y >= font.height) return false;
    const std::size_t index = static_cast<std::size_t>(x / font.width);
    if (index >= iconText.size()) return false;
    const int glyph = static_cast<unsigned char>(iconText[index]) - 32;
    return GlyphInk(font, glyph, font.height - 1 - y, x % font.width);
}

InkBox TextInkBox(const BitmapFont& font) {
    const int textWidth = font.width * static_cast<int>(iconText.size());
    InkBox box{textWidth, font.height, 0, 0, 0};
    for (int y = 0; y < font.height; ++y) {
        for (int x = 0; x < textWidth; ++x) {
            if (!TextInk(font, x, y)) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
            ++box.pixels;
        }
    }
    return box;
}

struct TextLayout {
    int font;
    int scale;
    InkBox ink;
};

// The font and scale that put the most ink in a square of `room` pixels, so bold faces win over
// light ones of the same size; the smallest ink when none fits.
TextLayout ChooseLayout(int room) {
    TextLayout best{0, 0, {}};
    long bestArea = -1;
    TextLayout smallest{0, 1, TextInkBox(FontTable[0])};
    for (int font = 0; font < fontCount; ++font) {
        const InkBox ink = TextInkBox(FontTable[font]);
        const int inkWidth = ink.right - ink.left;
        const int inkHeight = ink.bottom - ink.top;
        if (inkWidth * inkHeight < (smallest.ink.right - smallest.ink.left) * (smallest.ink.bottom - smallest.ink.top))
            smallest = {font, 1, ink};
        for (int scale = 1; inkWidth * scale <= room && inkHeight * scale <= room; ++scale) {
            const long area = static_cast<long>(ink.pixels) * scale * scale;
            if (area > bestArea) {
                bestArea = area;
                best = {font, scale, ink};
            }
        }
    }
    return bestArea < 0 ? smallest : best;
}

// How far a pixel centre lies from the centre of a rounded corner's arc; 0 off the corners.
double CornerDistance(int x, int y, int size, int radius) {
    const double px = x + 0.5, py = y + 0.5;
    const double dx = px - std::clamp(px, static_cast<double>(radius), static_cast<double>(size - radius));
    const double dy = py - std::clamp(py, static_cast<double>(radius), static_cast<double>(size - radius));
    if (dx == 0.0 || dy == 0.0) return 0.0;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

IconImage DrawProgramIcon(int size) {
    size = std::max(size, 8);
    IconImage image{size, std::vector<std::uint32_t>(static_cast<std::size_t>(size) * size, iconClear)};
    const int radius = std::max(2, size / 8);
    const int rim = std::max(1, size / 32);
    const int padding = std::max(rim + 1, size / 8);
    const TextLayout layout = ChooseLayout(size - 2 * padding);
    const BitmapFont& font = FontTable[layout.font];
    const int inkWidth = (layout.ink.right - layout.ink.left) * layout.scale;
    const int inkHeight = (layout.ink.bottom - layout.ink.top) * layout.scale;
    // Where text pixel (ink.left, ink.top) lands, so that the ink sits in the middle.
    const int originX = (size - inkWidth) / 2;
    const int originY = (size - inkHeight) / 2;

    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::uint32_t& pixel = image.argb[static_cast<std::size_t>(y) * size + x];
            const double corner = CornerDistance(x, y, size, radius);
            if (corner > radius) continue;
            const bool nearEdge = x < rim || y < rim || x >= size - rim || y >= size - rim || corner > radius - rim;
            if (nearEdge) {
                pixel = iconRim;
                continue;
            }
            pixel = iconTile;
            const int textX = x - originX, textY = y - originY;
            if (textX < 0 || textY < 0 || textX >= inkWidth || textY >= inkHeight) continue;
            if (TextInk(font, layout.ink.left + textX / layout.scale, layout.ink.top + textY / layout.scale))
                pixel = iconInk;
        }
    }
    return image;
}
