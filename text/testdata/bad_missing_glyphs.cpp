// The art stops after "}": "~" and code 127 were never drawn.
#include "text/testdata/small_font_art.h"

constexpr EditedArt art = ReplaceInArt(smallFontArt, "= 126 ~\n....\n.#..\n#...\n= 127 delete\n....\n....\n....\n", "");
constexpr ArtCheck check = CheckFontArt(art.View(), SmallFontCell(0));
static_assert(GlyphArtIsMalformed<check>::ok);
