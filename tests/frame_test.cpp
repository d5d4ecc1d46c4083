// StepLoop over key sequences, and the start-up OpenGL state on a real (offscreen) Mesa context.
#include "app/frame.h"
#include "tests/expected_frame.h"
#include "tools/offscreen_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// One row of the table below: keys are fed one by one to a default LoopState, and the row gives
// the end result. `position` is an index into FontOrder, not a font number, and `what` is printed
// when an expectation fails.
struct StepCase {
    const char* what;
    std::vector<std::string> keys;  // applied in order from the initial state
    bool running;
    int position;
};

// "\xFFH" is two bytes, because H is not a hex digit and so ends the escape; a second character
// from 0-9 or A-F would be swallowed by it. Rows holding a zero byte need the s suffix: a plain
// literal converts to std::string only up to the first zero, so "q\0" would become "q" and end the
// loop.
const StepCase StepCases[] = {
    {"Up steps forward", {"\xFFH"}, true, 1},
    {"Up three times", {"\xFFH", "\xFFH", "\xFFH"}, true, 3},
    {"Up six times wraps to 0", {"\xFFH", "\xFFH", "\xFFH", "\xFFH", "\xFFH", "\xFFH"}, true, 0},
    {"Down from 0 wraps to 5", {"\xFFP"}, true, 5},
    {"Down twice", {"\xFFP", "\xFFP"}, true, 4},
    {"Up from 5 wraps to 0", {"\xFFP", "\xFFH"}, true, 0},
    {"Up and Down alternating", {"\xFFH", "\xFFP", "\xFFH", "\xFFP", "\xFFP", "\xFFH"}, true, 0},
    {"Escape ends", {"\x1B"}, false, 0},
    {"q ends", {"q"}, false, 0},
    {"close request ends", {"\xFFk"}, false, 0},
    {"ending keeps the position", {"\xFFH", "\xFFH", "q"}, false, 2},
    {"Q does nothing", {"Q"}, true, 0},
    {"Left does nothing", {"\xFFK"}, true, 0},
    {"Right does nothing", {"\xFFM"}, true, 0},
    {"Enter does nothing", {"\r"}, true, 0},
    {"Space does nothing", {" "}, true, 0},
    {"Ctrl+Up does nothing", {"\xFF\x8D"}, true, 0},
    {"Ctrl+Down does nothing", {"\xFF\x91"}, true, 0},
    {"empty string does nothing", {""}, true, 0},
    // Whole-string equality: a matching last byte or a prefix is not the key.
    {"H alone is not Up", {"H"}, true, 0},
    {"P alone is not Down", {"P"}, true, 0},
    {"k alone is not a close request", {"k"}, true, 0},
    {"byte 255 alone does nothing", {"\xFF"}, true, 0},
    {"Up with a trailing byte does nothing", {"\xFFH\0"s}, true, 0},
    {"q with a trailing zero byte does nothing", {"q\0"s}, true, 0},
    {"zero byte then Escape does nothing", {"\0\x1B"s}, true, 0},
};

TEST(StepLoopTest, KeySequencesFromTheStart) {
    for (const StepCase& testCase : StepCases) {
        // A fresh state for each row keeps rows independent. The empty-string row also pins the
        // defaults: running, position 0, six fonts in order.
        LoopState state;
        // StepLoop's result is fed back in, so later keys act on what earlier ones left.
        for (const std::string& key : testCase.keys) state = StepLoop(state, key);
        EXPECT_EQ(state.running, testCase.running) << testCase.what;
        EXPECT_EQ(state.position, testCase.position) << testCase.what;
        EXPECT_EQ(state.count, 6) << testCase.what;
        // The outer parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ(state.FontOrder, (std::array<int, 6>{0, 1, 2, 3, 4, 5})) << testCase.what;
    }
}

// With a count of 3 the position must wrap at 3, although FontOrder still holds six entries. The
// shuffled order shows that steps move the index and ignore the font number stored there.
TEST(StepLoopTest, StepsThroughFontOrderNotFontNumbers) {
    LoopState state;
    state.FontOrder = {4, 2, 0, 5, 1, 3};
    state.count = 3;
    const int upPositions[] = {1, 2, 0, 1};
    for (int expected : upPositions) {
        state = StepLoop(state, "\xFFH");
        EXPECT_EQ(state.position, expected);
    }
    // The upward steps ended at 1, so two steps down go 1, 0, then wrap to count - 1 = 2.
    state = StepLoop(state, "\xFFP");
    state = StepLoop(state, "\xFFP");
    EXPECT_EQ(state.position, 2);
    EXPECT_EQ(state.FontOrder, (std::array<int, 6>{4, 2, 0, 5, 1, 3}));
}

// One offscreen context is opened for the whole suite, so OpenGL state carries over from test to
// test. Each test therefore calls SetUpGlState before it checks anything.
class GlStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(OpenOffscreenGl(requestedWidth, requestedHeight)); }
    static void TearDownTestSuite() { CloseOffscreenGl(); }
};

