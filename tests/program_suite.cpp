// The whole-program suite, written once and run against every back end: compiled into
// program_tests on X11 (Xvfb, tests/program_fixture.h), into wayland_program_tests on Wayland
// (headless sway, tests/wayland_program_fixture.h) and into program_wine_tests on the Windows
// build (Wine, tests/wine/wine_program_fixture.h), chosen by PROGRAM_SUITE_FIXTURE; what a fixture
// offers is listed in tests/program_suite.h. Its cases carry the back end's name (PROGRAM_SUITE:
// X11Suite, WaylandSuite, WineSuite), so that CTest tells them apart. The window's fixed size and caption, the working
// directory, the font steps and the held key's repeat, the ignored keys, the ways to end, and the
// key queue's order and capacity.
#include PROGRAM_SUITE_FIXTURE

#include "tests/frame_polling.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

struct StepCase {
    KeyNames key;
    int font;  // shown once the key has been handled
    const char* what;
};

TEST_F(PROGRAM_SUITE, FixedSizeWindowCaptionedWithTheFileNameWithoutItsLastExtension) {
    struct Case {
        std::string stem;     // the program's file name without the system's extension
        bool withSuffix;      // the extension added (.bin, .exe) or none at all
        std::string caption;  // UTF-8
    };
    const Case cases[] = {
        {"bitmap-hello", true, "bitmap-hello"},
        {"my prog.v2", true, "my prog.v2"},
        {"caf\xC3\xA9 \xE2\x82\xAC", true, "caf\xC3\xA9 \xE2\x82\xAC"},
        {".hidden", true, ".hidden"},
        {".hidden", false, ".hidden"},  // a leading dot starts no extension
    };
    for (const Case& c : cases) {
        const std::filesystem::path copy =
            CopyIntoScratch(scratch, programPath, c.stem + (c.withSuffix ? programSuffix : ""));
        const pid_t pid = StartProgram(copy.string());
        const WindowFacts facts = ReadWindowFacts(pid);
        ASSERT_TRUE(facts.found) << copy;
        EXPECT_EQ(facts.caption, c.caption) << copy;
        EXPECT_EQ(std::make_pair(facts.width, facts.height), std::make_pair(480, 270)) << copy;
        EXPECT_TRUE(facts.fixedSize) << copy << ": the desktop may resize it";
        KillKeptChild(scratch, pid);
    }
}

