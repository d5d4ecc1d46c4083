// The X11 back end holding off the screen saver while its window is open: the server's own,
// through the MIT-SCREEN-SAVER extension or else its core settings, and the session's, over the
// session bus (linux_screensaver.cpp). May touch the X11 state record.
#include "platform/posix_platform.h"
#include "platform/x11_platform.h"

#include <X11/extensions/scrnsaver.h>

void X11HoldOffScreenSaver() {
    // The server ends the suspension itself if the connection goes, so a crash cannot leave the
    // screen saver off. Without the extension the core saver's timeout is switched off instead, a
    // setting of the server's that the program must put back however it ends.
    int eventBase = 0, errorBase = 0;
    if (XScreenSaverQueryExtension(x11.display, &eventBase, &errorBase)) {
        XScreenSaverSuspend(x11.display, True);
        x11.screenSaverSuspended = true;
    } else {
        X11CoreSaver& saver = x11.coreSaver;
        XGetScreenSaver(x11.display, &saver.timeout, &saver.interval, &saver.preferBlanking, &saver.allowExposures);
        XSetScreenSaver(x11.display, 0, saver.interval, saver.preferBlanking, saver.allowExposures);
        x11.coreSaverHeld = true;
    }
    LinuxInhibitSessionScreenSaver();
}

void X11RestoreScreenSaver() {
    LinuxReleaseSessionScreenSaver();
    X11RestoreCoreSaver(x11.display);
    if (x11.screenSaverSuspended) XScreenSaverSuspend(x11.display, False);
    x11.screenSaverSuspended = false;
}

void X11RestoreCoreSaver(Display* display) {
    if (!x11.coreSaverHeld) return;
    XSetScreenSaver(display, x11.coreSaver.timeout, x11.coreSaver.interval, x11.coreSaver.preferBlanking,
                    x11.coreSaver.allowExposures);
    x11.coreSaverHeld = false;
}
