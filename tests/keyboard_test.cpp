// The X11 layer's keys under the server's own keyboard settings: layouts, dead keys and the
// compose key chosen with setxkbmap, a keycode set changed while the window is open, and Xlib's
// charset variable, each typed through XTEST by physical key and read back as key strings.
#include <gtest/gtest.h>

#include "tests/x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

const std::string keyLogPath = KEY_LOG_PATH;
const std::string programPath = BITMAP_HELLO_PATH;
const std::string setxkbmapPath = SETXKBMAP_PATH;

// The keycode the server's keyboard now gives the physical key `name` (an XKB key name).
KeyCode KeycodeOfKeyName(Display* display, std::string_view name) {
    KeyCode found = 0;
    XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (keyboard == nullptr) return 0;
    if (XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, keyboard) == Success && keyboard->names != nullptr) {
        for (int keycode = keyboard->min_key_code; keycode <= keyboard->max_key_code; ++keycode) {
            const char* keyName = keyboard->names->keys[keycode].name;
            if (std::string_view(keyName, strnlen(keyName, XkbKeyNameLength)) == name) {
                found = static_cast<KeyCode>(keycode);
                break;
            }
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return found;
}

// Types `keys` as xkb_keys_test does: chords apart by spaces, "HELD+HELD+KEY" by XKB key names.
void TypeKeyNames(Display* display, std::string_view keys) {
    while (!keys.empty()) {
        const std::string_view chord = keys.substr(0, keys.find(' '));
        keys.remove_prefix(std::min(keys.size(), chord.size() + 1));
        std::vector<KeyCode> held;
        for (std::string_view rest = chord; !rest.empty();) {
            const std::string_view name = rest.substr(0, rest.find('+'));
            rest.remove_prefix(std::min(rest.size(), name.size() + 1));
            const KeyCode keycode = KeycodeOfKeyName(display, name);
            if (keycode == 0) ADD_FAILURE() << "the server has no key " << name;
            held.push_back(keycode);
            XTestFakeKeyEvent(display, keycode, True, CurrentTime);
        }
        for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
        XSync(display, False);
    }
}

bool RunSetxkbmap(const XSession& session, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{setxkbmapPath, "-display", session.displayName};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_t pid = StartProcess(argv, "/", session.displayName, true);
    const std::optional<int> status = WaitForExit(pid, 10s);
    if (!status) KillProcess(pid);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartXServer(session)) << "Xvfb did not start";
        char pattern[] = "/tmp/bitmap-hello-keys-XXXXXX";
        const int file = mkstemp(pattern);
        ASSERT_GE(file, 0);
        close(file);
        logPath = pattern;
    }

    void TearDown() override {
        KillProcess(pid);
        StopXSession(session);
        std::remove(logPath.c_str());
    }

    std::string ReadLog() const {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Starts the key log with `environment` ("NAME=value") added to its own and waits until its
    // window is up.
    void StartKeyLog(const std::vector<std::string>& environment = {}) {
        ChildOptions options;
        options.argv = {keyLogPath, logPath};
        options.workingDirectory = "/";
        options.display = session.displayName;
        options.environment = EnvironmentWith(environment);
        pid = StartChild(options);
        window = FindProgramWindow(session, pid);
        ASSERT_NE(window, None) << "no window";
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (ReadLog().find("open 0\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(ReadLog(), "open 0\n");
    }

    // Types `keys`, then F1 as an end mark, and returns the key strings logged before the mark,
    // each as its hex bytes joined ("82", "FF 48").
    std::vector<std::string> TypeAndRead(std::string_view keys) {
        const std::size_t start = ReadLog().size();
        TypeKeyNames(session.display, keys);
        TypeKeyNames(session.display, "FK01");
        const std::string mark = "key FF 3B\n";
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        std::string text;
        do {
            text = ReadLog().substr(start);
            if (text.find(mark) != std::string::npos) break;
            std::this_thread::sleep_for(5ms);
        } while (std::chrono::steady_clock::now() < deadline);
        std::vector<std::string> keysRead;
        std::istringstream lines(text.substr(0, text.find(mark)));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("key ", 0) == 0) keysRead.push_back(line.substr(4));
        }
        EXPECT_NE(text.find(mark), std::string::npos) << "the end mark never came: " << text;
        return keysRead;
    }

    XSession session;
    pid_t pid = -1;
    Window window = None;
    std::string logPath;
};

struct LayoutCase {
    const char* what;
    std::vector<std::string> setxkbmap;
    std::string_view keys;
    std::vector<std::string> expected;
};

