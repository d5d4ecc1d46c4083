// platform.h on Linux: the display and key operations handed to the back end chosen at run time
// (X11, in the order of display_order.h, else no display with the terminal's keys), and the
// termination signals answered between passes. Touches no window system itself: it calls the
// back ends' prefixed operations and owns the key queue they fill.
#include "platform/display_order.h"
#include "platform/platform.h"
#include "platform/posix_platform.h"
#include "platform/x11_platform.h"

#include <cstdlib>

namespace {

// Test builds of the full-screen attempt make the windowed one fail; the shipped build never does.
#ifdef BITMAP_HELLO_FAIL_WINDOWED
constexpr bool windowedAttemptAllowed = false;
#else
constexpr bool windowedAttemptAllowed = true;
#endif

enum class Backend { none, x11, console };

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
        X11Close();
        PosixCloseConsole();
        PosixEndBySignal(signal);
    }
}

}  // namespace

// Serves the one request the program makes (32 bits per pixel, one page, a window rendered through
// OpenGL); depth, pages, flags and refresh rate do not change what is asked of the back end.
int OpenDisplay(int width, int height, int /*depth*/, int /*pages*/, int /*flags*/, int /*refreshRate*/) {
    if (!X11Connect()) return OpenWithoutDisplay(DisplayMetrics{0, 0, 0});
    for (const DisplayAttempt attempt : DisplayAttempts) {
        bool opened = false;
        switch (attempt) {
            case DisplayAttempt::windowed:
                opened = windowedAttemptAllowed && X11OpenWindowed(width, height, linuxDisplay.metrics);
                break;
            case DisplayAttempt::fullScreen:
                // Caught before the switch, so that no signal can leave the monitor switched.
                PosixCatchTerminationSignals();
                opened = X11OpenFullScreen(width, height, linuxDisplay.metrics);
                break;
        }
        if (opened) {
            linuxDisplay.backend = Backend::x11;
            return 0;
        }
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
    if (linuxDisplay.backend != Backend::x11) return -1;
    X11PresentFrame(linuxDisplay.keys);
    return 0;
}

[[noreturn]] void ExitProgram(int status) {
    X11Close();
    PosixCloseConsole();
    std::exit(status);
}
