// Tests of the key queue, the key-string form, the extended key codes and the code page 437 table.
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>

namespace {

// Checks key input from both sides: which number a physical key or a character gives, and which
// string that number becomes once it has passed through the queue. Expected values are literals or
// come from a simple model, and this helper builds the two-byte form from a BIOS code. Each queue
// test works on its own local queue, so the tests share no changing state and can run in any
// order. The translation tests need no queue, since those functions return their code directly.
constexpr std::int32_t Extended(int biosCode) { return biosCode * 256 + 255; }

// Written out rather than taken from keys.h, so that a wrong capacity there shows: 15 keys wait,
// a 16th drops the oldest.
constexpr int keysKept = 15;

TEST(KeyQueue, PopsInPushOrderThenReadsEmpty) {
    KeyQueue queue;
    EXPECT_EQ(PopKeyString(queue), "");
    PushKeyCode(queue, 27);
    // 72 * 256 + 255 is 18687, or 0x48FF. The low byte comes out first, so the string is 0xFF and
    // then 0x48, which is 'H'.
    PushKeyCode(queue, Extended(72));
    PushKeyCode(queue, 113);
    EXPECT_EQ(PopKeyString(queue), "\x1b");
    EXPECT_EQ(PopKeyString(queue), "\xFFH");
    EXPECT_EQ(PopKeyString(queue), "q");
    EXPECT_EQ(PopKeyString(queue), "");
    // A second pop on the empty queue shows that the first one did not push the size below zero.
    EXPECT_EQ(PopKeyString(queue), "");
}

TEST(KeyQueue, SixteenthPushDropsTheOldest) {
    KeyQueue queue;
    // Pushes 1 to 16 into room for 15, so code 1 is lost and the pops below start at 2.
    for (int code = 1; code <= keysKept + 1; ++code) PushKeyCode(queue, code);
    for (int code = 2; code <= keysKept + 1; ++code) {
        EXPECT_EQ(PopKeyString(queue), std::string(1, static_cast<char>(code))) << "code " << code;
    }
    EXPECT_EQ(PopKeyString(queue), "");
}

// Pushes and pops in an uneven rhythm so head and tail wrap many times, full and not.
TEST(KeyQueue, KeepsOrderAcrossWrapAround) {
    KeyQueue queue;
    // A plain model of the queue, holding the strings that should still be waiting, oldest first.
    std::deque<std::string> expected;
    int next = 1;
    for (int round = 0; round < 60; ++round) {
        // Every fifth round adds 20 pushes, more than the queue holds, so it overflows; the others
        // push 0 to 6. Round 0 pushes 20, keeps 15 and pops 1, leaving 14.
        const int pushes = round % 7 + (round % 5 == 0 ? 20 : 0);
        // Codes run from 1 to 250 and start again at 1. They skip 0, whose string would look like
        // an empty queue, and each stays a single byte.
        for (int i = 0; i < pushes; ++i, next = next % 250 + 1) {
            PushKeyCode(queue, next);
            expected.push_back(std::string(1, static_cast<char>(next)));
            if (expected.size() > static_cast<std::size_t>(keysKept)) expected.pop_front();
        }
        const int pops = round % 4 + 1;
        for (int i = 0; i < pops; ++i) {
            const std::string want = expected.empty() ? "" : expected.front();
            if (!expected.empty()) expected.pop_front();
            // Stops at the first mismatch, because every later pop would be compared out of step
            // with the model.
            ASSERT_EQ(PopKeyString(queue), want) << "round " << round;
        }
    }
}

// Codes staged in one queue and moved into another end up as if each had been pushed there: the
// newest fifteen of both, in order, whatever either held and wherever its head stood.
TEST(KeyQueue, MovedCodesKeepTheOrderAndTheDropOfTheOldest) {
    for (int waiting = 0; waiting <= keysKept; waiting += 5) {
        for (int staged = 0; staged <= keysKept + 4; staged += 3) {
            KeyQueue queue;
            KeyQueue stage;
            std::deque<std::string> expected;
            // Heads away from the start of the array.
            for (int i = 0; i < 7; ++i) PushKeyCode(stage, 'x');
            for (int i = 0; i < 7; ++i) PopKeyString(stage);
            auto push = [&](KeyQueue& into, int code) {
                PushKeyCode(into, code);
                expected.push_back(std::string(1, static_cast<char>(code)));
            };
            for (int i = 0; i < waiting; ++i) push(queue, 'a' + i % 26);
            for (int i = 0; i < staged; ++i) push(stage, 'A' + i % 26);
            while (expected.size() > static_cast<std::size_t>(keysKept)) expected.pop_front();
            MoveKeyCodes(stage, queue);
            EXPECT_EQ(PopKeyString(stage), "") << waiting << " waiting, " << staged << " staged";
            for (const std::string& want : expected)
                EXPECT_EQ(PopKeyString(queue), want) << waiting << " waiting, " << staged << " staged";
            EXPECT_EQ(PopKeyString(queue), "") << waiting << " waiting, " << staged << " staged";
        }
    }
}

// Code 0 takes its place in the queue and reads as "".
TEST(KeyQueue, ZeroCodeReadsEmptyAndKeepsItsPlace) {
    KeyQueue queue;
    PushKeyCode(queue, 0);
    PushKeyCode(queue, 'a');
    // If code 0 were skipped on the way in or out, this pop would already give "a".
    EXPECT_EQ(PopKeyString(queue), "");
    EXPECT_EQ(PopKeyString(queue), "a");
}

TEST(KeyString, FormOfEachCodeRange) {
    struct Case {
        std::int32_t code;
        std::string keyString;
    };
    // 256 is 0x0100, so its string starts with a zero byte; the explicit length of 2 keeps
    // std::string from ending there.
    const Case cases[] = {
        {0, ""},
        {-1, ""},
        {1, "\x01"},
        {27, "\x1b"},
        {113, "q"},
        {255, "\xFF"},
        {256, std::string("\x00\x01", 2)},
        {Extended(72), "\xFFH"},
        {Extended(80), "\xFFP"},
        {closeRequestCode, "\xFFk"},
        {0x7FFF, "\xFF\x7F"},
        {0x12345FF, "\xFF\x45"},  // bits above 15 are not part of the string
    };
    for (const Case& c : cases) EXPECT_EQ(KeyStringOfCode(c.code), c.keyString) << "code " << c.code;
}

constexpr int none = -1;

// Scan codes as the keyboard sends them, so that the named keys are checked against them too.
struct ExtendedCase {
    const char* key;
    int scanCode;
    bool extended;
    int plain, shift, ctrl, alt;  // BIOS codes, none where the key gives nothing
};

// Cursor keys and their keypad twins agree in the plain and Ctrl columns, but the keypad has
// nothing under Shift or Alt. A translation that ignored the flag would fail on those two columns.
const ExtendedCase ExtendedCases[] = {
    {"Up", 0x48, true, 72, 72, 141, 152},
    {"Down", 0x50, true, 80, 80, 145, 160},
    {"Left", 0x4B, true, 75, 75, 115, 155},
    {"Right", 0x4D, true, 77, 77, 116, 157},
    {"Home", 0x47, true, 71, 71, 119, 151},
    {"End", 0x4F, true, 79, 79, 117, 159},
    {"Page Up", 0x49, true, 73, 73, 132, 153},
    {"Page Down", 0x51, true, 81, 81, 118, 161},
    {"Insert", 0x52, true, 82, 82, 146, 162},
    {"Delete", 0x53, true, 83, 83, 147, 163},
    {"keypad 8", 0x48, false, 72, none, 141, none},
    {"keypad 2", 0x50, false, 80, none, 145, none},
    {"keypad 4", 0x4B, false, 75, none, 115, none},
    {"keypad 6", 0x4D, false, 77, none, 116, none},
    {"keypad 7", 0x47, false, 71, none, 119, none},
    {"keypad 1", 0x4F, false, 79, none, 117, none},
    {"keypad 9", 0x49, false, 73, none, 132, none},
    {"keypad 3", 0x51, false, 81, none, 118, none},
    {"keypad 0", 0x52, false, 82, none, 146, none},
    {"keypad .", 0x53, false, 83, none, 147, none},
    {"keypad 5", 0x4C, false, 76, none, 143, none},
    {"F1", 0x3B, false, 59, 84, 94, 104},
    {"F2", 0x3C, false, 60, 85, 95, 105},
    {"F3", 0x3D, false, 61, 86, 96, 106},
    {"F4", 0x3E, false, 62, 87, 97, 107},
    {"F5", 0x3F, false, 63, 88, 98, 108},
    {"F6", 0x40, false, 64, 89, 99, 109},
    {"F7", 0x41, false, 65, 90, 100, 110},
    {"F8", 0x42, false, 66, 91, 101, 111},
    {"F9", 0x43, false, 67, 92, 102, 112},
    {"F10", 0x44, false, none, none, none, none},
    {"F11", 0x57, false, 133, 135, 137, 139},
    {"F12", 0x58, false, 134, 136, 138, 140},
    {"Shift+Tab", 0x0F, false, none, 15, 148, 165},
    {"letter Q", 0x10, false, none, none, none, 16},
    {"left Shift", 0x2A, false, none, none, none, none},
    {"right Shift", 0x36, false, none, none, none, none},
    {"left Ctrl", 0x1D, false, none, none, none, none},
    {"right Ctrl", 0x1D, true, none, none, none, none},
    {"left Alt", 0x38, false, none, none, none, none},
    {"right Alt", 0x38, true, none, none, none, none},
    {"Caps Lock", 0x3A, false, none, none, none, none},
    {"Num Lock", 0x45, false, none, none, none, none},
};

// Extended(-1) would also come to -1, the present value of noKeyCode; the explicit branch keeps
// the table from relying on that.
std::int32_t CodeOf(int biosCode) { return biosCode == none ? noKeyCode : Extended(biosCode); }

// The column is the first modifier held in the order Alt, Ctrl, Shift; Alt without Ctrl gives
// nothing at all.
TEST(ExtendedKeyCode, EveryKeyInEveryColumn) {
    for (const ExtendedCase& c : ExtendedCases) {
        SCOPED_TRACE(c.key);
        auto code = [&](bool shift, bool ctrl, bool alt) {
            return ExtendedKeyCode(PhysicalKeyOf(c.scanCode, c.extended), KeyModifiers{shift, ctrl, alt});
        };
        EXPECT_EQ(code(false, false, false), CodeOf(c.plain)) << "plain";
        EXPECT_EQ(code(true, false, false), CodeOf(c.shift)) << "Shift";
        EXPECT_EQ(code(false, true, false), CodeOf(c.ctrl)) << "Ctrl";
        EXPECT_EQ(code(true, true, false), CodeOf(c.ctrl)) << "Ctrl+Shift";
        EXPECT_EQ(code(false, true, true), CodeOf(c.alt)) << "Ctrl+Alt";
        EXPECT_EQ(code(true, true, true), CodeOf(c.alt)) << "Ctrl+Alt+Shift";
        EXPECT_EQ(code(false, false, true), noKeyCode) << "Alt";
        EXPECT_EQ(code(true, false, true), noKeyCode) << "Alt+Shift";
    }
}

TEST(ExtendedKeyCode, ScanCodesOutsideTheSetGiveNothing) {
    for (int scanCode : {-1, 0, 0x80, 0xC8, 0xE048, 100000}) {
        for (bool extended : {false, true}) {
            const PhysicalKey key = PhysicalKeyOf(scanCode, extended);
            EXPECT_EQ(key, PhysicalKey::none) << scanCode;
            EXPECT_EQ(ExtendedKeyCode(key, KeyModifiers{}), noKeyCode) << scanCode;
            EXPECT_EQ(ExtendedKeyCode(key, KeyModifiers{false, true, false}), noKeyCode) << scanCode;
        }
    }
}

TEST(UnicodeToCp437, UpperHalfLandsOnItsOwnByte) {
    struct Case {
        char32_t character;
        std::uint8_t byte;
    };
    // clang-format off
    const Case cases[] = {
        {U'\u00C7', 0x80},  // first of the upper half
        {U'\u00FC', 0x81},
        {U'\u00E9', 0x82},
        {U'\u00C9', 0x90},
        {U'\u20A7', 0x9E},
        {U'\u0192', 0x9F},
        {U'\u2310', 0xA9},
        {U'\u2591', 0xB0},
        {U'\u2557', 0xBB},
        {U'\u2569', 0xCA},
        {U'\u2588', 0xDB},
        {U'\u03B1', 0xE0},
        {U'\u00DF', 0xE1},
        {U'\u00B5', 0xE6},
        {U'\u2248', 0xF7},
        {U'\u25A0', 0xFE},
        {U'\u00A0', 0xFF},  // last
        {U'\u20AC', '?'},   // not in the code page
        {U'\u00A4', '?'},   // Latin-1 but not in the code page
        {U'\u03BC', '?'},   // Greek mu: the code page holds the micro sign only
        {U'\u044F', '?'},
        {U'\uFFFD', '?'},
        {U'\U0001F600', '?'},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(UnicodeToCp437(c.character), c.byte) << "U+" << std::hex << static_cast<unsigned>(c.character);
    }
}

TEST(UnicodeToCp437, AsciiAndControlCodesUnchanged) {
    // Stops before 0x80, where code page 437 and Unicode part: byte 0x80 stands for U+00C7.
    for (char32_t c = 0; c < 0x80; ++c) EXPECT_EQ(UnicodeToCp437(c), c);
}

TEST(UnicodeToCp437, EveryByteRoundTrips) {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    // Passing for all 256 bytes also proves that no two bytes share a code point, as one of them
    // would come back as the other.
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t character = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(UnicodeToCp437(character), byte) << "byte " << byte;
    }
}

