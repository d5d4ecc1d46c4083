// Catching the termination signals: record the first, give the terminal back on the second.
#include "platform/posix_signals.h"

#include "platform/posix_console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int terminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t caughtSignal = 0;
bool handlersInstalled = false;

void OnTerminationSignal(int signal) {
    if (caughtSignal == 0) {
        caughtSignal = signal;
        return;
    }
    // A second signal before the loop has noticed the first: the loop is stuck somewhere, so end
    // now with what is safe here (the terminal; the display connection is not).
    const int savedErrno = errno;
    RestoreConsoleInSignalHandler();
    errno = savedErrno;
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

int CaughtTerminationSignal() {
    return caughtSignal;
}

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
