// The frame loop as the hooks see it: the program's entry, where the first pass starts, and the
// pause that ends each pass.
#include "bench/hooks.h"

#include <ctime>

using namespace hooks;

namespace {

void EndPass(std::int64_t now) {
    state.current.endNs = now;
    if (state.passCount < passCapacity)
        state.passes[state.passCount++] = state.current;
    else
        ++state.passesDropped;
    state.current = PassRecord{};
    state.passStartNs = now;
}

// Sleeps before the first swap are start-up's waits (its check that the server answers polls a
// child), not the pause that ends a pass.
void BeginPause(std::int64_t askedNs) {
    if (!onMainThread || !state.startUpDone) return;
    state.pauseStartNs = NowNs();
    state.current.workNs += state.pauseStartNs - state.passStartNs;
    state.current.pauseAskedNs += askedNs;
    ++state.current.pauses;
}

void EndPause() {
    if (!onMainThread || !state.startUpDone) return;
    const std::int64_t now = NowNs();
    state.current.pauseNs += now - state.pauseStartNs;
    EndPass(now);
}

std::int64_t SpanNs(const timespec* span) {
    return span == nullptr ? 0 : static_cast<std::int64_t>(span->tv_sec) * 1000000000 + span->tv_nsec;
}

using MainFunction = int (*)(int, char**, char**);
MainFunction programMain = nullptr;

int TimedMain(int argc, char** argv, char** environment) {
    state.mainNs = NowNs();
    state.passStartNs = state.mainNs;
    return programMain(argc, argv, environment);
}

}  // namespace

extern "C" int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*rtldFini)(), void* stackEnd) {
    using StartMain = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
    static const auto real = reinterpret_cast<StartMain>(Next("__libc_start_main"));
    programMain = main;
    return real(TimedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain) {
    static const auto real = reinterpret_cast<decltype(&clock_nanosleep)>(Next("clock_nanosleep"));
    BeginPause(flags == 0 ? SpanNs(request) : 0);
    const int result = real(clock, flags, request, remain);
    EndPause();
    return result;
}

extern "C" int nanosleep(const timespec* request, timespec* remain) {
    static const auto real = reinterpret_cast<decltype(&nanosleep)>(Next("nanosleep"));
    BeginPause(SpanNs(request));
    const int result = real(request, remain);
    EndPause();
    return result;
}
