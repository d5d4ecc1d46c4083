// The bare programs' shared pass: keys, GL state, frame and pause.
#include "bench/bare_pass.h"

#include "text/bitmap_font.h"

#include <GL/gl.h>

#include <ctime>
#include <string_view>

// Keys pass through a ring buffer to the loop state, whose font index picks the glyphs of a frame.
// SetUpBareGl has to come before DrawBareFrame, whose raster position goes through that
// projection.
void PushBareKey(BareKeyQueue& queue, BareKey key) {
    const int capacity = static_cast<int>(queue.keys.size());
    // When full, the oldest key's slot is reused: head 3 becomes 4, and the new key lands in (4 +
    // 14) % 15 = 3.
    if (queue.size == capacity) {
        queue.head = (queue.head + 1) % capacity;
        --queue.size;
    }
    queue.keys[static_cast<std::size_t>((queue.head + queue.size) % capacity)] = key;
    ++queue.size;
}

BareKey PopBareKey(BareKeyQueue& queue) {
    if (queue.size == 0) return BareKey::none;
    const BareKey key = queue.keys[static_cast<std::size_t>(queue.head)];
    queue.head = (queue.head + 1) % static_cast<int>(queue.keys.size());
    --queue.size;
    return key;
}

void StepBareLoop(BareLoop& loop, BareKey key) {
    if (key == BareKey::quit) loop.running = false;
    if (key == BareKey::up) loop.font = (loop.font + 1) % fontCount;
    if (key == BareKey::down) loop.font = (loop.font + fontCount - 1) % fontCount;
}

void SetUpBareGl(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    // Multiplies the current matrix, so it relies on the identity a new context starts with.
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

void DrawBareFrame(int font) {
    constexpr std::string_view text = "Hello World";
    const BitmapFont& glyphs = FontTable[font];
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glRasterPos2f(32.0f, 64.0f);
    // The default alignment of 4 would misread glyph rows packed to single bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Each glBitmap moves the raster position one glyph width right; 'H' is glyph 72 - 32 = 40.
    for (const char character : text)
        glBitmap(glyphs.width, glyphs.height, 0.0f, 0.0f, static_cast<float>(glyphs.width), 0.0f,
                 glyphs.glyphs + (character - ' ') * glyphs.bytesPerGlyph);
}

void PauseBarePass() {
    const timespec pause{0, 10'000'000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
}
