// The OS services in a web page: the program's file system is emscripten's, in memory, with the
// program in its root; sleeping gives the browser its event loop back for the time asked.
#include "platform/platform.h"

#include <emscripten.h>
#include <unistd.h>

#include <string>

std::string ExecutableDirectory() { return "/"; }

int ChangeDirectory(std::string_view path) {
    // chdir would stop at an embedded zero byte and change to some other directory.
    if (path.find('\0') != std::string_view::npos) return -1;
    return chdir(std::string(path).c_str()) == 0 ? 0 : -1;
}

void PauseMs(int ms) {
    // Keys arrive and the page paints meanwhile; none of them reaches the queue here.
    if (ms > 0) emscripten_sleep(static_cast<unsigned>(ms));
}
