// Cell sizes and ink bounds of the six fonts, as the art must meet them.
#pragma once

#include "text/glyph_art.h"

#include <array>

// Ink bounds are in stored pixels: columns from the left, rows from the bottom of the cell.
inline constexpr std::array<FontCell, 6> FontCells = {{
    // font  art w  art h  scale  ink columns  ink rows
    {0, 16, 26, 1, 3, 13, 3, 19},  // light serif, 16 x 26
    {1, 8, 8, 2, 0, 15, 0, 15},    // 8 x 8 design doubled to 16 x 16
    {2, 12, 22, 1, 0, 11, 0, 21},  // sans, two-pixel strokes, 12 x 22
    {3, 8, 16, 1, 0, 7, 0, 15},    // sans, one-pixel strokes, 8 x 16
    {4, 8, 16, 2, 0, 15, 0, 31},   // font 3 doubled to 16 x 32
    {5, 12, 24, 1, 0, 11, 1, 22},  // sans, two-pixel strokes, 12 x 24
}};
