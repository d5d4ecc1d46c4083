// The whole-program suite, written once and run against each back end that runs here: compiled
// into program_tests on the native fixture (Xvfb, tests/program_fixture.h) and into
// program_wine_tests on the Windows build's (Wine, tests/wine/wine_program_fixture.h), chosen by
// PROGRAM_SUITE_FIXTURE. A case added here is run for both. The window's fixed size and caption,
// the font steps, the ignored keys, the ways to end, and the key queue's order and capacity.
#include PROGRAM_SUITE_FIXTURE

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>

#include <string>
#include <vector>

namespace {

struct StepCase {
    KeyChord key;
    int font;  // shown once the key has been handled
    const char* what;
};

// Each key's frame must show within `limit`.
void TypeAndExpectFonts(Display* display, Window window, const std::vector<StepCase>& steps,
                        std::chrono::milliseconds limit) {
    for (const StepCase& step : steps) {
        TypeKey(display, step.key);
        const FrameDifference difference = WaitForFrame(display, window, ExpectedGreetingFrame(step.font), limit);
        ASSERT_EQ(difference.count, 0) << step.what << ": font " << step.font << " not shown;" << difference.sample;
    }
}

std::pair<int, int> ClientAreaSize(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
}

TEST_F(ProgramSuite, FixedSizeWindowCaptionedWithTheFileNameWithoutItsLastExtension) {
    struct Case {
        std::string stem;     // the program's file name without the system's extension
        bool withSuffix;      // the extension added (.bin, .exe) or none at all
        std::string caption;  // _NET_WM_NAME, UTF-8
    };
    const Case cases[] = {
        {"bitmap-hello", true, "bitmap-hello"},
        {"my prog.v2", true, "my prog.v2"},
        {"caf\xC3\xA9 \xE2\x82\xAC", true, "caf\xC3\xA9 \xE2\x82\xAC"},
        {".hidden", true, ".hidden"},
        {".hidden", false, ".hidden"},  // a leading dot starts no extension
    };
    for (const Case& c : cases) {
        const std::filesystem::path copy = ProgramCopy(c.stem, c.withSuffix ? programSuffix : "");
        pid_t pid = StartProgram(copy.string());
        const Window window = WindowOf(pid);
        ASSERT_NE(window, None) << copy;
        EXPECT_EQ(ReadProperty(X(), window, "_NET_WM_NAME").bytes, c.caption) << copy;
        EXPECT_EQ(ClientAreaSize(X(), window), std::make_pair(480, 270)) << copy;
        // No sizing border: the window manager is told that the size is fixed.
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(X(), window, &hints, &supplied)) << copy;
        EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize) << copy;
        EXPECT_EQ(std::make_pair(hints.min_width, hints.min_height), std::make_pair(480, 270)) << copy;
        EXPECT_EQ(std::make_pair(hints.max_width, hints.max_height), std::make_pair(480, 270)) << copy;
        KillProcess(pid);
    }
}

TEST_F(ProgramSuite, UpAndDownStepThroughTheFontsAndWrap) {
    // The expected frames must differ, or a wrong font could pass for the right one.
    ASSERT_EQ(FontsDrawingTheGreetingAlike(), "");
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    TypeAndExpectFonts(X(), window,
                       {
                           {{XK_Down}, 5, "Down from 0 wraps"},
                           {{XK_Up}, 0, "Up from 5 wraps"},
                           {{XK_Up}, 1, "Up"},
                           {{XK_Up}, 2, "Up"},
                           {{XK_Shift_L, XK_Up}, 3, "Shift+Up"},
                           {{XK_KP_Up}, 4, "keypad 8, Num Lock off"},
                           {{XK_Up}, 5, "Up"},
                           {{XK_Up}, 0, "sixth Up"},
                           {{XK_Shift_L, XK_Down}, 5, "Shift+Down"},
                           {{XK_KP_Down}, 4, "keypad 2, Num Lock off"},
                           {{XK_Up}, 5, "Up after Down"},
                           {{XK_Down}, 4, "Down after Up"},
                       },
                       keyFrameLimit);
}

