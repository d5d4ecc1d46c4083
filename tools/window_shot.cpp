// window_shot OUT.png CLASS [SECONDS]: waits on $DISPLAY for a mapped window whose WM_CLASS
// class is CLASS and that shows something other than black, then writes what the screen shows of
// it, window manager frame included, to OUT.png. Reads the screen; draws nothing.
#include "tools/png_write.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Both are 0 when nothing was found, and both are the same window when no frame surrounds the
// client.
struct Capture {
    Window frame = 0;   // the top-level window: the client itself, or the frame around it
    Window client = 0;  // the window that carries CLASS
};

// Compares the class part only, exactly and with case. Xlib allocates both strings, so they are
// freed after the comparison, whether or not it matched.
bool HasClass(Display* display, Window window, const std::string& wantedClass) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) return false;
    const bool matches = hint.res_class != nullptr && wantedClass == hint.res_class;
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return matches;
}

// IsViewable asks more than being mapped: every ancestor has to be mapped too.
bool IsMapped(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Searches `window` and its descendants, to the depth a reparenting window manager adds.
Window FindClient(Display* display, Window window, const std::string& wantedClass, int depth) {
    // The window itself is tested before its children, so a client without a frame is found at
    // once.
    if (HasClass(display, window, wantedClass)) return window;
    if (depth == 0) return 0;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    // Depth 3 reaches three levels below the starting window. The loop ends at the first match,
    // and the child list is still freed below.
    for (unsigned i = 0; i < count && found == 0; ++i) found = FindClient(display, children[i], wantedClass, depth - 1);
    if (children != nullptr) XFree(children);
    return found;
}

Capture FindCapture(Display* display, const std::string& wantedClass) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Capture capture;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return capture;
    // XQueryTree lists children from bottom to top, so counting down tries the topmost window
    // first. The test before the decrement also copes with a count of 0.
    for (unsigned i = count; i-- > 0 && capture.client == 0;) {
        if (!IsMapped(display, children[i])) continue;
        const Window client = FindClient(display, children[i], wantedClass, 3);
        // A match that is not viewable is passed over, and the search goes on with the next
        // top-level window.
        if (client != 0 && IsMapped(display, client)) capture = {children[i], client};
    }
    if (children != nullptr) XFree(children);
    return capture;
}

// One 8-bit channel of a true-colour pixel.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    // __builtin_ctzl is undefined for 0, so an empty mask has to be caught first. With mask
    // 0x00FF00, pixel 0x123456 is shifted right by 8 and gives 0x34.
    if (mask == 0) return 0;
    return static_cast<std::uint8_t>((pixel & mask) >> __builtin_ctzl(mask));
}

// The screen's pixels under `window`, bottom row first as WritePng takes them.
std::vector<std::uint8_t> ReadScreen(Display* display, Window window, int& width, int& height) {
    XWindowAttributes attributes{};
    // An empty result means failure; `width` and `height` are not yet set in this case.
    if (XGetWindowAttributes(display, window, &attributes) == 0) return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    const Window root = DefaultRootWindow(display);
    // This gives the root position of the corner inside the border, so the border width is
    // subtracted for the capture and added twice to the size. An 800-pixel window with a border of
    // 2 is read 804 wide.
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    width = attributes.width + 2 * attributes.border_width;
    height = attributes.height + 2 * attributes.border_width;
    // Reading from the root window captures what is on the screen in that rectangle, including
    // other windows lying over it.
    XImage* image = XGetImage(display, root, x - attributes.border_width, y - attributes.border_width,
                              static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            // Flips the rows: in an image 10 high, screen row 0 goes to row 9 of the buffer.
            const std::size_t at =
                (static_cast<std::size_t>(height - 1 - row) * static_cast<std::size_t>(width) + column) * 4;
            rgba[at + 0] = Channel(pixel, image->red_mask);
            rgba[at + 1] = Channel(pixel, image->green_mask);
            rgba[at + 2] = Channel(pixel, image->blue_mask);
            rgba[at + 3] = 255;
        }
    }
    XDestroyImage(image);
    return rgba;
}

// A failed read gives no pixels and so counts as nothing shown yet. Alpha is left out of the test
// because ReadScreen sets it to 255 throughout.
bool ShowsSomething(Display* display, Window client) {
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t> rgba = ReadScreen(display, client, width, height);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        if (rgba[i] != 0 || rgba[i + 1] != 0 || rgba[i + 2] != 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: window_shot OUT.png CLASS [SECONDS]\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string wantedClass = argv[2];
    // The steady clock keeps the wait the same length if the system time changes. With 0 seconds
    // the loop below never looks for a window.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(argc == 4 ? std::atoi(argv[3]) : 10);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_shot: cannot open the display\n");
        return 1;
    }
    Capture capture;
    while (std::chrono::steady_clock::now() < deadline) {
        capture = FindCapture(display, wantedClass);
        // Only the client is tested, since a frame's decorations would count as content while the
        // client is still black.
        if (capture.client != 0 && ShowsSomething(display, capture.client)) break;
        // Forgets a window that is still black, so that running out of time is reported below
        // instead of capturing it.
        capture = {};
        usleep(50 * 1000);
    }
    if (capture.client == 0) {
        std::fprintf(stderr, "window_shot: no window of class %s showed anything\n", wantedClass.c_str());
        XCloseDisplay(display);
        return 1;
    }
    // The frame's decorations are drawn after the client maps; give the window manager a moment.
    usleep(200 * 1000);
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t> rgba = ReadScreen(display, capture.frame, width, height);
    // The pixels are already copied into `rgba`, so the connection is no longer needed.
    XCloseDisplay(display);
    if (rgba.empty() || !WritePng(out, rgba, width, height, 1)) {
        std::fprintf(stderr, "window_shot: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("window_shot: %s, %d x %d\n", out.c_str(), width, height);
    return 0;
}
