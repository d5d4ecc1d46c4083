// Parsing of the counting hooks' log.
#include "bench/hook_log.h"

#include <ctime>
#include <fstream>
#include <sstream>

// The first word of a line decides how the rest is read, and lines of another kind are skipped. A
// file that cannot be opened yields a log with no calls or passes.
HookLog ReadHookLog(const std::string& path) {
    HookLog log;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "hooked") {
            for (std::string name; words >> name;) log.hooked.push_back(name);
        } else if (kind == "main") {
            words >> log.mainNs;
        } else if (kind == "call") {
            LoggedCall call;
            words >> call.name >> call.enterNs >> call.exitNs >> call.replies >> call.result;
            log.calls.push_back(call);
        } else if (kind == "pass") {
            LoggedPass pass;
            for (std::string field; words >> field;) {
                // "end=1200" becomes fields["end"] = 1200; a word without an equals sign is passed
                // over.
                const std::size_t equals = field.find('=');
                if (equals == std::string::npos) continue;
                pass.fields[field.substr(0, equals)] = std::stoll(field.substr(equals + 1));
            }
            log.passes.push_back(pass);
        } else if (kind == "dropped") {
            // The line's presence alone sets this; what follows the word is not read.
            log.complete = true;
        }
    }
    return log;
}

// An absent field reads as 0, so a counter left out of a pass counts as no calls.
std::int64_t Field(const LoggedPass& pass, std::string_view name) {
    const auto found = pass.fields.find(name);
    return found == pass.fields.end() ? 0 : found->second;
}

// A pass records only its end, so its start is the end of the one before, or main's time for the
// first. With main at 100 and ends at 200, 300 and 400, the span 150 to 400 keeps the last two.
std::vector<LoggedPass> PassesBetween(const HookLog& log, std::int64_t fromNs, std::int64_t toNs) {
    std::vector<LoggedPass> inside;
    std::int64_t start = log.mainNs;
    for (const LoggedPass& pass : log.passes) {
        const std::int64_t end = Field(pass, "end");
        if (start >= fromNs && end <= toNs) inside.push_back(pass);
        // Moved on for passes outside the span too, or the next start would be wrong.
        start = end;
    }
    return inside;
}

// Returns an index, so a caller can pass it plus one as `from` to find the next call of that name.
int FindCall(const HookLog& log, std::string_view name, int from) {
    for (std::size_t i = static_cast<std::size_t>(from < 0 ? 0 : from); i < log.calls.size(); ++i)
        if (log.calls[i].name == name) return static_cast<int>(i);
    return -1;
}

// The monotonic clock does not jump when the system time is set.
std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// An empty result means a steady pass. Hooked functions not named in `frameCalls` must not have
// been called at all: one stray XSync gives "XSync 1, not 0".
std::vector<std::string> SteadyPassFaults(const HookLog& log, const LoggedPass& pass,
                                          const std::map<std::string, std::int64_t>& frameCalls) {
    std::vector<std::string> faults;
    const auto check = [&](const std::string& name, std::int64_t expected) {
        const std::int64_t actual = Field(pass, name);
        if (actual != expected)
            faults.push_back(name + " " + std::to_string(actual) + ", not " + std::to_string(expected));
    };
    for (const std::string& name : log.hooked) {
        const auto expected = frameCalls.find(name);
        check(name, expected == frameCalls.end() ? 0 : expected->second);
    }
    check("pauses", 1);
    check("newFromProgram", 0);
    check("mallocFromProgram", 0);
    // Reading the events already come waits for nothing; the swap's own waits are the driver's.
    check("roundTripsOwn", 0);
    return faults;
}
