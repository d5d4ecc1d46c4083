// The counting hooks keep up with the program: every X, GLX and OpenGL function the program
// imports is either hooked or listed here as left alone on purpose, and every function hooked is
// still reached. A change to the X11 back end that adds or drops a call fails here, by
// name, instead of leaving the hooks' start-up figures quietly incomplete.
#include <gtest/gtest.h>

#include "bench/dynamic_symbols.h"

#include <set>
#include <string>
#include <string_view>

namespace {

// Imported, not hooked: each is timed inside the start-up step around it, or not in start-up at all.
const std::set<std::string, std::less<>> UnhookedImports = {
    // start-up, requests without a reply (sent with the next flush) or answered from Xlib's cache
    "XChangeProperty",
    "XSetClassHint",
    "XSetWMHints",
    "XSetWMNormalHints",
    "XFree",
    "XRRQueryExtension",
    "XRRFreeMonitors",
    "XSetErrorHandler",
    "XSetIOErrorHandler",
    "XSetIOErrorExitHandler",
    "XGetXCBConnection",
    "XMapWindow",
    // the core screen saver, only on a server without MIT-SCREEN-SAVER (the benchmark's Xvfb has it)
    "XGetScreenSaver",
    "XSetScreenSaver",
    // the full-screen attempt and the desktop's metrics, which the hooked windowed runs never reach
    "XChangeWindowAttributes",
    "XInternAtom",
    "XListPixmapFormats",
    "XQueryExtension",
    "XRRFreeCrtcInfo",
    "XRRFreeOutputInfo",
    "XRRFreeScreenResources",
    "XRRGetCrtcInfo",
    "XRRGetOutputInfo",
    "XRRGetOutputPrimary",
    "XRRGetScreenResourcesCurrent",
    "XRRQueryVersion",
    "XRRSetCrtcConfig",
    // every pass, counted through the round trips they make
    "XPending",
    "XNextEvent",
    "XResizeWindow",
    // the Wayland back end's keymap, compiled from the compositor's text; the hooked runs are X11
    "xkb_keymap_new_from_buffer",
    // the end
    "XCloseDisplay",
    "XDestroyWindow",
    "XFreeColormap",
    "XSync",
};

// Hooked, not imported: reached through Xlib itself.
const std::set<std::string, std::less<>> HookedInsideXlib = {
    "xcb_wait_for_reply",    // every reply Xlib waits for: the round-trip count
    "xcb_wait_for_reply64",  // the same, in newer libxcb
};

// The calls that talk to the X server or the GL driver, or read keymap files: xkbcommon's other
// functions work on state in the process alone.
bool IsWindowSystemFunction(std::string_view name) {
    return name.starts_with("X") || name.starts_with("gl") || name.starts_with("xcb_") ||
           name.starts_with("xkb_x11_") ||
           (name.starts_with("xkb_") && name.find("_new_from_") != std::string_view::npos);
}

// The window-system calls among the dynamic symbols of `path`, defined or undefined ones.
std::set<std::string, std::less<>> WindowSystemSymbols(const std::string& path, bool defined) {
    std::set<std::string, std::less<>> names = DynamicSymbols(path, defined);
    std::erase_if(names, [](const std::string& name) { return !IsWindowSystemFunction(name); });
    return names;
}

TEST(HookCoverage, EveryWindowSystemCallIsHookedOrListed) {
    const auto imported = WindowSystemSymbols(BITMAP_HELLO_PATH, false);
    const auto hooked = WindowSystemSymbols(BENCH_HOOKS_PATH, true);
    ASSERT_TRUE(imported.contains("XOpenDisplay")) << "nm read nothing from " << BITMAP_HELLO_PATH;
    ASSERT_TRUE(hooked.contains("glXSwapBuffers")) << "nm read nothing from " << BENCH_HOOKS_PATH;
    for (const std::string& name : imported) {
        EXPECT_TRUE(hooked.contains(name) || UnhookedImports.contains(name))
            << name << ": the program calls it and no hook knows it; hook it in bench/hooks_*.cpp (and add it "
            << "to program_bench's start-up steps if it marks one) or list it in UnhookedImports";
    }
    for (const std::string& name : hooked) {
        EXPECT_TRUE(imported.contains(name) || HookedInsideXlib.contains(name))
            << name << ": it is hooked and the program no longer calls it; drop the hook";
    }
    for (const std::string& name : UnhookedImports)
        EXPECT_TRUE(imported.contains(name) && !hooked.contains(name)) << name << ": listed as unhooked for nothing";
}

}  // namespace
