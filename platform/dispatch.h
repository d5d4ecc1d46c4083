// The dispatching that platform.h's implementation is the same for on every system, written once:
// the back ends tried in their order, each connected and then given the attempts of
// display_order.h; the one key queue, filled by the open back end's present or else by the
// console; the console as the key source when no window opens, and the end when there is none
// either; giving everything back. A system's platform file owns one DisplayDispatch, names its
// back ends and console, and adds only what is its own (Linux: the signals). Portable; back ends
// and console are reached only through their records.
#pragma once

#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/window_backend.h"

#include <span>
#include <string>

struct DisplayDispatch {
    std::span<const WindowBackend* const> backends;  // in the order they are tried
    const ConsoleKeySource* console = nullptr;       // null on a system without one
    const WindowBackend* shown = nullptr;            // the back end whose window is open
    bool consoleKeys = false;                        // no window: ReadKey reads the console
    DisplayMetrics metrics{0, 0, 0};
    KeyQueue keys;
};

// A system's dispatch record before OpenDisplay: its back ends in order and its console.
constexpr DisplayDispatch MakeDisplayDispatch(std::span<const WindowBackend* const> backends,
                                              const ConsoleKeySource* console) {
    DisplayDispatch dispatch;
    dispatch.backends = backends;
    dispatch.console = console;
    return dispatch;
}

// OpenDisplay: 0 with a window open, -1 without (keys then come from the console). With no
// console either nothing could end the loop, so this ends the program with status 1, saying why.
int DispatchOpenDisplay(DisplayDispatch& dispatch, const DisplayRequest& request);

// ReadKey: the console's keys read first when it is the key source; once it has gone, the program
// ends as without one.
std::string DispatchReadKey(DisplayDispatch& dispatch);

// PresentFrame: 0 when a frame was shown, -1 without a window. A destroyed window ends the program
// with status 1; so does a lost connection, at once and without exit handlers, which could wait
// on the dead connection inside the driver.
int DispatchPresentFrame(DisplayDispatch& dispatch);

// Every back end closed, the console given back; for ExitProgram and a system's signal path.
void DispatchGiveBack(DisplayDispatch& dispatch);

// ExitProgram: everything given back, then the process ends with `status`.
[[noreturn]] void DispatchExit(DisplayDispatch& dispatch, int status);
