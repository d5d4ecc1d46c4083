// Whether the X server answers, asked without risking the program's own start-up. A display on
// this machine's own socket (the usual case) is asked on a connection of this file's, by hand: a
// non-blocking connect, a connection setup that any server refuses at once, and its answer awaited
// until the deadline. Any other display (TCP, a name Xlib reads in its own ways) is asked of
// XOpenDisplay in a short-lived child process, so that only the child can be left waiting.
#include "platform/deadline.h"
#include "platform/posix_platform.h"
#include "platform/x11_platform.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr long pollIntervalNs = 1000000;  // 1 ms, when there is no pipe or socket to wait on

// --- The local socket, asked by hand ---

// What asking on the local socket found.
enum class LocalAnswer {
    answered,     // the server answered the setup
    silent,       // no answer by the deadline
    notAskedHere  // not a local display, or nothing listens on its socket: the child asks
};

// NOTE: X11 protocol, connection setup: the client's byte order, a pad byte, the protocol version,
// and the lengths of the authorisation's name and data (none here). The X.Org server checks the
// version before any authority and answers one it does not speak at once with Failed: so the
// server is asked only whether it answers, with nothing of the user's authority read or sent and
// nothing for the server to log. XOpenDisplay then connects as it always does.
constexpr std::uint16_t unspokenMajorVersion = 0;
constexpr std::size_t setupSize = 12;
constexpr std::string_view socketFolder = "/tmp/.X11-unix/X";

// The display number of DISPLAY when it names the local socket: ":N", ":N.S", "unix:N", "unix/:N"
// and "unix/unix:N" (Xlib's rules: a protocol before the last '/', a host before the last ':').
bool LocalDisplayNumber(std::string_view name, std::string_view& number) {
    std::string_view protocol;
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        protocol = name.substr(0, slash);
        name.remove_prefix(slash + 1);
    }
    const std::size_t colon = name.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view host = name.substr(0, colon);
    if (!(protocol.empty() || protocol == "unix") || !(host.empty() || host == "unix")) return false;
    std::string_view rest = name.substr(colon + 1);
    number = rest.substr(0, rest.find('.'));
    rest.remove_prefix(number.size());
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(number) && (rest.empty() || digits(rest.substr(1)));
}

// A socket connected to `path` (in the abstract namespace where `abstract`), without waiting on a
// server that does not accept it before `deadline`; -1 when it cannot be, with errno set.
int ConnectLocal(std::string_view path, bool abstract, Deadline deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
        // A listener whose backlog is full (a server that has stopped accepting) takes no
        // connection now; it is asked again until the deadline.
        if (errno != EAGAIN && errno != EINTR) break;
        if (MsLeft(deadline) == 0) {
            errno = ETIMEDOUT;
            break;
        }
        const timespec interval{0, pollIntervalNs};
        nanosleep(&interval, nullptr);
    }
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

// Waits until `fd` is ready for `events` or the deadline has passed; false then.
bool WaitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        pollfd ready{fd, events, 0};
        const int result = poll(&ready, 1, MsLeft(deadline));
        if (result > 0) return true;
        if (result == 0 || errno != EINTR) return false;
    }
}

// Sends the setup and waits for the first byte of the server's answer.
LocalAnswer Exchange(int fd, Deadline deadline) {
    unsigned char setup[setupSize] = {};
    setup[0] = std::endian::native == std::endian::little ? 'l' : 'B';
    std::memcpy(setup + 2, &unspokenMajorVersion, sizeof unspokenMajorVersion);
    std::size_t sent = 0;
    while (sent < setupSize) {
        const ssize_t result = send(fd, setup + sent, setupSize - sent, MSG_NOSIGNAL);
        if (result > 0) {
            sent += static_cast<std::size_t>(result);
        } else if (result < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(fd, POLLOUT, deadline)) return LocalAnswer::silent;
        } else {
            // Closed on us: XOpenDisplay will learn the rest quickly.
            return LocalAnswer::answered;
        }
    }
    for (;;) {
        if (!WaitFor(fd, POLLIN, deadline)) return LocalAnswer::silent;
        unsigned char status = 0;
        const ssize_t result = recv(fd, &status, 1, 0);
        if (result >= 0 || (errno != EAGAIN && errno != EINTR)) return LocalAnswer::answered;
    }
}

