// The Win32 layer's own pieces, run as a Windows program: folder and caption rules on paths,
// UTF-16 to the program's bytes and back, key messages and console key events into key strings,
// and one real window: its size, style, caption and close request. Typed keys are checked from
// outside, through X, by the whole-program tests.
#include <gtest/gtest.h>

#include "platform/win32_platform.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The folder is what precedes the last separator, slash or backslash alike. That separator stays
// when only a drive or nothing stands before it: C:\prog.exe gives C:\, and \prog.exe gives \. A
// path with no separator, or an empty one, gives an empty folder.
TEST(DirectoryOfPath, KeepsTheSeparatorOnlyWhereTheFolderWouldChangeMeaning) {
    struct Case {
        std::wstring path;
        std::wstring folder;
    };
    const Case cases[] = {
        {L"C:\\prog.exe", L"C:\\"},  // "C:" would be that drive's current folder
        {L"c:/prog.exe", L"c:/"},
        {L"C:\\games\\hello\\prog.exe", L"C:\\games\\hello"},
        {L"C:/games/prog.exe", L"C:/games"},
        {L"\\\\server\\share\\prog.exe", L"\\\\server\\share"},
        {L"\\\\server\\share\\tools\\prog.exe", L"\\\\server\\share\\tools"},
        {L"\\\\?\\C:\\prog.exe", L"\\\\?\\C:\\"},
        {L"\\\\?\\C:\\long\\prog.exe", L"\\\\?\\C:\\long"},
        {L"\\prog.exe", L"\\"},
        {L"prog.exe", L""},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Win32DirectoryOfPath(c.path), c.folder) << Utf8OfWide(c.path);
}

// A drive's colon ends the folder part as a separator does, so C:prog.exe gives prog. Only a dot
// in the file name itself counts, so dotted.dir leaves plain whole, and my prog.v2.exe loses just
// .exe.
TEST(CaptionOfPath, FileNameWithoutItsLastExtension) {
    struct Case {
        std::wstring path;
        std::wstring caption;
    };
    // The last row is built from single code units because it holds an unpaired surrogate, which
    // must come through into the caption unchanged.
    const Case cases[] = {
        {L"C:\\bin\\bitmap-hello.exe", L"bitmap-hello"},
        {L"C:\\bin\\my prog.v2.exe", L"my prog.v2"},
        {L"C:\\dotted.dir\\plain", L"plain"},
        {L"D:/x/caf\u00e9.EXE", L"caf\u00e9"},
        {L"C:prog.exe", L"prog"},
        {L"C:\\games\\.hidden", L".hidden"},  // a leading dot starts no extension, as on Linux
        {L"C:\\games\\.hidden.exe", L".hidden"},
        {std::wstring{L'C', L':', L'\\', wchar_t(0xD800), L'.', L'e', L'x', L'e'}, std::wstring{wchar_t(0xD800)}},
    };
    for (const Case& c : cases) EXPECT_EQ(Win32CaptionOfPath(c.path), c.caption) << Utf8OfWide(c.path);
}

