// A stand-in for the window-and-input layer that the program's own entry (app/main.cpp) is linked
// against for the loop test: keys come from a script, every call is written to standard output in
// order, and each presented frame is read back from a headless Mesa context and named by the font
// it shows. After reading a frame it scribbles over the GL state a pass must set itself (the
// frame, the colour, the raster position), so that a pass leaning on the one before shows it.
//
// The script is SCRIPTED_KEYS: key strings separated by spaces, each as hex bytes ("ff48" is Up)
// or "-" for the empty string. Reading past its end ends the process with status 3.
#include "platform/platform.h"
#include "tests/expected_frame.h"
#include "tools/offscreen_gl.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int scriptEndedStatus = 3;

DisplayMetrics opened = {0, 0, 0};
std::vector<std::string> script;
std::size_t nextKey = 0;
bool scriptRead = false;

void Log(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Hex(std::string_view bytes) {
    if (bytes.empty()) return "-";
    std::string hex;
    for (const char byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
        hex += digits;
    }
    return hex;
}

std::vector<std::string> ReadScript() {
    std::vector<std::string> keys;
    const char* text = std::getenv("SCRIPTED_KEYS");
    std::istringstream words(text != nullptr ? text : "");
    for (std::string word; words >> word;) {
        std::string key;
        if (word != "-")
            for (std::size_t i = 0; i + 1 < word.size(); i += 2)
                key += static_cast<char>(std::stoi(word.substr(i, 2), nullptr, 16));
        keys.push_back(key);
    }
    return keys;
}

ExpectedFrame ReadFrame() {
    const std::vector<std::uint8_t> pixels = ReadOffscreenPixels();
    ExpectedFrame frame{opened.width, opened.height, {}};
    frame.ink.resize(static_cast<std::size_t>(opened.width) * static_cast<std::size_t>(opened.height));
    for (int y = 0; y < opened.height; ++y) {
        for (int x = 0; x < opened.width; ++x) {
            // glReadPixels gives the bottom row first; the frame is top row first.
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(opened.height - 1 - y) * opened.width + x) * 4];
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            frame.ink[static_cast<std::size_t>(y) * opened.width + x] = black ? 0 : white ? 1 : 2;
        }
    }
    return frame;
}

// Leaves a red frame, a red current colour and a raster position at the origin behind, and the
// clear colour as it was (the program sets that once, at start-up).
void ScribbleOverPassState() {
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glRasterPos2f(0.0f, 0.0f);
}

}  // namespace

std::string ExecutableDirectory() {
    Log("ExecutableDirectory");
    return "/scripted/folder";
}

int ChangeDirectory(std::string_view path) {
    Log("ChangeDirectory " + std::string(path));
    return 0;
}

int OpenDisplay(int width, int height, int depth, int pages, int flags, int refreshRate) {
    std::ostringstream line;
    line << "OpenDisplay " << width << ' ' << height << ' ' << depth << ' ' << pages << ' ' << flags << ' '
         << refreshRate;
    Log(line.str());
    if (!OpenOffscreenGl(width, height)) return -1;
    opened = {width, height, depth};
    return 0;
}

DisplayMetrics QueryDisplay() {
    Log("QueryDisplay");
    return opened;
}

std::string ReadKey() {
    if (!scriptRead) {
        script = ReadScript();
        scriptRead = true;
    }
    if (nextKey == script.size()) {
        Log("ReadKey past the end of the script");
        std::_Exit(scriptEndedStatus);
    }
    std::string key = script[nextKey++];
    Log("ReadKey " + Hex(key));
    return key;
}

int PresentFrame() {
    Log("PresentFrame font " + std::to_string(GreetingFontShown(ReadFrame())));
    ScribbleOverPassState();
    return 0;
}

void PauseMs(int ms) { Log("PauseMs " + std::to_string(ms)); }

void ExitProgram(int status) {
    Log("ExitProgram " + std::to_string(status));
    CloseOffscreenGl();
    std::_Exit(status);
}
