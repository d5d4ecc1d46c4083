// What the POSIX and Linux services shared by the Linux back ends hold and offer: their one state
// record, and their operations, named Posix... (POSIX) or Linux... (Linux only). Included by
// linux_platform.cpp, the back ends' files and the posix_*.cpp and linux_*.cpp files; no window
// system here, and nothing here calls a back end or the dispatcher.
#pragma once

#include "platform/keys.h"
#include "platform/terminal_keys.h"

#include <signal.h>
#include <termios.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>

struct DBusConnection;

// The terminal as the key source (posix_console.cpp).
struct PosixConsole {
    int fd = -1;
    bool ownsFd = false;
    termios original{};
    termios reading{};
    // Written by the main line, read by the signal handler.
    volatile sig_atomic_t saved = 0;    // `original` holds the settings to give back
    volatile sig_atomic_t applied = 0;  // `reading` is in force
    TerminalDecoder decoder;
};

// The signals caught (posix_signals.cpp).
struct PosixSignals {
    volatile sig_atomic_t caught = 0;  // the first ending signal
    // Set by SIGCONT: after a stop the shell may have put its own settings back.
    volatile sig_atomic_t continued = 0;
    // Only touched inside the handler, which the other ending signals cannot interrupt.
    timespec firstCaughtAt{};
    bool handlersInstalled = false;
    struct sigaction previous[NSIG] = {};  // what each caught signal did before, by number
    struct sigaction previousChild = {};
};

// The session screen saver held off over the session bus (linux_screensaver.cpp).
struct LinuxSessionInhibit {
    DBusConnection* connection = nullptr;
    std::uint32_t cookie = 0;
    bool held = false;
    // UnInhibit marshalled in advance, for a signal handler that may call nothing of libdbus.
    char* releaseBytes = nullptr;
    int releaseLength = 0;
    int socket = -1;
};

struct PosixState {
    PosixConsole console;
    PosixSignals signals;
    LinuxSessionInhibit sessionInhibit;
    volatile sig_atomic_t sessionReleasePending = 0;  // the signal handler is to send UnInhibit
};

extern PosixState posix;

// --- The terminal (posix_console.cpp) ---
// The terminal as the key source when no display could be opened: the process's standard input
// when it is a terminal, else its controlling terminal (/dev/tty). While the program reads keys
// the terminal is in non-canonical mode without echo; its settings are given back exactly.

// Takes the terminal for reading keys; false when there is none (in the background there is
// one: a program started there takes the terminal once it is brought to the foreground).
bool PosixOpenConsole();

// Reads what has been typed without waiting and pushes the keys it makes onto `queue`. False once
// the terminal has gone (hung up, at its end, or failing to read): no key can come from it again.
bool PosixReadConsoleKeys(KeyQueue& queue);

// Gives the terminal back the settings it had before PosixOpenConsole.
void PosixCloseConsole();

// The same from a signal handler: async-signal-safe; the descriptor stays open.
void PosixRestoreConsoleInSignalHandler();

// --- Signals (posix_signals.cpp), the one place that installs signal handlers ---
// Every signal whose default action ends the process is caught from the start: the program may
// come to hold something of the user's that it must give back (a terminal set up for reading
// keys, a monitor switched to another mode, a screen saver held off). The handler only records
// the signal; the frame loop notices it within a pass, gives everything back as ExitProgram
// does, and then ends by that same signal, so the parent sees how it ended. Further signals are
// left to the loop too, unless it has not acted on the first for seconds: then the handler ends
// it with what is safe there (the terminal, the session's screen saver). A crash gives back the
// same and goes on to whatever would have met it. A stop (Ctrl+Z) gives the terminal back first;
// after SIGCONT the console takes it again.

// Installs the handlers (once; later calls do nothing). A signal ignored when the program started
// stays ignored, as the parent asked.
void PosixCatchSignals();

// The first ending signal caught, 0 while none has been.
int PosixCaughtSignal();

// True once after each SIGCONT.
bool PosixTakeContinued();

// Ends the process through `signal`'s default action. Async-signal-safe.
[[noreturn]] void PosixEndBySignal(int signal);

// SIGCHLD at its default until PosixRestoreChildSignal, so that a child's status can be waited
// for even when the parent left SIGCHLD ignored (which reaps children unasked).
void PosixDefaultChildSignal();
void PosixRestoreChildSignal();

// --- Standard descriptors (posix_os.cpp) ---

// Opens each of descriptors 0 to 2 that is closed on /dev/null. A program started with one closed
// (`2>&-`) would otherwise hand that number to the first file or socket it opens, the display
// connection say, and the libraries' messages meant for standard error would go into it. Runs by
// itself before every library's initialisers and main, from the executable's pre-initialisation
// array; nothing else need call it.
void PosixOpenStandardDescriptors();

// --- Paths (posix_os.cpp, linux_os.cpp) ---

// The running executable's full path as the kernel reports it (without the " (deleted)" it adds
// once the file is removed or replaced), or for a path longer than the kernel reports, the name it
// was started by resolved against the first working directory; "" if neither can be read. Read at
// the first call, which must come before the working directory changes.
std::string LinuxExecutablePath();

// `path` with its last '/' and everything after it removed; "/" when that '/' is the first byte,
// "" when there is none.
std::string PosixDirectoryOfPath(std::string_view path);

// --- The session screen saver (linux_screensaver.cpp) ---

// Asks org.freedesktop.ScreenSaver on the session bus to stay off while the program runs. Without
// a session bus, or without the service on it, this does nothing and costs no wait; a bus or service
// that does not answer costs at most a short timeout.
void LinuxInhibitSessionScreenSaver();

// Releases what LinuxInhibitSessionScreenSaver obtained and closes the bus connection; does nothing
// when nothing was obtained.
void LinuxReleaseSessionScreenSaver();

// The same from a signal handler: async-signal-safe; writes the release prepared in advance
// straight to the bus socket, once.
void LinuxReleaseSessionScreenSaverInSignalHandler();
