// A test tool: ends the session for the program's window as Windows does at log-off. Finds the
// window by its class, sends it WM_QUERYENDSESSION and then WM_ENDSESSION, prints the session's
// screen saver flag the moment that returns ("active 0" or "active 1"), and ends the process with
// status 99 at once, as the system may; with "stay" it leaves the process to end by itself. Then
// prints the process's exit status as Windows sees it ("exit N"). Exit status 0 when all of that
// was done, 1 without a window, 2 when the window refused to end the session, 3 when its process
// could not be ended or did not end.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool stay = argc > 1 && std::strcmp(argv[1], "stay") == 0;
    HWND window = nullptr;
    for (int tries = 0; window == nullptr && tries < 200; ++tries) {
        window = FindWindowW(L"BitmapHelloWindow", nullptr);
        if (window == nullptr) Sleep(50);
    }
    if (window == nullptr) return 1;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) return 3;
    if (SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) == FALSE) return 2;
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    // This process has no window, so the flag read is the session's own.
    BOOL active = FALSE;
    SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    if (!stay && !TerminateProcess(process, 99)) return 3;
    std::printf("active %d\n", active ? 1 : 0);
    if (WaitForSingleObject(process, 20000) != WAIT_OBJECT_0) return 3;
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    std::printf("exit %lu\n", status);
    return 0;
}
