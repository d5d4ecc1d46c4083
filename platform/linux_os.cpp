// ExecutableDirectory on Linux, from the running executable's path (/proc/self/exe, without the
// mark of a file since removed, else the start-up name in the auxiliary vector); reads only,
// changes nothing.
#include "platform/platform.h"
#include "platform/posix_platform.h"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace {

// NOTE: once the file the program was started from is removed, or another renamed over it (as
// an upgrade does), the kernel names the running executable by that path with " (deleted)"
// after it. A file that carries such a name itself is still the running one, as the link says.
std::string WithoutDeletedMark(std::string path) {
    constexpr std::string_view deletedMark = " (deleted)";
    if (!path.ends_with(deletedMark)) return path;
    struct stat running {
    }, named{};
    if (stat("/proc/self/exe", &running) == 0 && stat(path.c_str(), &named) == 0 && running.st_dev == named.st_dev &&
        running.st_ino == named.st_ino)
        return path;
    path.resize(path.size() - deletedMark.size());
    return path;
}

std::string LinkedExecutablePath() {
    // readlink truncates silently, so grow the buffer until the link fits with a byte to spare.
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return WithoutDeletedMark(path);
        }
        path.resize(path.size() * 2);
    }
}

// The name the program was started by, made absolute with the working directory it was started
// in: that directory must not have changed yet.
std::string StartedExecutablePath() {
    // getauxval hands every entry out as an integer; AT_EXECFN's is the address of the name.
    const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));  // NOLINT(performance-no-int-to-ptr)
    if (name == nullptr || *name == '\0') return {};
    if (*name == '/') return name;
    // glibc finds a working directory longer than PATH_MAX too, walking up from it.
    char* directory = getcwd(nullptr, 0);
    if (directory == nullptr) return {};
    std::string path = directory;
    std::free(directory);
    return path + "/" + name;
}

}  // namespace

std::string LinuxExecutablePath() {
    // The kernel names no path longer than PATH_MAX through /proc/self/exe; the start-up name
    // still leads there. Read once, at the first call, while the working directory is the first.
    static const std::string path = [] {
        std::string linked = LinkedExecutablePath();
        return linked.empty() ? StartedExecutablePath() : linked;
    }();
    return path;
}

std::string ExecutableDirectory() { return PosixDirectoryOfPath(LinuxExecutablePath()); }
