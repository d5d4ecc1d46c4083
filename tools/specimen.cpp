// specimen DIR [SCALE]: draws every glyph of each font, and sample lines, through the real
// DrawBitmapText on a headless Mesa context; writes DIR/font0.png to DIR/font5.png.
// Cells are shaded dark grey so that each glyph's placement in its cell can be judged.
#include "app/frame.h"
#include "text/bitmap_font.h"
#include "tools/offscreen_gl.h"
#include "tools/png_write.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// In pixels before scaling: `margin` surrounds the whole picture, `gap` separates cells and lines.
constexpr int margin = 8;
constexpr int gap = 4;
constexpr int gridColumns = 16;
constexpr std::string_view SampleLines[] = {
    "Hello World",
    "The quick brown fox jumps over the lazy dog.",
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG.",
    "0123456789  0O 1lI 5S 8B 2Z",
    "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
};

int ImageWidth(const BitmapFont& font) {
    int widest = gridColumns * (font.width + gap);
    for (std::string_view line : SampleLines) widest = std::max(widest, static_cast<int>(line.size()) * font.width);
    return widest + 2 * margin;
}

// Has to match how WriteSpecimen moves `y`, or the last lines are cut off. A font 16 pixels high
// gives 16 + 6 * 20 + 4 + 5 * 20 = 240.
int ImageHeight(const BitmapFont& font) {
    const int gridRows = 96 / gridColumns;
    const int lines = static_cast<int>(std::size(SampleLines));
    return 2 * margin + gridRows * (font.height + gap) + gap + lines * (font.height + gap);
}

// y is the top of the cell in the program's y-down pixel coordinates.
void DrawCellBackground(int x, int y, const BitmapFont& font) {
    glColor4f(0.2f, 0.2f, 0.2f, 1.0f);
    glRecti(x, y, x + font.width, y + font.height);
}

// `y` is the top of the cell, while the raster position goes on its bottom edge. The colour must
// be set first, because OpenGL fixes the raster colour when the position is set.
void DrawText(int x, int y, std::string_view text, int fontNumber, const BitmapFont& font) {
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glRasterPos2f(static_cast<float>(x), static_cast<float>(y + font.height));
    DrawBitmapText(text, fontNumber);
}

// Each font gets its own context, since the pbuffer's size depends on the font's cell size.
bool WriteSpecimen(const std::string& directory, int fontNumber, int scale) {
    const BitmapFont& font = FontTable[fontNumber];
    const int width = ImageWidth(font);
    const int height = ImageHeight(font);
    if (!OpenOffscreenGl(width, height)) return false;
    SetUpGlState(width, height);
    glClear(GL_COLOR_BUFFER_BIT);
    int y = margin;
    for (int glyph = 0; glyph < 96; ++glyph) {
        const int x = margin + (glyph % gridColumns) * (font.width + gap);
        const int top = y + (glyph / gridColumns) * (font.height + gap);
        DrawCellBackground(x, top, font);
        // Glyph 33 is code 65, "A", and lands in column 1 of grid row 2, both counted from 0.
        const char character = static_cast<char>(32 + glyph);
        DrawText(x, top, std::string_view(&character, 1), fontNumber, font);
    }
    y += (96 / gridColumns) * (font.height + gap) + gap;
    for (std::string_view line : SampleLines) {
        DrawText(margin, y, line, fontNumber, font);
        y += font.height + gap;
    }
    const std::string path = directory + "/font" + std::to_string(fontNumber) + ".png";
    // The pixels must be read before the context is closed.
    const bool written = WritePng(path, ReadOffscreenPixels(), width, height, scale);
    CloseOffscreenGl();
    if (!written) std::fprintf(stderr, "specimen: cannot write %s\n", path.c_str());
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: specimen DIR [SCALE]\n");
        return 2;
    }
    const int scale = argc == 3 ? std::atoi(argv[2]) : 2;
    // atoi gives 0 for text that is not a number, so this range check rejects that too.
    if (scale < 1 || scale > 16) {
        std::fprintf(stderr, "specimen: SCALE must be 1 to 16\n");
        return 2;
    }
    // Stops at the first font that fails; images already written stay in the directory.
    for (int fontNumber = 0; fontNumber < fontCount; ++fontNumber)
        if (!WriteSpecimen(argv[1], fontNumber, scale)) return 1;
    return 0;
}
