// A library preloaded into the real program (LD_PRELOAD) that watches it from the inside without
// changing what it does: it counts, per pass of the frame loop, the heap allocations made on the
// program's thread, each OpenGL, GLX and EGL swap call, the pauses, the X round trips made through
// Xlib and the Wayland client library's waits for the compositor, and it times the calls of start-up up to the end of
// the first buffer swap; on Wayland it also cuts what is read from the compositor into messages, so
// that a pass tells what the program's own reads took in. A pass ends when the pause that closes it
// returns. The log (see probe_log.h) is written when the process exits, to the file named by
// BITMAP_HELLO_PROBE_LOG.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/socket.h>
#include <wayland-client-core.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

extern "C" {
// The allocation hooks below forward to these glibc entry points directly. Looking up the next
// malloc with dlsym could itself allocate and so re-enter the hook, and these names also bypass
// the hooks, so the probe's own forwarding is not counted a second time.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

// Every OpenGL and GLX function the probe counts; the order of the names below.
enum GlFunction {
    // Each value indexes both glFunctionNames and PassRecord::glCalls, so a new entry has to go in
    // at the same position in the name table: glXSwapBuffersCall is 19, and glFunctionNames[19] is
    // "glXSwapBuffers".
    glBitmapCall,
    glClearCall,
    glClearColorCall,
    glColor4fCall,
    glDisableCall,
    glHintCall,
    glLoadIdentityCall,
    glMatrixModeCall,
    glOrthoCall,
    glPixelStoreiCall,
    glRasterPos2fCall,
    glShadeModelCall,
    glViewportCall,
    glXChooseFBConfigCall,
    glXCreateNewContextCall,
    glXDestroyContextCall,
    glXGetFBConfigAttribCall,
    glXGetVisualFromFBConfigCall,
    glXMakeCurrentCall,
    glXSwapBuffersCall,
    eglSwapBuffersCall,
    // Has to stay last: as the number of entries it sizes the name table and the per-pass
    // counters.
    glFunctionCount
};

// clang-format off
const char* const glFunctionNames[glFunctionCount] = {
    "glBitmap",          "glClear",           "glClearColor",         "glColor4f",
    "glDisable",         "glHint",            "glLoadIdentity",       "glMatrixMode",
    "glOrtho",           "glPixelStorei",     "glRasterPos2f",        "glShadeModel",
    "glViewport",        "glXChooseFBConfig", "glXCreateNewContext",  "glXDestroyContext",
    "glXGetFBConfigAttrib", "glXGetVisualFromFBConfig", "glXMakeCurrent", "glXSwapBuffers",
    "eglSwapBuffers",
};
// clang-format on

// X calls timed during start-up only; they are not counted per pass.
enum XFunction {
    // Paired by position with xFunctionNames, as the OpenGL list is with its own table. These
    // values only pick a name for BeginCall; no counter array is indexed by them.
    xOpenDisplayCall,
    xInternAtomsCall,
    xQueryPointerCall,
    xrrGetMonitorsCall,
    xCreateColormapCall,
    xCreateWindowCall,
    xkbSetDetectableAutoRepeatCall,
    xkbQueryExtensionCall,
    xkbX11SetupXkbExtensionCall,
    xkbX11GetCoreKeyboardDeviceIdCall,
    xkbX11KeymapNewFromDeviceCall,
    xkbComposeTableNewFromLocaleCall,
    xkbSelectEventsCall,
    xScreenSaverQueryExtensionCall,
    xScreenSaverSuspendCall,
    xMapRaisedCall,
    xCheckTypedWindowEventCall,
    xGetWindowPropertyCall,
    xSendEventCall,
    xSetInputFocusCall,
    xFlushCall,
    xFunctionCount
};

// clang-format off
const char* const xFunctionNames[xFunctionCount] = {
    "XOpenDisplay",     "XInternAtoms",     "XQueryPointer",   "XRRGetMonitors",
    "XCreateColormap",  "XCreateWindow",    "XkbSetDetectableAutoRepeat", "XkbQueryExtension",
    "xkb_x11_setup_xkb_extension", "xkb_x11_get_core_keyboard_device_id", "xkb_x11_keymap_new_from_device", "xkb_compose_table_new_from_locale",
    "XkbSelectEvents",  "XScreenSaverQueryExtension", "XScreenSaverSuspend",
    "XMapRaised",       "XCheckTypedWindowEvent", "XGetWindowProperty", "XSendEvent",
    "XSetInputFocus",   "XFlush",
};
// clang-format on

struct PassRecord {
    std::int64_t endNs;            // the closing pause returned
    std::int64_t workNs;           // from the previous pass's end to this pass's pause
    std::int64_t swapNs;           // inside glXSwapBuffers
    std::int64_t pauseNs;          // asleep
    std::int64_t pauseAskedNs;     // asked of the pauses
    std::uint32_t newCalls;        // operator new, every form
    std::uint32_t newFromProgram;  // ... called straight from the executable's code
    std::uint32_t mallocCalls;     // malloc, calloc, realloc
    std::uint32_t mallocFromProgram;
    std::uint32_t allocOutsideGl;  // new or malloc outside every GL and GLX call: the program, libstdc++, Xlib
    std::uint32_t roundTripsInGl;  // Xlib replies waited for inside a GL or GLX call
    std::uint32_t roundTripsOwn;   // ... outside them: the program's own Xlib calls
    std::uint32_t pauses;
    std::uint32_t messagesInGl;      // Wayland messages taken in by reads inside a GL or EGL call
    std::uint32_t frameAnswersInGl;  // ... of those, the driver's buffer released, callback done or its id deleted
    std::uint32_t messagesOwn;       // ... by reads outside them: the program's own
    std::uint32_t frameAnswersOwn;
    // Indexed by GlFunction. A pass that draws the 11 characters of the greeting has 11 at
    // glBitmapCall.
    std::array<std::uint32_t, glFunctionCount> glCalls;
};

// One timed call of start-up. Records are stored in the order the calls were entered, so a call
// made inside another follows it in the array and its time lies within the outer one's.
struct CallRecord {
    // Not owned: it points into one of the two name tables, which live as long as the library.
    const char* name;
    std::int64_t enterNs;
    // Stays 0 if the call has not returned by the time the log is written.
    std::int64_t exitNs;
    // While the call is running this holds the running total at entry; EndCall turns it into the
    // difference.
    std::uint32_t roundTrips;  // through Xlib, inside the call
    // For the calls defined through X_HOOK, 1 for a non-zero or non-null return and 0 otherwise,
    // which is not the same as success: XGetWindowProperty returns 0 for Success and is logged as
    // 0. OpenGL, GLX and EGL calls log 0 whatever they return.
    long result;
};

constexpr std::size_t passCapacity = 4096;
constexpr std::size_t callCapacity = 512;
constexpr std::size_t objectCapacity = 4096;  // client object ids tracked; the program's stay far below

// The compositor's byte stream, cut into messages as it is read: each message is counted when its
// last byte comes in, which is when the client library demarshals it.
struct WaylandStream {
    int fd = -1;                                            // the program's connection; -1 when it has none
    std::array<bool, objectCapacity> driverFrameObjects{};  // by id: a buffer or callback the GL driver made
    std::array<unsigned char, 12> start{};                  // of the message being read: its header and first argument
    std::size_t size = 0;                                   // its length, once its header is in
    std::size_t taken = 0;                                  // its bytes read so far
};

// Fixed storage: the probe itself must not allocate while it counts.
struct ProbeState {
    bool started = false;
    bool startUpDone = false;  // the first swap has returned
    std::int64_t mainNs = 0;
    std::uintptr_t programBegin = 0;  // the executable's mapped code
    std::uintptr_t programEnd = 0;
    int glDepth = 0;
    std::uint32_t roundTripsTotal = 0;
    bool lastReplyWaited = false;
    std::uint32_t lastSequence = 0;
    std::int64_t passStartNs = 0;
    std::int64_t pauseStartNs = 0;
    PassRecord current{};
    std::size_t passCount = 0;
    std::size_t passesDropped = 0;
    std::array<PassRecord, passCapacity> passes{};
    std::size_t callCount = 0;
    std::array<CallRecord, callCapacity> calls{};
    WaylandStream wayland;
};

// Static storage with constant initial values, so the hooks find it in a valid state even when
// they are called before the library's constructor has run.
ProbeState probe;

// Only the thread that entered the program is counted; the GL driver's workers are not.
__attribute__((tls_model("initial-exec"))) thread_local bool onMainThread = false;

// The monotonic clock is not moved by changes to the system time, so differences between two
// readings cannot turn negative. 2 s and 5 ns come out as 2000000005.
std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The range is half-open: programEnd is the first address past the code. With it at 0x6000, a
// return address of 0x5fff counts as the program's and 0x6000 does not.
bool FromProgram(const void* caller) {
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    return address >= probe.programBegin && address < probe.programEnd;
}

// Callback for dl_iterate_phdr, where returning 0 goes on to the next loaded object and any other
// value ends the walk.
int FindProgramCode(dl_phdr_info* info, std::size_t, void*) {
    // The executable is the first object, the one without a name.
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') return 0;
    // Takes the loadable segment with execute permission. Addresses in the headers are relative to
    // where the object was loaded: with a load address of 0x400000, p_vaddr 0x1000 and p_memsz
    // 0x5000, the range is 0x401000 to 0x406000. If several segments qualified, the last one would
    // be kept.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0) {
            probe.programBegin = info->dlpi_addr + header.p_vaddr;
            probe.programEnd = probe.programBegin + header.p_memsz;
        }
    }
    return 1;
}

