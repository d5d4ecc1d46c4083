// The X11 window's place on the desktop: the properties that task bars and window managers read
// (icon, process, host), and holding off the session's screen saver over the session bus.
#pragma once

#include <X11/Xlib.h>

// Sets _NET_WM_ICON (the program's icon at several sizes), _NET_WM_PID and WM_CLIENT_MACHINE.
// The two atoms come interned with the window layer's others, in its one round trip.
void SetDesktopProperties(Display* display, Window window, Atom iconAtom, Atom pidAtom);

// Asks org.freedesktop.ScreenSaver on the session bus to stay off while the program runs. Without
// a session bus, or without the service on it, this does nothing and costs no wait; a bus or service
// that does not answer costs at most a short timeout. SIGINT, SIGTERM and SIGHUP release the
// inhibition on their way to their previous disposition.
void InhibitSessionScreenSaver();

// Releases what InhibitSessionScreenSaver obtained and closes the bus connection; does nothing
// when nothing was obtained.
void ReleaseSessionScreenSaver();
