// Reading the log that the preloaded counting hooks (hooks.h) write when the program exits: the calls of
// start-up with their times, and one record of counts per pass of the frame loop; and the check of
// a steady pass that both back ends' tests share.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One call timed during start-up; times are CLOCK_MONOTONIC nanoseconds.
struct LoggedCall {
    std::string name;
    std::int64_t enterNs = 0;
    std::int64_t exitNs = 0;
    int replies = 0;  // X replies waited for through Xlib or XCB inside the call
    long result = 0;  // 1 when the call returned non-zero
};

// One pass: it ends when its pause returns. Fields: end, work, swap, pause, pauseAsked (ns);
// pauses, new, newFromProgram, malloc, mallocFromProgram, allocOutsideGl, allocReadingEvents,
// roundTripsInGl, roundTripsOwn; on Wayland the compositor's messages read inside GL and by the
// program itself, and of each the answers to the driver's frames (messagesInGl, frameAnswersInGl,
// messagesOwn, frameAnswersOwn); one count per GL or GLX function called (absent when 0).
struct LoggedPass {
    std::map<std::string, std::int64_t, std::less<>> fields;
};

struct HookLog {
    bool complete = false;            // the log was written to its end
    std::vector<std::string> hooked;  // the GL and GLX functions counted
    std::int64_t mainNs = 0;          // when main was entered
    std::vector<LoggedCall> calls;
    std::vector<LoggedPass> passes;
};

HookLog ReadHookLog(const std::string& path);

// The field's value, 0 when absent.
std::int64_t Field(const LoggedPass& pass, std::string_view name);

// The passes wholly inside [fromNs, toNs]: each starts where the one before it ended.
std::vector<LoggedPass> PassesBetween(const HookLog& log, std::int64_t fromNs, std::int64_t toNs);

// What a steady pass does beyond the frame's own work, one line each: a hooked GL or GLX function
// called other than `frameCalls` times (absent: never), more or fewer pauses than one, memory the
// program allocates itself, a round trip of its own. Empty when the pass is clean.
std::vector<std::string> SteadyPassFaults(const HookLog& log, const LoggedPass& pass,
                                          const std::map<std::string, std::int64_t>& frameCalls);

// The first call named `name` at or after index `from`; -1 when none.
int FindCall(const HookLog& log, std::string_view name, int from = 0);

std::int64_t MonotonicNs();