// `caller` is the return address of the operator new that was called, which shows whose code asked
// directly. A `new` made by libstdc++ for the program counts in newCalls but not in
// newFromProgram.
void CountNew(const void* caller) {
    if (!onMainThread) return;
    ++probe.current.newCalls;
    if (FromProgram(caller)) ++probe.current.newFromProgram;
    if (probe.glDepth == 0) ++probe.current.allocOutsideGl;
}

// The same for the C allocator. Threads other than the main one are turned away first, so their
// allocations leave `current` untouched.
void CountMalloc(const void* caller) {
    if (!onMainThread) return;
    ++probe.current.mallocCalls;
    if (FromProgram(caller)) ++probe.current.mallocFromProgram;
    if (probe.glDepth == 0) ++probe.current.allocOutsideGl;
}

// Finds the definition that follows this library in the search order, which is the real function
// behind a hook. Aborting on a missing name keeps a hook from calling a null pointer. The hooks
// hold the result in a function-local static, so the lookup is done once, on the first call.
void* Next(const char* name) {
    void* function = dlsym(RTLD_NEXT, name);
    if (function == nullptr) {
        std::fprintf(stderr, "probe: %s not found\n", name);
        std::abort();
    }
    return function;
}

// Opens a record and returns its index, or callCapacity when nothing is to be recorded: on another
// thread, after start-up, or with the array full. The caller hands the index back to EndCall
// without having to check it.
std::size_t BeginCall(const char* name) {
    if (!onMainThread || probe.startUpDone || probe.callCount == callCapacity) return callCapacity;
    const std::size_t index = probe.callCount++;
    probe.calls[index] = {name, NowNs(), 0, probe.roundTripsTotal, 0};
    return index;
}

