// The X11 back end holding off the screen saver while its window is open: the server's own,
// through the MIT-SCREEN-SAVER extension, and the session's, over the session bus
// (linux_screensaver.cpp). May touch the X11 state record.
#include "platform/posix_platform.h"
#include "platform/x11_platform.h"

#include <X11/extensions/scrnsaver.h>

void X11HoldOffScreenSaver() {
    // The server ends the suspension itself if the connection goes, so a crash cannot leave the
    // screen saver off.
    int eventBase = 0, errorBase = 0;
    if (XScreenSaverQueryExtension(x11.display, &eventBase, &errorBase)) {
        XScreenSaverSuspend(x11.display, True);
        x11.screenSaverSuspended = true;
    }
    LinuxInhibitSessionScreenSaver();
}

void X11RestoreScreenSaver() {
    LinuxReleaseSessionScreenSaver();
    if (x11.screenSaverSuspended) XScreenSaverSuspend(x11.display, False);
    x11.screenSaverSuspended = false;
}
