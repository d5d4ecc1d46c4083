// Writes the program's icon at every installed size as PNG files of the icon theme's layout:
// DIR/hicolor/NxN/apps/bitmap-hello.png. Run by the build. Usage: make_icons DIR
#include "text/program_icon.h"
#include "tools/png_write.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool WriteIconPng(const std::filesystem::path& path, const IconImage& image) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(image.size) * static_cast<std::size_t>(image.size) * 4);
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        const std::uint32_t pixel = image.argb[i];
        rgba[i * 4 + 0] = static_cast<std::uint8_t>(pixel >> 16);
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(pixel >> 8);
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(pixel);
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(pixel >> 24);
    }
    return WritePngImage(path.string(), rgba, image.size, image.size, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (const int size : ProgramIconSizes) {
        const std::string sizeName = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path directory = std::filesystem::path(argv[1]) / "hicolor" / sizeName / "apps";
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        const std::filesystem::path path = directory / "bitmap-hello.png";
        if (!WriteIconPng(path, DrawProgramIcon(size))) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
