// Terminal key decoding: each sequence against the key string the window gives for that key.
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Feeds `bytes` at time 0, lets the escape timeout pass, and returns every key string pushed.
std::string Decode(std::string_view bytes) {
    // A fresh decoder starts in UTF-8 mode with nothing pending, so no half-read sequence carries
    // over from one case to the next.
    TerminalDecoder decoder;
    KeyQueue queue;
    FeedTerminalBytes(decoder, queue, bytes, 0);
    // Exactly escapeTimeoutMs after the bytes came is already enough, since the decoder waits only
    // while less time than that has passed. This settles what the input left open: a cut "\xc3"
    // becomes '?', a cut "\x1b[1;5" gives nothing.
    ExpireTerminalDecoder(decoder, queue, escapeTimeoutMs);
    std::string keys;
    // An empty string from PopKeyString means the queue is drained. The brackets keep key
    // boundaries visible: one extended key gives "<\xFFH>", while the same two bytes popped as
    // separate keys would give "<\xFF><H>".
    for (std::string key = PopKeyString(queue); !key.empty(); key = PopKeyString(queue)) keys += "<" + key + ">";
    return keys;
}

// Builds the expected text in the form Decode writes, so expectations for several keys are made by
// joining calls with +.
std::string Key(std::string_view bytes) { return "<" + std::string(bytes) + ">"; }
// An extended key pops as two bytes, 0xFF and then the BIOS code. Codes above 127 rely on the cast
// keeping the low eight bits: 141 becomes the byte 0x8D.
std::string Extended(int biosCode) { return Key(std::string{'\xFF', static_cast<char>(biosCode)}); }

struct SequenceCase {
    const char* name;
    std::string_view bytes;
    std::string expected;
};

