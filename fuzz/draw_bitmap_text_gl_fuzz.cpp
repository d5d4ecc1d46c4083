// Fuzzes DrawBitmapText on Mesa's OpenGL (headless) with any bytes and any font number, comparing
// every pixel read back with the glyph bits of the font data. Input: the font number (4 bytes,
// little-endian, signed), then the text, of which the first 64 bytes are drawn.
#include "fuzz/fuzz_checks.h"
#include "text/bitmap_font.h"
#include "tools/offscreen_gl.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

constexpr std::size_t textMax = 64;
// Room for 64 cells of 16 pixels, a margin on each side, and the tallest cell (32 rows).
constexpr int margin = 8;
constexpr int surfaceWidth = 64 * 16 + 2 * margin;
constexpr int surfaceHeight = 32 + 2 * margin;
constexpr float rasterSlack = 0.01f;

bool GlyphBit(const BitmapFont& font, int code, int row, int column) { return GlyphInk(font, code - 32, row, column); }

// The ink at window pixel (x, y), y counted from the bottom, as the font data says it must be.
bool ExpectedInk(const BitmapFont& font, std::string_view drawn, int x, int y) {
    const int cellX = x - margin, row = y - margin;
    if (cellX < 0 || row < 0 || row >= font.height) return false;
    const std::size_t cell = static_cast<std::size_t>(cellX / font.width);
    if (cell >= drawn.size()) return false;
    int code = static_cast<unsigned char>(drawn[cell]);
    if (code < 32 || code > 127) code = 32;
    return GlyphBit(font, code, row, cellX % font.width);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!OpenOffscreenGl(surfaceWidth, surfaceHeight)) {
        std::fprintf(stderr, "no headless OpenGL: cannot fuzz the real drawing\n");
        std::abort();
    }
    // The program's own projection: pixels, origin top-left, y down.
    SetProgramProjection(surfaceWidth, surfaceHeight);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const auto fontNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(data[0]) | data[1] << 8 |
                                                      data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24);
    const std::string_view text(reinterpret_cast<const char*>(data + 4), std::min(size - 4, textMax));
    const BitmapFont& font = FontTable[std::clamp(fontNumber, 0, fontCount - 1)];
    const std::string_view drawn = text.substr(0, std::min(text.find('\0'), text.size()));

    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glRasterPos2f(static_cast<float>(margin), static_cast<float>(surfaceHeight - margin));
    DrawBitmapText(text, fontNumber);

    GLfloat raster[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    Require(glGetError() == GL_NO_ERROR, "drawing raises no OpenGL error");
    Require(alignment == 1, "the unpack alignment is left at 1");
    // The projection leaves the start a few ulps off the pixel corner; each glyph then adds exactly.
    const float expectedX = static_cast<float>(margin + static_cast<int>(drawn.size()) * font.width);
    Require(std::fabs(raster[0] - expectedX) < rasterSlack && std::fabs(raster[1] - margin) < rasterSlack,
            "the raster position advances one cell per byte drawn, and only sideways");

    const std::vector<std::uint8_t> pixels = ReadOffscreenPixels();
    for (int y = 0; y < surfaceHeight; ++y) {
        for (int x = 0; x < surfaceWidth; ++x) {
            const std::uint8_t* pixel = &pixels[static_cast<std::size_t>((y * surfaceWidth + x) * 4)];
            const bool white = pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
            const bool black = pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
            Require(white || black, "only ink and background colours appear");
            if (white != ExpectedInk(font, drawn, x, y)) {
                std::fprintf(stderr, "pixel (%d, %d) from the bottom-left: %s\n", x, y, white ? "ink" : "no ink");
                Require(false, "every pixel matches the font data");
            }
        }
    }
    return 0;
}
