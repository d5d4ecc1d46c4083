// The program's icon: "Hi" in one of its own bitmap fonts, white on a black rounded tile. The
// window layer hands it to the window manager; the build writes the installed icon files from it.
// Pure code: no window system, no OpenGL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Every size the icon is drawn at, all in one place: the sizes the build installs in the icon
// theme (packaging/ reads this line), and the fewer that the X11 window offers and that the
// Windows icon file holds, each one of the installed sizes.
inline constexpr int ProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// Task bars and window switchers pick the nearest size; larger ones cost start-up time for little.
inline constexpr int WindowIconSizes[] = {16, 24, 32, 48, 64, 128};
// Explorer's views, the taskbar, the title bar and the Start menu at 100-200 % scaling.
inline constexpr int WindowsIconFileSizes[] = {16, 24, 32, 48, 64, 256};

template <std::size_t count>
constexpr bool AllInstalledSizes(const int (&sizes)[count]) {
    for (const int size : sizes) {
        bool installed = false;
        for (const int installedSize : ProgramIconSizes) installed = installed || installedSize == size;
        if (!installed) return false;
    }
    return true;
}
static_assert(AllInstalledSizes(WindowIconSizes) && AllInstalledSizes(WindowsIconFileSizes),
              "every icon size drawn is one of ProgramIconSizes");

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
