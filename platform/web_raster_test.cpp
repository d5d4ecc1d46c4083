// The web back end's rasteriser held against Mesa: every case runs the same code twice, once with
// the gl* calls going to Mesa (headless, through EGL) and once going to the rasteriser, and the two
// frames must agree in every pixel, the raster positions in validity and place.
//
// NOTE: the gl* functions that the program calls are defined in this file, so that they win over
// the GL library's for every caller in this executable, the program's own SetUpGlState, DrawFrame
// and DrawBitmapText included. Mesa's are reached through eglGetProcAddress instead.
#include "platform/web_raster.h"
#include "app/frame.h"
#include "text/bitmap_font.h"
#include "tools/offscreen_gl.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Plays each drawing function twice through the gl* definitions below, first into a headless Mesa
// context and then into a fresh rasteriser, with toMesa choosing where the calls go. SameAsMesa
// drives both runs and compares the two Drawn records they leave: the frame byte for byte, then
// the raster position. A drawing is a plain function pointer without parameters, so whatever
// varies between cases is built into a lambda or template argument, or waits at file scope as
// currentText does. The Mesa entry points have to be loaded before the first gl* call of a run,
// and the results read before its context closes.
constexpr int frameWidth = 480;
constexpr int frameHeight = 270;

// Taking each type from the GL header's own declaration keeps signature and calling convention in
// step with the function it stands for. Another gl* function sent through the switch needs four
// things: a member here, a Load call, a term in the null check and a definition below.
struct MesaGl {
    decltype(&glViewport) viewport;
    decltype(&glMatrixMode) matrixMode;
    decltype(&glLoadIdentity) loadIdentity;
    decltype(&glOrtho) ortho;
    decltype(&glClearColor) clearColor;
    decltype(&glShadeModel) shadeModel;
    decltype(&glDisable) disable;
    decltype(&glHint) hint;
    decltype(&glClear) clear;
    decltype(&glColor4f) color4f;
    decltype(&glRasterPos2f) rasterPos2f;
    decltype(&glPixelStorei) pixelStorei;
    decltype(&glBitmap) bitmap;
};

// The pointer type is deduced from the member passed in, and the generic pointer from EGL is cast
// to it. The compiler cannot match the name with the member, so a wrong pairing would build and
// then call through the wrong signature.
template <typename Function>
void Load(Function& function, const char* name) {
    function = reinterpret_cast<Function>(eglGetProcAddress(name));
}

bool LoadMesaGl(MesaGl& gl) {
    Load(gl.viewport, "glViewport");
    Load(gl.matrixMode, "glMatrixMode");
    Load(gl.loadIdentity, "glLoadIdentity");
    Load(gl.ortho, "glOrtho");
    Load(gl.clearColor, "glClearColor");
    Load(gl.shadeModel, "glShadeModel");
    Load(gl.disable, "glDisable");
    Load(gl.hint, "glHint");
    Load(gl.clear, "glClear");
    Load(gl.color4f, "glColor4f");
    Load(gl.rasterPos2f, "glRasterPos2f");
    Load(gl.pixelStorei, "glPixelStorei");
    Load(gl.bitmap, "glBitmap");
    // The gl* definitions call through these pointers without testing them, so one missing entry
    // point fails the whole load.
    return gl.viewport && gl.matrixMode && gl.loadIdentity && gl.ortho && gl.clearColor && gl.shadeModel &&
           gl.disable && gl.hint && gl.clear && gl.color4f && gl.rasterPos2f && gl.pixelStorei && gl.bitmap;
}

// Read by every gl* definition below at each call. It is false only while DrawWithRaster plays a
// drawing.
bool toMesa = true;
// Null until LoadMesaGl has filled it, so no gl* call may be made with toMesa set before then.
MesaGl mesa{};
// Replaced as a whole at the start of each rasteriser run, so no matrix, colour or unpack setting
// carries over from an earlier case.
WebRaster raster;

}  // namespace

