// Starts a program as Explorer does (ShellExecuteEx from a GUI program that has no console),
// waits for it and ends with its exit status. Usage: gui_launcher PROGRAM
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
// shellapi.h relies on the types windows.h declares.
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpFile = commandLine;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info) || info.hProcess == nullptr) return 120;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD status = 121;
    GetExitCodeProcess(info.hProcess, &status);
    CloseHandle(info.hProcess);
    return static_cast<int>(status);
}
