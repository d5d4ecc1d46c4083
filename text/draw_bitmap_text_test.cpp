// Tests of DrawBitmapText on real Mesa: text drawn into a 480 x 270 offscreen frame under the
// program's projection, read back with glReadPixels and compared pixel for pixel with the image
// that the glyph bits of FontTable describe.
#include "text/bitmap_font.h"
#include "tools/offscreen_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int frameWidth = 480;
constexpr int frameHeight = 270;
// The program's raster position, and the window pixel it lands on (window rows count upward).
constexpr float textX = 32.0f;
constexpr float textY = 64.0f;
constexpr int cellLeft = 32;
constexpr int cellBottom = frameHeight - 64;

struct Rgba {
    std::uint8_t r, g, b, a;
};
constexpr Rgba black{0, 0, 0, 255};
constexpr Rgba white{255, 255, 255, 255};

// RGBA bytes, the bottom window row first, as glReadPixels returns them.
using Frame = std::vector<std::uint8_t>;

Frame Filled(Rgba colour) {
    Frame frame(static_cast<std::size_t>(frameWidth) * frameHeight * 4);
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = colour.r;
        frame[i + 1] = colour.g;
        frame[i + 2] = colour.b;
        frame[i + 3] = colour.a;
    }
    return frame;
}

void SetPixel(Frame& frame, int x, int y, Rgba colour) {
    const auto at = (static_cast<std::size_t>(y) * frameWidth + static_cast<std::size_t>(x)) * 4;
    frame[at] = colour.r;
    frame[at + 1] = colour.g;
    frame[at + 2] = colour.b;
    frame[at + 3] = colour.a;
}

// Row 0 is the bottom row of the cell, column 0 the leftmost.
bool Ink(const BitmapFont& font, int glyph, int row, int column) { return GlyphInk(font, glyph, row, column); }

// Paints what `shown` (codes 32..127 only) should look like: one cell per character from
// (left, bottom) in window pixels, ink in `ink`, everything else left as it is.
void PaintCells(Frame& frame, const BitmapFont& font, std::string_view shown, int left, int bottom, Rgba ink) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int glyph = static_cast<unsigned char>(shown[i]) - 32;
        const int x0 = left + static_cast<int>(i) * font.width;
        for (int row = 0; row < font.height; ++row)
            for (int column = 0; column < font.width; ++column)
                if (Ink(font, glyph, row, column)) SetPixel(frame, x0 + column, bottom + row, ink);
    }
}

Frame ExpectedText(const BitmapFont& font, std::string_view shown, Rgba ink = white) {
    Frame frame = Filled(black);
    PaintCells(frame, font, shown, cellLeft, cellBottom, ink);
    return frame;
}

testing::AssertionResult FramesEqual(const Frame& actual, const Frame& expected) {
    if (actual.size() != expected.size()) return testing::AssertionFailure() << "frame sizes differ";
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
            const auto at = (static_cast<std::size_t>(y) * frameWidth + static_cast<std::size_t>(x)) * 4;
            bool same = true;
            for (int c = 0; c < 4; ++c) same = same && actual[at + c] == expected[at + c];
            if (same) continue;
            if (++wrong <= 5) {
                first << "\n  window (" << x << ", " << y << "): got";
                for (int c = 0; c < 4; ++c) first << ' ' << int{actual[at + c]};
                first << ", expected";
                for (int c = 0; c < 4; ++c) first << ' ' << int{expected[at + c]};
            }
        }
    if (wrong == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong << " pixels differ, the first:" << first.str();
}

// A comparison against a frame with no ink would pass for code that draws nothing at all.
testing::AssertionResult HasInk(const Frame& expected, const Frame& background) {
    if (expected != background) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the glyphs of this text hold no ink (font not drawn yet?), so the frame "
                                          "comparison would prove nothing";
}

struct RasterPosition {
    float x, y;
    bool valid;
};