// Where object point (x, y) lands in OpenGL window coordinates (y up).
std::array<float, 2> WindowPointOf(float x, float y) {
    // Setting the raster position sends the point through the modelview, projection and viewport
    // transforms, and the result can be read back without drawing. Points on the edge of the view
    // volume still count as inside, so the corners give valid positions.
    glRasterPos2f(x, y);
    GLfloat position[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    return {position[0], position[1]};
}

TEST_F(GlStateTest, ProjectionPutsTheOriginTopLeftWithYDown) {
    SetUpGlState(480, 270);
    struct Corner {
        float x, y, windowX, windowY;
    };
    // Window y is 270 minus object y, so (32, 64) lands at 270 - 64 = 206.
    const Corner corners[] = {
        {0, 0, 0, 270}, {480, 270, 480, 0}, {480, 0, 480, 270}, {0, 270, 0, 0}, {32, 64, 32, 206},
    };
    for (const Corner& corner : corners) {
        const auto window = WindowPointOf(corner.x, corner.y);
        EXPECT_FLOAT_EQ(window[0], corner.windowX) << corner.x << "," << corner.y;
        EXPECT_FLOAT_EQ(window[1], corner.windowY) << corner.x << "," << corner.y;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 480);
    EXPECT_EQ(viewport[3], 270);
    // Near 5 and far -5, in that order, give a z scale of +0.2; the other order would give -0.2.
    GLfloat projection[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // The matrix is stored by columns, so element 10 is the z scale, -2 / (far - near) = -2 / (-5
    // - 5) = 0.2, and element 14 the z offset, which is 0 because near and far cancel.
    EXPECT_FLOAT_EQ(projection[10], 0.2f);
    EXPECT_FLOAT_EQ(projection[14], 0.0f);
}

TEST_F(GlStateTest, FixedStateAndModelviewIdentity) {
    // Start from state unlike the program's, so each setting must come from SetUpGlState.
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glMatrixMode(GL_MODELVIEW);
    // Moves the modelview matrix off identity; the loop at the end fails unless SetUpGlState
    // resets it.
    glTranslatef(3.0f, 4.0f, 0.0f);
    SetUpGlState(480, 270);

    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ((std::array<GLfloat, 4>{clear[0], clear[1], clear[2], clear[3]}),
              (std::array<GLfloat, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
    GLint value = 0;
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &value);
    EXPECT_EQ(value, GL_NICEST);
    // If the projection matrix were left selected, later modelview calls would alter the
    // projection instead.
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
    GLfloat modelview[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

// The frame read back from the pbuffer (bottom row first) as a top-down ink map.
ExpectedFrame ReadFrame() {
    const std::vector<std::uint8_t> pixels = ReadOffscreenPixels();
    ExpectedFrame frame{requestedWidth, requestedHeight, {}};
    frame.ink.resize(static_cast<std::size_t>(requestedWidth * requestedHeight));
    for (int y = 0; y < requestedHeight; ++y) {
        for (int x = 0; x < requestedWidth; ++x) {
            // In a frame of 270 rows, y = 0 reads row 269 of the pixels, the last one stored.
            const int bottomUpRow = requestedHeight - 1 - y;
            const std::uint8_t* rgba = &pixels[static_cast<std::size_t>((bottomUpRow * requestedWidth + x) * 4)];
            const bool black = rgba[0] == 0 && rgba[1] == 0 && rgba[2] == 0;
            const bool white = rgba[0] == 255 && rgba[1] == 255 && rgba[2] == 255;
            // Any colour that is neither pure black nor pure white becomes 2, so leftover red or
            // blue cannot pass for background or ink. Alpha is ignored.
            frame.ink[static_cast<std::size_t>(y * requestedWidth + x)] = black ? 0 : white ? 1 : 2;
        }
    }
    return frame;
}

TEST_F(GlStateTest, DrawFrameShowsTheFontThatThePositionSelects) {
    SetUpGlState(480, 270);
    LoopState state;
    // No entry equals its own index, so drawing the position itself as the font number would
    // choose the wrong font at every step.
    state.FontOrder = {3, 5, 0, 4, 1, 2};
    for (int position = 0; position < 6; ++position) {
        // Leftover colour and content that DrawFrame must not depend on.
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
        // Fills the whole frame with red, then leaves blue as the current colour: a missing clear
        // or a missing colour call would show up as pixels of value 2.
        glRecti(0, 0, 480, 270);
        glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
        state.position = position;
        DrawFrame(state);
        const int font = state.FontOrder[static_cast<std::size_t>(position)];
        const FrameDifference difference = CompareFrames(ExpectedGreetingFrame(font), ReadFrame());
        EXPECT_EQ(difference.count, 0) << "position " << position << " font " << font << difference.sample;
    }
}

}  // namespace