const LayoutCase LayoutCases[] = {
    {"US, q and Escape", {"us"}, "AD01 ESC", {"71", "1B"}},
    {"US international, dead acute and e", {"us", "-variant", "intl"}, "AC11 AD03", {"82"}},
    {"US international, dead acute and Shift+e", {"us", "-variant", "intl"}, "AC11 LFSH+AD03", {"90"}},
    {"US international, dead acute and Up", {"us", "-variant", "intl"}, "AC11 UP", {"FF 48"}},
    {"compose on right Alt, ' and e", {"us", "-option", "compose:ralt"}, "RALT AC11 AD03", {"82"}},
    {"compose on right Alt, 1 and 2", {"us", "-option", "compose:ralt"}, "RALT AE01 AE02", {"AB"}},
    {"German, dead acute and e", {"de"}, "AE12 AD03", {"82"}},
    {"German, sharp s and AltGr+q", {"de"}, "AE11 RALT+AD01", {"E1", "40"}},
    {"German, the euro sign", {"de"}, "RALT+AD03", {"3F"}},
    {"French, e acute and dead circumflex with e", {"fr"}, "AE02 AD11 AD03", {"82", "88"}},
    {"French, q and Ctrl+q where US has a", {"fr"}, "AC01 LCTL+AC01 UP", {"71", "11", "FF 48"}},
};

// One window through every layout: each change takes effect for the keys typed after it.
TEST_F(KeyboardTest, LayoutsDeadKeysAndComposeTypeTheirCharacters) {
    ASSERT_TRUE(RunSetxkbmap(session, {"us"}));
    StartKeyLog();
    for (const LayoutCase& c : LayoutCases) {
        // Options stay from one setxkbmap to the next unless cleared.
        std::vector<std::string> arguments{"-option", ""};
        arguments.insert(arguments.end(), c.setxkbmap.begin(), c.setxkbmap.end());
        ASSERT_TRUE(RunSetxkbmap(session, arguments)) << c.what;
        EXPECT_EQ(TypeAndRead(c.keys), c.expected) << c.what;
    }
}

// Xlib's charset variable changes the bytes Xlib's lookup gives; the keys must stay the same.
TEST_F(KeyboardTest, XlibCharsetVariableChangesNothing) {
    ASSERT_TRUE(RunSetxkbmap(session, {"fr"}));
    StartKeyLog({"_XKB_CHARSET=UTF-8", "LC_ALL=C"});
    EXPECT_EQ(TypeAndRead("AE02 AD11 AD03 AC01"), (std::vector<std::string>{"82", "88", "71"}));
    ASSERT_TRUE(RunSetxkbmap(session, {"us", "-variant", "intl"}));
    EXPECT_EQ(TypeAndRead("AC11 AD03"), (std::vector<std::string>{"82"}));
}

// Another keycode set moves every key to another keycode; the BIOS codes follow the keys.
TEST_F(KeyboardTest, KeycodeSetChangedWhileRunningTakesEffectAtOnce) {
    ASSERT_TRUE(RunSetxkbmap(session, {"us"}));
    StartKeyLog();
    const KeyCode evdevUp = KeycodeOfKeyName(session.display, "UP");
    EXPECT_EQ(TypeAndRead("UP DOWN AD01"), (std::vector<std::string>{"FF 48", "FF 50", "71"}));
    ASSERT_TRUE(RunSetxkbmap(session, {"-keycodes", "xfree86", "us"}));
    ASSERT_NE(KeycodeOfKeyName(session.display, "UP"), evdevUp) << "the keycode set did not change";
    EXPECT_EQ(TypeAndRead("UP DOWN AD01 KP8 LCTL+UP"),
              (std::vector<std::string>{"FF 48", "FF 50", "71", "FF 48", "FF 8D"}));
    ASSERT_TRUE(RunSetxkbmap(session, {"-keycodes", "evdev", "fr"}));
    EXPECT_EQ(TypeAndRead("UP AE02 AC01"), (std::vector<std::string>{"FF 48", "82", "71"}));
}

// The program itself: after another keycode set, Up and Down still step through the fonts and
// q, where the French layout has it, still ends it.
TEST_F(KeyboardTest, TheProgramFollowsAKeycodeSetAndLayoutChangedWhileItRuns) {
    ASSERT_TRUE(RunSetxkbmap(session, {"us"}));
    pid = StartProcess({programPath}, "/", session.displayName, true);
    window = FindProgramWindow(session, pid);
    ASSERT_NE(window, None) << "no window";
    ASSERT_EQ(WaitForFrame(session.display, window, ExpectedGreetingFrame(0)).count, 0);
    ASSERT_TRUE(RunSetxkbmap(session, {"-keycodes", "xfree86", "us"}));
    TypeKeyNames(session.display, "UP");
    EXPECT_EQ(WaitForFrame(session.display, window, ExpectedGreetingFrame(1)).count, 0) << "Up after the change";
    TypeKeyNames(session.display, "UP UP DOWN");
    EXPECT_EQ(WaitForFrame(session.display, window, ExpectedGreetingFrame(2)).count, 0) << "Up, Up, Down";
    ASSERT_TRUE(RunSetxkbmap(session, {"-keycodes", "evdev", "fr"}));
    TypeKeyNames(session.display, "AD01");  // where the US layout has q, the French one has a
    TypeKeyNames(session.display, "AC01");
    const std::optional<int> status = WaitForExit(pid, 5s);
    ASSERT_TRUE(status) << "q did not end it";
    pid = -1;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