// The expected bytes for the unpaired surrogate are split into two literals because b is a hex
// digit and would otherwise be read as part of the \x80 escape.
TEST(WideText, Utf8BothWaysKeepsEveryCodeUnitSequence) {
    EXPECT_EQ(Utf8OfWide(L"caf\u00e9 \u20ac"), "caf\xC3\xA9 \xE2\x82\xAC");
    // With 16-bit wchar_t this literal is two units, D83D DE00. They must be joined into one
    // 4-byte form, not written as two 3-byte ones.
    EXPECT_EQ(Utf8OfWide(L"\U0001F600"), "\xF0\x9F\x98\x80");
    // Unpaired surrogates, which file names may hold, get their own 3-byte forms.
    EXPECT_EQ(Utf8OfWide(std::wstring{L'a', wchar_t(0xD800), L'b'}),
              "a\xED\xA0\x80"
              "b");
    // The third sample has its surrogates in the wrong order, low before high, so they must not be
    // joined. The fourth ends on a high surrogate, where there is no next unit to look at.
    const std::wstring samples[] = {
        L"C:\\plain\\path",
        L"Z:\\with space \u00e9\u20ac\\\U0001F600",
        std::wstring{wchar_t(0xDC00), wchar_t(0xD800)},
        std::wstring{L'x', wchar_t(0xD83D)},
    };
    for (const std::wstring& sample : samples) EXPECT_EQ(WideOfUtf8(Utf8OfWide(sample)), sample);
    // Ill-formed bytes (which the program never hands over) follow the one UTF-8 policy.
    EXPECT_EQ(WideOfUtf8("a\xFF\xC3"), (std::wstring{L'a', wchar_t(0xFFFD), wchar_t(0xFFFD)}));
    // Each of the two bytes becomes its own U+FFFD, so the overlong form never turns into a path
    // separator.
    EXPECT_EQ(WideOfUtf8("\xC0\xAF"), (std::wstring{wchar_t(0xFFFD), wchar_t(0xFFFD)}));  // overlong '/'
}

TEST(ChangeDirectory, RefusesAnEmbeddedZeroAndFollowsTheExecutablesFolder) {
    // The length 11 is given outright (3 + 1 + 7 characters) because a view made from the bare
    // literal would end at the zero. Cut there, the path would be C:\, a folder that can be
    // entered, and the call would succeed in the wrong place.
    EXPECT_EQ(ChangeDirectory(std::string_view("C:\\\0windows", 11)), -1);
    // This moves the whole test process, so later tests in the same run start from the
    // executable's folder.
    ASSERT_EQ(ChangeDirectory(ExecutableDirectory()), 0);
    wchar_t current[4096];
    // On success the length leaves out the terminating zero, so it can be used directly as the
    // string's size below.
    const DWORD length = GetCurrentDirectoryW(4096, current);
    EXPECT_EQ(std::wstring(current, length), Win32DirectoryOfPath(Win32ExecutablePath()));
    EXPECT_EQ(ChangeDirectory("Q:\\no\\such\\folder"), -1);
}

long long PerformanceCounter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// This thread's processor time so far, in 100 ns units.
long long ThreadProcessorTime() {
    FILETIME created;
    FILETIME exited;
    FILETIME kernel;
    FILETIME user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto units = [](const FILETIME& time) {
        return static_cast<long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    };
    return units(kernel) + units(user);
}

// Wine's sleep is exact, so the system timer's 15.6 ms tick cannot show here; a wait of the wrong
// length or a pause that spins can. The bound on the typical pause is generous for a busy machine.
TEST(PauseMs, TenMillisecondsAsleepOnTheTimerAndAfterItIsGivenBack) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const long long tenMs = frequency.QuadPart / 100;
    for (const char* phase : {"on the timer", "after the timer is given back"}) {
        std::vector<long long> lengths;
        const long long processorBefore = ThreadProcessorTime();
        const long long start = PerformanceCounter();
        for (int i = 0; i < 21; ++i) {
            const long long before = PerformanceCounter();
            PauseMs(10);
            lengths.push_back(PerformanceCounter() - before);
        }
        const long long wall = PerformanceCounter() - start;
        const long long processor = ThreadProcessorTime() - processorBefore;
        std::sort(lengths.begin(), lengths.end());
        EXPECT_GE(lengths.front(), tenMs) << phase << ": a pause cut short";
        EXPECT_LT(lengths[lengths.size() / 2], 2 * tenMs) << phase << ": the median pause, in counter ticks";
        // Processor time in 100 ns units against the counter's ticks, both as seconds.
        EXPECT_LT(static_cast<double>(processor) / 1e7, 0.5 * static_cast<double>(wall) / frequency.QuadPart)
            << phase << ": the pause spins";
        Win32EndPause(win32.pause);
    }
    PauseMs(0);
    PauseMs(-5);
}

