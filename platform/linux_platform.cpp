// platform.h on Linux: the display and key operations handed to the back end chosen at run time
// (a Wayland window where a compositor is named, else Wayland full screen; then the X11 window,
// else X11 full screen; else no display with the terminal's keys), the signals answered between
// passes, and the one routine that gives back everything the program changed. Touches no window
// system itself: it calls the back ends' prefixed operations, each in the order of
// display_order.h, and owns the key queue they fill.
#include "platform/display_order.h"
#include "platform/platform.h"
#include "platform/posix_platform.h"
#include "platform/wayland_platform.h"
#include "platform/x11_platform.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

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

constexpr std::string_view noKeySourceMessage =
    "bitmap-hello: no window could be opened and there is no terminal to read keys from\n";

// Everything the program changed, given back: the window and its context, the monitor's mode,
// the X server's screen saver or the compositor's idle inhibitor, the session's, the terminal.
// ExitProgram, the signal path and a lost connection all end through this.
void GiveBackEverything() {
    WaylandClose();
    X11Close();
    LinuxReleaseSessionScreenSaver();
    PosixCloseConsole();
}

// Without a display or a terminal nothing could ever end the program, so it ends here, saying why.
[[noreturn]] void EndWithoutKeySource() {
    const ssize_t written = write(STDERR_FILENO, noKeySourceMessage.data(), noKeySourceMessage.size());
    static_cast<void>(written);  // nowhere else to tell
    ExitProgram(1);
}

// The loop runs on without a display: the desktop's metrics where a server answered, keys from
// the terminal, for as long as there is one.
int OpenWithoutDisplay(DisplayMetrics desktop) {
    X11Close();
    linuxDisplay.metrics = desktop;
    linuxDisplay.backend = Backend::console;
    PosixOpenConsole();
    if (!PosixConsoleOpen()) EndWithoutKeySource();
    return -1;
}

// Gives back what the program holds, as ExitProgram does, when an ending signal has come.
void EndIfSignalled() {
    if (const int signal = PosixCaughtSignal()) {
        GiveBackEverything();
        PosixEndBySignal(signal);
    }
}

// Tries `backend`'s display attempts in the one order; true, with the back end chosen, once one
// opens.
bool OpenInOrder(Backend backend, int width, int height) {
    for (const DisplayAttempt attempt : DisplayAttempts) {
        if (attempt == DisplayAttempt::windowed && !windowedAttemptAllowed) continue;
        const bool fullScreen = attempt == DisplayAttempt::fullScreen;
        bool opened = false;
        switch (backend) {
            case Backend::wayland: opened = WaylandOpenDisplay(width, height, fullScreen, linuxDisplay.metrics); break;
            case Backend::x11:
                opened = fullScreen ? X11OpenFullScreen(width, height, linuxDisplay.metrics)
                                    : X11OpenWindowed(width, height, linuxDisplay.metrics);
                break;
            default: break;
        }
        if (opened) {
            linuxDisplay.backend = backend;
            return true;
        }
    }
    return false;
}

}  // namespace

// Serves the one request the program makes (32 bits per pixel, one page, a window rendered through
// OpenGL); depth, pages, flags and refresh rate do not change what is asked of the back end.
int OpenDisplay(int width, int height, int /*depth*/, int /*pages*/, int /*flags*/, int /*refreshRate*/) {
    // Before anything is changed, so that no signal can leave a change behind.
    PosixCatchSignals();
    // Named by the environment, as for other programs: without WAYLAND_DISPLAY (and no default
    // socket) the X server is used, XWayland included. Wayland has no mode to switch: its full
    // screen scales the frame instead.
    if (WaylandCompositorNamed() && OpenInOrder(Backend::wayland, width, height)) return 0;
    if (!X11Connect()) return OpenWithoutDisplay(DisplayMetrics{0, 0, 0});
    if (OpenInOrder(Backend::x11, width, height)) return 0;
    return OpenWithoutDisplay(X11DesktopMetrics());
}

DisplayMetrics QueryDisplay() { return linuxDisplay.metrics; }

std::string ReadKey() {
    EndIfSignalled();
    if (linuxDisplay.backend == Backend::console && !PosixReadConsoleKeys(linuxDisplay.keys)) EndWithoutKeySource();
    return PopKeyString(linuxDisplay.keys);
}

int PresentFrame() {
    EndIfSignalled();
    if (linuxDisplay.backend == Backend::wayland) {
        WaylandPresentFrame(linuxDisplay.keys);
        return 0;
    }
    if (linuxDisplay.backend != Backend::x11) return -1;
    // A window or drawing destroyed by another client ends the program as a lost connection does.
    if (!X11PresentFrame(linuxDisplay.keys)) ExitProgram(1);
    return 0;
}

[[noreturn]] void ExitProgram(int status) {
    GiveBackEverything();
    std::exit(status);
}

void LinuxGiveBackAndQuit(int status) {
    GiveBackEverything();
    _exit(status);
}
