// Opens the display as the program does and prints what QueryDisplay reports ("width height
// depth"), then ends through ExitProgram: the tests' view of the metrics when no window opens.
#include "app/frame.h"
#include "platform/platform.h"

#include <cstdio>

int main() {
    OpenDisplay(requestedWidth, requestedHeight, requestedDepth, requestedPages, requestedFlags, requestedRefreshRate);
    const DisplayMetrics metrics = QueryDisplay();
    std::printf("%d %d %d\n", metrics.width, metrics.height, metrics.depth);
    std::fflush(stdout);
    ExitProgram(0);
}
