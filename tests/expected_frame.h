// The frame the program must show, built from the font data alone: black, with "Hello World" in
// white ink, the cells' bottom-left corner at (32, 64) from the top-left, glyphs extending upward.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExpectedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> ink;  // one byte a pixel, top row first: 0 black, 1 white, 2 any other colour
};

ExpectedFrame ExpectedGreetingFrame(int fontNumber);

// Pixels where the two frames differ, with up to a few of them described for a failure message.
struct FrameDifference {
    int count = 0;
    std::string sample;
};

FrameDifference CompareFrames(const ExpectedFrame& expected, const ExpectedFrame& actual);

// The font whose greeting `frame` shows exactly, or -1 when it shows none of them.
int GreetingFontShown(const ExpectedFrame& frame);

// "" when every font draws the greeting differently, else the fonts that draw it alike: a test
// that tells fonts apart by their frames needs them all different.
std::string FontsDrawingTheGreetingAlike();
