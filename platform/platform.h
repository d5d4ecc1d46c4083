// The program's window-and-input layer and the OS services it calls; no window-system type appears
// here. CMake chooses each system's implementation (linux_platform.cpp with posix_*.cpp and
// linux_*.cpp, win32_platform.cpp with win32_*.cpp), which dispatches through dispatch.h to the
// window back ends of window_backend.h: on Linux chosen at run time (Wayland where a compositor is
// named, then X11), on Windows the one Win32 back end. Everything runs on the calling thread.
#pragma once

#include <string>
#include <string_view>

struct DisplayMetrics {
    int width;
    int height;
    int depth;
};

// The running executable's full path with its last separator and all after it removed; "/" for
// an executable in the root, "" when the path holds no separator.
std::string ExecutableDirectory();

// Makes `path` the working directory; 0 on success, -1 on failure.
int ChangeDirectory(std::string_view path);

// Opens one window with an OpenGL context current on the calling thread (flags 2: windowed,
// rendered through OpenGL). 0 on success, -1 when no display could be opened.
int OpenDisplay(int width, int height, int depth, int pages, int flags, int refreshRate);

DisplayMetrics QueryDisplay();

// Removes one key from the queue without waiting: "" when none (or code 0), one byte for codes
// 1 to 255, else the low byte then bits 8 to 15 ("\xFFH" is Up).
std::string ReadKey();

// Swaps the buffers, then processes every pending window event into the key queue.
int PresentFrame();

// Sleeps the whole `ms` milliseconds, even across signals; processes no events.
void PauseMs(int ms);

// Closes the display if open (context, window, screen-saver setting) and ends the process.
[[noreturn]] void ExitProgram(int status);