TEST_F(PROGRAM_SUITE, WorkingDirectoryIsTheExecutablesDirectory) {
    if (workingDirectoryUnseen != nullptr) GTEST_SKIP() << workingDirectoryUnseen;
    const std::filesystem::path temporary = MakeScratchFolder(scratch);
    // Longer than a first guess at the link's size, with a space and a dot in it.
    std::filesystem::path deep = temporary / "with space.d";
    for (int i = 0; i < 12; ++i) deep /= std::string(100, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    std::filesystem::copy_file(programPath, deep / "bitmap-hello");

    struct Case {
        std::filesystem::path program;
        std::filesystem::path startedIn;
    };
    const Case cases[] = {
        {programPath, "/"},
        {deep / "bitmap-hello", temporary},
    };
    for (const Case& c : cases) {
        const pid_t pid = StartProgram(c.program.string(), c.startedIn.string());
        ASSERT_TRUE(ReadWindowFacts(pid).found) << c.program;
        EXPECT_EQ(CurrentDirectoryOf(pid), c.program.parent_path()) << c.program;
        KillKeptChild(scratch, pid);
    }
}

TEST_F(PROGRAM_SUITE, UpAndDownStepThroughTheFontsAndWrap) {
    // The expected frames must differ, or a wrong font could pass for the right one.
    ASSERT_EQ(FontsDrawingTheGreetingAlike(), "");
    const pid_t pid = StartProgram();
    ASSERT_TRUE(WaitForFirstFrame(pid));
    const StepCase steps[] = {
        {{"Down"}, 5, "Down from 0 wraps"},
        {{"Up"}, 0, "Up from 5 wraps"},
        {{"Up"}, 1, "Up"},
        {{"Up"}, 2, "Up"},
        {{"Shift_L", "Up"}, 3, "Shift+Up"},
        {{"KP_Up"}, 4, "keypad 8, Num Lock off"},
        {{"Up"}, 5, "Up"},
        {{"Up"}, 0, "sixth Up"},
        {{"Shift_L", "Down"}, 5, "Shift+Down"},
        {{"KP_Down"}, 4, "keypad 2, Num Lock off"},
        {{"Up"}, 5, "Up after Down"},
        {{"Down"}, 4, "Down after Up"},
    };
    for (const StepCase& step : steps) {
        TypeKeys(step.key);
        const FrameDifference difference =
            PollUntilShown([&] { return ReadFrame(pid); }, ExpectedGreetingFrame(step.font), keyFrameLimit);
        ASSERT_EQ(difference.count, 0) << step.what << ": font " << step.font << " not shown;" << difference.sample;
    }
}

TEST_F(PROGRAM_SUITE, HeldUpKeepsSteppingOncePerRepeatAndStopsAtTheRelease) {
    // The expected frames must differ, or a wrong font could pass for the right one.
    ASSERT_EQ(FontsDrawingTheGreetingAlike(), "");
    // A short delay and a slow rate, so that each repeat's frame lasts long enough to be seen.
    constexpr std::chrono::milliseconds repeatDelay = 150ms;
    constexpr std::chrono::milliseconds repeatInterval = 100ms;
    SetKeyRepeat(repeatDelay, repeatInterval);
    const pid_t pid = StartProgram();
    ASSERT_TRUE(WaitForFirstFrame(pid));
    using Clock = std::chrono::steady_clock;
    const Clock::time_point pressedFrom = Clock::now();
    PressKey("Up");
    // Each font seen, the time the steps to it may have taken (from the start of the last read
    // that showed the font before it to the end of the first read that showed it), and when it
    // was first seen.
    struct Seen {
        int font;
        Clock::duration stepping;
        Clock::time_point shownBy;
    };
    std::vector<Seen> seen = {{0, {}, pressedFrom}};
    Clock::time_point lastShownFrom = pressedFrom;
    // Held for 900 ms, longer where reads are so slow that fewer than four fonts have shown by then.
    const auto until = pressedFrom + 900ms;
    const auto limit = pressedFrom + 5s;
    while (Clock::now() < until || (seen.size() < 4 && Clock::now() < limit)) {
        const auto readFrom = Clock::now();
        const int font = GreetingFontShown(ReadFrame(pid));
        if (font < 0) continue;
        const auto readTo = Clock::now();
        if (font != seen.back().font) seen.push_back({font, readTo - lastShownFrom, readTo});
        lastShownFrom = readFrom;
    }
    ReleaseKey("Up");
    std::string sequence;
    for (const Seen& entry : seen)
        sequence += std::to_string(entry.font) + " (" +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(entry.stepping).count()) +
                    " ms) ";
    // The press and its repeats, each one step on from the last. Two reads of the frame far apart
    // (a loaded machine, a slow screenshot) may show several repeats' steps at once: never more
    // than the repeats that fit between them (two, at the least, for a repeat taken late). Nor
    // more steps in all than the press and the repeats due by the last new font's read, which two
    // steps a repeat would pass; six steps or more between two reads cannot be told from fewer,
    // and leave the count unknown.
    EXPECT_GE(seen.size(), 4u) << sequence;
    long steps = 0;
    bool counted = true;
    for (std::size_t i = 1; i < seen.size(); ++i) {
        const int step = (seen[i].font - seen[i - 1].font + 6) % 6;
        const long repeatsFitting = std::max<long>(2, 1 + static_cast<long>(seen[i].stepping / repeatInterval));
        if (repeatsFitting >= 6) {
            counted = false;
            continue;
        }
        EXPECT_LE(step, repeatsFitting) << sequence;
        steps += step;
    }
    const auto held = seen.back().shownBy - pressedFrom;
    const long due = held < repeatDelay ? 1 : 2 + static_cast<long>((held - repeatDelay) / repeatInterval);
    if (counted) {
        EXPECT_LE(steps, due + 1) << sequence << "(" << due << " due)";
    }
    const int released = GreetingFontShown(PollUntilSettled([&] { return ReadFrame(pid); }, settleQuiet, settleLimit));
    ASSERT_GE(released, 0) << "no font settled after the release";
    // Three repeat intervals later, nothing has moved.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(GreetingFontShown(ReadFrame(pid)), released) << "the repeat went on after the release";
}