TEST(CharacterKeyCode, CodePageByteUnlessAltWithoutCtrl) {
    const KeyModifiers plain{false, false, false};
    const KeyModifiers shift{true, false, false};
    const KeyModifiers ctrl{false, true, false};
    const KeyModifiers alt{false, false, true};
    const KeyModifiers ctrlAlt{false, true, true};
    EXPECT_EQ(CharacterKeyCode(U'q', plain), 113);
    EXPECT_EQ(CharacterKeyCode(U'Q', shift), 81);
    // The character arrives already turned into its control code, 0x11, and holding Ctrl does not
    // change it further.
    EXPECT_EQ(CharacterKeyCode(U'\x11', ctrl), 17);
    EXPECT_EQ(CharacterKeyCode(U'\u00E9', plain), 0x82);
    // A character outside the code page still enqueues '?'; only the system-key rule gives
    // noKeyCode.
    EXPECT_EQ(CharacterKeyCode(U'\u20AC', ctrlAlt), '?');
    // Ctrl+Alt must let characters through, since Windows reports AltGr that way and some layouts
    // type '@' with it.
    EXPECT_EQ(CharacterKeyCode(U'@', ctrlAlt), '@');
    // 0 is a real code that takes a place in the queue, unlike noKeyCode, which is -1.
    EXPECT_EQ(CharacterKeyCode(0, ctrl), 0);
    EXPECT_EQ(CharacterKeyCode(U'q', alt), noKeyCode);
    EXPECT_EQ(CharacterKeyCode(U'\x1b', KeyModifiers{true, false, true}), noKeyCode);
}

}  // namespace
