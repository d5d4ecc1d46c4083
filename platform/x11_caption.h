// Text for the window's name properties: UTF-8 made valid for _NET_WM_NAME, and its Latin-1 form
// for the older WM_NAME, whose STRING type holds nothing else.
#pragma once

#include <string>
#include <string_view>

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD, one for each maximal
// ill-formed subpart (so a truncated sequence costs one replacement, a stray byte one each).
std::string ValidUtf8(std::string_view bytes);

// Valid UTF-8 as Latin-1: code points up to U+00FF become their byte, all others '?'.
std::string Latin1OfUtf8(std::string_view utf8);
