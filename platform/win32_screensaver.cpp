// Holding off the screen saver while the display is open. Touches the saver record it is given,
// and the console's control handler reads the state record's, the only one it can reach.
#include "platform/win32_platform.h"

namespace {

// Ctrl+C, Ctrl+Break or closing the console ends the process without ExitProgram. The execution
// state goes with the process; the saver flag would stay off for the rest of the session. The
// system runs this on a thread of its own: it reads only the flag, written before it is installed.
BOOL WINAPI RestoreScreenSaverOnConsoleEnd(DWORD /*event*/) {
    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, win32.screenSaver.wasActive, nullptr, 0);
    return FALSE;  // the next handler, in the end the system's, ends the process
}

}  // namespace

void Win32HoldOffScreenSaver(Win32ScreenSaver& saver) {
    // fWinIni 0: the change lives in the session only and never reaches the user's profile.
    if (SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &saver.wasActive, 0)) {
        SetConsoleCtrlHandler(RestoreScreenSaverOnConsoleEnd, TRUE);
        SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
        saver.held = true;
    }
    // Released by the system when the process ends, however it ends.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
}

void Win32RestoreScreenSaver(Win32ScreenSaver& saver) {
    if (saver.held) {
        SetConsoleCtrlHandler(RestoreScreenSaverOnConsoleEnd, FALSE);
        SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, saver.wasActive, nullptr, 0);
        saver.held = false;
    }
    SetThreadExecutionState(ES_CONTINUOUS);
}
