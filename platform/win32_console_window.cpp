// The console window of a console program that opens a window of its own: out of sight while the
// window is open when nothing else uses that console, back when the console is needed for keys.
// Touches only this process's console window.
#include "platform/win32_platform.h"

void HideOwnConsole(Win32Display& display) {
    HWND console = GetConsoleWindow();
    // A terminal's console (Wine's on a Unix terminal, a pseudo console) has an invisible window.
    if (console == nullptr || !IsWindowVisible(console)) return;
    // One process attached: the console was made for this one, not inherited from cmd or a terminal.
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) return;
    ShowWindow(console, SW_HIDE);
    display.hiddenConsole = console;
}

void ShowOwnConsole(Win32Display& display) {
    if (display.hiddenConsole == nullptr) return;
    ShowWindow(display.hiddenConsole, SW_SHOW);
    SetForegroundWindow(display.hiddenConsole);
    display.hiddenConsole = nullptr;
}
