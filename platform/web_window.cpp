// The web back end's operations of the window contract (webBackend, webConsoleKeys): a canvas of
// the requested size centred on the black page and scaled by a whole factor, the rasteriser's
// frame shown in it at every present, keydowns recorded as the page delivers them and moved into
// the key queue only by the present (or, with no canvas, by the console's read). The program runs
// while the browser's event loop is its own only inside PauseMs. Owns the web state record.
#include "platform/unicode_path.h"
#include "platform/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <string>

WebState web;

namespace {

// clang-format off

// The path the page gave the program: "/" and its script's file name.
EM_JS(char*, WebProgramPath, (), {
    return allocateUTF8(Module['thisProgram'] || './this.program');
});

// Makes the canvas, width x height pixels of frame, centred on whole device pixels and scaled by
// the largest whole factor not above devicePixelRatio (at least 1), so that every frame pixel
// covers the same square of device pixels, never a blend of two. False when the page offers no
// 2D context.
EM_JS(int, WebOpenCanvas, (int width, int height, const char* caption), {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    canvas.tabIndex = 0;
    const context = canvas.getContext('2d', {alpha: false});
    if (!context) return 0;
    let placedFor = null;
    const place = () => {
        const ratio = window.devicePixelRatio || 1;
        const key = [ratio, window.innerWidth, window.innerHeight].join();
        if (key === placedFor) return;
        placedFor = key;
        const factor = Math.max(1, Math.floor(ratio));
        const left = Math.max(0, Math.floor((window.innerWidth * ratio - width * factor) / 2));
        const top = Math.max(0, Math.floor((window.innerHeight * ratio - height * factor) / 2));
        canvas.style.width = (width * factor / ratio) + 'px';
        canvas.style.height = (height * factor / ratio) + 'px';
        canvas.style.left = (left / ratio) + 'px';
        canvas.style.top = (top / ratio) + 'px';
    };
    document.title = UTF8ToString(caption);
    document.body.appendChild(canvas);
    place();
    canvas.focus();
    Module['webCanvas'] = {canvas: canvas, context: context, place: place};
    return 1;
});

// Shows the frame (RGBA bytes, top row first), the canvas placed again first should the window's
// size or devicePixelRatio (zoom, another monitor) have changed since the last frame.
EM_JS(void, WebShowFrame, (const unsigned char* pixels, int width, int height), {
    const shown = Module['webCanvas'];
    shown.place();
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    shown.context.putImageData(new ImageData(bytes, width, height), 0, 0);
});

EM_JS(void, WebCloseCanvas, (), {
    const shown = Module['webCanvas'];
    if (!shown) return;
    shown.canvas.remove();
    delete Module['webCanvas'];
});

// The screen's size and depth, where the page can tell them.
EM_JS(void, WebScreenMetrics, (int* metrics), {
    HEAP32[metrics >> 2] = screen.width;
    HEAP32[(metrics >> 2) + 1] = screen.height;
    HEAP32[(metrics >> 2) + 2] = screen.colorDepth;
});

// clang-format on

EM_BOOL RecordKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    const WebKeyPress press{event->code, event->key,
                            KeyModifiers{event->shiftKey != 0, event->ctrlKey != 0, event->altKey != 0},
                            event->metaKey != 0};
    // Returning true keeps the page from also acting on the key (scrolling, moving the focus).
    return WebPushKeyPress(web.arrived, press) ? EM_TRUE : EM_FALSE;
}

void Listen(bool listening) {
    if (web.listening == listening) return;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE,
                                    listening ? RecordKeyDown : nullptr);
    web.arrived = KeyQueue{};
    web.listening = listening;
}

// The page is there as long as the program runs: connecting cannot fail.
OpenResult Connect(Deadline /*answerBy*/) {
    Listen(true);
    return OpenResult::opened;
}

OpenResult Open(DisplayAttempt attempt, const DisplayRequest& request, DisplayMetrics& metrics) {
    if (attempt != DisplayAttempt::windowed) return OpenResult::failed;
    if (WebOpenCanvas(request.width, request.height, WebCaption().c_str()) == 0) return OpenResult::failed;
    web.gl = NewWebRaster(request.width, request.height);
    WebHoldOffScreenSaver();
    web.open = true;
    // The canvas's backing store is 8 bits a channel and alpha, whatever the screen's depth.
    metrics = {request.width, request.height, 32};
    return OpenResult::opened;
}

PresentResult Present(KeyQueue& keys) {
    WebShowFrame(web.gl.pixels.data(), web.gl.width, web.gl.height);
    // `arrived` kept only the newest 15 presses, and the queue keeps the newest 15 of all: the
    // same ones either way.
    MoveKeyCodes(web.arrived, keys);
    return PresentResult::shown;
}

void Close() {
    if (web.open) {
        WebRestoreScreenSaver();
        WebCloseCanvas();
        web.open = false;
    }
    Listen(false);
}

DisplayMetrics DesktopMetrics() {
    int metrics[3] = {};
    WebScreenMetrics(metrics);
    return DisplayMetrics{metrics[0], metrics[1], metrics[2]};
}

// With no canvas the keys typed into the page are the closest thing to a console it has.
bool OpenPageKeys() {
    Listen(true);
    return true;
}

bool ReadPageKeys(KeyQueue& keys) {
    MoveKeyCodes(web.arrived, keys);
    return true;
}

void ClosePageKeys() { Listen(false); }

}  // namespace

const WindowBackend webBackend = {
    .connect = Connect,
    .open = Open,
    .present = Present,
    .close = Close,
    .desktopMetrics = DesktopMetrics,
};

const ConsoleKeySource webConsoleKeys = {
    .name = "page",
    .open = OpenPageKeys,
    .read = ReadPageKeys,
    .close = ClosePageKeys,
};

std::string WebCaption() {
    char* path = WebProgramPath();
    std::string caption(StemOfPath(path != nullptr ? path : ""));
    std::free(path);
    return caption;
}
