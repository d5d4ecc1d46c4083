// ValidUtf8 over well-formed and ill-formed input, and Latin1OfUtf8.
#include "platform/unicode_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// Runs tables of byte strings through ValidUtf8 and Latin1OfUtf8 and compares the results byte for
// byte. The constant is U+FFFD in UTF-8: the replacement expected from the first, and a character
// beyond Latin-1 for the second.
const std::string fffd = "\xEF\xBF\xBD";

// Bytes that could still begin a character count as one subpart, so F0 9F 98 gives one mark. After
// E0 the next byte must be A0 to BF, so in E0 80 AF each byte stands alone and gives three.
TEST(ValidUtf8Test, KeepsWellFormedAndReplacesEachIllFormedSubpart) {
    struct Case {
        const char* what;
        std::string input;
        std::string output;
    };
    // The s suffix keeps the bytes after the zero. A letter straight after a \x escape must not be
    // a hex digit, or it would join the escape.
    const Case cases[] = {
        {"ASCII", "bitmap-hello", "bitmap-hello"},
        {"empty", "", ""},
        {"zero byte is a character", "a\0b"s, "a\0b"s},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"Latin-1 byte", "caf\xE9", "caf" + fffd},
        {"Latin-1 byte before ASCII", "caf\xE9s", "caf" + fffd + "s"},
        {"lone continuation bytes", "\x80\xBF", fffd + fffd},
        {"overlong two bytes", "\xC0\xAF", fffd + fffd},
        {"overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"F5 and FF never occur", "\xF5\xFF", fffd + fffd},
        {"truncated three-byte sequence", "\xE2\x82x", fffd + "x"},
        {"truncated at the end", "ok\xF0\x9F\x98", "ok" + fffd},
        {"broken by a new lead", "\xE2\xC3\xA9", fffd + "\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.input), c.output) << c.what;
}

TEST(Latin1OfUtf8Test, KeepsLatin1AndMarksTheRest) {
    struct Case {
        std::string input;
        std::string output;
    };
    // One mark per character, not per byte: the three bytes E2 82 AC give a single "?". C3 BF is 3
    // * 64 + 63 = 255, the last that fits.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},
        {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},
        {"\xC4\x80", "?"},  // U+0100, just past Latin-1
        {"\xE2\x82\xAC and \xF0\x9F\x98\x80", "? and ?"},
        {fffd, "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(Latin1OfUtf8(c.input), c.output) << c.input;
}

}  // namespace
