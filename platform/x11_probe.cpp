// The probe runs XOpenDisplay in a short-lived child process, so that it opens exactly the display
// the program would (Xlib's own reading of the display name and authority), and only the child can
// be left waiting; the parent gives up on it after the limit.
#include "platform/x11_probe.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr long pollIntervalNs = 1000000;  // 1 ms: the usual answer takes a few of these

bool AskInChild(std::chrono::milliseconds limit) {
    const pid_t child = fork();
    if (child == 0) {
        // _exit: the child shares the parent's stdio buffers and must not flush them.
        _exit(XOpenDisplay(nullptr) != nullptr ? 0 : 1);
    }
    // Without a child to ask, XOpenDisplay is tried directly.
    if (child < 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR) return true;  // lost track of it: XOpenDisplay decides
        if (std::chrono::steady_clock::now() >= deadline) break;
        const timespec interval{0, pollIntervalNs};
        nanosleep(&interval, nullptr);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return false;
}

}  // namespace

bool XServerAnswers(std::chrono::milliseconds limit) {
    // A SIGCHLD ignored by the parent would reap the child unasked and lose its answer.
    struct sigaction defaultChild {};
    defaultChild.sa_handler = SIG_DFL;
    sigemptyset(&defaultChild.sa_mask);
    struct sigaction previousChild {};
    sigaction(SIGCHLD, &defaultChild, &previousChild);
    const bool answered = AskInChild(limit);
    sigaction(SIGCHLD, &previousChild, nullptr);
    return answered;
}
