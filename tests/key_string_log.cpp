// A client of the window-and-input layer that writes every key string it reads, in hex, one a line,
// to the file named by its argument; q ends it. The tests type into it to see the codes a window
// layer enqueues, without the frame loop's handling in between.
#include "platform/platform.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::FILE* log = std::fopen(argv[1], "w");
    if (log == nullptr) return 2;
    OpenDisplay(480, 270, 32, 1, 2, 0);
    for (;;) {
        PresentFrame();
        for (std::string key = ReadKey(); !key.empty(); key = ReadKey()) {
            for (const char byte : key) std::fprintf(log, "%02X", static_cast<unsigned char>(byte));
            std::fprintf(log, "\n");
            std::fflush(log);
            if (key == "q") {
                std::fclose(log);
                ExitProgram(0);
            }
        }
        PauseMs(10);
    }
}