void EndCall(std::size_t index, long result) {
    if (index == callCapacity) return;
    CallRecord& call = probe.calls[index];
    call.exitNs = NowNs();
    // With a total of 7 on entry and 9 now, the call made 2 round trips. Those of calls nested
    // inside it are included.
    call.roundTrips = probe.roundTripsTotal - call.roundTrips;
    call.result = result;
}

// Counts a GL or GLX call, times it during start-up and marks the driver's round trips as its.
struct GlScope {
    // The index from BeginCall, possibly callCapacity, carried from EnterGl to LeaveGl.
    std::size_t call;
};

// The depth is raised before the real function runs, so allocations and round trips made inside it
// are charged to the driver. Needs exactly one LeaveGl afterwards, or everything later would look
// like the driver's.
GlScope EnterGl(GlFunction function) {
    if (onMainThread) ++probe.current.glCalls[function];
    ++probe.glDepth;
    return {BeginCall(glFunctionNames[function])};
}

// The depth drops whether or not the call was timed, since EnterGl raised it in both cases.
void LeaveGl(GlScope scope) {
    --probe.glDepth;
    EndCall(scope.call, 0);
}

// Xlib asks again for the reply it last waited for before waiting for the next one, so only a
// change of sequence number is a new round trip. Compared on 32 bits, which both calls carry.
void CountRoundTrip(std::uint64_t request) {
    if (!onMainThread) return;
    // Sequence 0x100000005 from the 64-bit call and 5 from the 32-bit one both become 5, so they
    // compare equal.
    const auto sequence = static_cast<std::uint32_t>(request);
    if (probe.lastReplyWaited && sequence == probe.lastSequence) return;
    probe.lastReplyWaited = true;
    probe.lastSequence = sequence;
    // The total serves the timed calls of start-up, the two counters below it the current pass; a
    // round trip goes into the total and into one of the two.
    ++probe.roundTripsTotal;
    if (probe.glDepth > 0)
        ++probe.current.roundTripsInGl;
    else
        ++probe.current.roundTripsOwn;
}

// Stores the finished pass and opens the next at the same instant, so consecutive passes join
// without a gap or an overlap.
void EndPass(std::int64_t now) {
    probe.current.endNs = now;
    if (probe.passCount < passCapacity)
        probe.passes[probe.passCount++] = probe.current;
    else
        ++probe.passesDropped;
    // Done even when the pass was dropped; otherwise its counts would run on into the next one.
    probe.current = PassRecord{};
    probe.passStartNs = now;
}

// Sleeps before the first swap are waits of start-up (the display probe polls its child), not
// the pause that ends a pass.
void BeginPause(std::int64_t askedNs) {
    // EndPause tests the same condition, so a sleep that is ignored here is ignored there as well
    // and cannot close a pass.
    if (!onMainThread || !probe.startUpDone) return;
    probe.pauseStartNs = NowNs();
    probe.current.workNs += probe.pauseStartNs - probe.passStartNs;
    // The length asked for is kept apart from the time slept, which the scheduler can stretch. The
    // program's 10 ms pause adds 10000000 here.
    probe.current.pauseAskedNs += askedNs;
    ++probe.current.pauses;
}

void EndPause() {
    if (!onMainThread || !probe.startUpDone) return;
    // One reading serves as both the end of the sleep and the end of the pass, so pauseNs stops
    // exactly at endNs.
    const std::int64_t now = NowNs();
    probe.current.pauseNs += now - probe.pauseStartNs;
    EndPass(now);
}

// Turns a null request into 0, so the pause hooks can measure before the real function has judged
// its arguments.
std::int64_t SpanNs(const timespec* span) {
    return span == nullptr ? 0 : static_cast<std::int64_t>(span->tv_sec) * 1000000000 + span->tv_nsec;
}

