// The counting hooks' shared state: a library preloaded into the real program (LD_PRELOAD) that
// watches it from the inside without changing what it does. It counts, per pass of the frame
// loop, the heap allocations made on the program's thread (hooks_memory.cpp), each OpenGL, GLX and
// EGL swap call (hooks_gl.cpp), the pauses (hooks_pass.cpp), the X round trips made through Xlib
// and XCB (hooks_x11.cpp) and the Wayland client library's waits for the compositor
// (hooks_wayland.cpp), and it times the calls of start-up up to the end of the first buffer swap;
// on Wayland it also cuts what is read from the compositor into messages, so that a pass tells
// what the program's own reads took in. A pass ends when the pause that closes it returns. The log (read by hook_log.h)
// is written when the process exits, to the file named by BITMAP_HELLO_HOOK_LOG (hooks.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Nothing of the hooks' own is exported: the program sees only the functions they stand in for.
#pragma GCC visibility push(hidden)

namespace hooks {

// Every OpenGL and GLX function counted; the order of GlFunctionNames.
enum GlFunction {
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
    glFunctionCount
};

extern const char* const GlFunctionNames[glFunctionCount];

struct PassRecord {
    std::int64_t endNs;            // the closing pause returned
    std::int64_t workNs;           // from the previous pass's end to this pass's pause
    std::int64_t swapNs;           // inside the buffer swap
    std::int64_t pauseNs;          // asleep
    std::int64_t pauseAskedNs;     // asked of the pauses
    std::uint32_t newCalls;        // operator new, every form
    std::uint32_t newFromProgram;  // ... called straight from the executable's code
    std::uint32_t mallocCalls;     // malloc, calloc, realloc
    std::uint32_t mallocFromProgram;
    std::uint32_t allocOutsideGl;      // new or malloc outside every GL and GLX call: the program, libstdc++, Xlib
    std::uint32_t allocReadingEvents;  // ... of those, inside libwayland's reading of the socket
    std::uint32_t roundTripsInGl;      // replies waited for inside a GL or GLX call
    std::uint32_t roundTripsOwn;       // ... outside them: the program's own calls
    std::uint32_t pauses;
    std::uint32_t messagesInGl;      // Wayland messages taken in by reads inside a GL or EGL call
    std::uint32_t frameAnswersInGl;  // ... of those, the driver's buffer released, callback done or its id deleted
    std::uint32_t messagesOwn;       // ... by reads outside them: the program's own
    std::uint32_t frameAnswersOwn;
    std::array<std::uint32_t, glFunctionCount> glCalls;
};

struct CallRecord {
    const char* name;
    std::int64_t enterNs;
    std::int64_t exitNs;
    std::uint32_t roundTrips;  // inside the call
    long result;
};

inline constexpr std::size_t passCapacity = 4096;
inline constexpr std::size_t callCapacity = 512;
inline constexpr std::size_t objectCapacity = 4096;  // client object ids tracked; the program's stay far below

// The compositor's byte stream, cut into messages as it is read (hooks_wayland.cpp).
struct WaylandStream {
    int fd = -1;                                            // the program's connection; -1 when it has none
    std::array<bool, objectCapacity> driverFrameObjects{};  // by id: a buffer or callback the GL driver made
    std::array<unsigned char, 12> start{};                  // of the message being read: its header and first argument
    std::size_t size = 0;                                   // its length, once its header is in
    std::size_t taken = 0;                                  // its bytes read so far
};

// Fixed storage: the hooks must not allocate while they count.
struct HookState {
    bool started = false;
    bool startUpDone = false;  // the first swap has returned
    std::int64_t mainNs = 0;
    std::uintptr_t programBegin = 0;  // the executable's mapped code
    std::uintptr_t programEnd = 0;
    int glDepth = 0;
    int readingEventsDepth = 0;  // inside wl_display_read_events, called outside GL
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

extern HookState state;

// Only the thread that entered the program is counted; the GL driver's workers are not.
extern thread_local bool onMainThread __attribute__((tls_model("initial-exec")));

std::int64_t NowNs();

// Whether `caller` lies in the executable's own code.
bool FromProgram(const void* caller);

// The function that `name` stands for, next after this library; aborts when there is none.
void* Next(const char* name);

// Times a call of start-up (until the first swap has returned); the index to end it with, or
// callCapacity when it is not timed.
std::size_t BeginCall(const char* name);
void EndCall(std::size_t index, long result);

// A reply or a wait for the compositor, counted in the pass as the GL driver's or the program's own.
void CountRoundTrip();

}  // namespace hooks

#pragma GCC visibility pop
