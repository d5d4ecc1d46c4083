// nm -D run through the tests' child-process helper, its lines cut down to the names.
#include "bench/dynamic_symbols.h"

#include "tests/child_process.h"

#include <sstream>

std::set<std::string, std::less<>> DynamicSymbols(const std::string& path, bool defined) {
    ChildOptions options;
    options.argv = {NM_PATH, "-D", defined ? "--defined-only" : "--undefined-only", path};
    options.errors = nullDevice;
    const CapturedRun run = CaptureChild(options, 30s);
    std::set<std::string, std::less<>> names;
    if (!ExitedWith(run.status, 0)) return names;
    // "                 U glBitmap" or "0000000000001234 T glBitmap@@VERSION": the name is last.
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        std::string name = line.substr(line.find_last_of(' ') + 1);
        name = name.substr(0, name.find('@'));
        if (!name.empty()) names.insert(name);
    }
    return names;
}