// Empties the queue in the order the keys will be read. An empty string is the sign that nothing
// is left, so it can never stand for a key.
std::vector<std::string> DrainKeys(KeyQueue& queue) {
    std::vector<std::string> keys;
    for (std::string key = PopKeyString(queue); !key.empty(); key = PopKeyString(queue)) keys.push_back(key);
    return keys;
}

// lParam of WM_KEYDOWN and WM_CHAR.
LPARAM KeyParameter(int scanCode, bool extended, int repeat = 1) {
    // Bits 0 to 15 hold the repeat count, 16 to 23 the scan code and 24 the extended flag:
    // KeyParameter(0x48, true) is 0x01480001. A repeat above 0xFFFF would spill into the scan
    // code.
    return static_cast<LPARAM>((extended ? 1 << 24 : 0) | (scanCode << 16) | repeat);
}

// The modifiers are set by position: shift, Ctrl, Alt.
constexpr KeyModifiers noModifiers{false, false, false};
constexpr KeyModifiers shift{true, false, false};
constexpr KeyModifiers ctrl{false, true, false};
constexpr KeyModifiers alt{false, false, true};

TEST(PushKeyMessage, KeysAndCharactersBecomeKeyStrings) {
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        KeyModifiers modifiers;
        // True when a WM_CHAR for the same press is still to come. The key-down must then add
        // nothing, or Q would be read twice.
        bool characterFollows;
    };
    struct Case {
        const char* what;
        std::vector<Message> messages;
        std::vector<std::string> keys;
    };
    // Keys without a character give \xFF and a second byte. For plain Up and Down that byte is the
    // scan code, 0x48 being H and 0x50 being P; with Ctrl it is another code, 0x8D for Up. The
    // extended bit makes no difference, so the keypad's arrows match the separate ones.
    const Case cases[] = {
        {"Up", {{WM_KEYDOWN, VK_UP, KeyParameter(0x48, true), noModifiers, false}}, {"\xFFH"}},
        {"keypad 8 with Num Lock off", {{WM_KEYDOWN, VK_UP, KeyParameter(0x48, false), noModifiers, false}}, {"\xFFH"}},
        {"Shift+Down", {{WM_KEYDOWN, VK_DOWN, KeyParameter(0x50, true), shift, false}}, {"\xFFP"}},
        {"Ctrl+Up", {{WM_KEYDOWN, VK_UP, KeyParameter(0x48, true), ctrl, false}}, {"\xFF\x8D"}},
        {"Alt+Up is a system key", {{WM_KEYDOWN, VK_UP, KeyParameter(0x48, true), alt, false}}, {}},
        {"F10", {{WM_KEYDOWN, VK_F10, KeyParameter(0x44, false), noModifiers, false}}, {}},
        {"held Up, three repeats in one message",
         {{WM_KEYDOWN, VK_UP, KeyParameter(0x48, true, 3), noModifiers, false}},
         {"\xFFH", "\xFFH", "\xFFH"}},
        {"a key that makes a character gives only the character",
         {{WM_KEYDOWN, 'Q', KeyParameter(0x10, false), noModifiers, true},
          {WM_CHAR, 'q', KeyParameter(0x10, false), noModifiers, false}},
         {"q"}},
        {"Ctrl+q", {{WM_CHAR, 17, KeyParameter(0x10, false), ctrl, false}}, {"\x11"}},
        {"code page 437 for other letters",
         {{WM_CHAR, 0xE9, 1, noModifiers, false}, {WM_CHAR, 0x2592, 1, noModifiers, false}},
         {"\x82", "\xB1"}},
        {"a character code page 437 lacks", {{WM_CHAR, 0x20AC, 1, noModifiers, false}}, {"?"}},
        {"a surrogate pair is one character",
         {{WM_CHAR, 0xD83D, 1, noModifiers, false}, {WM_CHAR, 0xDE00, 1, noModifiers, false}},
         {"?"}},
        {"an unpaired high surrogate, then a letter",
         {{WM_CHAR, 0xD83D, 1, noModifiers, false}, {WM_CHAR, 'a', 1, noModifiers, false}},
         {"?", "a"}},
        {"system keys and releases give nothing",
         {{WM_SYSKEYDOWN, 'Q', KeyParameter(0x10, false), alt, false},
          {WM_SYSCHAR, 'q', KeyParameter(0x10, false), alt, false},
          {WM_KEYUP, VK_UP, KeyParameter(0x48, true), noModifiers, false},
          {WM_DEADCHAR, '^', 1, noModifiers, false}},
         {}},
    };
    for (const Case& c : cases) {
        // A fresh input for each case, since a high surrogate waits for the next message to be
        // resolved: D83D then DE00 gives one "?", D83D then a gives "?" and "a".
        Win32KeyInput input;
        // The result says that the message was a key message, not that it produced a key, so it is
        // true even for the rows that expect no strings. The mouse message below gives false.
        for (const Message& m : c.messages)
            EXPECT_TRUE(Win32PushKeyMessage(input, m.message, m.wParam, m.lParam, m.modifiers, m.characterFollows))
                << c.what;
        EXPECT_EQ(DrainKeys(input.queue), c.keys) << c.what;
    }
    Win32KeyInput input;
    EXPECT_FALSE(Win32PushKeyMessage(input, WM_MOUSEMOVE, 0, 0, noModifiers, false));
    EXPECT_TRUE(DrainKeys(input.queue).empty());
}

