// DrawBitmapText: one glBitmap per byte, straight from the font data.
#include "text/bitmap_font.h"

#include <GL/gl.h>

#include <algorithm>

void DrawBitmapText(std::string_view text, int fontNumber) {
    const BitmapFont& font = FontTable[std::clamp(fontNumber, 0, fontCount - 1)];
    // Rows are 1 or 2 bytes with no padding; the setting is deliberately left in place.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto advance = static_cast<GLfloat>(font.width);
    for (char byte : text) {
        unsigned code = static_cast<unsigned char>(byte);
        if (code == 0) return;
        if (code < 32 || code > 127) code = 32;
        glBitmap(font.width, font.height, 0.0f, 0.0f, advance, 0.0f, font.glyphs + (code - 32) * font.bytesPerGlyph);
    }
}
