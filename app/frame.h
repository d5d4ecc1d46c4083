// The program's own logic between the platform calls: the loop state and how a key string steps
// it, the OpenGL state fixed at start-up, and the drawing of one frame. The entry (main.cpp), the
// tests and the tools all use these, so they exercise exactly what the program runs.
#pragma once

#include "text/bitmap_font.h"

#include <array>
#include <string_view>

// What the program asks the window layer for: 480 x 270, 32 bits per pixel, one page, flags 2
// (windowed, rendered through OpenGL), the default refresh rate.
inline constexpr int requestedWidth = 480;
inline constexpr int requestedHeight = 270;
inline constexpr int requestedDepth = 32;
inline constexpr int requestedPages = 1;
inline constexpr int requestedFlags = 2;
inline constexpr int requestedRefreshRate = 0;

inline constexpr std::string_view greeting = "Hello World";
// Bottom-left corner of the text's cells, in pixels from the left and from the top.
inline constexpr float textX = 32.0f;
inline constexpr float textY = 64.0f;
inline constexpr int pauseMs = 10;
inline constexpr int exitStatus = 0;

// Key strings that the loop acts on; every other one, including "", is ignored.
inline constexpr std::string_view escapeKey = "\x1B";
inline constexpr std::string_view quitKey = "q";
inline constexpr std::string_view closeRequestKey = "\xFFk";
inline constexpr std::string_view upKey = "\xFFH";
inline constexpr std::string_view downKey = "\xFFP";

struct LoopState {
    bool running = true;
    std::array<int, fontCount> FontOrder = {0, 1, 2, 3, 4, 5};  // font numbers in the order the keys step
    int position = 0;                                           // index into FontOrder
    int count = fontCount;                                      // entries of FontOrder
};

// The state after acting on one key string: Escape, q and a close request end the loop, Up and
// Down step `position` forward and back with wrap-around.
LoopState StepLoop(const LoopState& state, std::string_view key);

// Viewport, a pixel projection with the origin top-left and y down, and the fixed state every
// frame relies on. Needs a current context.
void SetUpGlState(int width, int height);

// Clears the frame and draws the greeting in the font that `state` selects.
void DrawFrame(const LoopState& state);
