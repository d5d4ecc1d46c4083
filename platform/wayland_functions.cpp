// The records of the Wayland back end's libraries' functions (wayland_functions.h), filled when
// the back end first connects, and libdecor's when it is first needed. Touches only those records.
#include "platform/wayland_functions.h"

#include "platform/posix_platform.h"

WaylandFunctions waylandFunctions;
WaylandDecorFunctions waylandDecorFunctions;

namespace {

// The libraries of the lists in wayland_functions.h.
constexpr const char* WaylandLibraries[] = {waylandClientLibrary, waylandEglWindowLibrary, waylandEglLibrary};
constexpr const char* DecorLibraries[] = {waylandDecorLibrary};

// Fills `field` of `record` with the function called `name`, and `found` with whether it was.
#define WAYLAND_FIND_FUNCTION(record, name, field)                                        \
    (record).field = reinterpret_cast<decltype((record).field)>(PosixFindFunction(name)); \
    found = found && (record).field != nullptr;

bool FindFunctions() {
    bool found = true;
#define WAYLAND_FIND(function, field) WAYLAND_FIND_FUNCTION(waylandFunctions, #function, field)
    WAYLAND_FUNCTIONS(WAYLAND_FIND)
#undef WAYLAND_FIND
    return found;
}

bool FindDecorFunctions() {
    bool found = true;
#define WAYLAND_FIND(function, field) WAYLAND_FIND_FUNCTION(waylandDecorFunctions, #function, field)
    WAYLAND_DECOR_FUNCTIONS(WAYLAND_FIND)
#undef WAYLAND_FIND
    return found;
}

}  // namespace

bool WaylandLoadFunctions() {
    static const bool loaded = PosixLoadLibraries(WaylandLibraries) && FindFunctions();
    return loaded;
}

bool WaylandLoadDecorFunctions() {
    static const bool loaded = PosixLoadLibraries(DecorLibraries) && FindDecorFunctions();
    return loaded;
}
