// A test tool over the real Win32 layer: starts as the program does (working directory, display),
// prints the working directory and the metrics, then every key string that ReadKey returns, in
// hex, one per line, until a close request. Lets the tests see the code of any key, not only
// those that change the program's frame; Escape (and Ctrl+[, which types the same) are logged too.
#include "app/frame.h"
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
    ChangeDirectory(ExecutableDirectory());
    wchar_t directory[4096];
    const DWORD length = GetCurrentDirectoryW(4096, directory);
    std::string utf8(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, directory, static_cast<int>(length),
                                                                  nullptr, 0, nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, directory, static_cast<int>(length), utf8.data(), static_cast<int>(utf8.size()),
                        nullptr, nullptr);
    std::printf("cwd %s\n", utf8.c_str());
    const int opened = OpenDisplay(requestedWidth, requestedHeight, requestedDepth, requestedPages, requestedFlags,
                                   requestedRefreshRate);
    const DisplayMetrics metrics = QueryDisplay();
    std::printf("open %d %d %d %d\n", opened, metrics.width, metrics.height, metrics.depth);
    std::fflush(stdout);
    for (;;) {
        const std::string key = ReadKey();
        if (!key.empty()) {
            std::printf("key");
            for (char byte : key) std::printf(" %02X", static_cast<unsigned char>(byte));
            std::printf("\n");
            std::fflush(stdout);
        }
        if (key == closeRequestKey) break;
        PresentFrame();
        PauseMs(10);
    }
    ExitProgram(0);
}