TEST_F(PROGRAM_SUITE, OtherKeysChangeNothing) {
    // The expected frames must differ, or a wrong font could pass for the right one.
    ASSERT_EQ(FontsDrawingTheGreetingAlike(), "");
    const pid_t pid = StartProgram();
    ASSERT_TRUE(WaitForFirstFrame(pid));
    // Caps Lock makes the q between the two Caps Lock presses a "Q". Alt+q and Alt+Escape would
    // end the program if Alt were not filtered.
    // The keys that would step forward if mistaken for Up go in before one Up, those that would step
    // back before another, so that two wrong steps cannot cancel out.
    const KeyNames ignoredUpLike[] = {
        {"Shift_L", "q"},
        {"Caps_Lock"},
        {"q"},
        {"Caps_Lock"},
        {"Left"},
        {"Right"},
        {"Return"},
        {"space"},
        {"Home"},
        {"F10"},
        {"Shift_L"},
        {"Control_L", "q"},
        {"Control_L", "Up"},
        {"Alt_L", "Up"},
        {"Alt_L", "q"},
        {"Alt_L", "Escape"},
        {"Shift_L", "KP_Up"},
    };
    const KeyNames ignoredDownLike[] = {{"Control_L", "Down"}, {"Alt_L", "Down"}, {"Shift_L", "KP_Down"}};
    // Each key takes a pass, in order: once the Up shows, every key before it has been read.
    const auto TypeThenUp = [&](const auto& ignored, int font, const char* what) {
        for (const KeyNames& key : ignored) TypeKeys(key);
        TypeKeys({"Up"});
        const FrameDifference difference =
            PollUntilShown([&] { return ReadFrame(pid); }, ExpectedGreetingFrame(font), keyFrameLimit);
        EXPECT_EQ(difference.count, 0) << what << ": font " << font << " not shown;" << difference.sample;
    };
    TypeThenUp(ignoredUpLike, 1, "Up after the ignored keys");
    TypeThenUp(ignoredDownLike, 2, "Up after the ignored Down-like keys");
    EXPECT_TRUE(ProcessRunning(pid));
}

TEST_F(PROGRAM_SUITE, QuitKeysAndCloseRequestEndWithStatusZero) {
    struct Case {
        const char* what;
        KeyNames key;  // empty: the desktop's close request instead
    };
    const Case cases[] = {{"Escape", {"Escape"}}, {"q", {"q"}}, {"close request", {}}};
    for (const Case& c : cases) {
        const pid_t pid = StartProgram();
        ASSERT_TRUE(WaitForFirstFrame(pid)) << c.what;
        if (c.key.empty()) {
            SendCloseRequest(pid);
        } else {
            TypeKeys(c.key);
        }
        const std::optional<int> status = WaitForProgramExit(pid);
        EXPECT_TRUE(ExitedWith(status, 0)) << c.what << ": " << DescribeStatus(status);
        EXPECT_TRUE(WindowGone(pid)) << c.what << ": window left behind";
    }
}

TEST_F(PROGRAM_SUITE, CloseRequestWaitsItsTurnInTheQueue) {
    // The expected frames must differ, or a wrong font could pass for the right one.
    ASSERT_EQ(FontsDrawingTheGreetingAlike(), "");
    const pid_t pid = StartProgram();
    ASSERT_TRUE(WaitForFirstFrame(pid));
    ASSERT_TRUE(StopChild(pid)) << "SIGSTOP did not stop it";
    for (int i = 0; i < 14; ++i) TypeKeys({"Up"});
    SendCloseRequest(pid);
    // The 14 Ups are handled one a pass before the close request ends the program, so fonts other
    // than 0 show for over a hundred milliseconds: a slow read (a screenshot on a loaded machine)
    // could still miss them all, so the program runs in short bursts, stopped for each read.
    bool steppedFontSeen = false;
    const auto deadline = std::chrono::steady_clock::now() + keyFrameLimit;
    while (!steppedFontSeen && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(kill(pid, SIGCONT), 0);
        std::this_thread::sleep_for(5ms);
        if (!StopChild(pid)) break;  // ended
        const ExpectedFrame frame = ReadFrame(pid);
        if (frame.width == 0) break;
        steppedFontSeen = GreetingFontShown(frame) > 0;
    }
    kill(pid, SIGCONT);
    EXPECT_TRUE(steppedFontSeen) << "the window went before the keys typed ahead of the close request were handled";
    const std::optional<int> status = WaitForProgramExit(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
}

TEST_F(PROGRAM_SUITE, SixteenKeysWaitingLoseTheOldest) {
    // The expected frames must differ, or a wrong font could pass for the right one.
    ASSERT_EQ(FontsDrawingTheGreetingAlike(), "");
    const pid_t pid = StartProgram();
    ASSERT_TRUE(WaitForFirstFrame(pid));
    ASSERT_TRUE(StopChild(pid)) << "SIGSTOP did not stop it";
    // Escape, Down and 14 Ups, all taken in by one pass. Kept newest 15: 13 steps, font 1. Keeping
    // all 16 or dropping the newest instead keeps the Escape, which ends the program.
    TypeKeys({"Escape"});
    TypeKeys({"Down"});
    for (int i = 0; i < 14; ++i) TypeKeys({"Up"});
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    // The frames settle only once they have begun to change: a loaded machine may leave the first
    // font showing for longer than the quiet time before the program takes the keys.
    EXPECT_EQ(PollUntilShown([&] { return ReadFrame(pid); }, ExpectedGreetingFrame(1), settleLimit).count, 0);
    EXPECT_EQ(GreetingFontShown(PollUntilSettled([&] { return ReadFrame(pid); }, settleQuiet, settleLimit)), 1);
    EXPECT_TRUE(ProcessRunning(pid)) << "the oldest key was kept";
}

}  // namespace
