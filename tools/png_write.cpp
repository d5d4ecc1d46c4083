/*
 * Turns bottom-up RGBA pixels into an 8-bit RGB PNG, dropping alpha and flipping the rows. One row
 * buffer is filled for each source row and handed to libpng `scale` times, which enlarges the
 * picture without smoothing.
 */
#include "tools/png_write.h"

#include <png.h>

#include <cstdio>

bool WritePng(const std::string& path, const std::vector<std::uint8_t>& bottomUpRgba, int width, int height,
              int scale) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports an error in a later call by jumping back here with a non-zero result. The
    // null test comes first so that setjmp never uses a missing `png`.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    const int outWidth = width * scale;
    png_set_IHDR(png, info, static_cast<png_uint_32>(outWidth), static_cast<png_uint_32>(height * scale), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(outWidth) * 3);
    // With width 3 and scale 2, output columns 4 and 5 both read source pixel 2.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < outWidth; ++x) {
            const std::size_t pixel =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x / scale);
            const std::size_t from = pixel * 4;
            for (std::size_t channel = 0; channel < 3; ++channel)
                row[static_cast<std::size_t>(x) * 3 + channel] = bottomUpRgba[from + channel];
        }
        for (int repeat = 0; repeat < scale; ++repeat) png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a full disk may show up only here.
    return std::fclose(file) == 0;
}
