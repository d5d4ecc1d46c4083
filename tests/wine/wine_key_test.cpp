// Every key of the BIOS code table, alone and with Shift, Ctrl and Ctrl+Alt, typed through XTEST
// into the key log tool running under Wine over the Win32 layer, and compared with what the X11
// layer's translation gives for the very same X key press, but where the two window systems
// disagree on whether a chord types a character. The codes seen are written to a record file
// beside the test. No window manager: openbox would take some of these chords.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "platform/x11_platform.h"
#include "tests/wine/wine_session.h"
#include "tests/x_session.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

struct NamedKey {
    PhysicalKey key;
    const char* name;
};

// The keys that have a BIOS code in some column.
const NamedKey BiosTableKeys[] = {
    {PhysicalKey::escape, "Escape"},
    {PhysicalKey::digit1, "1"},
    {PhysicalKey::digit2, "2"},
    {PhysicalKey::digit3, "3"},
    {PhysicalKey::digit4, "4"},
    {PhysicalKey::digit5, "5"},
    {PhysicalKey::digit6, "6"},
    {PhysicalKey::digit7, "7"},
    {PhysicalKey::digit8, "8"},
    {PhysicalKey::digit9, "9"},
    {PhysicalKey::digit0, "0"},
    {PhysicalKey::minus, "minus"},
    {PhysicalKey::equals, "equals"},
    {PhysicalKey::backspace, "Backspace"},
    {PhysicalKey::tab, "Tab"},
    {PhysicalKey::q, "Q"},
    {PhysicalKey::w, "W"},
    {PhysicalKey::e, "E"},
    {PhysicalKey::r, "R"},
    {PhysicalKey::t, "T"},
    {PhysicalKey::y, "Y"},
    {PhysicalKey::u, "U"},
    {PhysicalKey::i, "I"},
    {PhysicalKey::o, "O"},
    {PhysicalKey::p, "P"},
    {PhysicalKey::leftBracket, "["},
    {PhysicalKey::rightBracket, "]"},
    {PhysicalKey::enter, "Enter"},
    {PhysicalKey::a, "A"},
    {PhysicalKey::s, "S"},
    {PhysicalKey::d, "D"},
    {PhysicalKey::f, "F"},
    {PhysicalKey::g, "G"},
    {PhysicalKey::h, "H"},
    {PhysicalKey::j, "J"},
    {PhysicalKey::k, "K"},
    {PhysicalKey::l, "L"},
    {PhysicalKey::semicolon, ";"},
    {PhysicalKey::apostrophe, "'"},
    {PhysicalKey::graveAccent, "`"},
    {PhysicalKey::backslash, "\\"},
    {PhysicalKey::z, "Z"},
    {PhysicalKey::x, "X"},
    {PhysicalKey::c, "C"},
    {PhysicalKey::v, "V"},
    {PhysicalKey::b, "B"},
    {PhysicalKey::n, "N"},
    {PhysicalKey::m, "M"},
    {PhysicalKey::comma, ","},
    {PhysicalKey::period, "."},
    {PhysicalKey::slash, "/"},
    {PhysicalKey::keypadMultiply, "keypad *"},
    {PhysicalKey::f1, "F1"},
    {PhysicalKey::f2, "F2"},
    {PhysicalKey::f3, "F3"},
    {PhysicalKey::f4, "F4"},
    {PhysicalKey::f5, "F5"},
    {PhysicalKey::f6, "F6"},
    {PhysicalKey::f7, "F7"},
    {PhysicalKey::f8, "F8"},
    {PhysicalKey::f9, "F9"},
    {PhysicalKey::f10, "F10"},
    {PhysicalKey::keypad7, "keypad 7"},
    {PhysicalKey::keypad8, "keypad 8"},
    {PhysicalKey::keypad9, "keypad 9"},
    {PhysicalKey::keypadMinus, "keypad -"},
    {PhysicalKey::keypad4, "keypad 4"},
    {PhysicalKey::keypad5, "keypad 5"},
    {PhysicalKey::keypad6, "keypad 6"},
    {PhysicalKey::keypadPlus, "keypad +"},
    {PhysicalKey::keypad1, "keypad 1"},
    {PhysicalKey::keypad2, "keypad 2"},
    {PhysicalKey::keypad3, "keypad 3"},
    {PhysicalKey::keypad0, "keypad 0"},
    {PhysicalKey::keypadPeriod, "keypad ."},
    {PhysicalKey::f11, "F11"},
    {PhysicalKey::f12, "F12"},
    {PhysicalKey::keypadEnter, "keypad Enter"},
    {PhysicalKey::keypadDivide, "keypad /"},
    {PhysicalKey::printScreen, "Print Screen"},
    {PhysicalKey::home, "Home"},
    {PhysicalKey::up, "Up"},
    {PhysicalKey::pageUp, "Page Up"},
    {PhysicalKey::left, "Left"},
    {PhysicalKey::right, "Right"},
    {PhysicalKey::end, "End"},
    {PhysicalKey::down, "Down"},
    {PhysicalKey::pageDown, "Page Down"},
    {PhysicalKey::insert, "Insert"},
    {PhysicalKey::deleteKey, "Delete"},
};