TEST_F(ProgramSuite, OtherKeysChangeNothing) {
    // The expected frames must differ, or a wrong font could pass for the right one.
    ASSERT_EQ(FontsDrawingTheGreetingAlike(), "");
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    // Caps Lock makes the q between the two Caps Lock presses a "Q". Alt+q and Alt+Escape would
    // end the program if Alt were not filtered.
    // The keys that would step forward if mistaken for Up go in before one Up, those that would step
    // back before another, so that two wrong steps cannot cancel out.
    // clang-format off
    const KeyChord ignoredUpLike[] = {
        {XK_Shift_L, XK_q},    {XK_Caps_Lock},       {XK_q},          {XK_Caps_Lock},
        {XK_Left},             {XK_Right},           {XK_Return},     {XK_space},
        {XK_Home},             {XK_F10},             {XK_Shift_L},    {XK_Control_L, XK_q},
        {XK_Control_L, XK_Up}, {XK_Alt_L, XK_Up},    {XK_Alt_L, XK_q}, {XK_Alt_L, XK_Escape},
        {XK_Shift_L, XK_KP_Up},
    };
    // clang-format on
    const KeyChord ignoredDownLike[] = {
        {XK_Control_L, XK_Down},
        {XK_Alt_L, XK_Down},
        {XK_Shift_L, XK_KP_Down},
    };
    // Each key takes a pass, in order: once the Up shows, every key before it has been read.
    for (const KeyChord& chord : ignoredUpLike) TypeKey(X(), chord);
    TypeAndExpectFonts(X(), window, {{{XK_Up}, 1, "Up after the ignored keys"}}, keyFrameLimit);
    for (const KeyChord& chord : ignoredDownLike) TypeKey(X(), chord);
    TypeAndExpectFonts(X(), window, {{{XK_Up}, 2, "Up after the ignored Down-like keys"}}, keyFrameLimit);
    EXPECT_TRUE(ProcessRunning(pid));
}

TEST_F(ProgramSuite, QuitKeysAndCloseRequestEndWithStatusZero) {
    struct Case {
        const char* what;
        KeyChord key;  // empty: a WM_DELETE_WINDOW message instead
    };
    const Case cases[] = {{"Escape", {XK_Escape}}, {"q", {XK_q}}, {"close request", {}}};
    for (const Case& c : cases) {
        pid_t pid = -1;
        const Window window = StartAndWaitForFirstFrame(pid);
        ASSERT_NE(window, None) << c.what;
        if (c.key.empty()) {
            SendProtocolMessage(X(), window, "WM_DELETE_WINDOW", CurrentTime);
        } else {
            TypeKey(X(), c.key);
        }
        const std::optional<int> status = WaitForProgramExit(pid);
        EXPECT_TRUE(ExitedWith(status, 0)) << c.what << ": " << DescribeStatus(status);
        XWindowAttributes attributes{};
        EXPECT_FALSE(XGetWindowAttributes(X(), window, &attributes)) << c.what << ": window left behind";
        TakeXErrors();
    }
}

TEST_F(ProgramSuite, CloseRequestWaitsItsTurnInTheQueue) {
    // The expected frames must differ, or a wrong font could pass for the right one.
    ASSERT_EQ(FontsDrawingTheGreetingAlike(), "");
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    ASSERT_TRUE(StopChild(pid)) << "SIGSTOP did not stop it";
    for (int i = 0; i < 14; ++i) TypeKey(X(), {XK_Up});
    SendProtocolMessage(X(), window, "WM_DELETE_WINDOW", CurrentTime);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    // The 14 Ups are handled one a pass before the close request ends the program, so fonts
    // other than 0 show for well over a hundred milliseconds.
    bool steppedFontSeen = false;
    const auto deadline = std::chrono::steady_clock::now() + keyFrameLimit;
    while (!steppedFontSeen && std::chrono::steady_clock::now() < deadline) {
        const ExpectedFrame frame = ReadWindowFrame(X(), window);
        if (frame.width == 0) break;
        for (int font = 1; font < 6; ++font)
            steppedFontSeen = steppedFontSeen || CompareFrames(ExpectedGreetingFrame(font), frame).count == 0;
    }
    EXPECT_TRUE(steppedFontSeen) << "the window went before the keys typed ahead of the close request were handled";
    const std::optional<int> status = WaitForProgramExit(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    TakeXErrors();
}

TEST_F(ProgramSuite, SixteenKeysWaitingLoseTheOldest) {
    // The expected frames must differ, or a wrong font could pass for the right one.
    ASSERT_EQ(FontsDrawingTheGreetingAlike(), "");
    pid_t pid = -1;
    const Window window = StartAndWaitForFirstFrame(pid);
    ASSERT_NE(window, None);
    ASSERT_TRUE(StopChild(pid)) << "SIGSTOP did not stop it";
    // Down then 15 Ups, all taken in by one PresentFrame. Kept newest 15: font 3. Dropping the
    // newest instead gives 1; keeping all 16 gives 2.
    TypeKey(X(), {XK_Down});
    for (int i = 0; i < 15; ++i) TypeKey(X(), {XK_Up});
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    // The frame settles only once it has begun to change: a loaded machine may leave the first
    // font showing for longer than the quiet time before the program takes the keys.
    EXPECT_EQ(WaitForFrame(X(), window, ExpectedGreetingFrame(3), settleLimit).count, 0);
    EXPECT_EQ(GreetingFontShown(WaitForSettledFrame(X(), window, settleQuiet, settleLimit)), 3);
}

}  // namespace
