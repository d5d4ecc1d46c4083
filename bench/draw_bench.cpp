// In-process cost of the program's drawing on headless Mesa (the program's own projection on a
// 480 x 270 pbuffer): the greeting in each font, and one whole pass of the frame loop. glFinish
// stands in for the swap, which on a pbuffer shows nothing, so each figure includes the
// rasterising that the driver would otherwise defer. `--describe` prints the renderer instead.
#include "app/frame.h"
#include "text/bitmap_font.h"
#include "tools/offscreen_gl.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

std::string GlString(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text == nullptr ? "unknown" : text;
}

// The text alone: the raster position is set again each time, since the glyphs move it along.
void DrawGreeting(benchmark::State& state) {
    const int font = static_cast<int>(state.range(0));
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (auto _ : state) {
        glRasterPos2f(textX, textY);
        DrawBitmapText(greeting, font);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(greeting.size()));
}
BENCHMARK(DrawGreeting)->DenseRange(0, fontCount - 1)->ArgName("font")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same calls left for the driver to finish when it chooses: their cost to the caller.
void DrawGreetingUnfinished(benchmark::State& state) {
    const int font = static_cast<int>(state.range(0));
    for (auto _ : state) {
        glRasterPos2f(textX, textY);
        DrawBitmapText(greeting, font);
    }
    glFinish();
}
BENCHMARK(DrawGreetingUnfinished)
    ->DenseRange(0, fontCount - 1)
    ->ArgName("font")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// What the frame loop draws in one pass (clear, colour, raster position, text), then finished.
void WholePass(benchmark::State& state) {
    LoopState loop;
    loop.position = static_cast<int>(state.range(0));
    for (auto _ : state) {
        DrawFrame(loop);
        glFinish();
    }
}
BENCHMARK(WholePass)->DenseRange(0, fontCount - 1)->ArgName("font")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!OpenOffscreenGl(requestedWidth, requestedHeight)) return 1;
    SetProgramProjection(requestedWidth, requestedHeight);
    if (argc == 2 && std::string_view(argv[1]) == "--describe") {
        std::printf("%s, OpenGL %s\n", GlString(GL_RENDERER).c_str(), GlString(GL_VERSION).c_str());
        CloseOffscreenGl();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("renderer", GlString(GL_RENDERER));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CloseOffscreenGl();
    return 0;
}
