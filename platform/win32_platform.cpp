// platform.h on Windows: the shared dispatching (dispatch.h) over the one Win32 back end, with the
// console as the key source when no window opens.
#include "platform/win32_platform.h"
#include "platform/dispatch.h"
#include "platform/platform.h"

namespace {

const WindowBackend* const Win32Backends[] = {&win32Backend};

constinit DisplayDispatch win32Display = MakeDisplayDispatch(Win32Backends, &win32ConsoleKeys);

}  // namespace

// Pages and flags do not change what is asked: one page is all a double-buffered window has, and
// windowed OpenGL is the only kind offered.
int OpenDisplay(int width, int height, int depth, int /*pages*/, int /*flags*/, int refreshRate) {
    return DispatchOpenDisplay(win32Display, DisplayRequest{width, height, depth, refreshRate});
}

DisplayMetrics QueryDisplay() { return win32Display.metrics; }

std::string ReadKey() { return DispatchReadKey(win32Display); }

int PresentFrame() { return DispatchPresentFrame(win32Display); }

void ExitProgram(int status) { DispatchExit(win32Display, status); }
