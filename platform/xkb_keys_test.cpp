// Tests of the xkbcommon key translation on the system's own keymaps and compose table: keys typed
// by their XKB names, modifiers held and locks toggled as a keyboard does, the codes read back.
#include "platform/xkb_keys.h"

#include "platform/keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The queue form of a key without a character: 255 in the low byte, the BIOS code above it. Up is
// 72 * 256 + 255 = 18687, which PopKeyString gives back as the byte 0xFF followed by 'H' (72).
constexpr std::int32_t Extended(int biosCode) { return biosCode * 256 + 255; }

// Without this file MakeKeyboard leaves the compose table null, and RunCases then stops at its
// check of `compose` before it types a key.
constexpr const char* composeFile = "/usr/share/X11/locale/en_US.UTF-8/Compose";

// A PC keyboard with the given layout, and the UTF-8 compose table (none when `compose` is false).
XkbCommonKeyboard MakeKeyboard(const char* layout, const char* variant = "", const char* options = "",
                               bool compose = true) {
    // Holds plain pointers, so a copy shares the handles: the test that receives the keyboard must
    // pass it to CloseXkbKeyboard exactly once.
    XkbCommonKeyboard keyboard;
    // The XKB_DEFAULT_* variables of whoever runs the tests must not choose the keymap.
    keyboard.context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (compose) {
        FILE* file = std::fopen(composeFile, "r");
        if (file != nullptr) {
            // The table is read in full during this call and the stream stays the caller's, so it
            // is closed right after.
            keyboard.composeTable = xkb_compose_table_new_from_file(
                keyboard.context, file, "C.UTF-8", XKB_COMPOSE_FORMAT_TEXT_V1, XKB_COMPOSE_COMPILE_NO_FLAGS);
            std::fclose(file);
        }
    }
    // The fields are rules, model, layout, variant and options, in that order. The evdev rules
    // also choose the keycode set, which is why the tests look keys up by name and not by number.
    const xkb_rule_names names{"evdev", "pc105", layout, variant, options};
    // Must come after the compose table is loaded, because the compose state is made along with
    // the key state and stays null without a table. The result is not looked at here: a keymap
    // that fails to compile leaves `state` null, and the tests check for that.
    TakeXkbKeymap(keyboard, xkb_keymap_new_from_names(keyboard.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    return keyboard;
}

// Empties the ring from its oldest code on, wrapping the head at the end of the array. It reads
// the codes as numbers, so a case can be compared with plain characters and Extended values alike.
std::vector<std::int32_t> Drain(KeyQueue& queue) {
    std::vector<std::int32_t> codes;
    for (; queue.size > 0; --queue.size, queue.head = (queue.head + 1) % keyQueueCapacity)
        codes.push_back(queue.codes[static_cast<std::size_t>(queue.head)]);
    return codes;
}

// One key going down or up: translated with the state before it, then applied to the state, in the
// order a window system reports the key and then the modifiers it changed.
void Key(XkbCommonKeyboard& keyboard, KeyQueue& queue, xkb_keycode_t keycode, KeyDirection direction) {
    // Comes before the state update, so a modifier never counts for its own press. In "LFSH+AD01"
    // the Shift press is translated with no modifier held and queues nothing; the state then takes
    // Shift, and AD01 gives 'Q'.
    TranslateXkbKey(queue, keyboard.state, keyboard.compose, keycode, direction);
    // A repeat changes nothing in the state, as the key is already down. xkbcommon counts downs
    // against ups, so a second down for a held modifier would leave it held after its one release.
    if (direction != KeyDirection::repeat)
        xkb_state_update_key(keyboard.state, keycode, direction == KeyDirection::press ? XKB_KEY_DOWN : XKB_KEY_UP);
}

// Types `keys`: chords apart by spaces, each "HELD+HELD+KEY" by XKB key names, pressed in order and
// released in reverse. Returns every code queued.
std::vector<std::int32_t> Type(XkbCommonKeyboard& keyboard, std::string_view keys) {
    // One queue and one keyboard state serve the whole string, so locks and unfinished compose
    // sequences carry over from chord to chord: "CAPS AD01" gives 'Q', since Caps Lock stays on
    // after its release.
    KeyQueue queue;
    std::vector<std::int32_t> codes;
    while (!keys.empty()) {
        // With no space left, find gives npos and the chord is all the rest. "NMLK LCTL+KP8"
        // splits into "NMLK" and "LCTL+KP8".
        const std::string_view chord = keys.substr(0, keys.find(' '));
        // The extra one skips the space. The last chord has none behind it, and remove_prefix must
        // not go past the end, hence the minimum.
        keys.remove_prefix(std::min(keys.size(), chord.size() + 1));
        std::vector<xkb_keycode_t> held;
        for (std::string_view rest = chord; !rest.empty();) {
            // Copied into a string because xkb_keymap_key_by_name needs a terminated name, which a
            // view into the middle of `keys` is not.
            const std::string name(rest.substr(0, rest.find('+')));
            rest.remove_prefix(std::min(rest.size(), name.size() + 1));
            const xkb_keycode_t keycode = xkb_keymap_key_by_name(keyboard.keymap, name.c_str());
            // An EXPECT and not an ASSERT, since ASSERT returns without a value and this function
            // has one to return. A misspelt name is reported and the typing goes on.
            EXPECT_NE(keycode, XKB_KEYCODE_INVALID) << "no key " << name;
            held.push_back(keycode);
            // Pressed before the next name is read, so the keys further right in the chord are
            // translated with this one held.
            Key(keyboard, queue, keycode, KeyDirection::press);
        }
        // The releases queue nothing but must reach the state: otherwise Shift from one chord
        // would still be held in the next, and a second Caps Lock press would not count as a new
        // one.
        for (auto it = held.rbegin(); it != held.rend(); ++it) Key(keyboard, queue, *it, KeyDirection::release);
        // Emptied after each chord, so a long string needs no more room in the queue than a single
        // chord's codes.
        const std::vector<std::int32_t> chordCodes = Drain(queue);
        codes.insert(codes.end(), chordCodes.begin(), chordCodes.end());
    }
    return codes;
}

// One row of the tables below: a keyboard to build, keys to type on it and the codes that must
// come out. `what` only labels a failure.
struct Case {
    const char* what;
    const char* layout;
    const char* variant;
    const char* options;
    // In the notation of Type, by XKB names. These name positions, not characters: AD01 is q on
    // the US layout, but the French layout has its q on AC01.
    std::string_view keys;
    // Every code of the whole string in order, compared exactly. An empty list demands that
    // nothing is queued, so a stray code from a modifier or lock key also fails the row.
    std::vector<std::int32_t> codes;
};

// The Part's keys on a US keyboard: quitting, font stepping, modifiers, the keypad, system keys.
const Case UsCases[] = {
    {"Escape", "us", "", "", "ESC", {27}},
    {"Escape, locks on", "us", "", "", "CAPS NMLK ESC", {27}},
    {"q", "us", "", "", "AD01", {'q'}},
    {"q, Num Lock on", "us", "", "", "NMLK AD01", {'q'}},
    {"Shift+q", "us", "", "", "LFSH+AD01", {'Q'}},
    {"q, Caps Lock on", "us", "", "", "CAPS AD01", {'Q'}},
    {"Shift+q, Caps Lock on", "us", "", "", "CAPS LFSH+AD01", {'q'}},
    {"Ctrl+q", "us", "", "", "LCTL+AD01", {17}},
    {"Ctrl+q, locks on", "us", "", "", "CAPS NMLK LCTL+AD01", {17}},
    {"Alt+q", "us", "", "", "LALT+AD01", {}},
    {"Alt+q, locks on", "us", "", "", "CAPS NMLK LALT+AD01", {}},
    {"Alt+Escape", "us", "", "", "LALT+ESC", {}},
    {"Ctrl+Alt+q", "us", "", "", "LCTL+LALT+AD01", {17}},
    {"Ctrl+[", "us", "", "", "LCTL+AD11", {27}},
    {"Ctrl+Space", "us", "", "", "LCTL+SPCE", {0}},
    {"Ctrl+@", "us", "", "", "LCTL+LFSH+AE02", {0}},
    {"Ctrl+2 types NUL", "us", "", "", "LCTL+AE02", {0}},
    {"Ctrl+6 types RS", "us", "", "", "LCTL+AE06", {30}},
    {"Ctrl+3 types nothing", "us", "", "", "LCTL+AE03", {}},
    {"Ctrl+8 types nothing", "us", "", "", "LCTL+AE08", {}},
    {"Ctrl+/ types nothing", "us", "", "", "LCTL+AB10", {}},
    {"Ctrl+1 types 1", "us", "", "", "LCTL+AE01", {'1'}},
    {"Up", "us", "", "", "UP", {Extended(72)}},
    {"Up, locks on", "us", "", "", "CAPS NMLK UP", {Extended(72)}},
    {"Shift+Up", "us", "", "", "LFSH+UP", {Extended(72)}},
    {"Ctrl+Up", "us", "", "", "LCTL+UP", {Extended(141)}},
    {"Ctrl+Alt+Up", "us", "", "", "LCTL+LALT+UP", {Extended(152)}},
    {"Alt+Up", "us", "", "", "LALT+UP", {}},
    {"Down", "us", "", "", "DOWN", {Extended(80)}},
    {"Shift+Down, Num Lock on", "us", "", "", "NMLK LFSH+DOWN", {Extended(80)}},
    {"Ctrl+Down", "us", "", "", "LCTL+DOWN", {Extended(145)}},
    {"Ctrl+Alt+Down", "us", "", "", "LCTL+LALT+DOWN", {Extended(160)}},
    {"Alt+Down", "us", "", "", "LALT+DOWN", {}},
    {"keypad 8, Num Lock off", "us", "", "", "KP8", {Extended(72)}},
    {"Ctrl+keypad 8, Num Lock off", "us", "", "", "LCTL+KP8", {Extended(141)}},
    {"keypad 8, Caps Lock on", "us", "", "", "CAPS KP8", {Extended(72)}},
    {"Shift+keypad 8, Num Lock off (X types 8)", "us", "", "", "LFSH+KP8", {}},
    {"keypad 8, Num Lock on", "us", "", "", "NMLK KP8", {'8'}},
    {"Shift+keypad 8, Num Lock on", "us", "", "", "NMLK LFSH+KP8", {}},
    {"Ctrl+keypad 8, Num Lock on", "us", "", "", "NMLK LCTL+KP8", {Extended(141)}},
    {"keypad 2, Num Lock off", "us", "", "", "KP2", {Extended(80)}},
    {"Ctrl+keypad 2, Num Lock off", "us", "", "", "LCTL+KP2", {Extended(145)}},
    {"keypad 2, Num Lock on", "us", "", "", "NMLK KP2", {'2'}},
    {"Ctrl+keypad 2, Num Lock on", "us", "", "", "NMLK LCTL+KP2", {Extended(145)}},
    {"Ctrl+keypad 1, Num Lock on", "us", "", "", "NMLK LCTL+KP1", {Extended(117)}},
    {"Num Lock twice is off again", "us", "", "", "NMLK NMLK KP8", {Extended(72)}},
    {"Ctrl+keypad /", "us", "", "", "LCTL+KPDV", {'/'}},
    {"keypad /", "us", "", "", "NMLK KPDV", {'/'}},
    {"Delete", "us", "", "", "DELE", {Extended(83)}},
    {"Ctrl+Alt+Delete", "us", "", "", "LCTL+LALT+DELE", {Extended(163)}},
    {"keypad Delete, Num Lock off", "us", "", "", "KPDL", {Extended(83)}},
    {"keypad decimal point, Num Lock on", "us", "", "", "NMLK KPDL", {'.'}},
    {"F1", "us", "", "", "FK01", {Extended(59)}},
    {"F1, Caps Lock on", "us", "", "", "CAPS FK01", {Extended(59)}},
    {"Shift+F1", "us", "", "", "LFSH+FK01", {Extended(84)}},
    {"F10", "us", "", "", "FK10", {}},
    {"Shift+F10", "us", "", "", "LFSH+FK10", {}},
    {"Ctrl+F10", "us", "", "", "LCTL+FK10", {}},
    {"Ctrl+Alt+F10", "us", "", "", "LCTL+LALT+FK10", {}},
    {"Shift+Tab", "us", "", "", "LFSH+TAB", {Extended(15)}},
    {"Enter", "us", "", "", "RTRN", {13}},
    {"modifiers and locks alone", "us", "", "", "LFSH LFSH+LCTL LALT RALT CAPS NMLK CAPS NMLK", {}},
    {"a vendor key", "us", "", "", "MUTE", {}},
};

// Other layouts: their characters in code page 437, and the same physical keys' BIOS codes.
const Case LayoutCases[] = {
    {"e acute, French", "fr", "", "", "AE02", {0x82}},
    {"q where the US keyboard has a", "fr", "", "", "AC01", {'q'}},
    {"Ctrl+q, French", "fr", "", "", "LCTL+AC01", {17}},
    {"Up, French", "fr", "", "", "UP", {Extended(72)}},
    {"Ctrl+Alt+Up, French", "fr", "", "", "LCTL+LALT+UP", {Extended(152)}},
    {"sharp s, German", "de", "", "", "AE11", {0xE1}},
    {"AltGr+q types @, German", "de", "", "", "RALT+AD01", {'@'}},
    {"AltGr+e types the euro sign, not in the code page", "de", "", "", "RALT+AD03", {'?'}},
    {"z and y swapped, German", "de", "", "", "AD06 AB01", {'z', 'y'}},
    {"Greek alpha", "gr", "", "", "AC01", {0xE0}},
    {"Cyrillic ya, not in the code page", "ru", "", "", "AB01", {'?'}},
    {"Escape, Russian", "ru", "", "", "ESC", {27}},
    {"Ctrl+Up, Russian", "ru", "", "", "LCTL+UP", {Extended(141)}},
};

// Dead keys and the compose key, through the UTF-8 compose table.
const Case ComposeCases[] = {
    {"dead acute, e", "us", "intl", "", "AC11 AD03", {0x82}},
    {"dead acute, Shift+e", "us", "intl", "", "AC11 LFSH+AD03", {0x90}},
    {"dead acute, then a key it does not take", "us", "intl", "", "AC11 AD01", {'q'}},
    {"dead acute, then Escape still quits", "us", "intl", "", "AC11 ESC", {27}},
    {"dead acute, then Up still steps", "us", "intl", "", "AC11 UP", {Extended(72)}},
    {"dead diaeresis, u", "us", "intl", "", "LFSH+AC11 AD07", {0x81}},
    {"dead circumflex, e, French", "fr", "", "", "AD11 AD03", {0x88}},
    {"dead circumflex, e, German", "de", "", "", "TLDE AD03", {0x88}},
    {"dead acute, e, German", "de", "", "", "AE12 AD03", {0x82}},
    {"compose, ', e", "us", "", "compose:ralt", "RALT AC11 AD03", {0x82}},
    {"compose, 1, 2", "us", "", "compose:ralt", "RALT AE01 AE02", {0xAB}},
    {"compose, Shift+o, Shift+c: not in the code page", "us", "", "compose:ralt", "RALT LFSH+AD09 LFSH+AB03", {'?'}},
    {"compose, then Escape", "us", "", "compose:ralt", "RALT ESC", {27}},
};

// Runs the rows from `begin` up to but not including `end`. A wrong code fails its row and the
// rest still run, while a missing keymap or compose table ends the run at once.
void RunCases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        // New for each row, because a row may leave locks on or a compose sequence open: "CAPS
        // NMLK ESC" ends with both locks set, which would change the next row's codes.
        XkbCommonKeyboard keyboard = MakeKeyboard(c->layout, c->variant, c->options);
        ASSERT_NE(keyboard.state, nullptr) << c->what;
        ASSERT_NE(keyboard.compose, nullptr) << c->what;
        EXPECT_EQ(Type(keyboard, c->keys), c->codes) << c->what;
        CloseXkbKeyboard(keyboard);
    }
}

