// The desktop as X11 shows it: the screen the program would draw on, and the window's properties
// that task bars and window managers read (icon, process, host). Touches only the display and the
// window it is given.
#include "platform/x11_platform.h"

#include "text/program_icon.h"

#include <X11/Xatom.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <vector>

void X11SetDesktopProperties(Display* display, Window window, Atom iconAtom, Atom pidAtom) {
    // NOTE: EWMH 1.5 _NET_WM_ICON: width, height, then rows of ARGB, one CARDINAL each; Xlib
    // takes format-32 data as longs.
    std::vector<long> icons;
    for (const int size : WindowIconSizes) {
        const IconImage image = DrawProgramIcon(size);
        icons.push_back(image.size);
        icons.push_back(image.size);
        icons.insert(icons.end(), image.argb.begin(), image.argb.end());
    }
    XChangeProperty(display, window, iconAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icons.data()), static_cast<int>(icons.size()));

    // NOTE: EWMH 1.5 _NET_WM_PID counts only with WM_CLIENT_MACHINE naming the host (ICCCM 4.1.2);
    // a window manager may use both to offer ending a program that no longer answers pings.
    const long pid = getpid();
    XChangeProperty(display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    utsname host{};
    if (uname(&host) == 0) {
        XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host.nodename),
                        static_cast<int>(std::strlen(host.nodename)));
    }
}

DisplayMetrics X11DesktopMetrics(Display* display) {
    const int screen = DefaultScreen(display);
    const int depth = DefaultDepth(display, screen);
    int bitsPerPixel = depth;
    int count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth) bitsPerPixel = formats[i].bits_per_pixel;
        XFree(formats);
    }
    return {DisplayWidth(display, screen), DisplayHeight(display, screen), bitsPerPixel};
}
