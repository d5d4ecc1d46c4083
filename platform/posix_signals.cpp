// Catching the termination signals: record the first; give the terminal back and end on a later
// one only when the loop has left the first unanswered for long.
#include "platform/posix_platform.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Longer than start-up can keep the loop from its first pass once the handlers are in (the wait
// for the full-screen window to be mapped), so that a loop still starting counts as alive.
constexpr long stuckAfterMs = 4000;

PosixSignals& signals = posix.signals;

void OnTerminationSignal(int signal) {
    const int savedErrno = errno;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (signals.caught == 0) {
        signals.caught = signal;
        signals.firstCaughtAt = now;
        errno = savedErrno;
        return;
    }
    // A second signal soon after the first (a session that ends sends SIGHUP and then SIGTERM)
    // leaves the loop to give everything back; ending here would leave the monitor switched.
    const long elapsedMs = static_cast<long>(now.tv_sec - signals.firstCaughtAt.tv_sec) * 1000 +
                           (now.tv_nsec - signals.firstCaughtAt.tv_nsec) / 1000000;
    if (elapsedMs < stuckAfterMs) {
        errno = savedErrno;
        return;
    }
    // The loop is stuck somewhere: end now with what is safe here (the terminal; the display
    // connection is not).
    PosixRestoreConsoleInSignalHandler();
    PosixEndBySignal(signal);
}

}  // namespace

void PosixCatchTerminationSignals() {
    if (signals.handlersInstalled) return;
    signals.handlersInstalled = true;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : posixTerminationSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : posixTerminationSignals) {
        struct sigaction previous {};
        sigaction(signal, &action, &previous);
        if (previous.sa_handler == SIG_IGN) sigaction(signal, &previous, nullptr);
    }
}

int PosixCaughtTerminationSignal() { return signals.caught; }

void PosixEndBySignal(int signal) {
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
