// A test tool over the real Linux layer: opens the display as the program does (a window, or the
// terminal when no window opens), writes "open" and what OpenDisplay returned to the file named by
// its argument, then every key string that ReadKey returns, in hex, one per line, until a close
// request. Lets the tests see the code of any key, not only those that change the program's frame.
#include "app/frame.h"
#include "platform/platform.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::FILE* log = std::fopen(argv[1], "w");
    if (log == nullptr) return 2;
    const int opened = OpenDisplay(requestedWidth, requestedHeight, requestedDepth, requestedPages, requestedFlags,
                                   requestedRefreshRate);
    std::fprintf(log, "open %d\n", opened);
    std::fflush(log);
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