void WriteLog() {
    const char* path = std::getenv("BITMAP_HELLO_PROBE_LOG");
    if (path == nullptr) return;
    std::FILE* log = std::fopen(path, "w");
    if (log == nullptr) return;
    std::fprintf(log, "hooked");
    for (const char* name : glFunctionNames) std::fprintf(log, " %s", name);
    std::fprintf(log, "\nmain %lld\n", static_cast<long long>(probe.mainNs));
    for (std::size_t i = 0; i < probe.callCount; ++i) {
        const CallRecord& call = probe.calls[i];
        std::fprintf(log, "call %s %lld %lld %u %ld\n", call.name, static_cast<long long>(call.enterNs),
                     static_cast<long long>(call.exitNs), call.roundTrips, call.result);
    }
    for (std::size_t i = 0; i < probe.passCount; ++i) {
        const PassRecord& pass = probe.passes[i];
        std::fprintf(log,
                     "pass end=%lld work=%lld swap=%lld pause=%lld pauseAsked=%lld pauses=%u new=%u newFromProgram=%u "
                     "malloc=%u mallocFromProgram=%u allocOutsideGl=%u roundTripsInGl=%u roundTripsOwn=%u "
                     "messagesInGl=%u frameAnswersInGl=%u messagesOwn=%u frameAnswersOwn=%u",
                     static_cast<long long>(pass.endNs), static_cast<long long>(pass.workNs),
                     static_cast<long long>(pass.swapNs), static_cast<long long>(pass.pauseNs),
                     static_cast<long long>(pass.pauseAskedNs), pass.pauses, pass.newCalls, pass.newFromProgram,
                     pass.mallocCalls, pass.mallocFromProgram, pass.allocOutsideGl, pass.roundTripsInGl,
                     pass.roundTripsOwn, pass.messagesInGl, pass.frameAnswersInGl, pass.messagesOwn,
                     pass.frameAnswersOwn);
        for (int function = 0; function < glFunctionCount; ++function)
            if (pass.glCalls[static_cast<std::size_t>(function)] != 0)
                std::fprintf(log, " %s=%u", glFunctionNames[function],
                             pass.glCalls[static_cast<std::size_t>(function)]);
        std::fprintf(log, "\n");
    }
    std::fprintf(log, "dropped %zu\n", probe.passesDropped);
    std::fclose(log);
}

// Runs while the library is being loaded, on the process's first thread, and marks that thread as
// the one to count. Allocations made before this point are not counted.
__attribute__((constructor)) void StartProbe() {
    onMainThread = true;
    dl_iterate_phdr(FindProgramCode, nullptr);
    probe.started = true;
}

// Runs on a normal exit. A process killed by a signal or ended through _exit does not get here and
// leaves no log.
__attribute__((destructor)) void StopProbe() {
    if (probe.started) WriteLog();
}

using MainFunction = int (*)(int, char**, char**);
// The program's real main, kept by the __libc_start_main hook for TimedMain to call.
MainFunction programMain = nullptr;

// Takes the place of main and has its signature. Starting the pass clock here keeps the loading of
// libraries out of the first pass's work time, though not out of its counters.
int TimedMain(int argc, char** argv, char** environment) {
    probe.mainNs = NowNs();
    probe.passStartNs = probe.mainNs;
    return programMain(argc, argv, environment);
}

}  // namespace

// Heap allocation.

extern "C" void* malloc(std::size_t size) {
    // The return address has to be read in the hook itself. Read inside CountMalloc, it would
    // point into this library and no call would ever seem to come from the program.
    CountMalloc(__builtin_return_address(0));
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    CountMalloc(__builtin_return_address(0));
    return __libc_calloc(count, size);
}

// Counts as one allocation however it ends, including when the block grows in place or `pointer`
// is null.
extern "C" void* realloc(void* pointer, std::size_t size) {
    CountMalloc(__builtin_return_address(0));
    return __libc_realloc(pointer, size);
}

// Not counted, but replaced all the same so that blocks go back to the allocator the hooks above
// took them from.
extern "C" void free(void* pointer) { __libc_free(pointer); }

namespace {

// Shared by the two plain throwing forms; the caller's address is passed in because here it would
// be that of the operator.
void* NewBlock(std::size_t size, const void* caller) {
    CountNew(caller);
    // A request for 0 bytes becomes 1, since operator new has to return a non-null pointer for it
    // and malloc(0) may return null.
    void* block = __libc_malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment, const void* caller) {
    CountNew(caller);
    void* block = nullptr;
    // posix_memalign reports failure through its return value and not through errno. Its blocks
    // can be released with free, so the aligned operator delete needs nothing special.
    if (posix_memalign(&block, static_cast<std::size_t>(alignment), size == 0 ? 1 : size) != 0) throw std::bad_alloc();
    return block;
}

}  // namespace

void* operator new(std::size_t size) { return NewBlock(size, __builtin_return_address(0)); }
void* operator new[](std::size_t size) { return NewBlock(size, __builtin_return_address(0)); }
// The nothrow forms hand a failed allocation back as null, so they cannot share NewBlock, which
// throws.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    CountNew(__builtin_return_address(0));
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    CountNew(__builtin_return_address(0));
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return NewAlignedBlock(size, alignment, __builtin_return_address(0));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return NewAlignedBlock(size, alignment, __builtin_return_address(0));
}
// The delete forms do the same thing: glibc's free finds the size of a block by itself, so the
// size and alignment arguments go unused.
void operator delete(void* pointer) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free(pointer); }

