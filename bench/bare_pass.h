// What both bare reference programs do between their window system calls, written straight on
// OpenGL and the font data with nothing of the program's own layers: the 15-deep key queue filled
// after the swap, the fixed GL state, one frame, the 10 ms pause. The benchmark compares the
// program against these, so they must draw exactly what it draws.
#pragma once

#include <array>

inline constexpr int bareWidth = 480;
inline constexpr int bareHeight = 270;

enum class BareKey { none, up, down, quit };

// First in, first out; a key pushed onto a full queue pushes the oldest out.
struct BareKeyQueue {
    std::array<BareKey, 15> keys{};
    int head = 0;
    int size = 0;
};

void PushBareKey(BareKeyQueue& queue, BareKey key);
BareKey PopBareKey(BareKeyQueue& queue);

struct BareLoop {
    bool running = true;
    int font = 0;
};

// q, Escape and the close request end the loop; Up and Down step through the six fonts, wrapping.
void StepBareLoop(BareLoop& loop, BareKey key);

// A pixel projection with y down and opaque black to clear with; needs a current context.
void SetUpBareGl(int width, int height);

// Clear, white, the raster position, the pixel store, one glBitmap a character.
void DrawBareFrame(int font);

void PauseBarePass();
