// The full-screen attempt's pieces on X11: the monitor's video mode switched through RandR and
// switched back, and a window marked to cover the monitor without caption or border; and the
// desktop's metrics, reported when no display could be opened at all.
#pragma once

#include "platform/platform.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <vector>

// What a mode switch changed, so that it can be undone exactly.
struct ModeSwitch {
    bool switched = false;
    RRCrtc crtc = None;
    RRMode originalMode = None;
    Rotation originalRotation = RR_Rotate_0;
    int x = 0;  // the monitor's top-left corner on the root window, unchanged by the switch
    int y = 0;
    std::vector<RROutput> outputs;
};

// Switches the monitor under the pointer (else the primary one, else the first lit one) to a
// width x height mode that all of its outputs offer. False, with nothing changed, without RandR
// 1.2, where no such mode is offered, and under XWayland, whose mode switches are only emulated.
// A monitor already in such a mode counts as switched, with nothing to undo.
bool SwitchMonitorMode(Display* display, Window root, int width, int height, ModeSwitch& modeSwitch);

// Puts the recorded mode back; does nothing when nothing was switched.
void RestoreMonitorMode(Display* display, Window root, ModeSwitch& modeSwitch);

// Marks a window that is not mapped yet to cover its monitor: the window manager's full-screen
// state where one runs, else override-redirect, which no window manager decorates or moves.
void MarkWindowFullScreen(Display* display, Window window, bool windowManagerRunning);

// The default screen's size and its bits per pixel (32 for a depth-24 screen): the desktop the
// program would have drawn on.
DisplayMetrics DesktopMetrics(Display* display);