// Where the program's gl* calls go while a case runs.
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    // Both arms are void expressions, which the conditional operator allows, and only the chosen
    // one is evaluated.
    toMesa ? mesa.viewport(x, y, width, height) : WebRasterViewport(raster, x, y, width, height);
}
void glMatrixMode(GLenum mode) { toMesa ? mesa.matrixMode(mode) : WebRasterMatrixMode(raster, mode); }
void glLoadIdentity() { toMesa ? mesa.loadIdentity() : WebRasterLoadIdentity(raster); }
void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearVal, GLdouble farVal) {
    toMesa ? mesa.ortho(left, right, bottom, top, nearVal, farVal)
           : WebRasterOrtho(raster, left, right, bottom, top, nearVal, farVal);
}
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    // GLclampf is an ordinary float type that clamps nothing itself, so values outside 0 to 1
    // reach either side as the case gave them.
    toMesa ? mesa.clearColor(red, green, blue, alpha) : WebRasterClearColor(raster, red, green, blue, alpha);
}
void glShadeModel(GLenum mode) { toMesa ? mesa.shadeModel(mode) : WebRasterShadeModel(raster, mode); }
void glDisable(GLenum capability) { toMesa ? mesa.disable(capability) : WebRasterDisable(raster, capability); }
void glHint(GLenum target, GLenum mode) { toMesa ? mesa.hint(target, mode) : WebRasterHint(raster, target, mode); }
void glClear(GLbitfield mask) { toMesa ? mesa.clear(mask) : WebRasterClear(raster, mask); }
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    toMesa ? mesa.color4f(red, green, blue, alpha) : WebRasterColor4f(raster, red, green, blue, alpha);
}
void glRasterPos2f(GLfloat x, GLfloat y) { toMesa ? mesa.rasterPos2f(x, y) : WebRasterPos2f(raster, x, y); }
void glPixelStorei(GLenum name, GLint value) {
    toMesa ? mesa.pixelStorei(name, value) : WebRasterPixelStorei(raster, name, value);
}
void glBitmap(GLsizei width, GLsizei height, GLfloat xOrigin, GLfloat yOrigin, GLfloat xMove, GLfloat yMove,
              const GLubyte* bitmap) {
    toMesa ? mesa.bitmap(width, height, xOrigin, yOrigin, xMove, yMove, bitmap)
           : WebRasterBitmap(raster, width, height, xOrigin, yOrigin, xMove, yMove, bitmap);
}

