// Holding off the screen saver while the display is open.
#include "platform/win32_platform.h"

namespace {

// What the console's control handler gives back. The system runs that handler on a thread of its
// own, so it reads only this, which is written before the handler is installed.
BOOL recordedScreenSaverActive = FALSE;

// Ctrl+C, Ctrl+Break or closing the console ends the process without ExitProgram. The execution
// state goes with the process; the saver flag would stay off for the rest of the session.
BOOL WINAPI RestoreScreenSaverOnConsoleEnd(DWORD /*event*/) {
    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, recordedScreenSaverActive, nullptr, 0);
    return FALSE;  // the next handler, in the end the system's, ends the process
}

}  // namespace

void Win32HoldOffScreenSaver(Win32State& display) {
    // fWinIni 0: the change lives in the session only and never reaches the user's profile.
    if (SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &display.screenSaverWasActive, 0)) {
        recordedScreenSaverActive = display.screenSaverWasActive;
        SetConsoleCtrlHandler(RestoreScreenSaverOnConsoleEnd, TRUE);
        SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
        display.screenSaverHeld = true;
    }
    // Released by the system when the process ends, however it ends.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
}

void Win32RestoreScreenSaver(Win32State& display) {
    if (display.screenSaverHeld) {
        SetConsoleCtrlHandler(RestoreScreenSaverOnConsoleEnd, FALSE);
        SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, display.screenSaverWasActive, nullptr, 0);
        display.screenSaverHeld = false;
    }
    SetThreadExecutionState(ES_CONTINUOUS);
}
