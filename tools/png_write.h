// Writes RGBA pixels to a PNG file; used by the tools, never by the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `bottomUpRgba` is width x height RGBA in glReadPixels' order (bottom row first); each pixel
// becomes scale x scale pixels in the file. Returns false if the file cannot be written.
bool WritePng(const std::string& path, const std::vector<std::uint8_t>& bottomUpRgba, int width, int height, int scale);
