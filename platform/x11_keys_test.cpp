// Tests of the X key press translation, with the facts an X server reports for each press.
#include "platform/x11_keys.h"

#include "platform/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

// The low byte is the marker 255 and the next one the key's code: Extended(72) is 72 * 256 + 255 =
// 18687, or 0x48FF. Codes from 128 up pass the range of a signed 16-bit number, as Extended(141) =
// 36351 does, hence the 32-bit type.
constexpr std::int32_t Extended(int biosCode) { return biosCode * 256 + 255; }

// Short names for the modifier bits, so that the table can combine them with |, as in `ctrl |
// numLock`.
constexpr unsigned shift = x11ShiftMask;
constexpr unsigned lock = x11LockMask;
constexpr unsigned ctrl = x11ControlMask;
constexpr unsigned alt = x11Mod1Mask;
constexpr unsigned numLock = x11NumLockMask;

// Keysyms as the X server reports them.
constexpr unsigned long xkEscape = 0xFF1B;
constexpr unsigned long xkUp = 0xFF52;
constexpr unsigned long xkDown = 0xFF54;
// The keypad has keysyms of its own, and the same key reports a different one by Num Lock and
// Shift: xkKpUp when it acts as an arrow, xkKp8 when it types a digit.
constexpr unsigned long xkKpUp = 0xFF97;
constexpr unsigned long xkKpDown = 0xFF99;
constexpr unsigned long xkKpDelete = 0xFF9F;
constexpr unsigned long xkKpDecimal = 0xFFAE;
constexpr unsigned long xkKpDivide = 0xFFAF;
constexpr unsigned long xkKp1 = 0xFFB1;
constexpr unsigned long xkKp2 = 0xFFB2;
constexpr unsigned long xkKp8 = 0xFFB8;
constexpr unsigned long xkF1 = 0xFFBE;
constexpr unsigned long xkF10 = 0xFFC7;
constexpr unsigned long xkShiftL = 0xFFE1;
constexpr unsigned long xkControlL = 0xFFE3;
constexpr unsigned long xkCapsLock = 0xFFE5;
constexpr unsigned long xkAltL = 0xFFE9;
constexpr unsigned long xkNumLock = 0xFF7F;
constexpr unsigned long xkDelete = 0xFFFF;
constexpr unsigned long xkIsoLeftTab = 0xFE20;
constexpr unsigned long xkDeadCircumflex = 0xFE52;
// Equal to the character's Unicode number, U+20AC. The Greek and Cyrillic keysyms below are not:
// they come from X's older per-alphabet sets, where alpha is 0x07E1 rather than U+03B1.
constexpr unsigned long xkEuroSign = 0x20AC;
constexpr unsigned long xkGreekAlpha = 0x07E1;
constexpr unsigned long xkCyrillicYa = 0x06D1;
constexpr unsigned long xkAudioRaiseVolume = 0x1008FF13;

// One key press as the server describes it, with the codes it must put on the queue.
struct Case {
    const char* what;
    // The XKB name of the key's position, not of its symbol, so AE02 appears with both '2' and e
    // acute. XKB pads names to four bytes with NULs; the padded rows expect the same codes as the
    // plain ones.
    std::string_view keyName;
    // What the press types as text. A view with a length, because a NUL can be the typed byte:
    // "\0"sv holds one byte, while a plain "\0" would convert to an empty view.
    std::string_view lookupBytes;
    // Needed beside the bytes, which can be ambiguous: Ctrl+[ and Ctrl+3 both arrive with \x1b,
    // yet the first must give 27 and the second nothing.
    unsigned long keysym;
    // Needed beside the keysym: keypad 8 reports xkKp8 both with Num Lock and with Shift alone,
    // but only the Num Lock press is expected to give '8'.
    unsigned state;
    // In queue order; an empty list means that the press must leave the queue empty.
    std::vector<std::int32_t> codes;
};

