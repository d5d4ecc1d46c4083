// ExecutableDirectory, ChangeDirectory and PauseMs on POSIX, and the executable's path and the path
// rules beneath them (Linux: /proc/self/exe).
#include "platform/posix_os.h"

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

std::string LinkedExecutablePath() {
    // readlink truncates silently, so grow the buffer until the link fits with a byte to spare.
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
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

std::string ExecutablePath() {
    // The kernel names no path longer than PATH_MAX through /proc/self/exe; the start-up name
    // still leads there. Read once, at the first call, while the working directory is the first.
    static const std::string path = [] {
        std::string linked = LinkedExecutablePath();
        return linked.empty() ? StartedExecutablePath() : linked;
    }();
    return path;
}

std::string DirectoryOfPath(std::string_view path) {
    const std::size_t separator = path.rfind('/');
    if (separator == std::string_view::npos) return {};
    if (separator == 0) return "/";
    return std::string(path.substr(0, separator));
}

std::string_view StemOfPath(std::string_view path) {
    const std::size_t separator = path.rfind('/');
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

std::string ExecutableDirectory() { return DirectoryOfPath(ExecutablePath()); }

namespace {

// Changes directory one component at a time, for paths longer than the kernel takes at once.
int ChangeDirectoryStepwise(const std::string& path) {
    int directory = open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return -1;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            const std::string component = path.substr(start, end - start);
            const int next = openat(directory, component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            close(directory);
            if (next < 0) return -1;
            directory = next;
        }
        start = end + 1;
    }
    const int result = fchdir(directory);
    close(directory);
    return result == 0 ? 0 : -1;
}

}  // namespace

int ChangeDirectory(std::string_view path) {
    // chdir would stop at an embedded zero byte and change to some other directory.
    if (path.find('\0') != std::string_view::npos) return -1;
    const std::string terminated(path);
    if (chdir(terminated.c_str()) == 0) return 0;
    return errno == ENAMETOOLONG ? ChangeDirectoryStepwise(terminated) : -1;
}

void PauseMs(int ms) {
    if (ms <= 0) return;
    timespec remaining{};
    remaining.tv_sec = ms / 1000;
    remaining.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // clock_nanosleep returns the error number itself and leaves the unslept time in `remaining`.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
    }
}
