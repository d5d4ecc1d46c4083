// The program's icon: "Hi" in one of its own bitmap fonts, white on a black rounded tile. The
// window layer hands it to the window manager; the build writes the installed icon files from it.
// Pure code: no window system, no OpenGL.
#pragma once

#include <cstdint>
#include <vector>

// The sizes the build installs in the icon theme (the window offers fewer; x11_desktop.cpp).
inline constexpr int ProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Non-premultiplied ARGB, alpha in the top byte, rows top first.
inline constexpr std::uint32_t iconClear = 0x00000000;
inline constexpr std::uint32_t iconTile = 0xFF000000;
inline constexpr std::uint32_t iconRim = 0xFF6A7480;
inline constexpr std::uint32_t iconInk = 0xFFFFFFFF;

struct IconImage {
    int size;  // width and height in pixels
    std::vector<std::uint32_t> argb;
};

// Draws the icon `size` pixels square (8 or more): the text in the font and whole-pixel scale that
// fill the tile's inside best, centred on the tile.
IconImage DrawProgramIcon(int size);