RasterPosition CurrentRasterPosition() {
    GLfloat position[4] = {};
    GLboolean valid = GL_FALSE;
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    return {position[0], position[1], valid == GL_TRUE};
}

GLint UnpackAlignment() {
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    return alignment;
}

// One frame as the program draws it: clear, white, raster position, text.
Frame DrawFrame(std::string_view text, int fontNumber) {
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glRasterPos2f(textX, textY);
    DrawBitmapText(text, fontNumber);
    return ReadOffscreenPixels();
}

class DrawBitmapTextTest : public testing::Test {
protected:
    static void SetUpTestSuite() { contextOpen = OpenOffscreenGl(frameWidth, frameHeight); }
    static void TearDownTestSuite() {
        if (contextOpen) CloseOffscreenGl();
        contextOpen = false;
    }
    void SetUp() override {
        // No context is a failure, not a skip: these tests exist to run on real OpenGL.
        ASSERT_TRUE(contextOpen) << "no headless EGL/OpenGL context";
        SetProgramProjection(frameWidth, frameHeight);
        // Back to OpenGL's initial alignment, so each test sees DrawBitmapText set its own.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    void TearDown() override {
        if (contextOpen) {
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }
    static inline bool contextOpen = false;
};

class DrawEachFontTest : public DrawBitmapTextTest, public testing::WithParamInterface<int> {
protected:
    const BitmapFont& font = FontTable[GetParam()];
};

TEST_P(DrawEachFontTest, HelloWorldAdvancesElevenCellsAndLeavesAlignmentOne) {
    // The advances the program's layout relies on, per font.
    const float advance[fontCount] = {176, 176, 132, 88, 176, 132};
    DrawFrame("Hello World", GetParam());
    const RasterPosition after = CurrentRasterPosition();
    EXPECT_TRUE(after.valid);
    EXPECT_EQ(after.x, textX + advance[GetParam()]);
    EXPECT_EQ(after.y, static_cast<float>(cellBottom));
    EXPECT_EQ(UnpackAlignment(), 1);
}

TEST_P(DrawEachFontTest, HelloWorldFrameIsTheGlyphBits) {
    const Frame expected = ExpectedText(font, "Hello World");
    ASSERT_TRUE(HasInk(expected, Filled(black)));
    EXPECT_TRUE(FramesEqual(DrawFrame("Hello World", GetParam()), expected));
}

// Every code 32..127 in four lines of 24, each line's cells drawn up from its own raster position.
TEST_P(DrawEachFontTest, EveryGlyphIsItsBits) {
    constexpr int perLine = 24;
    constexpr int lineStep = 36;  // taller than the tallest cell
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    Frame expected = Filled(black);
    for (int line = 0; line < 96 / perLine; ++line) {
        std::string codes;
        for (int i = 0; i < perLine; ++i) codes += static_cast<char>(32 + line * perLine + i);
        glRasterPos2f(textX, textY + static_cast<float>(line * lineStep));
        DrawBitmapText(codes, GetParam());
        PaintCells(expected, font, codes, cellLeft, cellBottom - line * lineStep, white);
    }
    ASSERT_TRUE(HasInk(expected, Filled(black)));
    EXPECT_TRUE(FramesEqual(ReadOffscreenPixels(), expected));
}

// Control bytes and bytes above 127 have no glyph: each is one blank cell, and the text goes on.
TEST_P(DrawEachFontTest, BytesWithoutGlyphDrawBlankCells) {
    for (const unsigned char byte : {9, 10, 13, 31, 128, 255}) {
        const std::string text = {'H', static_cast<char>(byte), 'i'};
        const Frame frame = DrawFrame(text, GetParam());
        EXPECT_EQ(CurrentRasterPosition().x, textX + static_cast<float>(3 * font.width)) << "byte " << int{byte};
        EXPECT_TRUE(FramesEqual(frame, ExpectedText(font, "H i"))) << "byte " << int{byte};
    }
}

// A zero byte ends the text: nothing after it is drawn or advanced over.
TEST_P(DrawEachFontTest, ZeroByteEndsText) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    for (const Case& c : {Case{std::string_view("Hel\0lo World", 12), "Hel"}, Case{std::string_view("\0Hi", 3), ""},
                          Case{std::string_view("Hi\0", 3), "Hi"}}) {
        const Frame frame = DrawFrame(c.text, GetParam());
        const float cells = static_cast<float>(c.shown.size());
        EXPECT_EQ(CurrentRasterPosition().x, textX + cells * static_cast<float>(font.width)) << "shown: " << c.shown;
        EXPECT_TRUE(FramesEqual(frame, ExpectedText(font, c.shown))) << "shown: " << c.shown;
    }
}