// X keycodes of the servers here (evdev): scan code + 8 for the unprefixed keys.
int X11Keycode(const NamedKey& named) {
    if (!IsExtendedKey(named.key)) return ScanCodeOf(named.key) + 8;
    switch (named.key) {
        case PhysicalKey::keypadEnter: return 104;
        case PhysicalKey::keypadDivide: return 106;
        case PhysicalKey::printScreen: return 107;
        case PhysicalKey::home: return 110;
        case PhysicalKey::up: return 111;
        case PhysicalKey::pageUp: return 112;
        case PhysicalKey::left: return 113;
        case PhysicalKey::right: return 114;
        case PhysicalKey::end: return 115;
        case PhysicalKey::down: return 116;
        case PhysicalKey::pageDown: return 117;
        case PhysicalKey::insert: return 118;
        case PhysicalKey::deleteKey: return 119;
        default: return 0;
    }
}

constexpr int shiftKeycode = 50;
constexpr int controlKeycode = 37;
constexpr int altKeycode = 64;

struct Column {
    const char* name;
    std::vector<int> modifierKeycodes;
    unsigned state;  // the X modifier mask those keys give
};

// Alt alone is left out: both layers give nothing for any key with it (system keys), and under
// Windows Alt+F4 is the system's own close command.
const Column Columns[] = {
    {"plain", {}, 0},
    {"shift", {shiftKeycode}, ShiftMask},
    {"ctrl", {controlKeycode}, ControlMask},
    {"ctrl+alt", {controlKeycode, altKeycode}, ControlMask | Mod1Mask},
};

// Plain F1 follows every chord: its code (FF 3B) comes from no other chord, so it marks where
// one chord's codes end.
const NamedKey markerKey = {PhysicalKey::f1, "F1"};
const std::string markerLine = "key FF 3B";

void Press(Display* display, int keycode, bool down) {
    XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), down ? True : False, CurrentTime);
}

void TypeChord(Display* display, const Column& column, const NamedKey& key) {
    for (int modifier : column.modifierKeycodes) Press(display, modifier, true);
    Press(display, X11Keycode(key), true);
    Press(display, X11Keycode(key), false);
    for (auto modifier = column.modifierKeycodes.rbegin(); modifier != column.modifierKeycodes.rend(); ++modifier)
        Press(display, *modifier, false);
    Press(display, X11Keycode(markerKey), true);
    Press(display, X11Keycode(markerKey), false);
    XSync(display, False);
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char digits[4];
    for (char byte : bytes) {
        std::snprintf(digits, sizeof digits, " %02X", static_cast<unsigned char>(byte));
        out += digits;
    }
    return out;
}

// The X11 layer's key strings for one press, each as the key log writes it.
std::vector<std::string> X11LayerKeys(Display* display, X11Keyboard& keyboard, const Column& column,
                                      const NamedKey& key) {
    XKeyEvent event{};
    event.type = KeyPress;
    event.display = display;
    event.keycode = static_cast<unsigned>(X11Keycode(key));
    event.state = column.state;
    KeyQueue queue;
    X11TranslateKeyPress(keyboard, display, queue, event);
    std::vector<std::string> keys;
    for (std::string code = PopKeyString(queue); !code.empty(); code = PopKeyString(queue))
        keys.push_back("key" + Hex(code));
    return keys;
}

std::vector<std::string> KeysOfCode(std::int32_t code) {
    if (code == noKeyCode) return {};
    return {"key" + Hex(KeyStringOfCode(code))};
}

// Chords that Windows' US layout (under Wine) and X's disagree on whether they type a character.
// Where Windows types none, the Win32 layer gives the BIOS code of the key for those modifiers.
struct CharacterDisagreement {
    const char* key;
    const char* column;
    int windowsCharacter;  // -1: Windows types no character
};
const CharacterDisagreement CharacterDisagreements[] = {
    {"1", "ctrl", -1},      {"2", "ctrl", -1},       {"6", "ctrl", -1},
    {"9", "ctrl", -1},      {"0", "ctrl", -1},       {"minus", "ctrl", -1},
    {"equals", "ctrl", -1}, {"Tab", "ctrl", -1},     {";", "ctrl", -1},
    {"'", "ctrl", -1},      {",", "ctrl", -1},       {".", "ctrl", -1},
    {"Tab", "shift", '\t'}, {"Enter", "ctrl", '\n'}, {"keypad Enter", "ctrl", '\n'},
};

