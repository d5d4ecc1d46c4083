// "%" has ink in its top row, above the rows the font allows.
#include "text/testdata/small_font_art.h"

constexpr EditedArt art = ReplaceInArt(smallFontArt, "= 37 %\n....\n", "= 37 %\n..#.\n");
constexpr ArtCheck check = CheckFontArt(art.View(), SmallFontCell(5));
static_assert(GlyphArtIsMalformed<check>::ok);