// Clear bits leave the frame as it was: text over a patchwork of colours changes only its ink.
TEST_P(DrawEachFontTest, ClearBitsLeaveBackgroundUntouched) {
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const float patches[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0.5f, 0.5f, 0.5f}};
    for (int i = 0; i < 5; ++i) {
        glColor4f(patches[i][0], patches[i][1], patches[i][2], 1.0f);
        glRecti(24 + 40 * i, 20 + 3 * i, 64 + 40 * i, 70 - 2 * i);  // overlapping the text's cells
    }
    Frame expected = ReadOffscreenPixels();
    const Frame background = expected;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glRasterPos2f(textX, textY);
    DrawBitmapText("Hello World", GetParam());
    PaintCells(expected, font, "Hello World", cellLeft, cellBottom, white);
    ASSERT_TRUE(HasInk(expected, background));
    EXPECT_TRUE(FramesEqual(ReadOffscreenPixels(), expected));
}

// The ink colour is the one current when the raster position was set, not the one current at drawing.
TEST_P(DrawEachFontTest, InkTakesColourLatchedWithRasterPosition) {
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glRasterPos2f(textX, textY);
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    DrawBitmapText("Hello World", GetParam());
    const Frame expected = ExpectedText(font, "Hello World", Rgba{255, 0, 0, 255});
    ASSERT_TRUE(HasInk(expected, Filled(black)));
    EXPECT_TRUE(FramesEqual(ReadOffscreenPixels(), expected));
}

INSTANTIATE_TEST_SUITE_P(Fonts, DrawEachFontTest, testing::Range(0, fontCount));

TEST_F(DrawBitmapTextTest, EmptyTextDrawsNothingAndStillSetsAlignment) {
    for (int fontNumber = 0; fontNumber < fontCount; ++fontNumber) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        EXPECT_TRUE(FramesEqual(DrawFrame("", fontNumber), Filled(black))) << "font " << fontNumber;
        EXPECT_EQ(CurrentRasterPosition().x, textX) << "font " << fontNumber;
        EXPECT_EQ(UnpackAlignment(), 1) << "font " << fontNumber;
    }
}

// Font numbers outside 0..5 draw with the nearest font.
TEST_F(DrawBitmapTextTest, OutOfRangeFontNumbersClamp) {
    struct Case {
        int fontNumber;
        int drawnAs;
    };
    for (const Case& c : {Case{-1, 0}, Case{INT_MIN, 0}, Case{6, 5}, Case{100, 5}, Case{INT_MAX, 5}}) {
        const BitmapFont& font = FontTable[c.drawnAs];
        const Frame frame = DrawFrame("Hello World", c.fontNumber);
        EXPECT_EQ(CurrentRasterPosition().x, textX + static_cast<float>(11 * font.width)) << "font " << c.fontNumber;
        EXPECT_TRUE(FramesEqual(frame, ExpectedText(font, "Hello World"))) << "font " << c.fontNumber;
        EXPECT_TRUE(FramesEqual(frame, DrawFrame("Hello World", c.drawnAs))) << "font " << c.fontNumber;
    }
}

}  // namespace
