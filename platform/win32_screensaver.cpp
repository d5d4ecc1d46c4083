// Holding off the screen saver while the display is open.
#include "platform/win32_platform.h"

void HoldOffScreenSaver(Win32Display& display) {
    // fWinIni 0: the change lives in the session only and never reaches the user's profile.
    if (SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &display.screenSaverWasActive, 0)) {
        SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
        display.screenSaverHeld = true;
    }
    // Released by the system when the process ends, however it ends.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
}

void RestoreScreenSaver(Win32Display& display) {
    if (display.screenSaverHeld) {
        SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, display.screenSaverWasActive, nullptr, 0);
        display.screenSaverHeld = false;
    }
    SetThreadExecutionState(ES_CONTINUOUS);
}