namespace {

// What a case leaves: the frame (RGBA, top row first) and the raster position.
struct Drawn {
    std::vector<std::uint8_t> pixels;
    bool rasterValid = false;
    float rasterX = 0.0f;
    float rasterY = 0.0f;
};

using Drawing = void (*)();

// Mesa's pbuffer holds whatever it held; both frames start cleared to transparent black.
void Run(Drawing draw) {
    // No drawing has set a clear colour yet at this point, so the clear uses the initial one, four
    // zeros.
    glClear(GL_COLOR_BUFFER_BIT);
    draw();
}

// Fills `drawn` only on success. The context stays open until both the pixels and the raster
// position have been read, and every return after the opening succeeded closes it again.
testing::AssertionResult DrawWithMesa(Drawing draw, Drawn& drawn) {
    if (!OpenOffscreenGl(frameWidth, frameHeight)) return testing::AssertionFailure() << "no headless Mesa context";
    if (!LoadMesaGl(mesa)) {
        CloseOffscreenGl();
        return testing::AssertionFailure() << "eglGetProcAddress gave no entry point for a GL 1.1 function";
    }
    toMesa = true;
    Run(draw);
    const std::vector<std::uint8_t> bottomFirst = ReadOffscreenPixels();
    // 480 pixels of 4 bytes make 1920 bytes a row. The copy below turns the frame over to match
    // the rasteriser's order: row 0, the bottom one, goes to row 269, at byte 516480.
    const std::size_t rowBytes = frameWidth * 4;
    drawn.pixels.resize(bottomFirst.size());
    for (int row = 0; row < frameHeight; ++row)
        std::copy_n(&bottomFirst[static_cast<std::size_t>(row) * rowBytes], rowBytes,
                    &drawn.pixels[static_cast<std::size_t>(frameHeight - 1 - row) * rowBytes]);
    GLboolean valid = GL_FALSE;
    // The query writes four floats, x, y, z and w, so the array needs all four although only the
    // first two are kept.
    GLfloat position[4] = {};
    // The two queries are not among the functions defined in this file, so they reach the GL
    // library directly and read the context that is still open.
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    drawn.rasterValid = valid == GL_TRUE;
    drawn.rasterX = position[0];
    drawn.rasterY = position[1];
    CloseOffscreenGl();
    return testing::AssertionSuccess();
}

Drawn DrawWithRaster(Drawing draw) {
    raster = NewWebRaster(frameWidth, frameHeight);
    toMesa = false;
    Run(draw);
    // Set back so that the gl* functions point at Mesa again between runs.
    toMesa = true;
    return Drawn{raster.pixels, raster.rasterValid, raster.rasterX, raster.rasterY};
}

// `at` is the byte offset of the pixel's red, so it must be a multiple of 4 within the frame.
std::string Rgba(const std::vector<std::uint8_t>& pixels, std::size_t at) {
    return std::to_string(pixels[at]) + "," + std::to_string(pixels[at + 1]) + "," + std::to_string(pixels[at + 2]) +
           "," + std::to_string(pixels[at + 3]);
}

// Mesa runs first, and without its context the rasteriser is not run at all. Pixels are judged
// before the raster position, so a failure message about the position means that the frames
// agreed.
testing::AssertionResult SameAsMesa(Drawing draw) {
    Drawn expected;
    if (testing::AssertionResult opened = DrawWithMesa(draw, expected); !opened) return opened;
    const Drawn actual = DrawWithRaster(draw);
    int wrong = 0;
    int ink = 0;
    std::string sample;
    for (std::size_t at = 0; at < expected.pixels.size(); at += 4) {
        // Alpha is left out here, so a black pixel does not count as ink whatever its alpha.
        const bool black = expected.pixels[at] == 0 && expected.pixels[at + 1] == 0 && expected.pixels[at + 2] == 0;
        if (!black) ++ink;
        // All four bytes must be equal, alpha included; no tolerance is given.
        if (std::equal(&expected.pixels[at], &expected.pixels[at] + 4, &actual.pixels[at])) continue;
        // Every differing pixel is counted, but only the first five are described, which keeps the
        // message short when a whole frame is off.
        if (++wrong <= 5) {
            // Byte offset 61568, for example, is pixel 15392, which is column 32 of row 32.
            const std::size_t pixel = at / 4;
            sample += " (" + std::to_string(pixel % frameWidth) + "," + std::to_string(pixel / frameWidth) + ": Mesa " +
                      Rgba(expected.pixels, at) + ", rasteriser " + Rgba(actual.pixels, at) + ")";
        }
    }
    if (wrong != 0) return testing::AssertionFailure() << wrong << " pixels differ, top-left origin:" << sample;
    if (expected.rasterValid != actual.rasterValid)
        return testing::AssertionFailure()
               << "raster position valid: Mesa " << expected.rasterValid << ", rasteriser " << actual.rasterValid;
    // OpenGL leaves the coordinates of an invalid position undefined, so they are compared only
    // when valid. The small tolerance allows for float rounding in the transform.
    if (expected.rasterValid &&
        (std::fabs(expected.rasterX - actual.rasterX) > 1e-3f || std::fabs(expected.rasterY - actual.rasterY) > 1e-3f))
        return testing::AssertionFailure() << "raster position: Mesa (" << expected.rasterX << ", " << expected.rasterY
                                           << "), rasteriser (" << actual.rasterX << ", " << actual.rasterY << ")";
    return testing::AssertionSuccess() << ink << " pixels not black";
}

// --- The program's own frames ---

void FrameOfFont(int position) {
    SetUpGlState(frameWidth, frameHeight);
    // Apart from the position, the state keeps its defaults.
    LoopState state;
    state.position = position;
    DrawFrame(state);
}

TEST(WebRasterTest, DrawsEveryFontsFrameAsMesaDoes) {
    // A lambda without captures converts to Drawing, so each font number is written into its own.
    // The loop runs to fontCount, so the array must have an entry for each font.
    constexpr Drawing frames[] = {[] { FrameOfFont(0); }, [] { FrameOfFont(1); }, [] { FrameOfFont(2); },
                                  [] { FrameOfFont(3); }, [] { FrameOfFont(4); }, [] { FrameOfFont(5); }};
    for (int font = 0; font < fontCount; ++font) EXPECT_TRUE(SameAsMesa(frames[font])) << "font " << font;
}

// Every glyph of every font, one row of 16 a line, so that each glyph's every bit is compared.
template <int font>
void AllGlyphs() {
    SetUpGlState(frameWidth, frameHeight);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // One more than the font's height; a height of 13 would put the six lines at y 14, 28 and so
    // on to 84.
    const int lineHeight = FontTable[font].height + 1;
    for (int line = 0; line < 6; ++line) {
        std::string glyphs;
        // Six lines of 16 cover codes 32 to 127: the last is 32 + 5 * 16 + 15 = 127, which still
        // fits a signed char.
        for (int i = 0; i < 16; ++i) glyphs += static_cast<char>(32 + line * 16 + i);
        // The first line sits one line height down, not at 0, because glyphs rise from the raster
        // position and would otherwise leave the window at the top.
        glRasterPos2f(1.0f, static_cast<float>((line + 1) * lineHeight));
        DrawBitmapText(glyphs, font);
    }
}

TEST(WebRasterTest, DrawsEveryGlyphOfEveryFontAsMesaDoes) {
    constexpr Drawing specimens[] = {AllGlyphs<0>, AllGlyphs<1>, AllGlyphs<2>,
                                     AllGlyphs<3>, AllGlyphs<4>, AllGlyphs<5>};
    for (int font = 0; font < fontCount; ++font) EXPECT_TRUE(SameAsMesa(specimens[font])) << "font " << font;
}

// --- The greeting at raster positions that matter, through DrawBitmapText ---

struct TextCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    float x;
    float y;
    int font;
    // A view carries its length, so a text with a zero byte inside arrives whole: "Hello\0World"sv
    // is 11 bytes.
    std::string_view text;
};

