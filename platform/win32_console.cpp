// The console as the key source when no window could be opened (win32ConsoleKeys): shown again
// if it was hidden, CONIN$ opened, its key events read without waiting and staged until they move
// into the dispatcher's queue, closed at the end; and the console window, out of sight while the
// window is open when nothing else uses that console. Reads the console part of the state record.
#include "platform/win32_platform.h"

namespace {

// Moves every key event waiting in `input` into the staged keys, without waiting.
void ReadKeyEvents(Win32KeyInput& keys, HANDLE input) {
    if (input == INVALID_HANDLE_VALUE) return;
    for (;;) {
        // The handle is signalled while input waits. Asking that, not only counting events, also
        // serves consoles that take typed input into their buffer only when the handle is polled.
        if (WaitForSingleObject(input, 0) != WAIT_OBJECT_0) return;
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(input, &waiting) || waiting == 0) return;
        INPUT_RECORD records[32];
        DWORD read = 0;
        const DWORD wanted = waiting < 32 ? waiting : 32;
        if (!ReadConsoleInputW(input, records, wanted, &read) || read == 0) return;
        for (DWORD i = 0; i < read; ++i)
            if (records[i].EventType == KEY_EVENT) Win32PushConsoleKeyEvent(keys, records[i].Event.KeyEvent);
    }
}

bool OpenConsole() {
    Win32Console& console = win32.console;
    // The keys come from the console now: it must be in sight to be typed into.
    if (console.hidden != nullptr) {
        ShowWindow(console.hidden, SW_SHOW);
        SetForegroundWindow(console.hidden);
        console.hidden = nullptr;
    }
    // The console stays open even when standard input is redirected.
    console.input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    return console.input != INVALID_HANDLE_VALUE;
}

bool ReadConsoleKeys(KeyQueue& keys) {
    Win32Console& console = win32.console;
    ReadKeyEvents(console.keys, console.input);
    MoveKeyCodes(console.keys.queue, keys);
    return true;
}

void CloseConsole() {
    Win32Console& console = win32.console;
    if (console.input != INVALID_HANDLE_VALUE) CloseHandle(console.input);
    console.input = INVALID_HANDLE_VALUE;
}

}  // namespace

const ConsoleKeySource win32ConsoleKeys = {
    .name = "console",
    .open = OpenConsole,
    .read = ReadConsoleKeys,
    .close = CloseConsole,
};

void Win32HideOwnConsole(Win32Console& console) {
    HWND window = GetConsoleWindow();
    // One process attached: the console was made for this one, not inherited from cmd or a terminal.
    DWORD processes[2];
    if (window == nullptr || GetConsoleProcessList(processes, 2) != 1) return;
    // Remembered only when it was in sight: a terminal's console (Wine's on a Unix terminal, a
    // pseudo console) has a window that was never shown, and must not be shown later.
    if (ShowWindow(window, SW_HIDE) != 0) console.hidden = window;
}
