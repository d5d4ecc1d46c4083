// The one UTF-8 policy over well-formed and ill-formed input, Latin1OfUtf8, and the caption's stem
// rule with each system's separators. Built and run on Linux and, under Wine, on Windows.
#include "platform/unicode_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// The three bytes of U+FFFD in UTF-8, kept as a string so that expected outputs can be joined from
// it.
const std::string fffd = "\xEF\xBF\xBD";

// ValidUtf8 reads through DecodeUtf8 with surrogates replaced, so these rows pin the decoding
// policy as well. The number of U+FFFD in a row shows where reading resumed: E0 80 AF fails at its
// second byte and leaves 80 and AF as stray bytes, giving three, while the cut F0 9F 98 is one
// possible prefix and gives one.
TEST(ValidUtf8Test, KeepsWellFormedAndReplacesEachIllFormedSubpart) {
    struct Case {
        const char* what;
        std::string input;
        std::string output;
    };
    // The zero-byte row needs the s suffix, because a plain literal would convert to a string that
    // ends at the first zero.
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

// Covers both sides of the limit: U+00FF keeps its byte and U+0100 does not. A '?' stands for a
// whole character, so the four bytes of U+1F600 give just one.
TEST(Latin1OfUtf8Test, KeepsLatin1AndMarksTheRest) {
    struct Case {
        std::string input;
        std::string output;
    };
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

// The dot rows turn on the index of the last dot in the name: in ".hidden" it is 0 and nothing is
// cut, in "..x" it is 1 and "." remains.
TEST(StemOfPathTest, LastComponentWithoutItsLastExtension) {
    struct Case {
        std::string path;
        std::string_view separators;
        std::string stem;
    };
    const Case cases[] = {
        {"/usr/bin/bitmap-hello", posixPathSeparators, "bitmap-hello"},
        {"/tmp/x/my prog.v2.bin", posixPathSeparators, "my prog.v2"},
        {"hello.exe", posixPathSeparators, "hello"},
        {"/a.b/hello", posixPathSeparators, "hello"},
        {"/a/.profile", posixPathSeparators, ".profile"},
        {"/a/.hidden", posixPathSeparators, ".hidden"},
        {"/a/.hidden.bin", posixPathSeparators, ".hidden"},
        {"/a/..x", posixPathSeparators, "."},
        {"/a/trailing.", posixPathSeparators, "trailing"},
        {"/a/", posixPathSeparators, ""},
        {"", posixPathSeparators, ""},
        {"/t/caf\xE9.bin", posixPathSeparators, "caf\xE9"},
        {"/a\\b.c", posixPathSeparators, "a\\b"},  // a backslash is a name's byte on POSIX
        {"C:\\bin\\bitmap-hello.exe", windowsPathSeparators, "bitmap-hello"},
        {"C:\\bin\\my prog.v2.exe", windowsPathSeparators, "my prog.v2"},
        {"C:\\dotted.dir\\plain", windowsPathSeparators, "plain"},
        {"D:/x/caf\xC3\xA9.EXE", windowsPathSeparators, "caf\xC3\xA9"},
        {"C:prog.exe", windowsPathSeparators, "prog"},
        {"C:\\games\\.hidden", windowsPathSeparators, ".hidden"},
        {"C:\\games\\.hidden.exe", windowsPathSeparators, ".hidden"},
    };
    for (const Case& c : cases) EXPECT_EQ(StemOfPath(c.path, c.separators), c.stem) << c.path;
}

// Windows paths may hold unpaired surrogates; only there does their three-byte form read back.
TEST(DecodeUtf8Test, SurrogatesAreKeptOnlyWhereAsked) {
    // The three-byte form of D800: the lead gives D000 and A0 adds 800.
    const std::string surrogate = "\xED\xA0\x80";
    EXPECT_EQ(DecodeUtf8(surrogate, 0).codePoint, replacementCharacter);
    // Without surrogates the byte after ED must lie in 80..9F, so A0 breaks the sequence and only
    // the lead is taken.
    EXPECT_EQ(DecodeUtf8(surrogate, 0).length, 1u);
    EXPECT_EQ(DecodeUtf8(surrogate, 0, Utf8Surrogates::kept).codePoint, U'\xD800');
    EXPECT_EQ(DecodeUtf8(surrogate, 0, Utf8Surrogates::kept).length, 3u);
    // Everything else is read alike either way.
    for (const std::string& bytes : {"\xC3\xA9"s, "\xF0\x9F\x98\x80"s, "\xFF"s, "\xC3"s, "\xE0\x80\xAF"s}) {
        // ED is the one lead byte whose class depends on the surrogate choice, and none of these
        // strings holds it.
        const Utf8Character strict = DecodeUtf8(bytes, 0);
        const Utf8Character kept = DecodeUtf8(bytes, 0, Utf8Surrogates::kept);
        EXPECT_EQ(strict.codePoint, kept.codePoint) << bytes;
        EXPECT_EQ(strict.length, kept.length) << bytes;
    }
    std::string encoded;
    // One code point for each encoded length from one to four bytes, plus a surrogate, which takes
    // the same three-byte branch as U+20AC.
    for (const char32_t codePoint : {U'a', U'\xE9', U'\x20AC', U'\xD800', U'\U0001F600'})
        AppendUtf8(encoded, codePoint);
    EXPECT_EQ(encoded, "a\xC3\xA9\xE2\x82\xAC\xED\xA0\x80\xF0\x9F\x98\x80");
}

}  // namespace
