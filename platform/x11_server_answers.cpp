// Whether the X server answers, asked of XOpenDisplay in a short-lived child process, so that it
// opens exactly the display the program would (Xlib's own reading of the display name and
// authority), and only the child can be left waiting; the parent gives up on it at the deadline.
#include "platform/deadline.h"
#include "platform/posix_platform.h"
#include "platform/x11_platform.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr long pollIntervalNs = 1000000;  // 1 ms, when there is no pipe to wait on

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
    // A SIGCHLD ignored by the parent would reap the child unasked and lose its answer.
    PosixDefaultChildSignal();
    const bool answered = AskInChild(answerBy);
    PosixRestoreChildSignal();
    return answered;
}
