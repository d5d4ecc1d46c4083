// A test tool over the real Linux layer: opens the display as the program does (a window, or the
// terminal when no window opens), writes "open" and what OpenDisplay returned to the file named by
// its argument, then every key string that ReadKey returns, in hex, one per line, until a close
// request. Lets the tests see the code of any key, not only those that change the program's frame.
// With --stop-before-first-frame it stops itself (SIGSTOP) once the line "open" is written, so
// that a test can type and change the keyboard before the first PresentFrame, then let it go on.
#include "app/frame.h"
#include "platform/platform.h"

#include <signal.h>

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    const bool stop = argc == 3 && std::string_view(argv[2]) == "--stop-before-first-frame";
    if (argc != 2 && !stop) return 2;
    std::FILE* log = std::fopen(argv[1], "w");
    if (log == nullptr) return 2;
    const int opened = OpenDisplay(requestedWidth, requestedHeight, requestedDepth, requestedPages, requestedFlags,
                                   requestedRefreshRate);
    std::fprintf(log, "open %d\n", opened);
    std::fflush(log);
    if (stop) raise(SIGSTOP);
    for (;;) {
        PresentFrame();
        for (std::string key = ReadKey(); !key.empty(); key = ReadKey()) {
            if (key == closeRequestKey) {
                std::fclose(log);
                ExitProgram(0);
            }
            std::fprintf(log, "key");
            for (char byte : key) std::fprintf(log, " %02X", static_cast<unsigned char>(byte));
            std::fprintf(log, "\n");
            std::fflush(log);
        }
        PauseMs(5);
    }
}
