// The X11 back end holding off the screen saver while its window is open: the server's own,
// through the MIT-SCREEN-SAVER extension or else its core settings, and the session's, over the
// session bus (linux_screensaver.cpp). Touches only the saver record it is given.
#include "platform/posix_platform.h"
#include "platform/x11_platform.h"

#include <X11/extensions/scrnsaver.h>

void X11HoldOffScreenSaver(Display* display, X11ScreenSaver& saver) {
    // The server ends the suspension itself if the connection goes, so a crash cannot leave the
    // screen saver off. Without the extension the core saver's timeout is switched off instead, a
    // setting of the server's that the program must put back however it ends.
    int eventBase = 0, errorBase = 0;
    if (XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XScreenSaverSuspend(display, True);
        saver.suspended = true;
    } else {
        X11CoreSaver& core = saver.core;
        XGetScreenSaver(display, &core.timeout, &core.interval, &core.preferBlanking, &core.allowExposures);
        XSetScreenSaver(display, 0, core.interval, core.preferBlanking, core.allowExposures);
        saver.coreHeld = true;
    }
    LinuxInhibitSessionScreenSaver();
}

void X11RestoreScreenSaver(Display* display, X11ScreenSaver& saver) {
    LinuxReleaseSessionScreenSaver();
    X11RestoreCoreSaver(display, saver);
    if (saver.suspended) XScreenSaverSuspend(display, False);
    saver.suspended = false;
}

void X11RestoreCoreSaver(Display* display, X11ScreenSaver& saver) {
    if (!saver.coreHeld) return;
    const X11CoreSaver& core = saver.core;
    XSetScreenSaver(display, core.timeout, core.interval, core.preferBlanking, core.allowExposures);
    saver.coreHeld = false;
}
