// "g" has a fourth row in a font of three-row cells.
#include "text/testdata/small_font_art.h"

constexpr EditedArt art =
    ReplaceInArt(smallFontArt, "= 103 g\n....\n##..\n##..\n", "= 103 g\n....\n##..\n##..\n##..\n");
constexpr ArtCheck check = CheckFontArt(art.View(), SmallFontCell(3));
static_assert(GlyphArtIsMalformed<check>::ok);