TEST(PushKeyMessage, RepeatCountBeyondTheQueueStillLeavesAFullQueue) {
    Win32KeyInput input;
    // Pushed first so that the overflow shows which end is dropped: 1 + 65535 keys go in, and this
    // oldest one must be gone.
    Win32PushKeyMessage(input, WM_CHAR, 'a', KeyParameter(0x1E, false), noModifiers, false);
    Win32PushKeyMessage(input, WM_KEYDOWN, VK_DOWN, KeyParameter(0x50, true, 0xFFFF), noModifiers, false);
    const std::vector<std::string> keys = DrainKeys(input.queue);
    // The queue keeps the newest 15.
    EXPECT_EQ(keys, std::vector<std::string>(15, "\xFFP"));
}

// The virtual key code stays 0, so the expected string has to come from the scan code, the
// character and the control state.
KEY_EVENT_RECORD ConsoleKey(bool down, WORD scanCode, wchar_t character, DWORD state, WORD repeat = 1) {
    KEY_EVENT_RECORD event{};
    event.bKeyDown = down ? TRUE : FALSE;
    event.wRepeatCount = repeat;
    event.wVirtualScanCode = scanCode;
    event.uChar.UnicodeChar = character;
    event.dwControlKeyState = state;
    return event;
}

// A key known only by its virtual key, as some consoles report one.
KEY_EVENT_RECORD ConsoleVirtualKey(WORD virtualKey, DWORD state) {
    KEY_EVENT_RECORD event = ConsoleKey(true, 0, 0, state);
    event.wVirtualKeyCode = virtualKey;
    return event;
}