// The entry, the pause and the X round trips.

extern "C" int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*rtldFini)(), void* stackEnd) {
    using StartMain = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
    static const auto real = reinterpret_cast<StartMain>(Next("__libc_start_main"));
    // Has to be set before the call below, which runs the program and does not come back.
    programMain = main;
    return real(TimedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain) {
    static const auto real = reinterpret_cast<decltype(&clock_nanosleep)>(Next("clock_nanosleep"));
    // With flags of 0 the request is a duration. With TIMER_ABSTIME it is a point in time, which
    // would make a senseless length, so 0 is recorded as asked; the time slept is measured either
    // way.
    BeginPause(flags == 0 ? SpanNs(request) : 0);
    const int result = real(clock, flags, request, remain);
    EndPause();
    return result;
}

// Hooked beside clock_nanosleep because a program or its C++ library can sleep through either. An
// interrupted sleep closes the pass too, and its result is handed on unchanged.
extern "C" int nanosleep(const timespec* request, timespec* remain) {
    static const auto real = reinterpret_cast<decltype(&nanosleep)>(Next("nanosleep"));
    BeginPause(SpanNs(request));
    const int result = real(request, remain);
    EndPause();
    return result;
}

// Every reply is waited for through one of these two: Xlib uses the first, XCB's reply functions
// (which the GL driver calls) the second.
extern "C" void* xcb_wait_for_reply64(xcb_connection_t* connection, std::uint64_t request,
                                      xcb_generic_error_t** error) {
    static const auto real = reinterpret_cast<decltype(&xcb_wait_for_reply64)>(Next("xcb_wait_for_reply64"));
    // Counted before the wait, while glDepth still shows whether the driver or the program is
    // asking.
    CountRoundTrip(request);
    return real(connection, request, error);
}

extern "C" void* xcb_wait_for_reply(xcb_connection_t* connection, unsigned int request, xcb_generic_error_t** error) {
    static const auto real = reinterpret_cast<decltype(&xcb_wait_for_reply)>(Next("xcb_wait_for_reply"));
    CountRoundTrip(request);
    return real(connection, request, error);
}

// A Wayland client waits for the compositor in these (the rest of the client library only reads
// what has come); each call counts as one round trip, the library's calls among them once.
__attribute__((tls_model("initial-exec"))) thread_local int waylandWaitDepth = 0;

// Calls `real` with the given arguments and counts the outermost wait only. If
// wl_display_roundtrip reaches another hooked wait, the depth is already 1 there, so the two add
// one round trip. There is no sequence number to compare, so two waits in a row count as two.
template <typename Function, typename... Arguments>
int CountWaylandWait(Function real, Arguments... arguments) {
    if (onMainThread && waylandWaitDepth == 0) {
        ++probe.roundTripsTotal;
        if (probe.glDepth > 0)
            ++probe.current.roundTripsInGl;
        else
            ++probe.current.roundTripsOwn;
    }
    // Raised and lowered around the call on every thread; being thread-local, one thread's wait
    // does not hide another's.
    ++waylandWaitDepth;
    const int result = real(arguments...);
    --waylandWaitDepth;
    return result;
}

extern "C" int wl_display_dispatch(wl_display* display) {
    static const auto real = reinterpret_cast<decltype(&wl_display_dispatch)>(Next("wl_display_dispatch"));
    return CountWaylandWait(real, display);
}

extern "C" int wl_display_dispatch_queue(wl_display* display, wl_event_queue* queue) {
    static const auto real = reinterpret_cast<decltype(&wl_display_dispatch_queue)>(Next("wl_display_dispatch_queue"));
    return CountWaylandWait(real, display, queue);
}

extern "C" int wl_display_roundtrip(wl_display* display) {
    static const auto real = reinterpret_cast<decltype(&wl_display_roundtrip)>(Next("wl_display_roundtrip"));
    return CountWaylandWait(real, display);
}

extern "C" int wl_display_roundtrip_queue(wl_display* display, wl_event_queue* queue) {
    static const auto real =
        reinterpret_cast<decltype(&wl_display_roundtrip_queue)>(Next("wl_display_roundtrip_queue"));
    return CountWaylandWait(real, display, queue);
}

// The compositor's messages: the connection's socket, the kinds of the objects they go to, and
// every read of the socket, whoever makes it (the client library reads for every queue at once).

namespace {

std::uint32_t Word(const unsigned char* bytes) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);  // the wire carries the host's byte order
    return word;
}

bool IsDriverFrameObject(std::uint32_t id) { return id < objectCapacity && probe.wayland.driverFrameObjects[id]; }

