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

bool FindFunctions() {
    bool found = true;
#define WAYLAND_FIND_FUNCTION(function, field) found = PosixFindFunction(#function, waylandFunctions.field) && found;
    WAYLAND_FUNCTIONS(WAYLAND_FIND_FUNCTION)
#undef WAYLAND_FIND_FUNCTION
    return found;
}

bool FindDecorFunctions() {
    bool found = true;
#define WAYLAND_FIND_FUNCTION(function, field) \
    found = PosixFindFunction(#function, waylandDecorFunctions.field) && found;
    WAYLAND_DECOR_FUNCTIONS(WAYLAND_FIND_FUNCTION)
#undef WAYLAND_FIND_FUNCTION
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
