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

struct PhysicalKey {
    int scanCode;   // PC scan code set 1
    bool extended;  // the E0 prefix
    const char* name;
};

// The keys that have a BIOS code in some column.
const PhysicalKey BiosTableKeys[] = {
    {0x01, false, "Escape"},   {0x02, false, "1"},           {0x03, false, "2"},        {0x04, false, "3"},
    {0x05, false, "4"},        {0x06, false, "5"},           {0x07, false, "6"},        {0x08, false, "7"},
    {0x09, false, "8"},        {0x0A, false, "9"},           {0x0B, false, "0"},        {0x0C, false, "minus"},
    {0x0D, false, "equals"},   {0x0E, false, "Backspace"},   {0x0F, false, "Tab"},      {0x10, false, "Q"},
    {0x11, false, "W"},        {0x12, false, "E"},           {0x13, false, "R"},        {0x14, false, "T"},
    {0x15, false, "Y"},        {0x16, false, "U"},           {0x17, false, "I"},        {0x18, false, "O"},
    {0x19, false, "P"},        {0x1A, false, "["},           {0x1B, false, "]"},        {0x1C, false, "Enter"},
    {0x1E, false, "A"},        {0x1F, false, "S"},           {0x20, false, "D"},        {0x21, false, "F"},
    {0x22, false, "G"},        {0x23, false, "H"},           {0x24, false, "J"},        {0x25, false, "K"},
    {0x26, false, "L"},        {0x27, false, ";"},           {0x28, false, "'"},        {0x29, false, "`"},
    {0x2B, false, "\\"},       {0x2C, false, "Z"},           {0x2D, false, "X"},        {0x2E, false, "C"},
    {0x2F, false, "V"},        {0x30, false, "B"},           {0x31, false, "N"},        {0x32, false, "M"},
    {0x33, false, ","},        {0x34, false, "."},           {0x35, false, "/"},        {0x37, false, "keypad *"},
    {0x3B, false, "F1"},       {0x3C, false, "F2"},          {0x3D, false, "F3"},       {0x3E, false, "F4"},
    {0x3F, false, "F5"},       {0x40, false, "F6"},          {0x41, false, "F7"},       {0x42, false, "F8"},
    {0x43, false, "F9"},       {0x44, false, "F10"},         {0x47, false, "keypad 7"}, {0x48, false, "keypad 8"},
    {0x49, false, "keypad 9"}, {0x4A, false, "keypad -"},    {0x4B, false, "keypad 4"}, {0x4C, false, "keypad 5"},
    {0x4D, false, "keypad 6"}, {0x4E, false, "keypad +"},    {0x4F, false, "keypad 1"}, {0x50, false, "keypad 2"},
    {0x51, false, "keypad 3"}, {0x52, false, "keypad 0"},    {0x53, false, "keypad ."}, {0x57, false, "F11"},
    {0x58, false, "F12"},      {0x1C, true, "keypad Enter"}, {0x35, true, "keypad /"},  {0x37, true, "Print Screen"},
    {0x47, true, "Home"},      {0x48, true, "Up"},           {0x49, true, "Page Up"},   {0x4B, true, "Left"},
    {0x4D, true, "Right"},     {0x4F, true, "End"},          {0x50, true, "Down"},      {0x51, true, "Page Down"},
    {0x52, true, "Insert"},    {0x53, true, "Delete"},
};

// X keycodes of the servers here (evdev): scan code + 8 for the unprefixed keys.
int X11Keycode(const PhysicalKey& key) {
    if (!key.extended) return key.scanCode + 8;
    switch (key.scanCode) {
        case 0x1C: return 104;
        case 0x35: return 106;
        case 0x37: return 107;
        case 0x47: return 110;
        case 0x48: return 111;
        case 0x49: return 112;
        case 0x4B: return 113;
        case 0x4D: return 114;
        case 0x4F: return 115;
        case 0x50: return 116;
        case 0x51: return 117;
        case 0x52: return 118;
        case 0x53: return 119;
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
const PhysicalKey markerKey = {0x3B, false, "F1"};
const std::string markerLine = "key FF 3B";

void Press(Display* display, int keycode, bool down) {
    XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), down ? True : False, CurrentTime);
}

void TypeChord(Display* display, const Column& column, const PhysicalKey& key) {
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
                                      const PhysicalKey& key) {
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
bool IsSwitchChord(const PhysicalKey& key, const Column& column) {
    const bool functionKey = !key.extended && ((key.scanCode >= 0x3B && key.scanCode <= 0x44) || key.scanCode == 0x57 ||
                                               key.scanCode == 0x58);
    const bool keypadPlusMinus = !key.extended && (key.scanCode == 0x4A || key.scanCode == 0x4E);
    return column.state == (ControlMask | Mod1Mask) && (functionKey || keypadPlusMinus);
}

// What the Win32 layer must give: the X11 layer's codes, except where the two window systems
// disagree on whether the chord types a character.
std::vector<std::string> Win32LayerKeys(const PhysicalKey& key, const Column& column,
                                        const std::vector<std::string>& x11Keys) {
    const KeyModifiers modifiers{(column.state & ShiftMask) != 0, (column.state & ControlMask) != 0,
                                 (column.state & Mod1Mask) != 0};
    if (IsSwitchChord(key, column)) return {};
    // Windows' US layout types nothing with Ctrl and Alt held together.
    if (modifiers.ctrl && modifiers.alt) return KeysOfCode(ExtendedKeyCode(key.scanCode, key.extended, modifiers));
    for (const CharacterDisagreement& disagreement : CharacterDisagreements) {
        if (std::string_view(disagreement.key) != key.name || std::string_view(disagreement.column) != column.name)
            continue;
        if (disagreement.windowsCharacter >= 0) return KeysOfCode(disagreement.windowsCharacter);
        return KeysOfCode(ExtendedKeyCode(key.scanCode, key.extended, modifiers));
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
    for (const PhysicalKey& key : BiosTableKeys) {
        for (const Column& column : Columns) {
            if (key.scanCode == markerKey.scanCode && !key.extended && column.state == 0) continue;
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