// A whole message is in. The answers to a swap are the only events of the driver's wl_buffer and
// wl_callback (opcode 0: release, done) and wl_display's delete_id (object 1, opcode 1) for that
// callback.
void EndMessage(bool inGl) {
    WaylandStream& stream = probe.wayland;
    const std::uint32_t object = Word(stream.start.data());
    const std::uint32_t opcode = Word(stream.start.data() + 4) & 0xffffU;
    bool answersFrame = opcode == 0 && IsDriverFrameObject(object);
    if (object == 1 && opcode == 1 && stream.size >= 12) {
        const std::uint32_t id = Word(stream.start.data() + 8);
        answersFrame = IsDriverFrameObject(id);
        // The id may be given to an object of another kind next.
        if (id < objectCapacity) stream.driverFrameObjects[id] = false;
    }
    PassRecord& pass = probe.current;
    ++(inGl ? pass.messagesInGl : pass.messagesOwn);
    if (answersFrame) ++(inGl ? pass.frameAnswersInGl : pass.frameAnswersOwn);
}

// Cuts what one read took in into messages; a message is counted when its last byte comes, which
// is when the client library demarshals it.
void TakeIn(const unsigned char* bytes, std::size_t count, bool inGl) {
    WaylandStream& stream = probe.wayland;
    constexpr std::size_t headerSize = 8;
    while (count > 0) {
        const std::size_t wanted = stream.taken < headerSize ? headerSize - stream.taken : stream.size - stream.taken;
        const std::size_t take = wanted < count ? wanted : count;
        if (stream.taken < stream.start.size()) {
            const std::size_t kept = stream.start.size() - stream.taken;
            std::memcpy(stream.start.data() + stream.taken, bytes, take < kept ? take : kept);
        }
        stream.taken += take;
        bytes += take;
        count -= take;
        if (stream.taken == headerSize) {
            stream.size = Word(stream.start.data() + 4) >> 16U;
            if (stream.size < headerSize) stream.size = headerSize;  // malformed: the connection ends anyway
        }
        if (stream.taken == stream.size) {
            EndMessage(inGl);
            stream.size = stream.taken = 0;
        }
    }
}

}  // namespace

extern "C" wl_display* wl_display_connect(const char* name) {
    static const auto real = reinterpret_cast<decltype(&wl_display_connect)>(Next("wl_display_connect"));
    static const auto fdOf = reinterpret_cast<decltype(&wl_display_get_fd)>(Next("wl_display_get_fd"));
    wl_display* display = real(name);
    probe.wayland = WaylandStream{};
    if (display != nullptr) probe.wayland.fd = fdOf(display);
    return display;
}

extern "C" void wl_display_disconnect(wl_display* display) {
    static const auto real = reinterpret_cast<decltype(&wl_display_disconnect)>(Next("wl_display_disconnect"));
    probe.wayland.fd = -1;
    real(display);
}

// Every object that the compositor's answers to a swap go to has a listener, added by the driver's
// code (or libdecor's, for the title bar it draws): that tells their buffers and callbacks from the
// program's own, whose listeners the executable's code adds. Inside GL would not do: the driver
// makes some of its buffers in EGL calls that the probe does not hook.
extern "C" int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(), void* data) {
    static const auto real = reinterpret_cast<decltype(&wl_proxy_add_listener)>(Next("wl_proxy_add_listener"));
    static const auto idOf = reinterpret_cast<decltype(&wl_proxy_get_id)>(Next("wl_proxy_get_id"));
    static const auto classOf = reinterpret_cast<decltype(&wl_proxy_get_class)>(Next("wl_proxy_get_class"));
    const std::uint32_t id = idOf(proxy);
    if (id < objectCapacity) {
        const char* name = classOf(proxy);
        probe.wayland.driverFrameObjects[id] =
            !FromProgram(__builtin_return_address(0)) &&
            (std::strcmp(name, "wl_buffer") == 0 || std::strcmp(name, "wl_callback") == 0);
    }
    return real(proxy, implementation, data);
}

// The client library reads the socket with recvmsg alone.
extern "C" ssize_t recvmsg(int fd, msghdr* message, int flags) {
    static const auto real = reinterpret_cast<decltype(&recvmsg)>(Next("recvmsg"));
    const ssize_t result = real(fd, message, flags);
    if (fd < 0 || fd != probe.wayland.fd || result <= 0 || (flags & MSG_PEEK) != 0) return result;
    const bool inGl = probe.glDepth > 0;
    auto left = static_cast<std::size_t>(result);
    for (std::size_t i = 0; i < message->msg_iovlen && left > 0; ++i) {
        const std::size_t length = message->msg_iov[i].iov_len < left ? message->msg_iov[i].iov_len : left;
        TakeIn(static_cast<const unsigned char*>(message->msg_iov[i].iov_base), length, inGl);
        left -= length;
    }
    return result;
}

// OpenGL and GLX: counted on every call, timed during start-up.

