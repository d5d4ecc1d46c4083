// Writes to standard output the frames the program must show, the same that the X11 tests hold
// its window to (tests/expected_frame.h): for fonts 0 to 5 in turn, one byte a pixel, top row
// first, 0 black and 1 white. The browser tests read them to know the page's frames.
#include "tests/expected_frame.h"

#include <cstdio>

int main() {
    for (int font = 0; font < 6; ++font) {
        const ExpectedFrame frame = ExpectedGreetingFrame(font);
        if (std::fwrite(frame.ink.data(), 1, frame.ink.size(), stdout) != frame.ink.size()) return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
