// Well-formed art must compile, so that the failing fixtures fail for their fault alone.
#include "text/testdata/small_font_art.h"

constexpr ArtCheck check = CheckFontArt(smallFontArt, SmallFontCell(2));
static_assert(GlyphArtIsMalformed<check>::ok);
