// Catching the signals that would end the program, the stop and continue of job control, and
// SIGCHLD for the check that the X server answers. The handlers touch only what is
// async-signal-safe: flags, the terminal's settings and the bytes of a message prepared for the
// session bus. May touch the signal part of the POSIX state record.
#include "platform/posix_platform.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Every signal whose default action ends the process, but SIGKILL and the real-time signals, which
// are added from SIGRTMIN to SIGRTMAX as the C library numbers them.
constexpr int EndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Raised by the faulting instruction itself (or by abort): the loop is not returned to.
constexpr int FaultSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// Longer than start-up can keep the loop from its first pass once the handlers are in (the wait
// for the window to be mapped), so that a loop still starting counts as alive.
constexpr long stuckAfterMs = 4000;

PosixSignals& signals = posix.signals;

bool IsFault(int signal) {
    for (const int fault : FaultSignals)
        if (fault == signal) return true;
    return false;
}

// A signal that another process sent with kill or sigqueue, not one that the program raised.
bool SentByAnother(const siginfo_t* info) {
    return info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE) && info->si_pid != getpid();
}

// What can be given back from inside a handler: the terminal and the session's screen saver. The
// display connection cannot: Xlib may be in the middle of a request.
void GiveBackInSignalHandler() {
    PosixRestoreConsoleInSignalHandler();
    LinuxReleaseSessionScreenSaverInSignalHandler();
}

void OnEndingSignal(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    if (IsFault(signal) && !SentByAnother(info)) {
        // A crash: what is safe here, then the fault again, met by what would have met it.
        GiveBackInSignalHandler();
        sigaction(signal, &signals.previous[signal], nullptr);
        errno = savedErrno;
        return;
    }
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
    // The loop is stuck somewhere: end now with what is safe here.
    GiveBackInSignalHandler();
    PosixEndBySignal(signal);
}

void SetAction(int signal, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    // The ending signals do not interrupt each other's handler.
    sigemptyset(&action.sa_mask);
    for (const int ending : EndingSignals) sigaddset(&action.sa_mask, ending);
    sigaction(signal, &action, nullptr);
}

void OnStop(int, siginfo_t*, void*) {
    const int savedErrno = errno;
    PosixRestoreConsoleInSignalHandler();
    // Stopped by the default action, inside this handler: SIGTSTP is blocked here, so it waits
    // for the unblocking, and SIGCONT lets that return.
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    raise(SIGTSTP);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    SetAction(SIGTSTP, OnStop);
    // Also where no stop came (a group without a shell discards it): the terminal is to be taken again.
    signals.continued = 1;
    errno = savedErrno;
}

void OnContinue(int, siginfo_t*, void*) { signals.continued = 1; }

// Installs `handler` for `signal` unless the program was started with it ignored.
void Catch(int signal, void (*handler)(int, siginfo_t*, void*)) {
    sigaction(signal, nullptr, &signals.previous[signal]);
    if (signals.previous[signal].sa_handler == SIG_IGN) return;
    SetAction(signal, handler);
}

}  // namespace

void PosixCatchSignals() {
    if (signals.handlersInstalled) return;
    signals.handlersInstalled = true;
    for (const int signal : EndingSignals) Catch(signal, OnEndingSignal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) Catch(signal, OnEndingSignal);
    Catch(SIGTSTP, OnStop);
    Catch(SIGCONT, OnContinue);
}

int PosixCaughtSignal() { return signals.caught; }

bool PosixTakeContinued() {
    if (signals.continued == 0) return false;
    signals.continued = 0;
    return true;
}

void PosixEndBySignal(int signal) {
    // Only async-signal-safe calls: the stuck path runs this inside the handler.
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

void PosixDefaultChildSignal() {
    struct sigaction defaultChild {};
    defaultChild.sa_handler = SIG_DFL;
    sigemptyset(&defaultChild.sa_mask);
    sigaction(SIGCHLD, &defaultChild, &signals.previousChild);
}

void PosixRestoreChildSignal() { sigaction(SIGCHLD, &signals.previousChild, nullptr); }