// The rows vary one fact at a time around a few keys. Locks must not disturb a key: Ctrl+q gives
// 17 with or without them. Alt alone silences a press, while Ctrl with Alt does not: Up gives
// Extended(72) plain, Extended(141) with Ctrl, Extended(152) with both and nothing with Alt.
// Characters are expected in a code page's numbering, so e acute goes in as 0xE9 and comes out as
// 0x82, and one that the page lacks becomes '?'. The keysym 0x01002591 is 0x01000000 plus the
// Unicode number 0x2591.
const Case cases[] = {
    {"Escape", "ESC", "\x1b", xkEscape, 0, {27}},
    {"Escape, locks on", "ESC", "\x1b", xkEscape, lock | numLock, {27}},
    {"q", "AD01", "q", 'q', 0, {113}},
    {"q, Num Lock on", "AD01", "q", 'q', numLock, {113}},
    {"Shift+q", "AD01", "Q", 'Q', shift, {81}},
    {"q, Caps Lock on", "AD01", "Q", 'Q', lock, {81}},
    {"Shift+q, Caps Lock on", "AD01", "q", 'q', shift | lock, {113}},
    {"Ctrl+q", "AD01", "\x11", 'q', ctrl, {17}},
    {"Ctrl+q, locks on", "AD01", "\x11", 'q', ctrl | lock | numLock, {17}},
    {"Alt+q", "AD01", "q", 'q', alt, {}},
    {"Alt+q, locks on", "AD01", "q", 'q', alt | lock | numLock, {}},
    {"Alt+Escape", "ESC", "\x1b", xkEscape, alt, {}},
    {"Ctrl+Alt+q", "AD01", "\x11", 'q', ctrl | alt, {17}},
    {"Ctrl+Alt+e typing a euro sign", "AD03", "", xkEuroSign, ctrl | alt, {'?'}},
    {"e acute, French layout", "AE02", "\xE9", 0xE9, 0, {0x82}},
    {"Ctrl+[", "AD11", "\x1b", '[', ctrl, {27}},
    {"Ctrl+Space", "SPCE", "\0"sv, ' ', ctrl, {0}},
    {"Ctrl+@", "AE02", "\0"sv, '@', ctrl | shift, {0}},
    {"two bytes from one press", "AD01", "ab", 'a', 0, {'a', 'b'}},
    {"Greek alpha, no bytes", "AC01", "", xkGreekAlpha, 0, {0xE0}},
    {"Unicode keysym light shade", "AC01", "", 0x01002591, 0, {0xB0}},
    {"Cyrillic ya, not in the code page", "AC01", "", xkCyrillicYa, 0, {'?'}},
    {"euro sign, not in the code page", "AD03", "", xkEuroSign, 0, {'?'}},
    {"Up", "UP", "", xkUp, 0, {Extended(72)}},
    {"Up, locks on", "UP", "", xkUp, lock | numLock, {Extended(72)}},
    {"Up, name padded as XKB stores it", "UP\0\0"sv, "", xkUp, 0, {Extended(72)}},
    {"Ctrl+keypad 8, Num Lock on, name padded", "KP8\0"sv, "\x7f", xkKp8, ctrl | numLock, {Extended(141)}},
    {"Shift+Up", "UP", "", xkUp, shift, {Extended(72)}},
    {"Ctrl+Up", "UP", "", xkUp, ctrl, {Extended(141)}},
    {"Ctrl+Alt+Up", "UP", "", xkUp, ctrl | alt, {Extended(152)}},
    {"Alt+Up", "UP", "", xkUp, alt, {}},
    {"Down", "DOWN", "", xkDown, 0, {Extended(80)}},
    {"Shift+Down", "DOWN", "", xkDown, shift | numLock, {Extended(80)}},
    {"Ctrl+Down", "DOWN", "", xkDown, ctrl, {Extended(145)}},
    {"Ctrl+Alt+Down", "DOWN", "", xkDown, ctrl | alt, {Extended(160)}},
    {"Alt+Down", "DOWN", "", xkDown, alt, {}},
    {"keypad 8, Num Lock off", "KP8", "", xkKpUp, 0, {Extended(72)}},
    {"Ctrl+keypad 8, Num Lock off", "KP8", "", xkKpUp, ctrl, {Extended(141)}},
    {"keypad 8, Num Lock off, Caps Lock on", "KP8", "", xkKpUp, lock, {Extended(72)}},
    {"Shift+keypad 8, Num Lock off (X types 8)", "KP8", "8", xkKp8, shift, {}},
    {"keypad 8, Num Lock on", "KP8", "8", xkKp8, numLock, {'8'}},
    {"Shift+keypad 8, Num Lock on", "KP8", "", xkKpUp, shift | numLock, {}},
    {"Ctrl+keypad 8, Num Lock on (X types DEL)", "KP8", "\x7f", xkKp8, ctrl | numLock, {Extended(141)}},
    {"keypad 2, Num Lock off", "KP2", "", xkKpDown, 0, {Extended(80)}},
    {"Ctrl+keypad 2, Num Lock off", "KP2", "", xkKpDown, ctrl, {Extended(145)}},
    {"Shift+keypad 2, Num Lock off (X types 2)", "KP2", "2", xkKp2, shift, {}},
    {"keypad 2, Num Lock on", "KP2", "2", xkKp2, numLock, {'2'}},
    {"Ctrl+keypad 2, Num Lock on (X types NUL)", "KP2", "\0"sv, xkKp2, ctrl | numLock, {Extended(145)}},
    {"Ctrl+keypad 1, Num Lock on", "KP1", "1", xkKp1, ctrl | numLock, {Extended(117)}},
    {"Ctrl+keypad /", "KPDV", "/", xkKpDivide, ctrl, {'/'}},
    {"keypad /", "KPDV", "/", xkKpDivide, numLock, {'/'}},
    {"Delete (X types DEL)", "DELE", "\x7f", xkDelete, 0, {Extended(83)}},
    {"Ctrl+Alt+Delete", "DELE", "\x7f", xkDelete, ctrl | alt, {Extended(163)}},
    {"keypad Delete, Num Lock off", "KPDL", "", xkKpDelete, 0, {Extended(83)}},
    {"keypad decimal point, Num Lock on", "KPDL", ".", xkKpDecimal, numLock, {'.'}},
    {"F1", "FK01", "", xkF1, 0, {Extended(59)}},
    {"F1, Caps Lock on", "FK01", "", xkF1, lock, {Extended(59)}},
    {"Shift+F1", "FK01", "", xkF1, shift, {Extended(84)}},
    {"F10", "FK10", "", xkF10, 0, {}},
    {"Shift+F10", "FK10", "", xkF10, shift, {}},
    {"Ctrl+F10", "FK10", "", xkF10, ctrl, {}},
    {"Ctrl+Alt+F10", "FK10", "", xkF10, ctrl | alt, {}},
    {"Shift+Tab", "TAB", "", xkIsoLeftTab, shift, {Extended(15)}},
    {"Ctrl+2 types NUL", "AE02", "\0"sv, '2', ctrl, {0}},
    {"Ctrl+6 types RS", "AE06", "\x1e", '6', ctrl, {30}},
    {"Ctrl+3 (X types ESC)", "AE03", "\x1b", '3', ctrl, {}},
    {"Ctrl+8 (X types DEL)", "AE08", "\x7f", '8', ctrl, {}},
    {"Ctrl+/ (X types US)", "AB10", "\x1f", '/', ctrl, {}},
    {"Ctrl+1 types 1", "AE01", "1", '1', ctrl, {'1'}},
    {"left Shift alone", "LFSH", "", xkShiftL, 0, {}},
    {"left Ctrl with Shift held", "LCTL", "", xkControlL, shift, {}},
    {"left Alt alone", "LALT", "", xkAltL, 0, {}},
    {"Caps Lock", "CAPS", "", xkCapsLock, 0, {}},
    {"Num Lock", "NMLK", "", xkNumLock, numLock, {}},
    {"dead circumflex", "AD11", "", xkDeadCircumflex, 0, {}},
    {"a vendor key", "I123", "", xkAudioRaiseVolume, 0, {}},
    {"an unnamed key", "", "", xkAudioRaiseVolume, 0, {}},
};

