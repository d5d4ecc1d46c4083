// A headless OpenGL context for tests, tools and benchmarks: Mesa through EGL on a pbuffer of
// a given size, with no window system at all. Not part of the program.
#pragma once

#include <cstdint>
#include <vector>

// Makes a compatibility-profile context current on an RGBA8 pbuffer of width x height.
// Returns false (with a line on stderr) when EGL or OpenGL cannot be had.
bool OpenOffscreenGl(int width, int height);

// Reads the whole pbuffer back as RGBA bytes, the BOTTOM row first (glReadPixels' order).
std::vector<std::uint8_t> ReadOffscreenPixels();

// The program's own start-up state (SetUpGlState in app/frame.h): viewport, a top-left pixel
// projection with y down, black clear colour and the rest.
void SetProgramProjection(int width, int height);

void CloseOffscreenGl();
