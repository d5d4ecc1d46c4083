// Writes the program's icon from its glyph drawings, run by the build: at every installed size as
// PNG files of the icon theme's layout (DIR/hicolor/NxN/apps/bitmap-hello.png), or as one Windows
// icon file with the sizes Windows asks for. Usage: make_icons DIR | make_icons --ico FILE
#include "text/program_icon.h"
#include "tools/png_write.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// From this size up an icon file entry holds a PNG image; below it the bitmap every version reads.
constexpr int pngEntrySize = 256;

std::vector<std::uint8_t> RgbaOf(const IconImage& image) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(image.size) * static_cast<std::size_t>(image.size) * 4);
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        const std::uint32_t pixel = image.argb[i];
        rgba[i * 4 + 0] = static_cast<std::uint8_t>(pixel >> 16);
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(pixel >> 8);
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(pixel);
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(pixel >> 24);
    }
    return rgba;
}

bool WriteIconPng(const std::filesystem::path& path, const IconImage& image) {
    return WritePngImage(path.string(), RgbaOf(image), image.size, image.size, true);
}

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 32-bit bitmap entry: the header with twice the height (image and mask), the BGRA rows bottom
// first, then the transparency mask, one bit a pixel, rows padded to four bytes.
std::string BitmapEntry(const IconImage& image) {
    const auto size = static_cast<std::uint32_t>(image.size);
    const std::uint32_t maskRowBytes = (size + 31) / 32 * 4;
    std::string entry;
    PutLittleEndian(entry, 40, 4);
    PutLittleEndian(entry, size, 4);
    PutLittleEndian(entry, size * 2, 4);
    PutLittleEndian(entry, 1, 2);   // planes
    PutLittleEndian(entry, 32, 2);  // bits a pixel
    PutLittleEndian(entry, 0, 4);   // no compression
    PutLittleEndian(entry, size * size * 4 + size * maskRowBytes, 4);
    for (int i = 0; i < 4; ++i) PutLittleEndian(entry, 0, 4);
    for (std::uint32_t row = size; row-- > 0;)
        for (std::uint32_t x = 0; x < size; ++x) PutLittleEndian(entry, image.argb[row * size + x], 4);
    for (std::uint32_t row = size; row-- > 0;) {
        std::string maskRow(maskRowBytes, '\0');
        for (std::uint32_t x = 0; x < size; ++x)
            if ((image.argb[row * size + x] >> 24) == 0)
                maskRow[x / 8] = static_cast<char>(maskRow[x / 8] | (0x80 >> (x % 8)));
        entry += maskRow;
    }
    return entry;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The icon file: its directory of entries, then each entry's image.
bool WriteIconFile(const std::filesystem::path& path) {
    std::vector<std::string> entries;
    for (const int size : WindowsIconFileSizes) {
        const IconImage image = DrawProgramIcon(size);
        if (size < pngEntrySize) {
            entries.push_back(BitmapEntry(image));
            continue;
        }
        const std::filesystem::path pngPath = path.string() + ".png";
        if (!WriteIconPng(pngPath, image)) return false;
        entries.push_back(ReadWholeFile(pngPath));
        std::filesystem::remove(pngPath);
        if (entries.back().empty()) return false;
    }
    std::string file;
    PutLittleEndian(file, 0, 2);
    PutLittleEndian(file, 1, 2);  // an icon, not a cursor
    PutLittleEndian(file, static_cast<std::uint32_t>(entries.size()), 2);
    auto offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int size = WindowsIconFileSizes[i];
        PutLittleEndian(file, size >= 256 ? 0 : static_cast<std::uint32_t>(size), 1);  // 0 stands for 256
        PutLittleEndian(file, size >= 256 ? 0 : static_cast<std::uint32_t>(size), 1);
        PutLittleEndian(file, 0, 2);  // no palette
        PutLittleEndian(file, 1, 2);  // planes
        PutLittleEndian(file, 32, 2);
        PutLittleEndian(file, static_cast<std::uint32_t>(entries[i].size()), 4);
        PutLittleEndian(file, offset, 4);
        offset += static_cast<std::uint32_t>(entries[i].size());
    }
    for (const std::string& entry : entries) file += entry;
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out.flush());
}

bool WriteThemeIcons(const std::filesystem::path& root) {
    for (const int size : ProgramIconSizes) {
        const std::string sizeName = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path directory = root / "hicolor" / sizeName / "apps";
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        const std::filesystem::path path = directory / "bitmap-hello.png";
        if (!WriteIconPng(path, DrawProgramIcon(size))) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--ico") {
        if (WriteIconFile(argv[2])) return 0;
        std::fprintf(stderr, "make_icons: cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR | %s --ico FILE\n", argv[0], argv[0]);
        return 2;
    }
    return WriteThemeIcons(argv[1]) ? 0 : 1;
}