// Many rows repeat a key with locks on, since Caps Lock and Num Lock are modifier bits too and
// must not hide a plain key or a Ctrl chord. The keypad depends on Num Lock: KP8 gives
// Extended(72) without it and '8' with it, nothing with Shift in either state, and Extended(141)
// with Ctrl in both.
TEST(TranslateXkbKey, UsKeyboard) { RunCases(std::begin(UsCases), std::end(UsCases)); }

// Characters follow the layout while BIOS codes follow the key: Up gives Extended(72) on the
// French layout as on the US one. A character that code page 437 lacks, such as the euro sign,
// comes out as '?'.
TEST(TranslateXkbKey, OtherLayouts) { RunCases(std::begin(LayoutCases), std::end(LayoutCases)); }

// A finished sequence gives one code: AC11 (dead acute) queues nothing, then AD03 (e) gives 0x82,
// e acute in code page 437. A key that breaks the sequence off still acts for itself, so AC11 then
// AD01 gives 'q', and Escape and Up keep their own codes.
TEST(TranslateXkbKey, DeadKeysAndComposeGiveOneCharacter) {
    RunCases(std::begin(ComposeCases), std::end(ComposeCases));
}

TEST(TranslateXkbKey, WithoutComposeADeadKeyTypesNothingAndTheNextKeyItself) {
    // The last argument leaves the table out, so `compose` stays null. AC11 then has no character
    // of its own and AD03 gives 'e', where the same keys with a table give 0x82.
    XkbCommonKeyboard keyboard = MakeKeyboard("us", "intl", "", false);
    ASSERT_NE(keyboard.state, nullptr);
    EXPECT_EQ(Type(keyboard, "AC11 AD03"), (std::vector<std::int32_t>{'e'}));
    CloseXkbKeyboard(keyboard);
}