// The modifier parameter is one more than its bits. In "\x1b[1;5A" 5 - 1 = 4 is Ctrl, giving 141
// for the up arrow; in "\x1b[1;7A" 7 - 1 = 6 is Alt and Ctrl together, giving 152; in "\x1b[1;3A"
// 3 - 1 = 2 is Alt alone, for which no key is expected.
TEST(TerminalKeys, SequencesGiveTheWindowsCodes) {
    const SequenceCase cases[] = {
        {"up, normal mode", "\x1b[A", Extended(72)},
        {"up, application mode", "\x1bOA", Extended(72)},
        {"down", "\x1b[B", Extended(80)},
        {"left", "\x1b[D", Extended(75)},
        {"right", "\x1b[C", Extended(77)},
        {"shift+up", "\x1b[1;2A", Extended(72)},
        {"ctrl+up", "\x1b[1;5A", Extended(141)},
        {"ctrl+down", "\x1b[1;5B", Extended(145)},
        {"old xterm ctrl+up", "\x1bO5A", Extended(141)},
        {"alt+up is a system key", "\x1b[1;3A", ""},
        {"ctrl+alt+up", "\x1b[1;7A", Extended(152)},
        {"home", "\x1b[H", Extended(71)},
        {"home, vt", "\x1b[1~", Extended(71)},
        {"home, rxvt", "\x1b[7~", Extended(71)},
        {"end", "\x1b[F", Extended(79)},
        {"end, vt", "\x1b[4~", Extended(79)},
        {"keypad 5", "\x1b[E", Extended(76)},
        {"keypad 5, console", "\x1b[G", Extended(76)},
        {"ctrl+keypad 5", "\x1b[1;5E", Extended(143)},
        {"insert", "\x1b[2~", Extended(82)},
        {"delete", "\x1b[3~", Extended(83)},
        {"page up", "\x1b[5~", Extended(73)},
        {"page down", "\x1b[6~", Extended(81)},
        {"ctrl+page up", "\x1b[5;5~", Extended(132)},
        {"rxvt ctrl+page up", "\x1b[5^", Extended(132)},
        {"rxvt shift+delete", "\x1b[3$", Extended(83)},
        {"F1", "\x1bOP", Extended(59)},
        {"F4", "\x1bOS", Extended(62)},
        {"shift+F1", "\x1b[1;2P", Extended(84)},
        {"F1, vt", "\x1b[11~", Extended(59)},
        {"F1, console", "\x1b[[A", Extended(59)},
        {"F5, console", "\x1b[[E", Extended(63)},
        {"F5", "\x1b[15~", Extended(63)},
        {"F9", "\x1b[20~", Extended(67)},
        {"F10 is a system key", "\x1b[21~", ""},
        {"F11", "\x1b[23~", Extended(133)},
        {"F12", "\x1b[24~", Extended(134)},
        {"ctrl+F12", "\x1b[24;5~", Extended(138)},
        {"two keys in one read", "\x1b[A\x1b[B", Extended(72) + Extended(80)},
        {"sequence then a byte", "\x1b[Aq", Extended(72) + Key("q")},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing case, and
    // the name tells which it was.
    for (const SequenceCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.expected) << c.name;
}

// With no sequence pending, only the byte 0x1B is treated specially; other control bytes go
// through the same path as letters.
TEST(TerminalKeys, AsciiAndControlBytesPassAsTyped) {
    EXPECT_EQ(Decode("q"), Key("q"));
    EXPECT_EQ(Decode("Q"), Key("Q"));
    EXPECT_EQ(Decode("\x11"), Key("\x11"));
    EXPECT_EQ(Decode("\r\t"), Key("\r") + Key("\t"));
    // Without an ESC before it, '[' is an ordinary character, so this must not be read as the up
    // arrow.
    EXPECT_EQ(Decode("[A"), Key("[") + Key("A"));
}

// A UTF-8 terminal's characters arrive as one key each, in code page 437 as the window gives them.
TEST(TerminalKeys, Utf8CharactersGiveTheirCodePage437Byte) {
    // clang-format off
    const SequenceCase cases[] = {
        {"e acute", "\xc3\xa9", Key("\x82")},
        {"capital e acute", "\xc3\x89", Key("\x90")},
        {"sharp s", "\xc3\x9f", Key("\xe1")},
        {"greek alpha", "\xce\xb1", Key("\xe0")},
        {"light shade", "\xe2\x96\x91", Key("\xb0")},
        {"euro sign, not in the code page", "\xe2\x82\xac", Key("?")},
        {"a character past the basic plane", "\xf0\x9f\x98\x80", Key("?")},
        {"characters among ASCII", "a\xc3\xa9" "b", Key("a") + Key("\x82") + Key("b")},
        {"a lone continuation byte", "\xa9q", Key("?") + Key("q")},
        {"an 8-bit introducer is no sequence", "\x9b" "A", Key("?") + Key("A")},
        {"a lead byte cut by ASCII", "\xc3q", Key("?") + Key("q")},
        {"a lead byte left at the end", "\xc3", Key("?")},
        {"an overlong form", "\xc0\xaf", Key("?") + Key("?")},
        {"a surrogate", "\xed\xa0\x80", Key("?") + Key("?") + Key("?")},
        {"a character cut by Escape", "\xe2\x82\x1b[A", Key("?") + Extended(72)},
        {"a character after an arrow", "\x1b[A\xc3\xa9", Extended(72) + Key("\x82")},
        {"a character cutting a sequence", "\x1b[\xc3\xa9", Key("\x82")},
        {"Alt+e acute is a system key", "\x1b\xc3\xa9" "q", Key("q")},
        {"Alt+euro sign", "\x1b\xe2\x82\xac", ""},
        {"Alt and a lone continuation byte", "\x1b\xa9" "q", Key("q")},
        {"Alt and a cut character", "\x1b\xc3" "q", Key("q")},
        {"Alt and a character left cut", "\x1b\xc3", ""},
    };
    // clang-format on
    for (const SequenceCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.expected) << c.name;
}

// The three bytes make U+2591, the light shade, which is 0xB0 in code page 437. The partial
// character has to live in the decoder between calls.
TEST(TerminalKeys, Utf8CharacterSplitAcrossReadsStillDecodes) {
    TerminalDecoder decoder;
    KeyQueue queue;
    FeedTerminalBytes(decoder, queue, "\xe2", 0);
    // Only 5 ms have passed since the lead byte, so the partial character must survive; dropping
    // it here would push a '?'.
    ExpireTerminalDecoder(decoder, queue, 5);
    FeedTerminalBytes(decoder, queue, "\x96", 10);
    // The age of a character counts from its first byte, at 0, and not from the latest one; 20 ms
    // is still within the limit.
    FeedTerminalBytes(decoder, queue, "\x91", 20);
    EXPECT_EQ(PopKeyString(queue), "\xb0");
    // An empty queue shows that no '?' was pushed for the pieces along the way.
    EXPECT_EQ(PopKeyString(queue), "");
}

// A terminal in a single-byte locale sends each character as its byte in that locale's table.
TEST(TerminalKeys, SingleByteCharactersGoThroughTheLocalesTable) {
    TerminalDecoder decoder;
    decoder.encoding = TerminalEncoding::singleByte;
    // Filling the table with the identity makes it Latin-1: byte 0xE9 has index 0x69 and gives
    // U+00E9.
    for (std::size_t i = 0; i < decoder.highCharacters.size(); ++i)
        decoder.highCharacters[i] = 0x80 + static_cast<char32_t>(i);
    decoder.highCharacters[0xA4 - 0x80] = U'\u20AC';  // Latin-9's euro sign
    KeyQueue queue;
    // Covers both kinds of byte in one read: 0xE9 and 0xC9 go through the table, 'q' bypasses it,
    // 0xA4 becomes a euro sign that code page 437 lacks, and the ESC must still start a sequence
    // in this encoding.
    FeedTerminalBytes(decoder, queue, "\xe9\xc9q\xa4\x1b[B", 0);
    EXPECT_EQ(PopKeyString(queue), "\x82");
    EXPECT_EQ(PopKeyString(queue), "\x90");
    EXPECT_EQ(PopKeyString(queue), "q");
    EXPECT_EQ(PopKeyString(queue), "?");
    // 'P' is 80, the BIOS code of the down arrow.
    EXPECT_EQ(PopKeyString(queue), "\xFFP");
    EXPECT_EQ(PopKeyString(queue), "");
}

// Giving nothing also means consuming the whole sequence. The cases with a trailing "q" check that
// the tail of a rejected or overlong sequence is not typed and that the next key still arrives. A
// number stops growing once it passes 1000, so 123456789 is given up at 1234 and cannot overflow.
TEST(TerminalKeys, UnknownAndBrokenSequencesGiveNothing) {
    // clang-format off
    const SequenceCase cases[] = {
        {"unknown number", "\x1b[99~", ""},
        {"unknown final", "\x1b[Z", ""},
        {"three parameters", "\x1b[1;2;3A", ""},
        {"number before a letter", "\x1b[2A", ""},
        {"huge number", "\x1b[123456789~", ""},
        {"number past int's range", "\x1b[99999999999~", ""},
        {"modifier past int's range", "\x1b[1;99999999999A", ""},
        {"overlong", "\x1b[11111111111111111111111~", ""},
        {"overlong, then a key", "\x1b[1;111111111111111111111111111111111A" "q", Key("q")},
        {"private parameters of a report", "\x1b[?1;2c", ""},
        {"mouse report", "\x1b[<0;10;20M" "q", Key("q")},
        {"focus report", "\x1b[I", ""},
        {"bracketed paste marker", "\x1b[200~", ""},
        {"intermediate byte", "\x1b[1 q" "Q", Key("Q")},
        {"introducer alone", "\x1b[", ""},
        {"single shift alone", "\x1bO", ""},
        {"alt+x", "\x1bx", ""},
        {"alt+up, rxvt", "\x1b\x1b[A", ""},
        {"alt+escape", "\x1b\x1b", ""},
        {"cut by a control byte", "\x1b[1;\r", Key("\r")},
        {"cut by a high byte", "\x1b[\xe9" "q", Key("?") + Key("q")},
        {"cut by a new escape", "\x1b[1\x1b[B", Extended(80)},
        {"cut and left pending", "\x1b[1;5", ""},
        {"console prefix alone", "\x1b[[", ""},
        {"console unknown", "\x1b[[Z", ""},
    };
    // clang-format on
    for (const SequenceCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.expected) << c.name;
}

TEST(TerminalKeys, LoneEscapeWaitsOnlyTheTimeout) {
    TerminalDecoder decoder;
    KeyQueue queue;
    FeedTerminalBytes(decoder, queue, "\x1b", 1000);
    // 39 ms after the Escape a sequence may still follow, so nothing is pushed yet.
    ExpireTerminalDecoder(decoder, queue, 1000 + escapeTimeoutMs - 1);
    EXPECT_EQ(PopKeyString(queue), "");
    ExpireTerminalDecoder(decoder, queue, 1000 + escapeTimeoutMs);
    EXPECT_EQ(PopKeyString(queue), "\x1b");
    // Settling the Escape emptied the decoder, so a later call must not push it a second time.
    ExpireTerminalDecoder(decoder, queue, 5000);
    EXPECT_EQ(PopKeyString(queue), "");
}

TEST(TerminalKeys, SequenceSplitAcrossReadsStillDecodes) {
    TerminalDecoder decoder;
    KeyQueue queue;
    FeedTerminalBytes(decoder, queue, "\x1b", 0);
    ExpireTerminalDecoder(decoder, queue, 10);
    // Feeding also runs the expiry check first; at 12 ms the pending ESC is young enough to be
    // joined by these bytes.
    FeedTerminalBytes(decoder, queue, "[1;", 12);
    FeedTerminalBytes(decoder, queue, "5B", 20);
    // 0x91 is 145, the code of Ctrl+Down: parameter 5 carries the Ctrl bit and 'B' names the key.
    EXPECT_EQ(PopKeyString(queue), "\xFF\x91");
    EXPECT_EQ(PopKeyString(queue), "");
}

TEST(TerminalKeys, EscapeAfterTimeoutThenByteGivesBoth) {
    TerminalDecoder decoder;
    KeyQueue queue;
    FeedTerminalBytes(decoder, queue, "\x1b", 0);
    // Settles the Escape before more bytes come, so the "[A" that follows finds no sequence open
    // and is typed as two characters.
    ExpireTerminalDecoder(decoder, queue, escapeTimeoutMs);
    FeedTerminalBytes(decoder, queue, "[A", escapeTimeoutMs + 1);
    EXPECT_EQ(PopKeyString(queue), "\x1b");
    EXPECT_EQ(PopKeyString(queue), "[");
    EXPECT_EQ(PopKeyString(queue), "A");
}

// The loop reads the terminal once a pass; when a pass comes late, an Escape that has waited out
// the timeout meets the next key's bytes before it was settled, and must still count on its own.
TEST(TerminalKeys, EscapeWaitingPastTheTimeoutIsNotJoinedToLaterBytes) {
    const struct {
        const char* name;
        std::string_view later;
        std::vector<std::string> expected;
    } cases[] = {
        {"q", "q", {"\x1b", "q"}},
        {"a second Escape", "\x1b", {"\x1b", "\x1b"}},
        {"an arrow", "\x1b[A", {"\x1b", "\xFFH"}},
    };
    for (const auto& c : cases) {
        TerminalDecoder decoder;
        KeyQueue queue;
        FeedTerminalBytes(decoder, queue, "\x1b", 0);
        // One millisecond short of the timeout, so the Escape is still pending when the later
        // bytes arrive.
        ExpireTerminalDecoder(decoder, queue, escapeTimeoutMs - 1);
        // No expiry call comes between, so the check inside FeedTerminalBytes must settle the
        // Escape at 50 ms. Without it, ESC and "q" would be read as Alt+q and push nothing.
        FeedTerminalBytes(decoder, queue, c.later, escapeTimeoutMs + 10);
        // The second Escape started at 50 ms and is due at 90, which is exactly this time; the
        // other cases have nothing left pending.
        ExpireTerminalDecoder(decoder, queue, 2 * escapeTimeoutMs + 10);
        std::vector<std::string> keys;
        for (std::string key = PopKeyString(queue); !key.empty(); key = PopKeyString(queue)) keys.push_back(key);
        // Comparing whole vectors checks the order and the number of keys as well as their codes.
        EXPECT_EQ(keys, c.expected) << c.name;
    }
}

}  // namespace
