// Signals while the program reads its keys from a real pseudo-terminal: every signal whose
// default ends a process gives the terminal back before it ends the program by that signal, and
// a stop (Ctrl+Z) gives the terminal back to a shell that does not restore it itself (dash),
// which takes it again on fg.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "tests/fallback_session.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

const std::string programPath = BITMAP_HELLO_PATH;

class TerminalSignalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Signals that dump core must not leave core files beside the program.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    }

    void TearDown() override { StopTerminalRun(run); }

    void Type(std::string_view bytes) {
        ASSERT_EQ(write(run.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads the terminal's output until `marker` shows; everything read, or "" after `limit`.
    std::string ReadUntil(std::string_view marker, std::chrono::milliseconds limit = 5s) {
        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (output.find(marker) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable{run.master, POLLIN, 0};
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return "";
            char bytes[256];
            const ssize_t count = read(run.master, bytes, sizeof bytes);
            if (count <= 0) return "";
            output.append(bytes, static_cast<std::size_t>(count));
        }
        return output;
    }

    TerminalRun run;
};

struct EndingSignal {
    int signal;
    std::string_view typed;  // typed on the terminal instead of sent, when not empty
};

TEST_F(TerminalSignalTest, EverySignalThatEndsItGivesTheTerminalBackFirst) {
    // clang-format off
    const EndingSignal cases[] = {
        {SIGQUIT, "\x1c"}, {SIGQUIT, ""}, {SIGUSR1, ""}, {SIGUSR2, ""}, {SIGALRM, ""}, {SIGPIPE, ""},
        {SIGXCPU, ""}, {SIGVTALRM, ""}, {SIGPROF, ""}, {SIGPOLL, ""}, {SIGSYS, ""}, {SIGSEGV, ""},
        {SIGABRT, ""}, {SIGRTMIN, ""}, {SIGRTMAX, ""},
    };
    // clang-format on
    for (const EndingSignal& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.typed.empty() ? " sent" : " typed"));
        run = StartOnTerminal({programPath}, std::nullopt, KeySource::standardInput);
        ASSERT_GT(run.pid, 0);
        const termios before = run.found;
        ASSERT_NE(before.c_lflag & ICANON, 0u) << "a new terminal not in canonical mode";
        ASSERT_TRUE(WaitForReadingMode(run)) << "the terminal was never put into key-reading mode";
        if (c.typed.empty())
            kill(run.pid, c.signal);
        else
            Type(c.typed);
        const std::optional<int> status = WaitForExit(run.pid, 5s);
        if (status) run.pid = -1;
        EXPECT_EQ(DescribeStatus(status), "signal " + std::to_string(c.signal));
        EXPECT_EQ(SettingsDifference(before, TerminalSettings(run.slave)), "");
        StopTerminalRun(run);
    }
}

#ifdef CRASH_PRELOAD_PATH
struct Crash {
    const char* how;  // what the preloaded library does some passes in
    int signal;
};

// No loop is returned to after a crash: the handler gives the terminal back, and the crash goes
// on to end the program as it would have.
TEST_F(TerminalSignalTest, ACrashGivesTheTerminalBackAndStillEndsByItsSignal) {
    for (const Crash& c : {Crash{"segv", SIGSEGV}, Crash{"abort", SIGABRT}}) {
        SCOPED_TRACE(c.how);
        run = StartOnTerminal({"/usr/bin/env", std::string("LD_PRELOAD=") + CRASH_PRELOAD_PATH,
                               std::string("BITMAP_HELLO_CRASH=") + c.how, programPath},
                              std::nullopt, KeySource::standardInput);
        ASSERT_GT(run.pid, 0);
        const termios before = run.found;
        ASSERT_NE(before.c_lflag & ICANON, 0u) << "a new terminal not in canonical mode";
        ASSERT_TRUE(WaitForReadingMode(run)) << "the terminal was never put into key-reading mode";
        const std::optional<int> status = WaitForExit(run.pid, 5s);
        if (status) run.pid = -1;
        EXPECT_EQ(DescribeStatus(status), "signal " + std::to_string(c.signal));
        EXPECT_EQ(SettingsDifference(before, TerminalSettings(run.slave)), "");
        StopTerminalRun(run);
    }
}
#endif

// dash, unlike bash, does not put its own settings back when a job stops: it reads the terminal
// as it finds it, and a terminal left without canonical mode makes its read return at once, as
// at the end of input, so that it exits.
TEST_F(TerminalSignalTest, CtrlZGivesTheTerminalBackToTheShellAndFgTakesItAgain) {
    const std::string prompt = "READY> ";
    run = StartOnTerminal({"/bin/dash", "-i"}, std::nullopt, KeySource::standardInput);
    ASSERT_GT(run.pid, 0);
    // Quoted in two halves, so that the echo of this line does not read as the prompt.
    Type("PS1='" + prompt.substr(0, 5) + "''> '\r");
    ASSERT_NE(ReadUntil(prompt), "") << "no shell prompt";
    const termios shell = TerminalSettings(run.slave);

    Type(programPath + "\r");
    ASSERT_TRUE(WaitForReadingMode(run)) << "the program did not take the terminal";
    Type("\x1a");
    ASSERT_NE(ReadUntil(prompt), "") << "no prompt after Ctrl+Z";
    EXPECT_EQ(SettingsDifference(shell, TerminalSettings(run.slave)), "") << "the terminal was not given back";
    Type("echo al''ive\r");
    // Up to the prompt after it, so that this prompt cannot be taken for the one after q.
    EXPECT_NE(ReadUntil("alive\r\n" + prompt), "") << "the shell did not go on after the stop";

    Type("fg\r");
    EXPECT_TRUE(WaitForReadingMode(run)) << "not taken again after fg";
    Type("q");
    ASSERT_NE(ReadUntil(prompt), "") << "q did not end it";
    EXPECT_EQ(SettingsDifference(shell, TerminalSettings(run.slave)), "");
    Type("echo status=$?\r");
    EXPECT_NE(ReadUntil("status=0\r"), "");
    Type("exit\r");
    const std::optional<int> status = WaitForExit(run.pid, 5s);
    if (status) run.pid = -1;
    EXPECT_EQ(DescribeStatus(status), "exit 0");
}

}  // namespace
