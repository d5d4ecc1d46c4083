#include "tools/png_write.h"

#include <png.h>

#include <cstdio>

bool WritePngImage(const std::string& path, const std::vector<std::uint8_t>& topDownPixels, int width, int height,
                   bool hasAlpha) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (hasAlpha ? 4 : 3);
    if (topDownPixels.size() < rowBytes * static_cast<std::size_t>(height)) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 hasAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, &topDownPixels[static_cast<std::size_t>(y) * rowBytes]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

bool WritePng(const std::string& path, const std::vector<std::uint8_t>& bottomUpRgba, int width, int height,
              int scale) {
    const int outWidth = width * scale;
    const int outHeight = height * scale;
    if (bottomUpRgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return false;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight) * 3);
    for (int outY = 0; outY < outHeight; ++outY) {
        const int y = height - 1 - outY / scale;
        for (int x = 0; x < outWidth; ++x) {
            const std::size_t from =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x / scale)) *
                4;
            const std::size_t to =
                (static_cast<std::size_t>(outY) * static_cast<std::size_t>(outWidth) + static_cast<std::size_t>(x)) * 3;
            for (std::size_t channel = 0; channel < 3; ++channel) rgb[to + channel] = bottomUpRgba[from + channel];
        }
    }
    return WritePngImage(path, rgb, outWidth, outHeight, false);
}
