// Writes pixels to PNG files; used by the tools and the build, never by the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `topDownPixels` is width x height pixels, top row first, 3 bytes (RGB) or 4 (RGBA) a pixel as
// `hasAlpha` says. Returns false if the file cannot be written.
bool WritePngImage(const std::string& path, const std::vector<std::uint8_t>& topDownPixels, int width, int height,
                   bool hasAlpha);

// `bottomUpRgba` is width x height RGBA in glReadPixels' order (bottom row first); each pixel
// becomes scale x scale opaque pixels in the file. Returns false if the file cannot be written.
bool WritePng(const std::string& path, const std::vector<std::uint8_t>& bottomUpRgba, int width, int height, int scale);