// A held key repeats as presses; releases and keycodes that name no key give nothing.
TEST(TranslateXkbKey, RepeatsCountAndReleasesDoNot) {
    XkbCommonKeyboard keyboard = MakeKeyboard("us");
    ASSERT_NE(keyboard.state, nullptr);
    const xkb_keycode_t up = xkb_keymap_key_by_name(keyboard.keymap, "UP");
    KeyQueue queue;
    // Calls the translation directly, without Key, so the state never changes. Up is no modifier,
    // so its press and its repeat must give the same code.
    TranslateXkbKey(queue, keyboard.state, keyboard.compose, up, KeyDirection::press);
    TranslateXkbKey(queue, keyboard.state, keyboard.compose, up, KeyDirection::repeat);
    TranslateXkbKey(queue, keyboard.state, keyboard.compose, up, KeyDirection::release);
    TranslateXkbKey(queue, keyboard.state, keyboard.compose, 0, KeyDirection::press);
    TranslateXkbKey(queue, keyboard.state, keyboard.compose, 0xFFFF, KeyDirection::press);
    // The escape ends before H, which is no hex digit, so this is two bytes: 0xFF and 72, the BIOS
    // code of Up.
    EXPECT_EQ(PopKeyString(queue), "\xFFH");
    EXPECT_EQ(PopKeyString(queue), "\xFFH");
    // An empty string means an empty queue: of the five calls, only the press and the repeat
    // queued a code.
    EXPECT_EQ(PopKeyString(queue), "");
    CloseXkbKeyboard(keyboard);
}

