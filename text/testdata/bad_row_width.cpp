// Art row 1 of "A" is one pixel too wide.
#include "text/testdata/small_font_art.h"

constexpr EditedArt art = ReplaceInArt(smallFontArt, "= 65 A\n....\n.#..\n", "= 65 A\n....\n.#...\n");
constexpr ArtCheck check = CheckFontArt(art.View(), SmallFontCell(1));
static_assert(GlyphArtIsMalformed<check>::ok);
