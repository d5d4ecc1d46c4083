// Art row 2 of "z" has a letter where a pixel belongs.
#include "text/testdata/small_font_art.h"

constexpr EditedArt art = ReplaceInArt(smallFontArt, "= 122 z\n....\n##..\n.##.\n", "= 122 z\n....\n##..\n.x#.\n");
constexpr ArtCheck check = CheckFontArt(art.View(), SmallFontCell(4));
static_assert(GlyphArtIsMalformed<check>::ok);
