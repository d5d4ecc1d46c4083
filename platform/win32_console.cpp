// The console as the key source when no window could be opened: CONIN$ opened, its key events
// read without waiting, closed at the end; and the console window, out of sight while the window
// is open when nothing else uses that console. May touch the Win32 state record.
#include "platform/win32_platform.h"

void Win32OpenConsole() {
    // The console stays open even when standard input is redirected.
    win32.consoleKeys = true;
    win32.consoleInput = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
}

void Win32ReadConsoleKeys(Win32KeyInput& input, HANDLE console) {
    if (console == INVALID_HANDLE_VALUE) return;
    for (;;) {
        // The handle is signalled while input waits. Asking that, not only counting events, also
        // serves consoles that take typed input into their buffer only when the handle is polled.
        if (WaitForSingleObject(console, 0) != WAIT_OBJECT_0) return;
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(console, &waiting) || waiting == 0) return;
        INPUT_RECORD records[32];
        DWORD read = 0;
        const DWORD wanted = waiting < 32 ? waiting : 32;
        if (!ReadConsoleInputW(console, records, wanted, &read) || read == 0) return;
        for (DWORD i = 0; i < read; ++i)
            if (records[i].EventType == KEY_EVENT) Win32PushConsoleKeyEvent(input, records[i].Event.KeyEvent);
    }
}

void Win32CloseConsole() {
    if (win32.consoleInput != INVALID_HANDLE_VALUE) CloseHandle(win32.consoleInput);
    win32.consoleInput = INVALID_HANDLE_VALUE;
}

void Win32HideOwnConsole() {
    HWND console = GetConsoleWindow();
    // One process attached: the console was made for this one, not inherited from cmd or a terminal.
    DWORD processes[2];
    if (console == nullptr || GetConsoleProcessList(processes, 2) != 1) return;
    // Remembered only when it was in sight: a terminal's console (Wine's on a Unix terminal, a
    // pseudo console) has a window that was never shown, and must not be shown later.
    if (ShowWindow(console, SW_HIDE) != 0) win32.hiddenConsole = console;
}

void Win32ShowOwnConsole() {
    if (win32.hiddenConsole == nullptr) return;
    ShowWindow(win32.hiddenConsole, SW_SHOW);
    SetForegroundWindow(win32.hiddenConsole);
    win32.hiddenConsole = nullptr;
}