// The keys for which Xvfb's keymap turns Ctrl+Alt into a virtual-terminal or video-mode switch
// keysym: Wine sends no key message for those.
bool IsSwitchChord(const NamedKey& key, const Column& column) {
    const int scanCode = ScanCodeOf(key.key);
    const bool functionKey = !IsExtendedKey(key.key) &&
                             ((scanCode >= ScanCodeOf(PhysicalKey::f1) && scanCode <= ScanCodeOf(PhysicalKey::f10)) ||
                              key.key == PhysicalKey::f11 || key.key == PhysicalKey::f12);
    const bool keypadPlusMinus = key.key == PhysicalKey::keypadMinus || key.key == PhysicalKey::keypadPlus;
    return column.state == (ControlMask | Mod1Mask) && (functionKey || keypadPlusMinus);
}

// What the Win32 layer must give: the X11 layer's codes, except where the two window systems
// disagree on whether the chord types a character.
std::vector<std::string> Win32LayerKeys(const NamedKey& key, const Column& column,
                                        const std::vector<std::string>& x11Keys) {
    const KeyModifiers modifiers{(column.state & ShiftMask) != 0, (column.state & ControlMask) != 0,
                                 (column.state & Mod1Mask) != 0};
    if (IsSwitchChord(key, column)) return {};
    // Windows' US layout types nothing with Ctrl and Alt held together.
    if (modifiers.ctrl && modifiers.alt) return KeysOfCode(ExtendedKeyCode(key.key, modifiers));
    for (const CharacterDisagreement& disagreement : CharacterDisagreements) {
        if (std::string_view(disagreement.key) != key.name || std::string_view(disagreement.column) != column.name)
            continue;
        if (disagreement.windowsCharacter >= 0) return KeysOfCode(disagreement.windowsCharacter);
        return KeysOfCode(ExtendedKeyCode(key.key, modifiers));
    }
    return x11Keys;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += (out.empty() ? "" : ",") + line.substr(3);
    return out.empty() ? " (none)" : out;
}

class WineKeyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartXServer(session)) << "Xvfb did not start"; }
    void TearDown() override {
        KillProcess(keylog);
        EndWineProcesses(wine);
        StopXSession(session);
    }

    XSession session;
    pid_t keylog = -1;
};

TEST_F(WineKeyTest, EveryBiosKeyAsOnX11SaveWhereTheLayoutsDiffer) {
    Display* display = session.display;
    X11Keyboard keyboard;
    ASSERT_TRUE(X11OpenKeyboard(keyboard, display)) << "no keymap from the server";

    const std::string output = wine.directory + "/keylog-keys.txt";
    keylog = StartWine({KEYLOG_EXE}, "/", session.displayName, output);
    ASSERT_EQ(WaitForLine(output, "open ", 30s), "open 0 480 270 32");
    const Window window = FindProgramWindow(session, keylog, 20s);
    ASSERT_NE(window, None);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(300ms);

    std::ofstream record(KEY_RECORD_PATH);
    record << "# key, column: codes under Wine through the Win32 layer [the X11 layer's where they differ]\n";
    std::ostringstream differences;
    std::size_t seen = 0;  // key lines of the log already taken
    for (const NamedKey& key : BiosTableKeys) {
        for (const Column& column : Columns) {
            if (key.key == markerKey.key && column.state == 0) continue;
            TypeChord(display, column, key);
            // Waits for this chord's marker; what came before it is the chord's.
            std::vector<std::string> got;
            bool marked = false;
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (!marked && std::chrono::steady_clock::now() < deadline) {
                std::vector<std::string> lines;
                for (const std::string& line : ReadLines(output))
                    if (line.rfind("key", 0) == 0) lines.push_back(line);
                for (std::size_t i = seen; i < lines.size() && !marked; ++i) {
                    if (lines[i] == markerLine) {
                        got.assign(lines.begin() + static_cast<long>(seen), lines.begin() + static_cast<long>(i));
                        seen = i + 1;
                        marked = true;
                    }
                }
                if (!marked) std::this_thread::sleep_for(5ms);
            }
            ASSERT_TRUE(marked) << key.name << " " << column.name << ": the marker never arrived";
            const std::vector<std::string> x11Keys = X11LayerKeys(display, keyboard, column, key);
            const std::vector<std::string> expected = Win32LayerKeys(key, column, x11Keys);
            record << key.name << ", " << column.name << ":" << Joined(got);
            if (got != x11Keys) record << " [X11:" << Joined(x11Keys) << "]";
            record << "\n";
            if (got != expected)
                differences << "\n  " << key.name << " " << column.name << ": got" << Joined(got) << ", expected"
                            << Joined(expected) << " (X11 layer:" << Joined(x11Keys) << ")";
        }
    }
    record << markerKey.name << ", plain: " << markerLine.substr(4) << "\n";
    X11CloseKeyboard(keyboard);
    EXPECT_TRUE(differences.str().empty()) << "unexpected codes:" << differences.str();
}

}  // namespace
