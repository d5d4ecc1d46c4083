// What the web back end's files share: its one state record, its records of the window contract
// (webBackend, webConsoleKeys: what web_platform.cpp uses) and the operations its files offer
// each other, named Web... The window is a 2D canvas in the page, the OpenGL context the
// rasteriser's frame (web_raster.h), the screen saver a screen wake lock. Only the web_*.cpp files
// include this header.
#pragma once

#include "platform/keys.h"
#include "platform/web_raster.h"
#include "platform/window_backend.h"

#include <string>
#include <string_view>

struct WebState {
    bool listening = false;  // the page's keydowns reach `arrived`
    bool open = false;       // the canvas is shown
    WebRaster gl;            // the context's state and the frame the gl* calls draw into
    KeyQueue arrived;        // presses recorded as the page delivers them, until they move on
};

extern WebState web;

// The web back end (web_window.cpp): connecting starts listening to the page's keys (the page is
// always there); the windowed attempt makes the canvas, the full-screen one fails, since a page
// cannot switch the monitor's mode.
extern const WindowBackend webBackend;

// The page's keys as the console (web_window.cpp), for a page that has no 2D canvas to offer.
extern const ConsoleKeySource webConsoleKeys;

// --- Keys (web_keys.cpp) ---

// One keydown as the page reports it: KeyboardEvent.code names the physical key, .key what it
// types (one character or several, UTF-8) or the key's name ("ArrowUp", "Dead", "Shift").
struct WebKeyPress {
    std::string_view code;
    std::string_view key;
    KeyModifiers modifiers;
    bool meta;
};

// Pushes the codes that `press` gives into `queue`: the characters it types in code page 437, or
// the PC BIOS extended code of its physical key, with the Ctrl and Alt rules of the desktop.
// Returns whether the page should leave the key alone: true once it reached the queue, unless it
// is the browser's (held with Ctrl or the logo key, or a function key).
bool WebPushKeyPress(KeyQueue& queue, const WebKeyPress& press);

// --- The page (web_window.cpp) ---

// The caption's rule applied to the program's script: "bitmap-hello" for bitmap-hello.js.
std::string WebCaption();

// --- Screen saver (web_screensaver.cpp) ---

// Holds a screen wake lock while the program runs, taken again whenever the page is shown again.
void WebHoldOffScreenSaver();
void WebRestoreScreenSaver();
