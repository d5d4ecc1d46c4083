// The program's icon at every size it is offered in: a tile with transparent rounded corners and a
// rim, and "Hi" in white, centred, large enough to read, in one piece per stroke.
#include "text/program_icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct InkBounds {
    int left, top, right, bottom;  // inclusive
};

std::uint32_t Pixel(const IconImage& image, int x, int y) {
    return image.argb[static_cast<std::size_t>(y) * image.size + x];
}

// The 4-connected pieces of ink: the H is one, the i its stem and its dot.
int CountInkPieces(const IconImage& image) {
    std::vector<bool> seen(image.argb.size(), false);
    int pieces = 0;
    for (int start = 0; start < static_cast<int>(image.argb.size()); ++start) {
        if (seen[start] || image.argb[start] != iconInk) continue;
        ++pieces;
        std::vector<int> pending{start};
        seen[start] = true;
        while (!pending.empty()) {
            const int at = pending.back();
            pending.pop_back();
            const int x = at % image.size, y = at / image.size;
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& [nx, ny] : neighbours) {
                if (nx < 0 || ny < 0 || nx >= image.size || ny >= image.size) continue;
                const int next = ny * image.size + nx;
                if (!seen[next] && image.argb[next] == iconInk) {
                    seen[next] = true;
                    pending.push_back(next);
                }
            }
        }
    }
    return pieces;
}

TEST(ProgramIcon, EverySizeIsATileWithHiCentredOnIt) {
    for (const int size : ProgramIconSizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const IconImage image = DrawProgramIcon(size);
        ASSERT_EQ(image.size, size);
        ASSERT_EQ(image.argb.size(), static_cast<std::size_t>(size * size));

        const int last = size - 1, middle = size / 2;
        for (const auto& [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
            EXPECT_EQ(Pixel(image, x, y), iconClear) << "corner " << x << "," << y;
        for (const auto& [x, y] : {std::pair{middle, 0}, {middle, last}, {0, middle}, {last, middle}})
            EXPECT_EQ(Pixel(image, x, y), iconRim) << "edge " << x << "," << y;

        InkBounds ink{size, size, -1, -1};
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const std::uint32_t pixel = Pixel(image, x, y);
                ASSERT_TRUE(pixel == iconClear || pixel == iconTile || pixel == iconRim || pixel == iconInk)
                    << std::hex << pixel << " at " << std::dec << x << "," << y;
                if (pixel != iconInk) continue;
                ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x), std::max(ink.bottom, y)};
            }
        }
        ASSERT_GE(ink.right, 0) << "no ink";
        // Every ink pixel lies on the tile: the rim is all round it.
        EXPECT_GT(ink.left, 0);
        EXPECT_GT(ink.top, 0);
        EXPECT_LT(ink.right, last);
        EXPECT_LT(ink.bottom, last);
        EXPECT_LE(std::abs(ink.left - (last - ink.right)), 1) << "not centred across";
        EXPECT_LE(std::abs(ink.top - (last - ink.bottom)), 1) << "not centred down";
        const int extent = std::max(ink.right - ink.left, ink.bottom - ink.top) + 1;
        EXPECT_GE(extent * 2, size) << "text too small to read";
        EXPECT_EQ(CountInkPieces(image), 3) << "not an H and a dotted i";
    }
}

}  // namespace
