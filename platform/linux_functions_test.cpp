// The libraries the Linux layer loads at run time instead of linking: every function of their
// lists is found, in the library its list names, and the program links none of them, so that a
// run loads only what its back end uses.
#include <gtest/gtest.h>

#include "platform/linux_dbus_functions.h"
#include "platform/wayland_functions.h"
#include "platform/x11_functions.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct LoadedFunction {
    const char* name;
    void* address;
    const char* library;  // the soname of the file that must hold it
};

// Every function of every list with the library its list names, as the loaders left them.
std::vector<LoadedFunction> LoadedFunctions() {
    std::vector<LoadedFunction> functions;
#define ENTRY(record, library, name, field) \
    functions.push_back({name, reinterpret_cast<void*>((record).field), library});
    // clang-format off
#define XLIB(function, field) ENTRY(x11Functions, x11XlibLibrary, #function, field)
#define XCB(function, field) ENTRY(x11Functions, x11XcbLibrary, #function, field)
#define XLIB_XCB(function, field) ENTRY(x11Functions, x11XlibXcbLibrary, #function, field)
#define XRANDR(function, field) ENTRY(x11Functions, x11XrandrLibrary, #function, field)
#define XSS(function, field) ENTRY(x11Functions, x11XssLibrary, #function, field)
#define GLX(function, field) ENTRY(x11Functions, x11GlxLibrary, #function, field)
#define XKBCOMMON_X11(function, field) ENTRY(x11Functions, x11XkbcommonX11Library, #function, field)
#define WAYLAND_CLIENT(function, field) ENTRY(waylandFunctions, waylandClientLibrary, #function, field)
#define WAYLAND_EGL_WINDOW(function, field) ENTRY(waylandFunctions, waylandEglWindowLibrary, #function, field)
#define WAYLAND_EGL(function, field) ENTRY(waylandFunctions, waylandEglLibrary, #function, field)
#define WAYLAND_DECOR(function, field) ENTRY(waylandDecorFunctions, waylandDecorLibrary, #function, field)
#define DBUS(function, field) ENTRY(linuxDBusFunctions, linuxDBusLibrary, #function, field)
    // clang-format on
    X11_XLIB_FUNCTIONS(XLIB)
    X11_XCB_FUNCTIONS(XCB)
    X11_XLIB_XCB_FUNCTIONS(XLIB_XCB)
    X11_XRANDR_FUNCTIONS(XRANDR)
    X11_XSS_FUNCTIONS(XSS)
    X11_GLX_FUNCTIONS(GLX)
    X11_XKBCOMMON_X11_FUNCTIONS(XKBCOMMON_X11)
    WAYLAND_CLIENT_FUNCTIONS(WAYLAND_CLIENT)
    WAYLAND_EGL_WINDOW_FUNCTIONS(WAYLAND_EGL_WINDOW)
    WAYLAND_EGL_FUNCTIONS(WAYLAND_EGL)
    WAYLAND_DECOR_FUNCTIONS(WAYLAND_DECOR)
    LINUX_DBUS_FUNCTIONS(DBUS)
    return functions;
}

// The file name, without its folder, of the object that holds `address`; "" when none does.
std::string FileOf(void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
    const std::string_view path = info.dli_fname;
    return std::string(path.substr(path.rfind('/') + 1));
}

TEST(RunTimeFunctions, EveryListedFunctionIsFoundInTheLibraryItsListNames) {
    EXPECT_TRUE(X11LoadFunctions());
    EXPECT_TRUE(WaylandLoadFunctions());
    EXPECT_TRUE(WaylandLoadDecorFunctions());
    EXPECT_TRUE(LinuxLoadDBusFunctions());
    const std::vector<LoadedFunction> functions = LoadedFunctions();
    ASSERT_GT(functions.size(), 100u);
    for (const LoadedFunction& function : functions)
        EXPECT_EQ(FileOf(function.address), function.library) << function.name;
}

// The libraries the executable names to load at start-up.
std::vector<std::string> NeededLibraries(const std::string& path) {
    std::vector<std::string> libraries;
    std::FILE* pipe = popen(("readelf -d '" + path + "'").c_str(), "r");
    if (pipe == nullptr) return libraries;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string_view text = line;
        const std::size_t open = text.find("Shared library: [");
        if (open == std::string_view::npos) continue;
        const std::size_t start = open + std::string_view("Shared library: [").size();
        libraries.emplace_back(text.substr(start, text.find(']', start) - start));
    }
    pclose(pipe);
    return libraries;
}

TEST(RunTimeFunctions, TheProgramLinksNoneOfThem) {
    const std::vector<std::string> needed = NeededLibraries(BITMAP_HELLO_PATH);
    ASSERT_FALSE(needed.empty()) << "readelf read nothing from " << BITMAP_HELLO_PATH;
    for (const LoadedFunction& function : LoadedFunctions())
        for (const std::string& library : needed) EXPECT_NE(library, function.library) << function.name;
}

}  // namespace
