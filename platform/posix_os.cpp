// ChangeDirectory and PauseMs on POSIX, the directory rule, the standard descriptors made safe
// before anything runs, and the POSIX services' one state record.
#include "platform/platform.h"
#include "platform/posix_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

PosixState posix;

std::string PosixDirectoryOfPath(std::string_view path) {
    const std::size_t separator = path.rfind('/');
    if (separator == std::string_view::npos) return {};
    if (separator == 0) return "/";
    return std::string(path.substr(0, separator));
}

void PosixOpenStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is taken, and those below are open by now: this one. Without
        // /dev/null (a bare chroot) the root folder stands in, a descriptor nothing can write to.
        if (open("/dev/null", O_RDWR) < 0) open("/", O_PATH | O_DIRECTORY);
    }
}

namespace {

// NOTE: the pre-initialisation array of an executable runs before the initialisers of the
// libraries it loads, which may already open files.
[[gnu::used, gnu::section(".preinit_array")]] void (*openStandardDescriptorsFirst)() = PosixOpenStandardDescriptors;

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
