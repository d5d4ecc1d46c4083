// What the bare programs' test and the benchmark runner need beside the tests' X session: the
// window found by its size rather than by a property (the bare program sets none it does not
// need), and the pointer put over it, so that with no window manager to give it the focus its
// keys still reach it.
#pragma once

#include <X11/Xlib.h>

#include <chrono>

// Polls the root's children until one of `width` x `height` is mapped; None after `limit`.
Window FindMappedWindow(Display* display, int width, int height, std::chrono::milliseconds limit);

// Moves the pointer over the middle of `window` through XTEST and waits until the server has done it.
void PointAt(Display* display, Window window);
