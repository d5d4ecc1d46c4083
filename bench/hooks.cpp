// The hooks' state, the timing of start-up's calls, the round-trip count, and the log written
// when the process exits.
#include "bench/hooks.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace hooks {

// Every hook writes here, and allocations can arrive before any constructor has run. constinit
// makes the initial value part of the loaded image, so no later initialiser can wipe what was
// already stored.
constinit HookState state;
// False in every thread until StartHooks sets it in the one that runs it. With initial-exec the
// variable sits at a fixed offset from the thread pointer, so reading it inside malloc needs no
// lazy TLS set-up that could itself allocate.
thread_local bool onMainThread __attribute__((tls_model("initial-exec"))) = false;

std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The range is half-open, and empty until FindProgramCode fills it, so every address is outside it
// before then. Only the immediate caller is judged: an allocation libstdc++ makes for the program
// is not the program's.
bool FromProgram(const void* caller) {
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    return address >= state.programBegin && address < state.programEnd;
}

// RTLD_NEXT skips this library, so a hook does not find itself and recurse. Hooks call the result
// unchecked, hence the abort on null.
void* Next(const char* name) {
    void* function = dlsym(RTLD_NEXT, name);
    if (function == nullptr) {
        std::fprintf(stderr, "hooks: %s not found\n", name);
        std::abort();
    }
    return function;
}

std::size_t BeginCall(const char* name) {
    if (!onMainThread || state.startUpDone || state.callCount == callCapacity) return callCapacity;
    const std::size_t index = state.callCount++;
    // roundTrips holds the running total at entry until EndCall turns it into a difference: 7 at
    // entry and 10 at exit leave 3. exitNs stays 0 if the call never returns.
    state.calls[index] = {name, NowNs(), 0, state.roundTripsTotal, 0};
    return index;
}

void EndCall(std::size_t index, long result) {
    if (index == callCapacity) return;
    CallRecord& call = state.calls[index];
    call.exitNs = NowNs();
    call.roundTrips = state.roundTripsTotal - call.roundTrips;
    call.result = result;
}

// roundTripsTotal is not reset when a pass ends, which keeps the subtraction in EndCall valid; the
// other two counts belong to the current pass and start again with it.
void CountRoundTrip() {
    ++state.roundTripsTotal;
    if (state.glDepth > 0)
        ++state.current.roundTripsInGl;
    else
        ++state.current.roundTripsOwn;
}

namespace {

int FindProgramCode(dl_phdr_info* info, std::size_t, void*) {
    // The executable is the first object, the one without a name.
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0) {
            // Segment addresses are relative to where the object was loaded: a base of 0x5000, a
            // p_vaddr of 0x1000 and a p_memsz of 0x300 give 0x6000 up to, not including, 0x6300.
            state.programBegin = info->dlpi_addr + header.p_vaddr;
            state.programEnd = state.programBegin + header.p_memsz;
        }
    }
    // A non-zero return stops dl_iterate_phdr, so the libraries after the executable are not
    // visited.
    return 1;
}

// Without the variable, or when the file cannot be opened, the program exits as usual and leaves
// no log. A pass still open at exit is not written, because only EndPass moves a record into
// passes.
void WriteLog() {
    const char* path = std::getenv("BITMAP_HELLO_HOOK_LOG");
    if (path == nullptr) return;
    std::FILE* log = std::fopen(path, "w");
    if (log == nullptr) return;
    std::fprintf(log, "hooked");
    for (const char* name : GlFunctionNames) std::fprintf(log, " %s", name);
    std::fprintf(log, "\nmain %lld\n", static_cast<long long>(state.mainNs));
    for (std::size_t i = 0; i < state.callCount; ++i) {
        const CallRecord& call = state.calls[i];
        std::fprintf(log, "call %s %lld %lld %u %ld\n", call.name, static_cast<long long>(call.enterNs),
                     static_cast<long long>(call.exitNs), call.roundTrips, call.result);
    }
    for (std::size_t i = 0; i < state.passCount; ++i) {
        const PassRecord& pass = state.passes[i];
        std::fprintf(log,
                     "pass end=%lld work=%lld swap=%lld pause=%lld pauseAsked=%lld pauses=%u new=%u newFromProgram=%u "
                     "malloc=%u mallocFromProgram=%u allocOutsideGl=%u allocReadingEvents=%u roundTripsInGl=%u "
                     "roundTripsOwn=%u messagesInGl=%u frameAnswersInGl=%u messagesOwn=%u frameAnswersOwn=%u",
                     static_cast<long long>(pass.endNs), static_cast<long long>(pass.workNs),
                     static_cast<long long>(pass.swapNs), static_cast<long long>(pass.pauseNs),
                     static_cast<long long>(pass.pauseAskedNs), pass.pauses, pass.newCalls, pass.newFromProgram,
                     pass.mallocCalls, pass.mallocFromProgram, pass.allocOutsideGl, pass.allocReadingEvents,
                     pass.roundTripsInGl, pass.roundTripsOwn, pass.messagesInGl, pass.frameAnswersInGl,
                     pass.messagesOwn, pass.frameAnswersOwn);
        for (int function = 0; function < glFunctionCount; ++function)
            if (pass.glCalls[static_cast<std::size_t>(function)] != 0)
                std::fprintf(log, " %s=%u", GlFunctionNames[function],
                             pass.glCalls[static_cast<std::size_t>(function)]);
        std::fprintf(log, "\n");
    }
    // Written last, even when the number is 0, so a log that was cut short lacks this line.
    std::fprintf(log, "dropped %zu\n", state.passesDropped);
    std::fclose(log);
}

__attribute__((constructor)) void StartHooks() {
    onMainThread = true;
    dl_iterate_phdr(FindProgramCode, nullptr);
    state.started = true;
}

// Runs on a normal exit; a process ended by _exit or a fatal signal writes no log.
__attribute__((destructor)) void StopHooks() {
    if (state.started) WriteLog();
}

}  // namespace

}  // namespace hooks
