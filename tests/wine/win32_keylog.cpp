// A test tool over the real Win32 layer: opens the display as the program does, prints the
// metrics, then prints every key string that ReadKey returns, in hex, one per line, until it
// reads Escape or a close request. Lets the tests see the code of any key, not only those that
// change the program's frame.
#include "platform/platform.h"

#include <cstdio>
#include <string>

int main() {
    const int opened = OpenDisplay(480, 270, 32, 1, 2, 0);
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
        if (key == "\x1B" || key == "\xFFk") break;
        PresentFrame();
        PauseMs(10);
    }
    ExitProgram(0);
}
