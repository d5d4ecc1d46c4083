// What a steady pass of the real program costs, counted rather than timed: run under a private
// Xvfb with the counting hooks preloaded and its X traffic recorded through RECORD, every pass after the
// first must make the frame's OpenGL calls and nothing else, allocate nothing outside the GL
// driver, wait for no X reply of its own, and send the server only what the buffer swap sends.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "bench/dynamic_symbols.h"
#include "bench/hook_log.h"
#include "bench/x_record.h"
#include "tests/x_session.h"

#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

namespace {

const std::string programPath = BITMAP_HELLO_PATH;
const std::string hooksPath = BENCH_HOOKS_PATH;

// The OpenGL calls of one pass and how many of each.
const std::map<std::string, std::int64_t> frameGlCalls = {
    {"glClear", 1},       {"glColor4f", 1}, {"glRasterPos2f", 1},
    {"glPixelStorei", 1}, {"glBitmap", 11}, {"glXSwapBuffers", 1},
};

class PassCostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartXServer(session)) << "Xvfb did not start";
        // The first XTEST key makes the server switch the core keyboard to XTEST's device and tell
        // every client its new map, which Xlib then reloads: a one-off of the server's, so it is
        // made to happen before the program starts.
        TypeKey(session.display, {XK_Shift_L});
        char pattern[] = "/tmp/bitmap-hello-hooks-XXXXXX";
        const int file = mkstemp(pattern);
        ASSERT_GE(file, 0);
        close(file);
        logPath = pattern;
    }

    void TearDown() override {
        KillProcess(pid);
        StopRecording(recording);
        StopXSession(session);
        std::remove(logPath.c_str());
    }

    // Starts the program with the hooks preloaded; only this child sees the two variables.
    void StartHookedProgram() {
        ChildOptions options;
        options.argv = {programPath};
        options.workingDirectory = "/";
        options.display = session.displayName;
        options.environment = EnvironmentWith({"LD_PRELOAD=" + hooksPath, "BITMAP_HELLO_HOOK_LOG=" + logPath});
        pid = StartChild(options);
    }

    // Types `keysym` and waits until the window shows `font`, taking in the recorded traffic.
    void TypeAndWaitForFont(Window window, unsigned long keysym, int font) {
        TypeKey(session.display, {keysym});
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        FrameDifference difference;
        do {
            PollRecording(recording);
            difference = CompareFrames(ExpectedGreetingFrame(font), ReadWindowFrame(session.display, window));
        } while (difference.count != 0 && std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(difference.count, 0) << "font " << font << ": " << difference.sample;
    }

    // Runs the program through start-up, a few font changes and some idle passes, then quits it.
    // The steady part starts once the first key has been handled, so that a one-off of the first
    // key's (the benchmark report shows its pass) is not counted.
    HookLog RunProgram() {
        StartHookedProgram();
        const Window window = FindProgramWindow(session, pid);
        if (window == None) return {};
        EXPECT_TRUE(StartRecording(recording, session.displayName, window)) << "no RECORD on the server";
        const FrameDifference first = WaitForFrame(session.display, window, ExpectedGreetingFrame(0));
        EXPECT_EQ(first.count, 0) << first.sample;
        TypeAndWaitForFont(window, XK_Up, 1);
        steadyFromNs = MonotonicNs();
        TypeAndWaitForFont(window, XK_Up, 2);
        TypeAndWaitForFont(window, XK_Down, 1);
        const auto idleUntil = std::chrono::steady_clock::now() + 300ms;
        while (std::chrono::steady_clock::now() < idleUntil) {
            PollRecording(recording);
            std::this_thread::sleep_for(5ms);
        }
        steadyToNs = MonotonicNs();
        StopRecording(recording);
        TypeKey(session.display, {XK_Escape});
        const std::optional<int> status = WaitForExit(pid, 5s);
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        if (status) pid = -1;
        return ReadHookLog(logPath);
    }

    XSession session;
    XRecording recording;
    pid_t pid = -1;
    std::string logPath;
    std::int64_t steadyFromNs = 0;
    std::int64_t steadyToNs = 0;
};

TEST_F(PassCostTest, SteadyPassesMakeTheFrameCallsAndNoAllocationOrRoundTripOfTheirOwn) {
    const HookLog log = RunProgram();
    ASSERT_TRUE(log.complete) << "the hooks wrote no log";
    // Two keys and 300 ms of idling make about 30 passes; a loaded machine may manage fewer.
    const std::vector<LoggedPass> passes = PassesBetween(log, steadyFromNs, steadyToNs);
    ASSERT_GT(passes.size(), 10u);

    // A GL function not hooked would go uncounted.
    const auto imported = DynamicSymbols(programPath, false);
    ASSERT_EQ(imported.count("glBitmap"), 1u) << "nm listed no GL imports of " << programPath;
    for (const std::string& name : imported) {
        if (!name.starts_with("gl")) continue;
        EXPECT_NE(std::find(log.hooked.begin(), log.hooked.end(), name), log.hooked.end())
            << name << " is called by the program but not counted";
    }

    for (std::size_t i = 0; i < passes.size(); ++i) {
        const LoggedPass& pass = passes[i];
        SCOPED_TRACE("pass " + std::to_string(i));
        EXPECT_EQ(SteadyPassFaults(log, pass, frameGlCalls), std::vector<std::string>{});
        EXPECT_EQ(Field(pass, "pauseAsked"), 10'000'000);
        // Allocation anywhere on the program's thread but inside the GL driver: the program,
        // libstdc++ on its behalf, Xlib while the events are drained.
        EXPECT_EQ(Field(pass, "allocOutsideGl"), 0);
    }
}

TEST_F(PassCostTest, EachFrameSendsTheServerOnlyWhatTheSwapSends) {
    RunProgram();
    const std::vector<FrameTraffic> frames = TrafficPerFrame(recording);
    ASSERT_GT(frames.size(), 10u);
    // Mesa's software swap on this server: the window's size (one reply), the pixels through
    // shared memory, and a GetInputFocus whose reply tells it the server is done with them. The
    // event drain sends nothing; any other request is the program's own.
    const FrameTraffic swapTraffic = {
        {"GetGeometry", 1}, {"GetInputFocus", 1}, {"MIT-SHM 3 (ShmPutImage)", 1}, {"replies", 2}};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        FrameTraffic traffic = frames[i];
        traffic.erase("events");  // the keys typed and the server's notices, not requests
        EXPECT_EQ(traffic, swapTraffic) << "frame " << i << ": " << DescribeTraffic(frames[i]);
    }
}

}  // namespace
