// What a steady pass of the real program costs on Wayland, counted rather than timed: run under a
// private headless sway with the counting hooks preloaded, every pass after the first key must make the
// frame's OpenGL calls (the swap through EGL), allocate nothing from the program's own code, and
// wait for the compositor nowhere but inside the swap; and with nothing typed, it allocates nothing
// outside the GL driver but the client library's closures for the compositor's answers to the swap.
#include <gtest/gtest.h>

#include "bench/hook_log.h"
#include "tests/wayland_session.h"
#include "tests/x_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <thread>

namespace {

const std::map<std::string, std::int64_t> frameGlCalls = {
    {"glClear", 1},       {"glColor4f", 1}, {"glRasterPos2f", 1},
    {"glPixelStorei", 1}, {"glBitmap", 11}, {"eglSwapBuffers", 1},
};

TEST(WaylandPassCostTest, SteadyPassesMakeTheFrameCallsAndWaitOnlyInTheSwap) {
    WaylandSession session;
    ASSERT_TRUE(StartSway(session)) << "sway did not start";
    ASSERT_TRUE(StartKeyboard(session)) << "the virtual keyboard did not start";
    char pattern[] = "/tmp/bitmap-hello-hooks-XXXXXX";
    const int file = mkstemp(pattern);
    ASSERT_GE(file, 0);
    close(file);
    const std::string logPath = pattern;
    pid_t pid = StartWithEnvironment(
        {BITMAP_HELLO_PATH}, "/",
        ClientEnvironment(session, {std::string("LD_PRELOAD=") + BENCH_HOOKS_PATH, "BITMAP_HELLO_HOOK_LOG=" + logPath}),
        false);
    ASSERT_TRUE(WaitForSwayView(session, pid).found);
    EXPECT_EQ(WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(0)).count, 0);
    // The first key loads the keymap's compose and repeat state: a one-off, left out.
    ASSERT_TRUE(SendKeys(session, "tap Up"));
    EXPECT_EQ(WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(1)).count, 0);
    const std::int64_t steadyFromNs = MonotonicNs();
    ASSERT_TRUE(SendKeys(session, "tap Up"));
    EXPECT_EQ(WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(2)).count, 0);
    ASSERT_TRUE(SendKeys(session, "tap Down"));
    EXPECT_EQ(WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(1)).count, 0);
    // The tap's release and the keyboard's modifier state may still be read a pass or two after
    // the frame shows the press: idle begins once they are in.
    std::this_thread::sleep_for(100ms);
    const std::int64_t idleFromNs = MonotonicNs();
    std::this_thread::sleep_for(300ms);
    const std::int64_t steadyToNs = MonotonicNs();
    ASSERT_TRUE(SendKeys(session, "tap Escape"));
    const std::optional<int> status = WaitForExit(pid, 5s);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    if (status) pid = -1;
    KillProcess(pid);
    StopWaylandSession(session);

    const HookLog log = ReadHookLog(logPath);
    std::remove(logPath.c_str());
    ASSERT_TRUE(log.complete) << "the hooks wrote no log";
    const std::vector<LoggedPass> passes = PassesBetween(log, steadyFromNs, steadyToNs);
    ASSERT_GT(passes.size(), 10u);
    std::int64_t allocations = 0;
    std::int64_t otherMessages = 0;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const LoggedPass& pass = passes[i];
        SCOPED_TRACE("pass " + std::to_string(i));
        EXPECT_EQ(SteadyPassFaults(log, pass, frameGlCalls), std::vector<std::string>{});
        allocations += Field(pass, "allocOutsideGl");
        otherMessages += Field(pass, "messagesInGl") + Field(pass, "messagesOwn") - Field(pass, "frameAnswersInGl") -
                         Field(pass, "frameAnswersOwn");
    }
    // The keys typed came as messages of another kind: the hooks tell them from a frame's answers.
    EXPECT_GT(otherMessages, 0) << "no key event among the messages read";
    // NOTE: libwayland-client allocates one closure for each message it reads, so the passes that
    // read the keys' events allocate there; reported, not held to 0.
    RecordProperty("allocations outside GL per pass",
                   std::to_string(static_cast<double>(allocations) / static_cast<double>(passes.size())));
    // With nothing typed, the compositor sends nothing but its answers to each swap: the buffer it
    // gave back, the driver's throttling callback done and that callback's id deleted. The driver
    // reads them inside the next swap, unless they come before the program's own read right after
    // this one (a loaded machine, the program held up between the two); the client library then
    // allocates one closure for each inside that read. Outside the driver nothing else may be
    // allocated.
    const std::vector<LoggedPass> idle = PassesBetween(log, idleFromNs, steadyToNs);
    ASSERT_GT(idle.size(), 10u);
    std::int64_t frameAnswers = 0;
    for (std::size_t i = 0; i < idle.size(); ++i) {
        const LoggedPass& pass = idle[i];
        SCOPED_TRACE("idle pass " + std::to_string(i));
        EXPECT_EQ(Field(pass, "messagesInGl"), Field(pass, "frameAnswersInGl")) << "the driver read other messages";
        EXPECT_EQ(Field(pass, "messagesOwn"), Field(pass, "frameAnswersOwn")) << "the program read other messages";
        EXPECT_EQ(Field(pass, "allocOutsideGl"), Field(pass, "allocReadingEvents"))
            << "allocated outside GL and outside the program's reads of the socket";
        EXPECT_EQ(Field(pass, "allocReadingEvents"), Field(pass, "messagesOwn"))
            << "allocated in the program's reads beyond one closure for each message read";
        frameAnswers += Field(pass, "frameAnswersInGl") + Field(pass, "frameAnswersOwn");
    }
    EXPECT_GE(frameAnswers, static_cast<std::int64_t>(idle.size())) << "the hooks saw the swaps answered too seldom";
}

}  // namespace