LocalAnswer AskOnLocalSocket(Deadline answerBy) {
    const char* display = std::getenv("DISPLAY");
    std::string_view number;
    if (display == nullptr || !LocalDisplayNumber(display, number)) return LocalAnswer::notAskedHere;
    char path[sizeof(sockaddr_un::sun_path)];
    if (socketFolder.size() + number.size() >= sizeof path) return LocalAnswer::notAskedHere;
    std::memcpy(path, socketFolder.data(), socketFolder.size());
    std::memcpy(path + socketFolder.size(), number.data(), number.size());
    const std::string_view socketPath(path, socketFolder.size() + number.size());
    // Xlib's order: the abstract socket first, then the file, where nothing listens on the first.
    int fd = ConnectLocal(socketPath, true, answerBy);
    if (fd < 0 && (errno == ENOENT || errno == ECONNREFUSED)) fd = ConnectLocal(socketPath, false, answerBy);
    if (fd < 0) return errno == ETIMEDOUT ? LocalAnswer::silent : LocalAnswer::notAskedHere;
    const LocalAnswer answer = Exchange(fd, answerBy);
    close(fd);
    return answer;
}

// --- Any other display, asked of XOpenDisplay in a child ---

// The child's connection breaking ends the child alone, at once: exit would flush the stdio
// buffers it shares with the parent.
void EndChild(Display*, void*) { _exit(1); }

bool AskInChild(Deadline answerBy) {
    // The child holds the write end, so the read end reports the hang-up the moment it exits and
    // the parent answers at once instead of at its next poll.
    int ended[2] = {-1, -1};
    const bool piped = pipe2(ended, O_CLOEXEC) == 0;
    const pid_t child = fork();
    if (child == 0) {
        // Closed again, so that the child leaves nothing behind for a leak checker that follows
        // it; _exit: the child shares the parent's stdio buffers and must not flush them.
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) _exit(1);
        XSetIOErrorExitHandler(display, EndChild, nullptr);
        XCloseDisplay(display);
        _exit(0);
    }
    if (piped) close(ended[1]);
    // Without a child to ask, XOpenDisplay is tried directly.
    if (child < 0) {
        if (piped) close(ended[0]);
        return true;
    }
    bool answered = true;
    for (;;) {
        int status = 0;
        const pid_t reaped = waitpid(child, &status, WNOHANG);
        if (reaped == child) {
            answered = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            break;
        }
        if (reaped < 0 && errno != EINTR) break;  // lost track of it: XOpenDisplay decides
        const int left = MsLeft(answerBy);
        if (left == 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            answered = false;
            break;
        }
        if (piped) {
            pollfd hangUp{ended[0], POLLIN, 0};
            // Once the pipe has closed the child is exiting: wait for it rather than spin.
            if (poll(&hangUp, 1, left) > 0) {
                if (waitpid(child, &status, 0) == child) answered = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                break;
            }
        } else {
            const timespec interval{0, pollIntervalNs};
            nanosleep(&interval, nullptr);
        }
    }
    if (piped) close(ended[0]);
    return answered;
}

}  // namespace

bool X11ServerAnswers(Deadline answerBy) {
    switch (AskOnLocalSocket(answerBy)) {
        case LocalAnswer::answered: return true;
        case LocalAnswer::silent: return false;
        case LocalAnswer::notAskedHere: break;
    }
    // A SIGCHLD ignored by the parent would reap the child unasked and lose its answer.
    PosixDefaultChildSignal();
    const bool answered = AskInChild(answerBy);
    PosixRestoreChildSignal();
    return answered;
}
