// The shared dispatching against two scripted back ends and a scripted console: the order in which
// back ends and their attempts are tried, the desktop reported without a window, the key queue,
// what is given back, and how a destroyed window, a lost connection and a missing console end it.
#include "platform/dispatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What a scripted back end answers to connecting and to each attempt.
struct Answers {
    OpenResult connect;
    OpenResult windowed;
    OpenResult fullScreen;
};

constexpr OpenResult yes = OpenResult::opened;
constexpr OpenResult no = OpenResult::failed;
constexpr Answers noWindow = {yes, no, no};

struct Script {
    Answers answers = noWindow;
    PresentResult present = PresentResult::shown;
    std::int32_t presentedKey = 0;  // pushed by each present; 0: none
};

Script Scripts[2];
bool consoleThere = true;
std::int32_t typedKey = 0;  // what the console has been given to read; 0: nothing
// Every call, in order; in a death test's child also written to standard error, where the test
// reads it.
std::string calls;
bool echoCalls = false;

void Note(const std::string& call) {
    calls += call + " ";
    if (echoCalls) std::fprintf(stderr, "%s\n", call.c_str());
}

template <int n>
char Name() {
    return static_cast<char>('A' + n);
}

template <int n>
OpenResult Connect(Deadline) {
    Note(std::string(1, Name<n>()) + ".connect");
    return Scripts[n].answers.connect;
}

template <int n>
OpenResult Open(DisplayAttempt attempt, const DisplayRequest& request, DisplayMetrics& metrics) {
    const bool windowed = attempt == DisplayAttempt::windowed;
    Note(std::string(1, Name<n>()) + (windowed ? ".windowed" : ".fullScreen"));
    const OpenResult result = windowed ? Scripts[n].answers.windowed : Scripts[n].answers.fullScreen;
    if (result == OpenResult::opened) metrics = {request.width, request.height, 24 + n};
    return result;
}

template <int n>
PresentResult Present(KeyQueue& keys) {
    Note(std::string(1, Name<n>()) + ".present");
    if (Scripts[n].presentedKey != 0) PushKeyCode(keys, Scripts[n].presentedKey);
    return Scripts[n].present;
}

template <int n>
void Close() {
    Note(std::string(1, Name<n>()) + ".close");
}

DisplayMetrics BDesktop() { return {1234, 567, 32}; }

// A reports no desktop, as Wayland does; B reports one, as X11 does.
const WindowBackend backendA = {Connect<0>, Open<0>, Present<0>, Close<0>, nullptr};
const WindowBackend backendB = {Connect<1>, Open<1>, Present<1>, Close<1>, BDesktop};
const WindowBackend* const Backends[] = {&backendA, &backendB};

bool OpenConsole() {
    Note("console.open");
    return consoleThere;
}

bool consoleGone = false;

bool ReadConsole(KeyQueue& keys) {
    if (typedKey != 0) PushKeyCode(keys, typedKey);
    typedKey = 0;
    return !consoleGone;
}

void CloseConsole() { Note("console.close"); }

const ConsoleKeySource console = {"terminal", OpenConsole, ReadConsole, CloseConsole};

constexpr DisplayRequest request{480, 270, 32, 0};

// Registered in a death test's child: an end through the exit handlers ends with 2 instead.
void EndWithTwo() { std::_Exit(2); }

void ResetScripts() {
    Scripts[0] = Script{};
    Scripts[1] = Script{};
    consoleThere = true;
    consoleGone = false;
    typedKey = 0;
    calls.clear();
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { ResetScripts(); }

    DisplayDispatch dispatch = MakeDisplayDispatch(Backends, &console);
};