TEST(PushConsoleKeyEvent, PressesGiveTheSameStringsAsTheWindow) {
    struct Case {
        const char* what;
        KEY_EVENT_RECORD event;
        std::vector<std::string> keys;
    };
    // Alt suppresses a key whether or not it has a character, while Ctrl and Shift select another
    // string where the key has one: Backspace with Ctrl gives \x7F, Tab with Shift gives \xFF\x0F.
    const Case cases[] = {
        {"Up", ConsoleKey(true, 0x48, 0, ENHANCED_KEY), {"\xFFH"}},
        {"keypad 2, Num Lock off", ConsoleKey(true, 0x50, 0, 0), {"\xFFP"}},
        {"right Ctrl+Down", ConsoleKey(true, 0x50, 0, ENHANCED_KEY | RIGHT_CTRL_PRESSED), {"\xFF\x91"}},
        {"q", ConsoleKey(true, 0x10, L'q', 0), {"q"}},
        {"Shift+Q, twice", ConsoleKey(true, 0x10, L'Q', SHIFT_PRESSED, 2), {"Q", "Q"}},
        {"Escape", ConsoleKey(true, 0x01, 0x1B, 0), {"\x1B"}},
        {"e acute", ConsoleKey(true, 0x12, 0xE9, 0), {"\x82"}},
        {"a release", ConsoleKey(false, 0x48, 0, ENHANCED_KEY), {}},
        {"Alt+q", ConsoleKey(true, 0x10, L'q', LEFT_ALT_PRESSED), {}},
        {"Alt+Up", ConsoleKey(true, 0x48, 0, ENHANCED_KEY | LEFT_ALT_PRESSED), {}},
        {"Shift alone", ConsoleKey(true, 0x2A, 0, SHIFT_PRESSED), {}},
        // Keys reported without the character they type, as Wine's console reports Escape.
        {"Escape, no character", ConsoleKey(true, 0x01, 0, 0), {"\x1B"}},
        {"Enter, no character", ConsoleKey(true, 0x1C, 0, 0), {"\r"}},
        {"Ctrl+Backspace, no character", ConsoleKey(true, 0x0E, 0, LEFT_CTRL_PRESSED), {"\x7F"}},
        {"Shift+Tab, no character", ConsoleKey(true, 0x0F, 0, SHIFT_PRESSED), {"\xFF\x0F"}},
        {"Alt+Escape, no character", ConsoleKey(true, 0x01, 0, LEFT_ALT_PRESSED), {}},
        {"Escape, virtual key only", ConsoleVirtualKey(VK_ESCAPE, 0), {"\x1B"}},
        {"Up, virtual key only", ConsoleVirtualKey(VK_UP, ENHANCED_KEY), {"\xFFH"}},
    };
    for (const Case& c : cases) {
        Win32KeyInput input;
        Win32PushConsoleKeyEvent(input, c.event);
        EXPECT_EQ(DrainKeys(input.queue), c.keys) << c.what;
    }
}

// The message loop of one real window (no window manager in this run).
void PumpFor(int ms) {
    // Counts rounds, not clock time: PumpFor(50) makes five, each presenting a frame and then
    // sleeping.
    for (int elapsed = 0; elapsed < ms; elapsed += 10) {
        PresentFrame();
        Sleep(10);
    }
}

