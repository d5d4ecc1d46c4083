// Catching the termination signals: record the first; give the terminal back and end on a later
// one only when the loop has left the first unanswered for long.
#include "platform/posix_signals.h"

#include "platform/posix_console.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int terminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Longer than start-up can keep the loop from its first pass once the handlers are in (the wait
// for the full-screen window to be mapped), so that a loop still starting counts as alive.
constexpr long stuckAfterMs = 4000;

volatile sig_atomic_t caughtSignal = 0;
// Only touched inside the handler, which the other termination signals cannot interrupt.
timespec firstCaughtAt{};
bool handlersInstalled = false;

void OnTerminationSignal(int signal) {
    const int savedErrno = errno;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (caughtSignal == 0) {
        caughtSignal = signal;
        firstCaughtAt = now;
        errno = savedErrno;
        return;
    }
    // A second signal soon after the first (a session that ends sends SIGHUP and then SIGTERM)
    // leaves the loop to give everything back; ending here would leave the monitor switched.
    const long elapsedMs =
        static_cast<long>(now.tv_sec - firstCaughtAt.tv_sec) * 1000 + (now.tv_nsec - firstCaughtAt.tv_nsec) / 1000000;
    if (elapsedMs < stuckAfterMs) {
        errno = savedErrno;
        return;
    }
    // The loop is stuck somewhere: end now with what is safe here (the terminal; the display
    // connection is not).
    RestoreConsoleInSignalHandler();
    EndBySignal(signal);
}

}  // namespace

void CatchTerminationSignals() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : terminationSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : terminationSignals) {
        struct sigaction previous {};
        sigaction(signal, &action, &previous);
        if (previous.sa_handler == SIG_IGN) sigaction(signal, &previous, nullptr);
    }
}

int CaughtTerminationSignal() { return caughtSignal; }

void EndBySignal(int signal) {
    // Only async-signal-safe calls: the second-signal path runs this inside the handler.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);
    // Not reached for these signals; the shell's convention if it ever is.
    _exit(128 + signal);
}
