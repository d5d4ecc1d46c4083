// The record of the X libraries' functions (x11_functions.h), filled when the X11 back end first
// connects. Touches only that record.
#include "platform/x11_functions.h"

#include "platform/posix_platform.h"

X11Functions x11Functions;

namespace {

// The libraries of the lists in x11_functions.h.
constexpr const char* X11Libraries[] = {x11XlibLibrary, x11XcbLibrary, x11XlibXcbLibrary,     x11XrandrLibrary,
                                        x11XssLibrary,  x11GlxLibrary, x11XkbcommonX11Library};

bool FindFunctions() {
    bool found = true;
#define X11_FIND_FUNCTION(function, field) found = PosixFindFunction(#function, x11Functions.field) && found;
    X11_FUNCTIONS(X11_FIND_FUNCTION)
#undef X11_FIND_FUNCTION
    return found;
}

}  // namespace

bool X11LoadFunctions() {
    static const bool loaded = PosixLoadLibraries(X11Libraries) && FindFunctions();
    return loaded;
}
