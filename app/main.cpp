// The program entry: start-up, the frame loop, the end.
#include "app/frame.h"
#include "platform/platform.h"

#include <string>

// The open display's metrics, read back once at start-up.
int displayWidth = 0;
int displayHeight = 0;
int displayDepth = 0;

int main() {
    // No result is checked: each step goes on with whatever the one before achieved.
    ChangeDirectory(ExecutableDirectory());
    OpenDisplay(requestedWidth, requestedHeight, requestedDepth, requestedPages, requestedFlags, requestedRefreshRate);
    const DisplayMetrics metrics = QueryDisplay();
    displayWidth = metrics.width;
    displayHeight = metrics.height;
    displayDepth = metrics.depth;
    SetUpGlState(displayWidth, displayHeight);
    LoopState loop;

    while (loop.running) {
        const std::string key = ReadKey();
        loop = StepLoop(loop, key);
        DrawFrame(loop);
        PresentFrame();
        PauseMs(pauseMs);
    }
    ExitProgram(exitStatus);
}
