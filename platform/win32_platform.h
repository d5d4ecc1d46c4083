// What the Win32 back end's files share: its one state record, its records of the window contract
// (win32Backend, win32ConsoleKeys: what win32_platform.cpp uses), the operations its files offer
// each other, named Win32..., and the pure pieces (paths, text conversion, key messages, console
// key events) that the unit tests reach directly. win32_window.cpp and win32_console.cpp fill the
// records and read the state; the other files are handed the parts they touch. Only the
// win32_*.cpp files and the Win32 layer's tests include this header; nothing else sees windows.h.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// Wide (W) forms throughout, also for the resource macros such as IDC_ARROW.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/window_backend.h"

#include <cstdint>
#include <string>
#include <string_view>

// Keys as they arrive from the window or the console, staged until the present or the console
// read that moves them into the dispatcher's queue; a UTF-16 high surrogate waits here for the low
// half that follows it in the next character message.
struct Win32KeyInput {
    KeyQueue queue;
    char16_t pendingHighSurrogate = 0;
};

// The screen saver held off (win32_screensaver.cpp). Written before the console's control handler
// is installed, which reads it on a thread of its own.
struct Win32ScreenSaver {
    bool held = false;  // `wasActive` was recorded and the saver switched off
    BOOL wasActive = FALSE;
};

// The console (win32_console.cpp).
struct Win32Console {
    HANDLE input = INVALID_HANDLE_VALUE;  // CONIN$, once no window could be opened
    HWND hidden = nullptr;                // this process's own console window, hidden while the window shows
    Win32KeyInput keys;
};

// How PauseMs waits (win32_os.cpp), chosen at its first call: a high-resolution waitable timer
// where Windows has one, else Sleep with the system timer's period raised to 1 ms until the end.
struct Win32Pause {
    bool chosen = false;
    HANDLE timer = nullptr;
    bool periodRaised = false;
};

struct Win32State {
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC renderingContext = nullptr;
    bool classRegistered = false;
    std::wstring caption;  // the executable's name, as the window shows it
    bool open = false;
    bool fullScreen = false;
    bool modeChanged = false;    // the monitor below was switched and must be switched back
    std::wstring monitorDevice;  // that monitor's device name
    SIZE clientSize{};           // the requested client area
    SIZE fixedWindowSize{};      // the outer size from creation on; 0 while the layer itself sizes it
    int depth = 0;               // colour bits of the pixel format in use
    Win32ScreenSaver screenSaver;
    Win32Console console;
    Win32KeyInput keys;  // the window procedure's
    Win32Pause pause;
};

extern Win32State win32;

// The Win32 back end's operations (win32_window.cpp): connecting registers the window class (there
// is no server to reach), and the full-screen attempt switches the monitor's mode.
extern const WindowBackend win32Backend;

// The console as the key source (win32_console.cpp): shown again when it was hidden, CONIN$ read.
extern const ConsoleKeySource win32ConsoleKeys;

// --- Paths and text (win32_os.cpp) ---

// Wide strings to the program's bytes: UTF-8, with an unpaired surrogate written as the 3-byte
// form of its code unit, so that every path the system can hold survives the trip both ways.
std::string Utf8OfWide(std::wstring_view text);
std::wstring WideOfUtf8(std::string_view bytes);

// The full path of the running executable, however long.
std::wstring Win32ExecutablePath();

// `path` with its last separator (\ or /) and everything after it removed; the separator stays
// when what is left is a drive ("C:"), a drive behind a "\\?\" prefix, or nothing ("\x.exe").
// Empty when there is no separator.
std::wstring Win32DirectoryOfPath(std::wstring_view path);

// The file name of `path` without its folder and without its last extension: StemOfPath's rule,
// with \, / and a drive's colon ending folders.
std::wstring Win32CaptionOfPath(std::wstring_view path);

// Closes PauseMs's timer, or gives the system timer's period back; later pauses use Sleep as it
// is. At the end of the session; the exit and the console's end give the period back by themselves.
void Win32EndPause(Win32Pause& pause);

// --- Keys (win32_keys.cpp) ---

// Modifiers as GetKeyState reports them for the message being processed.
KeyModifiers Win32CurrentKeyModifiers();

// Feeds one window message to the queue. WM_KEYDOWN enqueues its extended code unless
// `characterFollows` (TranslateMessage posted a character for it); WM_CHAR enqueues its character;
// system keys and everything else enqueue nothing. Returns whether the message was a key message.
bool Win32PushKeyMessage(Win32KeyInput& input, UINT message, WPARAM wParam, LPARAM lParam, KeyModifiers modifiers,
                         bool characterFollows);

// Whether two key or character messages' lParams name the same physical key: the same scan code
// and extended flag, as TranslateMessage copies them from a key to the characters it makes.
bool Win32SameKey(LPARAM first, LPARAM second);

// One console key event: presses only, the character when it has one, else the extended code.
void Win32PushConsoleKeyEvent(Win32KeyInput& input, const KEY_EVENT_RECORD& event);

// --- The console (win32_console.cpp) ---

// Hides the console window while the window is open, when it was made for this process alone (as
// when started from Explorer); a console shared with a shell or terminal stays as it is.
// win32ConsoleKeys shows it again.
void Win32HideOwnConsole(Win32Console& console);

// --- OpenGL (win32_gl.cpp) ---

// Sets the pixel format on `deviceContext`, creates a context and makes it current; false (with
// nothing left current) when any step fails. `colourBits` receives the format's colour depth.
bool Win32CreateContext(HDC deviceContext, int depth, HGLRC& context, int& colourBits);
void Win32DestroyContext(HGLRC context);

// --- Screen saver (win32_screensaver.cpp) ---

// Switches the screen saver off for the session and keeps the display on. `saver` is the state
// record's: should the console end the process, its control handler, which the system calls with
// nothing of ours, puts the recorded setting back from win32.screenSaver.
void Win32HoldOffScreenSaver(Win32ScreenSaver& saver);
void Win32RestoreScreenSaver(Win32ScreenSaver& saver);

// --- Full screen (win32_fullscreen.cpp) ---

// Switches `device` to width x height at `depth` bits (and `refreshRate` Hz unless 0) for this
// process only; true when the mode is set.
bool Win32SwitchMonitorMode(const std::wstring& device, int width, int height, int depth, int refreshRate);
void Win32RestoreMonitorMode(const std::wstring& device);