// The BIOS code follows the physical key's name, not its keycode: the same keys under another
// keycode set give the same codes.
TEST(TranslateXkbKey, AnotherKeycodeSetGivesTheSameCodes) {
    // The handles here are made one by one and not kept in an XkbCommonKeyboard, as the keymap
    // comes from text and not from rule names. They are released one by one at the end.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    // What `setxkbmap -keycodes xfree86 us` gives the server.
    const char* components =
        "xkb_keymap { xkb_keycodes { include \"xfree86+aliases(qwerty)\" };"
        " xkb_types { include \"complete\" }; xkb_compat { include \"complete\" };"
        " xkb_symbols { include \"pc+us\" }; };";
    xkb_keymap* keymap =
        xkb_keymap_new_from_string(context, components, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // Null when the text does not compile, for example where the system has no keycode file of
    // that name; the steps below need a keymap.
    ASSERT_NE(keymap, nullptr);
    xkb_state* state = xkb_state_new(keymap);
    const xkb_keycode_t up = xkb_keymap_key_by_name(keymap, "UP");
    const xkb_keycode_t q = xkb_keymap_key_by_name(keymap, "AD01");
    // Guards the test itself: with the same number for Up in both sets, the checks below would
    // pass even if the translation went by keycode.
    EXPECT_NE(up, 111u) << "the xfree86 keycodes differ from evdev's";
    KeyQueue queue;
    // The null compose state is allowed and means no dead keys, which neither of these keys needs.
    TranslateXkbKey(queue, state, nullptr, up, KeyDirection::press);
    TranslateXkbKey(queue, state, nullptr, q, KeyDirection::press);
    EXPECT_EQ(PopKeyString(queue), "\xFFH");
    EXPECT_EQ(PopKeyString(queue), "q");
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
}

// The compose table follows the user's settings: the UTF-8 default's where the locale is a
// single-byte one (whose own table xkbcommon cannot read), and the user's own compose file where
// one is named.
TEST(NewComposeTable, UsesTheUtf8DefaultOrTheUsersOwnFile) {
    // The process id keeps test runs at the same time out of each other's directory.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("bitmap-hello-compose-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    const std::string ownFile = (home / "compose").string();
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // and closed before a compose table is read from it. The character is C cedilla, 0x80 in code
    // page 437.
    std::ofstream(ownFile) << "<Multi_key> <q> <q> : \"\u00c7\"\n";
    // Each of these can choose the locale or the compose file, so a value left from the caller's
    // environment could decide the result in place of the case's own settings.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "XCOMPOSEFILE", "XLOCALEDIR"}) unsetenv(name);
    setenv("HOME", home.c_str(), 1);  // no ~/.XCompose
    const struct {
        const char* what;
        const char* locale;
        const char* composeFile;
        std::string_view keys;
        std::vector<std::int32_t> codes;
    } cases[] = {
        {"Latin-1 locale, a sequence of the UTF-8 table only",
         "fr_FR.ISO-8859-1",
         nullptr,
         "RALT LFSH+AB08 AE12",
         {0xF3}},
        {"UTF-8 locale", "C.UTF-8", nullptr, "RALT LFSH+AB08 AE12", {0xF3}},
        {"the user's own file", "C.UTF-8", ownFile.c_str(), "RALT AD01 AD01", {0x80}},
    };
    // In the first two cases right Alt is the compose key, Shift+AB08 types '<' and AE12 '=',
    // which compose to the less-or-equal sign, 0xF3 in code page 437. The Latin-1 locale can give
    // it only through the UTF-8 default table.
    for (const auto& c : cases) {
        // Set before NewComposeTable runs, since that takes the locale from the environment.
        setenv("LC_ALL", c.locale, 1);
        if (c.composeFile != nullptr) setenv("XCOMPOSEFILE", c.composeFile, 1);
        // Built without the fixed compose file, so the table under test is the only one the
        // keyboard has.
        XkbCommonKeyboard keyboard = MakeKeyboard("us", "", "compose:ralt", false);
        keyboard.composeTable = NewComposeTable(keyboard.context);
        ASSERT_NE(keyboard.composeTable, nullptr) << c.what;
        // Made by hand because the keymap was put in use while there was no table yet. The
        // keyboard owns both from here, and CloseXkbKeyboard frees them.
        keyboard.compose = xkb_compose_state_new(keyboard.composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
        EXPECT_EQ(Type(keyboard, c.keys), c.codes) << c.what;
        CloseXkbKeyboard(keyboard);
        // Cleared after each case, so that a case without a compose file of its own does not
        // inherit one.
        unsetenv("XCOMPOSEFILE");
    }
    unsetenv("LC_ALL");
    std::filesystem::remove_all(home);
}

}  // namespace
