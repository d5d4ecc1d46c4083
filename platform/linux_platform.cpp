// platform.h on Linux: the shared dispatching (dispatch.h) over the Linux back ends, chosen at run
// time in the order of LinuxBackends (a Wayland window where a compositor is named, then the X
// server's), with the terminal as the key source when neither opens a window; and the signals,
// caught from the start and answered between passes by giving everything back.
#include "platform/dispatch.h"
#include "platform/platform.h"
#include "platform/posix_platform.h"
#include "platform/wayland_platform.h"
#include "platform/x11_platform.h"

#include <cstdlib>

namespace {

// Named by the environment, as for other programs: without WAYLAND_DISPLAY (and no default
// socket) the X server is used, XWayland included.
const WindowBackend* const LinuxBackends[] = {&waylandBackend, &x11Backend};

constexpr ConsoleKeySource terminalKeys = {
    .name = "terminal", .open = PosixOpenConsole, .read = PosixReadConsoleKeys, .close = PosixCloseConsole};

constinit DisplayDispatch linuxDisplay = MakeDisplayDispatch(LinuxBackends, &terminalKeys);

// Gives back what the program holds, as ExitProgram does, when an ending signal has come.
void EndIfSignalled() {
    if (const int signal = PosixCaughtSignal()) {
        DispatchGiveBack(linuxDisplay);
        PosixEndBySignal(signal);
    }
}

}  // namespace

// Serves the one request the program makes (32 bits per pixel, one page, a window rendered through
// OpenGL); pages and flags do not change what is asked of the back ends.
int OpenDisplay(int width, int height, int depth, int /*pages*/, int /*flags*/, int refreshRate) {
    // Before anything is changed, so that no signal can leave a change behind.
    PosixCatchSignals();
    return DispatchOpenDisplay(linuxDisplay, DisplayRequest{width, height, depth, refreshRate});
}

DisplayMetrics QueryDisplay() { return linuxDisplay.metrics; }

std::string ReadKey() {
    EndIfSignalled();
    return DispatchReadKey(linuxDisplay);
}

int PresentFrame() {
    EndIfSignalled();
    return DispatchPresentFrame(linuxDisplay);
}

[[noreturn]] void ExitProgram(int status) { DispatchExit(linuxDisplay, status); }
