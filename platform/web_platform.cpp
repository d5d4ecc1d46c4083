// platform.h in a web page: the shared dispatching (dispatch.h) over the one web back end, with
// the page's keys as the console when no canvas can be had.
#include "platform/web_platform.h"
#include "platform/dispatch.h"
#include "platform/platform.h"

namespace {

const WindowBackend* const WebBackends[] = {&webBackend};

constinit DisplayDispatch webDisplay = MakeDisplayDispatch(WebBackends, &webConsoleKeys);

}  // namespace

// Pages and flags do not change what is asked: the canvas is the one kind of window a page has.
int OpenDisplay(int width, int height, int depth, int /*pages*/, int /*flags*/, int refreshRate) {
    return DispatchOpenDisplay(webDisplay, DisplayRequest{width, height, depth, refreshRate});
}

DisplayMetrics QueryDisplay() { return webDisplay.metrics; }

std::string ReadKey() { return DispatchReadKey(webDisplay); }

int PresentFrame() { return DispatchPresentFrame(webDisplay); }

void ExitProgram(int status) { DispatchExit(webDisplay, status); }
