// The dispatching shared by every system's platform.h: back ends in order, the attempts of
// display_order.h, the key queue, the console fallback and the end. Touches only the dispatch
// record it is given, and the back ends and console through their records.
#include "platform/dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// Test builds of the full-screen attempt make the windowed one fail; the shipped build never does.
#ifdef BITMAP_HELLO_FAIL_WINDOWED
constexpr bool windowedAttemptAllowed = false;
#else
constexpr bool windowedAttemptAllowed = true;
#endif

constexpr std::string_view noKeySourceStart = "bitmap-hello: no window could be opened and there is no ";
constexpr std::string_view noKeySourceEnd = " to read keys from\n";

// Nothing more can be sent on the lost connection, and the driver's exit handlers could wait on it.
[[noreturn]] void EndAfterConnectionLost(DisplayDispatch& dispatch) {
    DispatchGiveBack(dispatch);
    std::_Exit(1);
}

// Without a window or a console nothing could ever end the program, so it ends here, saying why.
[[noreturn]] void EndWithoutKeySource(DisplayDispatch& dispatch) {
    const std::string_view source = dispatch.console != nullptr ? dispatch.console->name : "console";
    // Nowhere else to tell.
    std::fwrite(noKeySourceStart.data(), 1, noKeySourceStart.size(), stderr);
    std::fwrite(source.data(), 1, source.size(), stderr);
    std::fwrite(noKeySourceEnd.data(), 1, noKeySourceEnd.size(), stderr);
    DispatchExit(dispatch, 1);
}

// Tries `backend`'s attempts in the one order; true, with it shown, once one opens.
bool OpenInOrder(DisplayDispatch& dispatch, const WindowBackend& backend, const DisplayRequest& request) {
    for (const DisplayAttempt attempt : DisplayAttempts) {
        if (attempt == DisplayAttempt::windowed && !windowedAttemptAllowed) continue;
        const OpenResult result = backend.open(attempt, request, dispatch.metrics);
        if (result == OpenResult::connectionLost) EndAfterConnectionLost(dispatch);
        if (result == OpenResult::opened) {
            dispatch.shown = &backend;
            return true;
        }
    }
    return false;
}

}  // namespace

int DispatchOpenDisplay(DisplayDispatch& dispatch, const DisplayRequest& request) {
    if (dispatch.shown != nullptr) return 0;
    dispatch.keys = KeyQueue{};
    // The desktop of the first back end that answered and tells it, for the loop without a window.
    DisplayMetrics desktop{0, 0, 0};
    bool desktopKnown = false;
    for (const WindowBackend* backend : dispatch.backends) {
        const OpenResult connected = backend->connect(DeadlineAfter(serverAnswerLimit));
        if (connected == OpenResult::connectionLost) EndAfterConnectionLost(dispatch);
        if (connected == OpenResult::failed) continue;
        if (OpenInOrder(dispatch, *backend, request)) return 0;
        if (!desktopKnown && backend->desktopMetrics != nullptr) {
            desktop = backend->desktopMetrics();
            desktopKnown = true;
        }
        backend->close();
    }
    dispatch.metrics = desktop;
    dispatch.consoleKeys = dispatch.console != nullptr && dispatch.console->open();
    if (!dispatch.consoleKeys) EndWithoutKeySource(dispatch);
    return -1;
}

std::string DispatchReadKey(DisplayDispatch& dispatch) {
    if (dispatch.consoleKeys && !dispatch.console->read(dispatch.keys)) EndWithoutKeySource(dispatch);
    return PopKeyString(dispatch.keys);
}

int DispatchPresentFrame(DisplayDispatch& dispatch) {
    if (dispatch.shown == nullptr) return -1;
    switch (dispatch.shown->present(dispatch.keys)) {
        case PresentResult::shown: return 0;
        case PresentResult::windowGone: DispatchExit(dispatch, 1);
        case PresentResult::connectionLost: EndAfterConnectionLost(dispatch);
    }
    return 0;
}

void DispatchGiveBack(DisplayDispatch& dispatch) {
    for (const WindowBackend* backend : dispatch.backends) backend->close();
    dispatch.shown = nullptr;
    if (dispatch.console != nullptr) dispatch.console->close();
    dispatch.consoleKeys = false;
}

void DispatchExit(DisplayDispatch& dispatch, int status) {
    DispatchGiveBack(dispatch);
    std::exit(status);
}