TEST_F(DispatchTest, BackEndsAndTheirAttemptsAreTriedInOrderUntilOneOpens) {
    struct Case {
        const char* what;
        Answers a, b;
        int result;
        std::string calls;
        DisplayMetrics metrics;
    };
    const Case cases[] = {
        {"the first one's window", {yes, yes, no}, noWindow, 0, "A.connect A.windowed ", {480, 270, 24}},
        {"the first one's full screen",
         {yes, no, yes},
         noWindow,
         0,
         "A.connect A.windowed A.fullScreen ",
         {480, 270, 24}},
        {"none answering but the second",
         {no, no, no},
         {yes, yes, no},
         0,
         "A.connect B.connect B.windowed ",
         {480, 270, 25}},
        {"the first one closed before the second is tried",
         noWindow,
         {yes, no, yes},
         0,
         "A.connect A.windowed A.fullScreen A.close B.connect B.windowed B.fullScreen ",
         {480, 270, 25}},
        {"no window: the desktop of the one that tells it, then the console",
         noWindow,
         noWindow,
         -1,
         "A.connect A.windowed A.fullScreen A.close B.connect B.windowed B.fullScreen B.close console.open ",
         {1234, 567, 32}},
        {"no window and no server: nothing of a desktop",
         {no, no, no},
         {no, no, no},
         -1,
         "A.connect B.connect console.open ",
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        ResetScripts();
        Scripts[0].answers = c.a;
        Scripts[1].answers = c.b;
        DisplayDispatch fresh = MakeDisplayDispatch(Backends, &console);
        EXPECT_EQ(DispatchOpenDisplay(fresh, request), c.result) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(fresh.metrics.width, c.metrics.width) << c.what;
        EXPECT_EQ(fresh.metrics.height, c.metrics.height) << c.what;
        EXPECT_EQ(fresh.metrics.depth, c.metrics.depth) << c.what;
        if (c.result == 0) {
            // Opened once: a second call reaches no back end.
            calls.clear();
            EXPECT_EQ(DispatchOpenDisplay(fresh, request), 0) << c.what;
            EXPECT_EQ(calls, "") << c.what;
        }
    }
}

TEST_F(DispatchTest, KeysComeFromTheOpenBackEndsPresentOrElseFromTheConsole) {
    Scripts[1].answers = {yes, yes, no};
    Scripts[1].presentedKey = 'q';
    ASSERT_EQ(DispatchOpenDisplay(dispatch, request), 0);
    EXPECT_EQ(DispatchReadKey(dispatch), "");
    EXPECT_EQ(DispatchPresentFrame(dispatch), 0);
    EXPECT_EQ(DispatchPresentFrame(dispatch), 0);
    EXPECT_EQ(DispatchReadKey(dispatch), "q");
    EXPECT_EQ(DispatchReadKey(dispatch), "q");
    EXPECT_EQ(DispatchReadKey(dispatch), "");
    EXPECT_TRUE(calls.ends_with("B.present B.present ")) << calls;

    ResetScripts();
    DisplayDispatch withoutWindow = MakeDisplayDispatch(Backends, &console);
    ASSERT_EQ(DispatchOpenDisplay(withoutWindow, request), -1);
    EXPECT_EQ(DispatchPresentFrame(withoutWindow), -1);
    typedKey = 0x1B;
    EXPECT_EQ(DispatchReadKey(withoutWindow), "\x1B");
    EXPECT_EQ(DispatchReadKey(withoutWindow), "");
    EXPECT_EQ(calls.find("present"), std::string::npos) << calls;
}

TEST_F(DispatchTest, GivingBackClosesEveryBackEndAndTheConsole) {
    Scripts[0].answers = {yes, yes, no};
    ASSERT_EQ(DispatchOpenDisplay(dispatch, request), 0);
    calls.clear();
    DispatchGiveBack(dispatch);
    EXPECT_EQ(calls, "A.close B.close console.close ");
    EXPECT_EQ(DispatchPresentFrame(dispatch), -1);
}

// A destroyed window ends the program as ExitProgram does, through the exit handlers (which end
// it with 2 here); a lost connection ends it with 1 at once, without them, also while a window
// opens, where no further attempt or back end is tried. Each gives everything back first.
TEST_F(DispatchTest, ADestroyedWindowOrALostConnectionEndsTheProgram) {
    struct Case {
        const char* what;
        Answers answers;
        PresentResult present;
        int status;
        const char* calls;  // the last of them
    };
    const Case cases[] = {
        {"a destroyed window",
         {yes, yes, no},
         PresentResult::windowGone,
         2,
         "A.present\nA.close\nB.close\nconsole.close\n"},
        {"lost in a present",
         {yes, yes, no},
         PresentResult::connectionLost,
         1,
         "A.present\nA.close\nB.close\nconsole.close\n"},
        {"lost in an attempt",
         {yes, OpenResult::connectionLost, no},
         PresentResult::shown,
         1,
         "A.windowed\nA.close\nB.close\nconsole.close\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scripts[0].answers = c.answers;
        Scripts[0].present = c.present;
        EXPECT_EXIT(
            {
                echoCalls = true;
                std::atexit(EndWithTwo);
                if (DispatchOpenDisplay(dispatch, request) == 0) DispatchPresentFrame(dispatch);
            },
            testing::ExitedWithCode(c.status), c.calls);
    }
}

// Nothing could end a loop without a window and without a console, or once the console has gone:
// it ends at once, saying why in one line that names the console as the system calls it.
TEST_F(DispatchTest, WithNeitherAWindowNorAConsoleItEndsWithOneLine) {
    const std::string line = "bitmap-hello: no window could be opened and there is no terminal to read keys from\n";
    consoleThere = false;
    EXPECT_EXIT(
        {
            echoCalls = true;
            DispatchOpenDisplay(dispatch, request);
        },
        testing::ExitedWithCode(1), "console.open\n" + line + "A.close\nB.close\nconsole.close\n");

    consoleThere = true;
    EXPECT_EXIT(
        {
            ASSERT_EQ(DispatchOpenDisplay(dispatch, request), -1);
            EXPECT_EQ(DispatchReadKey(dispatch), "");
            consoleGone = true;
            echoCalls = true;
            DispatchReadKey(dispatch);
        },
        testing::ExitedWithCode(1), line + "A.close\nB.close\nconsole.close\n");
}

}  // namespace
