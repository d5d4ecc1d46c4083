// platform.h on Linux: the display and key operations handed to the back end chosen at run time
// (a Wayland window where a compositor is named, else Wayland full screen; then the X11 window,
// else X11 full screen; else no display with the terminal's keys), and the
// termination signals answered between passes. Touches no window system itself: it calls the
// back ends' prefixed operations and owns the key queue they fill.
#include "platform/platform.h"
#include "platform/posix_platform.h"
#include "platform/wayland_platform.h"
#include "platform/x11_platform.h"

#include <cstdlib>

namespace {

// Test builds of the full-screen attempt make the windowed one fail; the shipped build never does.
#ifdef BITMAP_HELLO_FAIL_WINDOWED
constexpr bool windowedAttemptAllowed = false;
#else
constexpr bool windowedAttemptAllowed = true;
#endif

enum class Backend { none, wayland, x11, console };

struct LinuxDisplay {
    Backend backend = Backend::none;
    DisplayMetrics metrics{0, 0, 0};
    KeyQueue keys;
};

LinuxDisplay linuxDisplay;

// The loop runs on without a display: the desktop's metrics where a server answered, keys from
// the terminal.
int OpenWithoutDisplay(DisplayMetrics desktop) {
    X11Close();
    linuxDisplay.metrics = desktop;
    linuxDisplay.backend = Backend::console;
    PosixCatchTerminationSignals();
    PosixOpenConsole();
    return -1;
}

// Gives back what the program holds, as ExitProgram does, when a termination signal has come.
void EndIfSignalled() {
    if (const int signal = PosixCaughtTerminationSignal()) {
        WaylandClose();
        X11Close();
        PosixCloseConsole();
        PosixEndBySignal(signal);
    }
}

}  // namespace

// Serves the one request the program makes (32 bits per pixel, one page, a window rendered through
// OpenGL); depth, pages, flags and refresh rate do not change what is asked of the back end.
int OpenDisplay(int width, int height, int /*depth*/, int /*pages*/, int /*flags*/, int /*refreshRate*/) {
    // Named by the environment, as for other programs: without WAYLAND_DISPLAY (and no default
    // socket) the X server is used, XWayland included. Wayland has no mode to switch: its full
    // screen scales the frame instead.
    if (WaylandCompositorNamed()) {
        const bool open = (windowedAttemptAllowed && WaylandOpenDisplay(width, height, false, linuxDisplay.metrics)) ||
                          WaylandOpenDisplay(width, height, true, linuxDisplay.metrics);
        if (open) {
            linuxDisplay.backend = Backend::wayland;
            // A compositor may keep the idle inhibitor of a client that a signal ended.
            PosixCatchTerminationSignals();
            return 0;
        }
    }
    if (!X11Connect()) return OpenWithoutDisplay(DisplayMetrics{0, 0, 0});
    if (windowedAttemptAllowed && X11OpenWindowed(width, height, linuxDisplay.metrics)) {
        linuxDisplay.backend = Backend::x11;
        return 0;
    }
    // Caught before the switch, so that no signal can leave the monitor switched.
    PosixCatchTerminationSignals();
    if (X11OpenFullScreen(width, height, linuxDisplay.metrics)) {
        linuxDisplay.backend = Backend::x11;
        return 0;
    }
    return OpenWithoutDisplay(X11DesktopMetrics());
}

DisplayMetrics QueryDisplay() { return linuxDisplay.metrics; }

std::string ReadKey() {
    EndIfSignalled();
    if (linuxDisplay.backend == Backend::console) PosixReadConsoleKeys(linuxDisplay.keys);
    return PopKeyString(linuxDisplay.keys);
}

int PresentFrame() {
    EndIfSignalled();
    if (linuxDisplay.backend == Backend::wayland) {
        WaylandPresentFrame(linuxDisplay.keys);
        return 0;
    }
    if (linuxDisplay.backend != Backend::x11) return -1;
    X11PresentFrame(linuxDisplay.keys);
    return 0;
}

[[noreturn]] void ExitProgram(int status) {
    WaylandClose();
    X11Close();
    PosixCloseConsole();
    std::exit(status);
}
