// ExpectedGreetingFrame and CompareFrames.
#include "tests/expected_frame.h"

#include "text/bitmap_font.h"

#include <string_view>

// Written out here rather than taken from the program, so that a wrong constant there shows.
namespace {
constexpr int frameWidth = 480;
constexpr int frameHeight = 270;
constexpr std::string_view expectedGreeting = "Hello World";
constexpr int textLeft = 32;
constexpr int textBaseline = 64;
}  // namespace

// fontNumber indexes FontTable unchecked, so callers must keep it from 0 to fontCount - 1.
ExpectedFrame ExpectedGreetingFrame(int fontNumber) {
    ExpectedFrame frame{frameWidth, frameHeight,
                        std::vector<std::uint8_t>(static_cast<std::size_t>(frameWidth * frameHeight), 0)};
    const BitmapFont& font = FontTable[fontNumber];
    // Row 0 of a glyph is its bottom row and sits on the pixel row just above y = 64.
    const int bottomRow = textBaseline - 1;
    for (std::size_t i = 0; i < expectedGreeting.size(); ++i) {
        // Glyphs count from the space, code 32, so 'H' (72) takes glyph 40. The cast keeps a byte
        // above 127 from turning negative where char is signed.
        const int glyph = static_cast<unsigned char>(expectedGreeting[i]) - 32;
        const int cellLeft = textLeft + static_cast<int>(i) * font.width;
        for (int row = 0; row < font.height; ++row) {
            for (int column = 0; column < font.width; ++column) {
                if (!GlyphInk(font, glyph, row, column)) continue;
                const int x = cellLeft + column;
                const int y = bottomRow - row;
                // Nothing clips here: eleven cells from x = 32 stay inside 480 columns up to a
                // font width of 40, and the rows fit up to a height of 64, with row 0 on y = 63
                // and row 63 on y = 0.
                frame.ink[static_cast<std::size_t>(y * frame.width + x)] = 1;
            }
        }
    }
    return frame;
}

FrameDifference CompareFrames(const ExpectedFrame& expected, const ExpectedFrame& actual) {
    FrameDifference difference;
    if (expected.width != actual.width || expected.height != actual.height) {
        // A count of -1 keeps callers that test for 0 from taking frames of different sizes as
        // equal, and returning here keeps the loops below inside both ink vectors.
        difference.count = -1;
        difference.sample = "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height);
        return difference;
    }
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * expected.width + x);
            if (expected.ink[i] == actual.ink[i]) continue;
            // Counting goes on past five, while the sample stops at the first five in reading
            // order.
            if (++difference.count <= 5) {
                difference.sample += " (" + std::to_string(x) + "," + std::to_string(y) +
                                     (expected.ink[i] ? " should be white)" : " should be black)");
            }
        }
    }
    return difference;
}

// Fonts are tried in ascending order, so of two that draw alike the lower number is returned.
int GreetingFontShown(const ExpectedFrame& frame) {
    for (int font = 0; font < fontCount; ++font)
        if (CompareFrames(ExpectedGreetingFrame(font), frame).count == 0) return font;
    return -1;
}

std::string FontsDrawingTheGreetingAlike() {
    std::string alike;
    // Starting b past a compares each of the 15 pairs once.
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
            if (CompareFrames(ExpectedGreetingFrame(a), ExpectedGreetingFrame(b)).count == 0)
                alike += "fonts " + std::to_string(a) + " and " + std::to_string(b) + "; ";
    return alike;
}