#define GL_HOOK(function, index, parameters, arguments)                                    \
    extern "C" void function parameters {                                                  \
        static const auto real = reinterpret_cast<decltype(&(function))>(Next(#function)); \
        const GlScope scope = EnterGl(index);                                              \
        real arguments;                                                                    \
        LeaveGl(scope);                                                                    \
    }

// Each use defines an exported function with the real one's name and parameters. The lookup comes
// before EnterGl, so it is not part of the timed call. Hooking another function also takes an
// entry in GlFunction and its name at the same place in glFunctionNames.
GL_HOOK(glBitmap, glBitmapCall,
        (GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
         const GLubyte* bitmap),
        (width, height, xorig, yorig, xmove, ymove, bitmap))
GL_HOOK(glClear, glClearCall, (GLbitfield mask), (mask))
GL_HOOK(glClearColor, glClearColorCall, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha),
        (red, green, blue, alpha))
GL_HOOK(glColor4f, glColor4fCall, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha))
GL_HOOK(glDisable, glDisableCall, (GLenum capability), (capability))
GL_HOOK(glHint, glHintCall, (GLenum target, GLenum mode), (target, mode))
GL_HOOK(glLoadIdentity, glLoadIdentityCall, (), ())
GL_HOOK(glMatrixMode, glMatrixModeCall, (GLenum mode), (mode))
GL_HOOK(glOrtho, glOrthoCall,
        (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearPlane, GLdouble farPlane),
        (left, right, bottom, top, nearPlane, farPlane))
GL_HOOK(glPixelStorei, glPixelStoreiCall, (GLenum name, GLint value), (name, value))
GL_HOOK(glRasterPos2f, glRasterPos2fCall, (GLfloat x, GLfloat y), (x, y))
GL_HOOK(glShadeModel, glShadeModelCall, (GLenum mode), (mode))
GL_HOOK(glViewport, glViewportCall, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
GL_HOOK(glXDestroyContext, glXDestroyContextCall, (Display * display, GLXContext context), (display, context))

#undef GL_HOOK

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    // Written out instead of using GL_HOOK because the swap is also timed in every pass and marks
    // the end of start-up.
    static const auto real = reinterpret_cast<decltype(&glXSwapBuffers)>(Next("glXSwapBuffers"));
    const GlScope scope = EnterGl(glXSwapBuffersCall);
    const std::int64_t start = NowNs();
    real(display, drawable);
    // Read before LeaveGl, so the bookkeeping that closes the call is not counted as swap time.
    if (onMainThread) probe.current.swapNs += NowNs() - start;
    LeaveGl(scope);
    // Set only after the call has been recorded: BeginCall refuses new records once this is true,
    // and the first swap is meant to be the last one timed.
    if (onMainThread) probe.startUpDone = true;
}

// The counterpart for a program that presents through EGL; both hooks set the same flag, so passes
// are told apart in the same way.
extern "C" EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface) {
    static const auto real = reinterpret_cast<decltype(&eglSwapBuffers)>(Next("eglSwapBuffers"));
    const GlScope scope = EnterGl(eglSwapBuffersCall);
    const std::int64_t start = NowNs();
    const EGLBoolean result = real(display, surface);
    if (onMainThread) probe.current.swapNs += NowNs() - start;
    LeaveGl(scope);
    // Set whatever the swap returned, so a failed first swap ends start-up as well.
    if (onMainThread) probe.startUpDone = true;
    return result;
}