// Reads the codes from oldest to newest without removing them, so the queue can be const.
std::vector<std::int32_t> QueuedCodes(const KeyQueue& queue) {
    std::vector<std::int32_t> codes;
    for (int i = 0; i < queue.size; ++i) {
        // The queue is a ring: with the head in the last slot and two codes held, the second is
        // read from slot 0.
        codes.push_back(queue.codes[static_cast<std::size_t>((queue.head + i) % keyQueueCapacity)]);
    }
    return codes;
}

TEST(TranslateX11KeyPress, EachPressEnqueuesItsCodes) {
    for (const Case& c : cases) {
        // A fresh queue for each row, so that codes left by one press cannot show up in the next.
        KeyQueue queue;
        TranslateX11KeyPress(queue, X11KeyPress{c.keyName, c.lookupBytes, c.keysym, c.state});
        // Comparing whole vectors checks the number of codes as well as their values and order.
        // EXPECT lets the remaining rows run after a failure, and `what` tells which row failed.
        EXPECT_EQ(QueuedCodes(queue), c.codes) << c.what;
    }
}

// The codes a press enqueues read back as the key strings the frame loop compares.
TEST(TranslateX11KeyPress, ArrowsAndQuitKeysReadAsTheirKeyStrings) {
    // Shared by all four presses, so the test also covers that keys come out in the order they
    // went in.
    KeyQueue queue;
    TranslateX11KeyPress(queue, X11KeyPress{"UP", "", xkUp, numLock});
    TranslateX11KeyPress(queue, X11KeyPress{"KP2", "", xkKpDown, 0});
    // The Caps Lock bit is set but the byte and keysym are lower case, and "q" is expected: the
    // letter's case comes from what the server reports, not from the lock bit.
    TranslateX11KeyPress(queue, X11KeyPress{"AD01", "q", 'q', lock});
    TranslateX11KeyPress(queue, X11KeyPress{"ESC", "\x1b", xkEscape, 0});
    // Extended(72) reads back as its low byte 0xFF followed by 72, which is 'H'; the keypad's
    // Extended(80) below ends in 'P' in the same way. Neither letter is a hex digit, so the \xFF
    // escape stops before it.
    EXPECT_EQ(PopKeyString(queue), "\xFFH");
    EXPECT_EQ(PopKeyString(queue), "\xFFP");
    EXPECT_EQ(PopKeyString(queue), "q");
    EXPECT_EQ(PopKeyString(queue), "\x1b");
    // An empty queue gives an empty string, which also shows that the four presses left nothing
    // extra behind.
    EXPECT_EQ(PopKeyString(queue), "");
}

}  // namespace
