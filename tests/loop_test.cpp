// The program's entry and frame loop, call by call: app/main.cpp linked against the scripted
// window-and-input layer (scripted_platform.cpp), run with a script of keys. The expected calls
// are written out here: start-up in its order, then per pass one key read, the frame presented
// with the font it shows, and the pause; the pass that reads a quit key still presents its frame
// and pauses, and nothing after it is read.
#include <gtest/gtest.h>

#include "tests/child_process.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Pass {
    const char* key;  // as the script gives it
    int font;         // the font its frame shows
};

struct LoopCase {
    const char* what;
    const char* script;
    std::vector<Pass> passes;  // the passes that must run, the last one reading the quit key
};

const LoopCase LoopCases[] = {
    {"q after two Ups; the key behind it is never read",
     "- ff48 ff48 71 ff50",
     {{"-", 0}, {"ff48", 1}, {"ff48", 2}, {"71", 2}}},
    {"Escape after Down, which wraps to the last font", "ff50 1b -", {{"ff50", 5}, {"1b", 5}}},
    {"a close request after Up from the last font, which wraps to the first",
     "ff50 ff48 ff6b ff50",
     {{"ff50", 5}, {"ff48", 0}, {"ff6b", 0}}},
    {"ignored keys: Q, Left, Ctrl+q, Alt+Up",
     "51 ff4b 11 ff98 71",
     {{"51", 0}, {"ff4b", 0}, {"11", 0}, {"ff98", 0}, {"71", 0}}},
};

std::vector<std::string> ExpectedCalls(const LoopCase& loopCase) {
    std::vector<std::string> calls = {"ExecutableDirectory", "ChangeDirectory /scripted/folder",
                                      "OpenDisplay 480 270 32 1 2 0", "QueryDisplay"};
    for (const Pass& pass : loopCase.passes) {
        calls.push_back(std::string("ReadKey ") + pass.key);
        calls.push_back("PresentFrame font " + std::to_string(pass.font));
        calls.push_back("PauseMs 10");
    }
    calls.push_back("ExitProgram 0");
    return calls;
}

// Runs the scripted program; its calls, one a line, and its exit status.
std::vector<std::string> RunScripted(const char* script, std::optional<int>& status) {
    ChildOptions options;
    options.argv = {SCRIPTED_PROGRAM_PATH};
    options.environment = EnvironmentWith({std::string("SCRIPTED_KEYS=") + script});
    const CapturedRun run = CaptureChild(options, 30s);
    status = run.status;
    std::vector<std::string> calls;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    return calls;
}

TEST(LoopTest, StartUpThenOnePassPerKeyAndTheQuittingPassStillPresents) {
    for (const LoopCase& loopCase : LoopCases) {
        SCOPED_TRACE(loopCase.what);
        std::optional<int> status;
        const std::vector<std::string> calls = RunScripted(loopCase.script, status);
        EXPECT_EQ(calls, ExpectedCalls(loopCase));
        EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    }
}

// The stand-in itself: a script without a quit key runs out, which ends the run with status 3 and
// says so, rather than looping for ever or passing.
TEST(LoopTest, AScriptWithoutAQuitKeyRunsOut) {
    std::optional<int> status;
    const std::vector<std::string> calls = RunScripted("ff48", status);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "ReadKey past the end of the script");
    EXPECT_TRUE(ExitedWith(status, 3)) << DescribeStatus(status);
}

}  // namespace