// The steps share one window and build on each other, so their order matters: the size checks
// follow a growth, a DPI change and a shrink in turn, and the key checks come last.
TEST(Win32Window, FixedClientAreaCaptionAndCloseRequestThroughTheQueue) {
    ASSERT_EQ(OpenDisplay(480, 270, 32, 1, 2, 0), 0);
    const HWND window = win32.window;
    ASSERT_NE(window, nullptr);
    RECT client{};
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 480);
    EXPECT_EQ(client.bottom, 270);
    const DisplayMetrics metrics = QueryDisplay();
    EXPECT_EQ(metrics.width, 480);
    EXPECT_EQ(metrics.height, 270);
    EXPECT_GE(metrics.depth, 24);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    EXPECT_EQ(style & WS_THICKFRAME, 0u);
    const DWORD wanted = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    // Compared with the whole mask because WS_CAPTION is itself two bits; a test for non-zero
    // would pass with just one of the styles present.
    EXPECT_EQ(style & wanted, wanted);
    wchar_t caption[256];
    const int length = GetWindowTextW(window, caption, 256);
    EXPECT_EQ(std::wstring(caption, static_cast<std::size_t>(length)), Win32CaptionOfPath(Win32ExecutablePath()));
    EXPECT_EQ(wglGetCurrentContext(), win32.renderingContext);
    // Without this check, two null contexts would pass the comparison above.
    EXPECT_NE(wglGetCurrentContext(), nullptr);

    // A resize request leaves the client area as it is.
    SetWindowPos(window, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
    PumpFor(50);
    GetClientRect(window, &client);
    // The L suffixes match the LONG fields of RECT, giving both pairs the same type.
    EXPECT_EQ(std::make_pair(client.right, client.bottom), std::make_pair(480L, 270L));

    // Moved to a monitor of twice the DPI: the corner goes where the system suggests, the client
    // area stays 480 x 270 whatever size the suggestion has.
    RECT suggested{100, 80, 100 + 2 * 490, 80 + 2 * 300};
    // 192 is twice the standard 96 DPI. The message is sent, not posted, so it is handled before
    // the call returns, while the rectangle it points to still exists.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    PumpFor(50);
    GetClientRect(window, &client);
    EXPECT_EQ(std::make_pair(client.right, client.bottom), std::make_pair(480L, 270L));
    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(std::make_pair(outer.left, outer.top), std::make_pair(100L, 80L));
    // And the size is still fixed there.
    SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    PumpFor(50);
    GetClientRect(window, &client);
    EXPECT_EQ(std::make_pair(client.right, client.bottom), std::make_pair(480L, 270L));

    // Keys typed before the close request are read before it, and the window stays.
    PostMessageW(window, WM_CHAR, 'a', 1);
    PostMessageW(window, WM_CLOSE, 0, 0);
    // A system character queued behind the close request must leave no string, which is why the
    // third read below is empty.
    PostMessageW(window, WM_SYSCHAR, 'x', 1);
    PresentFrame();
    EXPECT_EQ(ReadKey(), "a");
    // The close request arrives as a key string of its own, the same one that ends the loop in
    // win32_keylog.
    EXPECT_EQ(ReadKey(), "\xFFk");
    EXPECT_EQ(ReadKey(), "");
    // The default handling of WM_CLOSE destroys the window, so the window still being there shows
    // that the request was only passed on.
    EXPECT_TRUE(IsWindow(window));
    // The screen saver is off while the window is open.
    BOOL active = TRUE;
    // The flag belongs to the session, not to the window. It starts as TRUE so that the check
    // passes only if the call wrote FALSE.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
    EXPECT_FALSE(active);
}

// Keys posted to the window, as automation tools, remote and on-screen keyboards send them, all
// waiting before one frame: TranslateMessage puts a posted key's character behind everything
// posted after it, where another key must not take it for its own.
TEST(Win32Window, PostedKeysEachArriveOnceInOrder) {
    ASSERT_EQ(OpenDisplay(480, 270, 32, 1, 2, 0), 0);
    const HWND window = win32.window;
    ASSERT_NE(window, nullptr);
    struct Posted {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Posted aDown{WM_KEYDOWN, 'A', KeyParameter(0x1E, false)};
    const Posted aUp{WM_KEYUP, 'A', KeyParameter(0x1E, false) | LPARAM{3} << 30};
    const Posted downDown{WM_KEYDOWN, VK_DOWN, KeyParameter(0x50, true)};
    const Posted downUp{WM_KEYUP, VK_DOWN, KeyParameter(0x50, true) | LPARAM{3} << 30};
    const Posted bDown{WM_KEYDOWN, 'B', KeyParameter(0x30, false)};
    struct Case {
        const char* what;
        std::vector<Posted> messages;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"a, then Down", {aDown, aUp, downDown, downUp}, {"a", "\xFFP"}},
        {"Down, then the character b with its scan code",
         {downDown, downUp, {WM_CHAR, 'b', KeyParameter(0x30, false)}},
         {"\xFFP", "b"}},
        {"Down, then the character b alone", {downDown, {WM_CHAR, 'b', 1}}, {"\xFFP", "b"}},
        {"a, Down, b", {aDown, downDown, bDown}, {"a", "\xFFP", "b"}},
        {"Down, a, Up", {downDown, aDown, {WM_KEYDOWN, VK_UP, KeyParameter(0x48, true)}}, {"\xFFP", "a", "\xFFH"}},
    };
    for (const Case& c : cases) {
        for (const Posted& m : c.messages) ASSERT_TRUE(PostMessageW(window, m.message, m.wParam, m.lParam)) << c.what;
        PresentFrame();
        std::vector<std::string> keys;
        for (std::string key = ReadKey(); !key.empty(); key = ReadKey()) keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << c.what;
    }
}

}  // namespace