// The variant for functions that return a value: it keeps the value over LeaveGl, so that the
// scope is closed before the caller gets it.
#define GL_RESULT_HOOK(result, function, index, parameters, arguments)                     \
    extern "C" result function parameters {                                                \
        static const auto real = reinterpret_cast<decltype(&(function))>(Next(#function)); \
        const GlScope scope = EnterGl(index);                                              \
        const auto returned = real arguments;                                              \
        LeaveGl(scope);                                                                    \
        return returned;                                                                   \
    }

// These are mostly calls of context set-up. Replies they wait for count as roundTripsInGl, since
// they run with the depth raised.
GL_RESULT_HOOK(GLXFBConfig*, glXChooseFBConfig, glXChooseFBConfigCall,
               (Display * display, int screen, const int* attributes, int* count), (display, screen, attributes, count))
GL_RESULT_HOOK(GLXContext, glXCreateNewContext, glXCreateNewContextCall,
               (Display * display, GLXFBConfig config, int type, GLXContext share, Bool direct),
               (display, config, type, share, direct))
GL_RESULT_HOOK(int, glXGetFBConfigAttrib, glXGetFBConfigAttribCall,
               (Display * display, GLXFBConfig config, int attribute, int* value), (display, config, attribute, value))
GL_RESULT_HOOK(XVisualInfo*, glXGetVisualFromFBConfig, glXGetVisualFromFBConfigCall,
               (Display * display, GLXFBConfig config), (display, config))
GL_RESULT_HOOK(Bool, glXMakeCurrent, glXMakeCurrentCall, (Display * display, GLXDrawable drawable, GLXContext context),
               (display, drawable, context))

#undef GL_RESULT_HOOK

// X calls of start-up: timed, with the Xlib round trips made inside each.

#define X_HOOK(result, function, index, parameters, arguments)                             \
    extern "C" result function parameters {                                                \
        static const auto real = reinterpret_cast<decltype(&(function))>(Next(#function)); \
        const std::size_t call = BeginCall(xFunctionNames[index]);                         \
        const auto returned = real arguments;                                              \
        EndCall(call, static_cast<bool>(returned) ? 1 : 0);                                \
        return returned;                                                                   \
    }

X_HOOK(Display*, XOpenDisplay, xOpenDisplayCall, (const char* name), (name))
X_HOOK(Status, XInternAtoms, xInternAtomsCall,
       (Display * display, char** names, int count, Bool onlyIfExists, Atom* atoms),
       (display, names, count, onlyIfExists, atoms))
X_HOOK(Bool, XQueryPointer, xQueryPointerCall,
       (Display * display, Window window, Window* root, Window* child, int* rootX, int* rootY, int* windowX,
        int* windowY, unsigned* mask),
       (display, window, root, child, rootX, rootY, windowX, windowY, mask))
X_HOOK(XRRMonitorInfo*, XRRGetMonitors, xrrGetMonitorsCall,
       (Display * display, Window window, Bool getActive, int* count), (display, window, getActive, count))
X_HOOK(Colormap, XCreateColormap, xCreateColormapCall, (Display * display, Window window, Visual* visual, int alloc),
       (display, window, visual, alloc))
X_HOOK(Window, XCreateWindow, xCreateWindowCall,
       (Display * display, Window parent, int x, int y, unsigned width, unsigned height, unsigned border, int depth,
        unsigned windowClass, Visual* visual, unsigned long mask, XSetWindowAttributes* attributes),
       (display, parent, x, y, width, height, border, depth, windowClass, visual, mask, attributes))
X_HOOK(Bool, XkbSetDetectableAutoRepeat, xkbSetDetectableAutoRepeatCall,
       (Display * display, Bool detectable, Bool* supported), (display, detectable, supported))
X_HOOK(Bool, XkbQueryExtension, xkbQueryExtensionCall,
       (Display * display, int* opcode, int* eventBase, int* errorBase, int* major, int* minor),
       (display, opcode, eventBase, errorBase, major, minor))
X_HOOK(int, xkb_x11_setup_xkb_extension, xkbX11SetupXkbExtensionCall,
       (xcb_connection_t * connection, uint16_t major, uint16_t minor, enum xkb_x11_setup_xkb_extension_flags flags,
        uint16_t* majorOut, uint16_t* minorOut, uint8_t* baseEvent, uint8_t* baseError),
       (connection, major, minor, flags, majorOut, minorOut, baseEvent, baseError))
X_HOOK(int32_t, xkb_x11_get_core_keyboard_device_id, xkbX11GetCoreKeyboardDeviceIdCall, (xcb_connection_t * connection),
       (connection))
X_HOOK(xkb_keymap*, xkb_x11_keymap_new_from_device, xkbX11KeymapNewFromDeviceCall,
       (xkb_context * context, xcb_connection_t* connection, int32_t device, enum xkb_keymap_compile_flags flags),
       (context, connection, device, flags))
X_HOOK(xkb_compose_table*, xkb_compose_table_new_from_locale, xkbComposeTableNewFromLocaleCall,
       (xkb_context * context, const char* locale, enum xkb_compose_compile_flags flags), (context, locale, flags))
X_HOOK(Bool, XkbSelectEvents, xkbSelectEventsCall,
       (Display * display, unsigned device, unsigned affect, unsigned values), (display, device, affect, values))
X_HOOK(Bool, XScreenSaverQueryExtension, xScreenSaverQueryExtensionCall,
       (Display * display, int* eventBase, int* errorBase), (display, eventBase, errorBase))
X_HOOK(int, XMapRaised, xMapRaisedCall, (Display * display, Window window), (display, window))
X_HOOK(Bool, XCheckTypedWindowEvent, xCheckTypedWindowEventCall,
       (Display * display, Window window, int type, XEvent* event), (display, window, type, event))
X_HOOK(int, XGetWindowProperty, xGetWindowPropertyCall,
       (Display * display, Window window, Atom property, long offset, long length, Bool remove, Atom type,
        Atom* actualType, int* actualFormat, unsigned long* count, unsigned long* after, unsigned char** data),
       (display, window, property, offset, length, remove, type, actualType, actualFormat, count, after, data))
X_HOOK(Status, XSendEvent, xSendEventCall, (Display * display, Window window, Bool propagate, long mask, XEvent* event),
       (display, window, propagate, mask, event))
X_HOOK(int, XSetInputFocus, xSetInputFocusCall, (Display * display, Window focus, int revert, Time time),
       (display, focus, revert, time))
X_HOOK(int, XFlush, xFlushCall, (Display * display), (display))

#undef X_HOOK

extern "C" void XScreenSaverSuspend(Display* display, Bool suspend) {
    // Returns nothing, so it cannot go through X_HOOK, which converts a result; 0 is logged
    // instead. Like the other X hooks it leaves glDepth alone, so round trips made inside it count
    // as the program's own.
    static const auto real = reinterpret_cast<decltype(&XScreenSaverSuspend)>(Next("XScreenSaverSuspend"));
    const std::size_t call = BeginCall(xFunctionNames[xScreenSaverSuspendCall]);
    real(display, suspend);
    EndCall(call, 0);
}