// Set by the test before SameAsMesa and read in both runs, so it must not change between them.
TextCase currentText;

void DrawCurrentText() {
    SetUpGlState(frameWidth, frameHeight);
    // Repeats the clear made in Run, this time with whatever clear colour is in force after
    // SetUpGlState.
    glClear(GL_COLOR_BUFFER_BIT);
    // Has to come before glRasterPos2f, which latches the current colour for the bitmaps that
    // follow.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glRasterPos2f(currentText.x, currentText.y);
    DrawBitmapText(currentText.text, currentText.font);
}

using namespace std::string_view_literals;

// The projection puts object (x, y) at window (x, 270 - y); a glyph's cell rises from there.
const TextCase TextCases[] = {
    {"program_position", 32.0f, 64.0f, 0, "Hello World"},
    {"window_corner_bottom_left", 0.0f, 270.0f, 4, "Hello World"},
    {"window_corner_top_right_draws_nothing", 480.0f, 0.0f, 0, "Hello World"},
    {"top_left_corner_cells_above_window", 0.0f, 0.0f, 2, "Hello World"},
    {"half_off_the_right", 440.0f, 64.0f, 0, "Hello World"},
    {"half_off_the_top", 32.0f, 10.0f, 4, "Hello World"},
    {"past_the_right_edge_stays_valid", 400.0f, 64.0f, 5, "Hello World, and more"},
    {"just_left_of_the_window_invalid", -0.01f, 64.0f, 0, "Hello World"},
    {"just_right_of_the_window_invalid", 480.01f, 64.0f, 0, "Hello World"},
    {"just_above_the_window_invalid", 32.0f, -0.01f, 0, "Hello World"},
    {"just_below_the_window_invalid", 32.0f, 270.01f, 0, "Hello World"},
    {"negative_invalid", -32.0f, -64.0f, 0, "Hello World"},
    {"fraction_below_half", 32.4f, 64.4f, 1, "Hello World"},
    {"fraction_above_half", 32.6f, 64.6f, 1, "Hello World"},
    {"fraction_one_half", 32.5f, 64.5f, 3, "Hello World"},
    // Window (31.99997, 205.99997), (31.9998, 205.9998) and (31.999, 205.999).
    {"hair_below_whole_nudged_up", 31.99997f, 64.00003f, 0, "Hello World"},
    {"more_than_the_nudge_below_floored", 31.9998f, 64.0002f, 0, "Hello World"},
    {"clearly_below_whole_floored", 31.999f, 64.001f, 0, "Hello World"},
    {"font_below_range_clamped", 32.0f, 64.0f, -1, "Hello World"},
    {"font_above_range_clamped", 32.0f, 64.0f, 100, "Hello World"},
    {"zero_byte_ends_text", 32.0f, 64.0f, 2, "Hello\0World"sv},
    {"bytes_outside_glyphs_blank", 32.0f, 64.0f, 5, "\t\n\r\x1F\x80\xFF|"sv},
};

class WebRasterTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(WebRasterTextTest, DrawsAsMesaDoes) {
    currentText = GetParam();
    EXPECT_TRUE(SameAsMesa(DrawCurrentText));
}

INSTANTIATE_TEST_SUITE_P(Positions, WebRasterTextTest, testing::ValuesIn(TextCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// --- glBitmap's unpacking, origin and moves, on a pattern whose every byte differs ---

constexpr GLubyte Pattern[] = {
    0xB5, 0x3C, 0x81, 0xE7, 0x5A, 0x0F, 0xC3, 0x99, 0x6E, 0x12, 0xF0, 0x4D, 0xA8, 0x37, 0xD2, 0x1B,
    0x8C, 0x65, 0xFE, 0x03, 0x74, 0xB9, 0x2A, 0xCF, 0x58, 0x91, 0x06, 0xED, 0x43, 0xBA, 0x7D, 0x20,
    0x9F, 0x34, 0xE1, 0x6B, 0x0C, 0xD7, 0x52, 0xA3, 0x18, 0xF9, 0x8E, 0x45, 0xCA, 0x71, 0x2F, 0xB0,
    0x66, 0xDB, 0x09, 0x94, 0x3F, 0xE8, 0x57, 0xAC, 0x13, 0x7A, 0xC5, 0x2C, 0xF3, 0x88, 0x41, 0xDE,
};

// A 10 x 5 bitmap (two bytes a row) drawn a few times at (100.25, 100.75) in window pixels.
void PatternAt(GLfloat xOrigin, GLfloat yOrigin) {
    // Leaves the pixel store alone, so that settings a case makes before calling this govern both
    // bitmaps.
    glViewport(0, 0, frameWidth, frameHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit a pixel with y upwards, so object and window coordinates are the same here.
    glOrtho(0.0, frameWidth, 0.0, frameHeight, -1.0, 1.0);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glRasterPos2f(100.25f, 100.75f);
    // The origin is subtracted before rounding down: origin (0, 0) puts the corner at pixel (100,
    // 100), and (2.5, 1.25) at (97, 99). The move keeps the fractions, so the position becomes
    // (112.25, 101.25) and the second bitmap starts one row higher. After both it is (124.25,
    // 101.75).
    glBitmap(10, 5, xOrigin, yOrigin, 12.0f, 0.5f, Pattern);
    glBitmap(10, 5, xOrigin, yOrigin, 12.0f, 0.5f, Pattern + 2);
}

const std::pair<const char*, Drawing> BitmapCases[] = {
    {"alignment_1",
     [] {
         // Ten bits need two bytes, so rows lie 2 bytes apart at alignment 1 or 2, 4 apart at
         // alignment 4 and 8 apart at alignment 8.
         glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
         PatternAt(0, 0);
     }},
    {"alignment_2",
     [] {
         glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
         PatternAt(0, 0);
     }},
    {"alignment_4_initial", [] { PatternAt(0, 0); }},
    {"alignment_8",
     [] {
         glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
         PatternAt(0, 0);
     }},
    {"alignment_3_refused",
     [] {
         // Only 1, 2, 4 and 8 are accepted, so the initial 4 stays in force.
         glPixelStorei(GL_UNPACK_ALIGNMENT, 3);
         PatternAt(0, 0);
     }},
    {"row_length",
     [] {
         glPixelStorei(GL_UNPACK_ROW_LENGTH, 27);
         PatternAt(0, 0);
     }},
    {"skip_rows",
     [] {
         // Three rows of 4 bytes are passed over, so reading starts 12 bytes in.
         glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
         PatternAt(0, 0);
     }},
    {"skip_pixels_across_a_byte",
     [] {
         // Each row takes bits 5 to 14: the last three of its first byte and seven of the next.
         glPixelStorei(GL_UNPACK_SKIP_PIXELS, 5);
         PatternAt(0, 0);
     }},
    {"lsb_first",
     [] {
         glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
         PatternAt(0, 0);
     }},
    {"fractional_origin", [] { PatternAt(2.5f, 1.25f); }},
    {"negative_origin", [] { PatternAt(-3.0f, -7.75f); }},
    {"origin_past_the_window_corner", [] { PatternAt(104.0f, 103.0f); }},
    {"negative_size_refused",
     [] {
         PatternAt(0, 0);
         // The error refuses the move too, so the next bitmap is drawn at (124.25, 101.75) and not
         // 50 further on each way.
         glBitmap(-1, 5, 0, 0, 50, 50, Pattern);
         glBitmap(10, 5, 0, 0, 0, 0, Pattern);
     }},
    {"zero_size_moves_only",
     [] {
         PatternAt(0, 0);
         // Draws nothing but still moves the position, from (124.25, 101.75) to (84.25, 121.75).
         glBitmap(0, 0, 0, 0, -40.0f, 20.0f, Pattern);
         glBitmap(10, 5, 0, 0, 0, 0, Pattern);
     }},
    {"moved_out_of_the_window_and_back",
     [] {
         PatternAt(0, 0);
         // Drawn inside the window, then moved to (624.25, -198.25). A move never makes the
         // position invalid, so the next two bitmaps are merely clipped away, and the second of
         // them moves back to (144.25, 111.75), where the last one shows.
         glBitmap(10, 5, 0, 0, 500.0f, -300.0f, Pattern);
         glBitmap(10, 5, 0, 0, 0, 0, Pattern);
         glBitmap(10, 5, 0, 0, -480.0f, 310.0f, Pattern);
         glBitmap(10, 5, 0, 0, 0, 0, Pattern + 4);
     }},
};

class WebRasterBitmapTest : public testing::TestWithParam<std::pair<const char*, Drawing>> {};

TEST_P(WebRasterBitmapTest, DrawsAsMesaDoes) { EXPECT_TRUE(SameAsMesa(GetParam().second)); }

INSTANTIATE_TEST_SUITE_P(Unpacking, WebRasterBitmapTest, testing::ValuesIn(BitmapCases),
                         [](const testing::TestParamInfo<std::pair<const char*, Drawing>>& info) {
                             return std::string(info.param.first);
                         });

// --- Colours, the projection and the viewport ---

void Glyphs() { DrawBitmapText("Hello World", 0); }

const std::pair<const char*, Drawing> StateCases[] = {
    {"colour_between_steps",
     [] {
         SetUpGlState(frameWidth, frameHeight);
         // 0.5 scales to 127.5, exactly between two byte values, and 0.25 to 63.75, so the
         // rounding must go the same way on both sides.
         glColor4f(0.5f, 0.25f, 1.0f / 3.0f, 0.7f);
         glRasterPos2f(32.0f, 64.0f);
         Glyphs();
     }},
    {"colour_out_of_range_clamped",
     [] {
         SetUpGlState(frameWidth, frameHeight);
         // Clamps to 1, 0, 1, 0.
         glColor4f(1.5f, -0.5f, 2.0f, -1.0f);
         glRasterPos2f(32.0f, 64.0f);
         Glyphs();
     }},
    {"clear_colour",
     [] {
         glClearColor(0.2f, 0.4f, 0.6f, 0.7f);
         glClear(GL_COLOR_BUFFER_BIT);
     }},
    {"clear_colour_out_of_range",
     [] {
         glClearColor(-1.0f, 3.0f, 0.5f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT);
     }},
    {"clear_with_an_unknown_bit_refused",
     [] {
         glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
         // One bad bit refuses the whole call, so the white is not written even though the colour
         // bit is set.
         glClear(GL_COLOR_BUFFER_BIT | 0x1);
     }},
    {"clear_ignores_the_viewport",
     [] {
         // The viewport only maps coordinates and does not limit a clear, so the entire frame
         // turns blue.
         glViewport(100, 50, 20, 10);
         glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT);
     }},
    {"colour_latched_by_the_raster_position",
     [] {
         SetUpGlState(frameWidth, frameHeight);
         glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
         glRasterPos2f(32.0f, 64.0f);
         // Comes too late for the first text, which stays green; the next glRasterPos2f latches
         // the red.
         glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
         Glyphs();
         glRasterPos2f(32.0f, 128.0f);
         Glyphs();
     }},
    {"invalid_position_keeps_ignoring_bitmaps",
     [] {
         SetUpGlState(frameWidth, frameHeight);
         glRasterPos2f(-5.0f, 64.0f);
         // The move would bring x from -5 to 95, inside the window, but an invalid position is not
         // moved and stays invalid until the next glRasterPos2f. The null pointer is fine because
         // a 0 x 0 bitmap has no bits to read.
         glBitmap(0, 0, 0, 0, 100.0f, 0.0f, nullptr);
         Glyphs();
         glRasterPos2f(5.0f, 128.0f);
         Glyphs();
     }},
    {"smaller_viewport_moves_the_position_not_the_fragments",
     [] {
         SetUpGlState(frameWidth, frameHeight);
         glViewport(100, 50, 200, 100);
         glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
         // x becomes 100 + 400 / 480 * 200, about 266.7, and y 50 + 260 / 270 * 100, about 146.3.
         // Bitmap pixels beyond the viewport's edges at 300 and 150 are still drawn.
         glRasterPos2f(400.0f, 10.0f);
         Glyphs();
     }},
    {"viewport_beyond_the_window",
     [] {
         SetUpGlState(frameWidth, frameHeight);
         glViewport(-100, -50, 960, 540);
         glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
         // The viewport is twice the window's size, so the position is -100 + 150 * 2 = 200 across
         // and -50 + 70 * 2 = 90 up.
         glRasterPos2f(150.0f, 200.0f);
         Glyphs();
     }},
    {"negative_viewport_size_refused",
     [] {
         SetUpGlState(frameWidth, frameHeight);
         glViewport(0, 0, -480, 270);
         glRasterPos2f(32.0f, 64.0f);
         Glyphs();
     }},
    {"depth_outside_near_and_far_invalid",
     [] {
         glMatrixMode(GL_PROJECTION);
         // glRasterPos2f gives z 0, which near 1 and far 2 map to -3, outside -1 to 1, so the
         // position is invalid and no text appears.
         glOrtho(0.0, frameWidth, frameHeight, 0.0, 1.0, 2.0);
         glRasterPos2f(32.0f, 64.0f);
         Glyphs();
     }},
    {"near_and_far_swapped_still_valid",
     [] {
         glMatrixMode(GL_PROJECTION);
         // Here z 0 maps to 0, the middle of the depth range.
         glOrtho(0.0, frameWidth, frameHeight, 0.0, -5.0, 5.0);
         glRasterPos2f(32.0f, 64.0f);
         Glyphs();
     }},
    {"degenerate_ortho_refused",
     [] {
         SetUpGlState(frameWidth, frameHeight);
         glMatrixMode(GL_PROJECTION);
         // Left equals right, which would divide by zero; the call is an error and the projection
         // stays as it was.
         glOrtho(1.0, 1.0, 0.0, 1.0, 5.0, -5.0);
         glRasterPos2f(32.0f, 64.0f);
         Glyphs();
     }},
    {"second_ortho_composes_with_the_projection",
     [] {
         SetUpGlState(frameWidth, frameHeight);
         glMatrixMode(GL_PROJECTION);
         // The new matrix is multiplied on the right and so applies first: it halves (64, 128) to
         // (32, 64), which the earlier projection puts at window (32, 206).
         glOrtho(-2.0, 2.0, -2.0, 2.0, -1.0, 1.0);
         glRasterPos2f(64.0f, 128.0f);
         Glyphs();
     }},
    {"ortho_in_the_modelview_composes",
     [] {
         SetUpGlState(frameWidth, frameHeight);
         // Maps 0 to 0.01 onto -1 to 1, so (1, 0.5) becomes about (199, 99) before the projection
         // applies.
         glOrtho(0.0, 0.01, 0.0, 0.01, -1.0, 1.0);
         glRasterPos2f(1.0f, 0.5f);
         Glyphs();
     }},
    {"texture_matrix_touches_neither",
     [] {
         SetUpGlState(frameWidth, frameHeight);
         glMatrixMode(GL_TEXTURE);
         glOrtho(0.0, 2.0, 0.0, 2.0, -1.0, 1.0);
         // No such mode exists, so the mode stays GL_TEXTURE and the glLoadIdentity after it
         // resets only the texture matrix.
         glMatrixMode(GL_MODELVIEW + 100);
         glLoadIdentity();
         glRasterPos2f(32.0f, 64.0f);
         Glyphs();
     }},
    {"initial_state_identity_projection",
     [] {
         // With identity matrices these are already clip coordinates: x is (-0.5 + 1) * 240 = 120
         // and y is (0.25 + 1) * 135 = 168.75.
         glRasterPos2f(-0.5f, 0.25f);
         Glyphs();
     }},
};

class WebRasterStateTest : public testing::TestWithParam<std::pair<const char*, Drawing>> {};

// Each run starts from a new rasteriser state, so a case may leave any mode or matrix behind
// without touching the next.
TEST_P(WebRasterStateTest, DrawsAsMesaDoes) { EXPECT_TRUE(SameAsMesa(GetParam().second)); }

INSTANTIATE_TEST_SUITE_P(State, WebRasterStateTest, testing::ValuesIn(StateCases),
                         [](const testing::TestParamInfo<std::pair<const char*, Drawing>>& info) {
                             return std::string(info.param.first);
                         });

}  // namespace
