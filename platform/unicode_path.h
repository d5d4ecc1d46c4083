// The portable text and path rules: UTF-8 made valid, its Latin-1 form (for the window's name
// properties, whose older STRING type holds nothing else), and the caption's file-name stem.
// Pure code: no system calls.
#pragma once

#include <string>
#include <string_view>

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD, one for each maximal
// ill-formed subpart (so a truncated sequence costs one replacement, a stray byte one each).
std::string ValidUtf8(std::string_view bytes);

// Valid UTF-8 as Latin-1: code points up to U+00FF become their byte, all others '?'.
std::string Latin1OfUtf8(std::string_view utf8);

// The last component of `path` (after its last '/'), with its last extension removed: the dot
// starting it and what follows. A leading dot starts no extension (".profile" stays whole).
std::string_view StemOfPath(std::string_view path);
