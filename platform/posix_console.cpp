// The terminal key source: its settings taken and given back, its encoding taken from the user's
// locale, its bytes read without blocking and decoded by the terminal key decoder. May touch the
// console part of the POSIX state record.
#include "platform/posix_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string_view>

namespace {

PosixConsole& console = posix.console;

std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Only the terminal's foreground process group may change its settings or read from it; anyone
// else is stopped by SIGTTOU or SIGTTIN. That holds for the controlling terminal alone: another
// terminal given as standard input (to a process without one, say) is free to use.
bool InForeground() {
    const int savedErrno = errno;  // also called from a signal handler
    const pid_t group = tcgetpgrp(console.fd);
    const bool free = group == getpgrp() || (group < 0 && errno == ENOTTY);
    errno = savedErrno;
    return free;
}

// Keys arrive byte by byte as typed, without echo, and reads return at once. Enter stays CR and
// Ctrl+S / Ctrl+Q stay bytes, as the window gives them; Ctrl+C and its kin still signal.
termios ReadingSettings(const termios& original) {
    termios reading = original;
    reading.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    reading.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    reading.c_cc[VMIN] = 0;
    reading.c_cc[VTIME] = 0;
    return reading;
}

void TakeTerminal() {
    if (!InForeground()) return;
    if (!console.saved) {
        // The first settings seen are the user's; later ones may be what a stop left behind.
        if (tcgetattr(console.fd, &console.original) != 0) return;
        console.reading = ReadingSettings(console.original);
        console.saved = 1;
    }
    if (tcsetattr(console.fd, TCSANOW, &console.reading) == 0) console.applied = 1;
}

// The terminal sends characters in the encoding of its user's locale (LC_ALL, LC_CTYPE, LANG),
// which the program itself never sets. UTF-8 where the locale says so, and also where it names
// none past ASCII (the C locale) or cannot be loaded: a terminal today almost surely sends UTF-8
// then. A single-byte locale's table is read through the C library.
void ChooseEncoding(TerminalDecoder& decoder) {
    decoder.encoding = TerminalEncoding::utf8;
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", nullptr);
    if (locale == nullptr) return;
    const std::string_view codeset = nl_langinfo_l(CODESET, locale);
    const locale_t previous = uselocale(locale);
    if (codeset != "UTF-8" && codeset != "ANSI_X3.4-1968" && MB_CUR_MAX == 1) {
        decoder.encoding = TerminalEncoding::singleByte;
        for (std::size_t i = 0; i < decoder.highCharacters.size(); ++i) {
            const char byte = static_cast<char>(0x80 + i);
            std::mbstate_t state{};
            wchar_t character = 0;
            const std::size_t length = std::mbrtowc(&character, &byte, 1, &state);
            decoder.highCharacters[i] = length == 1 ? static_cast<char32_t>(character) : replacementCharacter;
        }
    }
    uselocale(previous);
    freelocale(locale);
}

// Stop and continue held off, so that neither handler changes the terminal behind a take or a
// restore.
void BlockJobControl(int how) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGTSTP);
    sigprocmask(how, &set, nullptr);
}

// False once the terminal has hung up (its window closed, its line dropped) or can no longer be
// polled; poll reports that whatever it is asked.
bool TerminalThere() {
    pollfd terminal{console.fd, 0, 0};
    return poll(&terminal, 1, 0) != 1 || (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void TakeTerminalHeld() {
    BlockJobControl(SIG_BLOCK);
    TakeTerminal();
    BlockJobControl(SIG_UNBLOCK);
}

}  // namespace

bool PosixOpenConsole() {
    if (console.fd >= 0) return true;
    if (isatty(STDIN_FILENO)) {
        console.fd = STDIN_FILENO;
    } else {
        console.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (console.fd < 0) return false;
        console.ownsFd = true;
    }
    ChooseEncoding(console.decoder);
    TakeTerminalHeld();
    return true;
}

bool PosixReadConsoleKeys(KeyQueue& queue) {
    if (console.fd < 0) return true;
    // Asked first, in the background too: a terminal that has gone is nobody's foreground, and
    // taking it would wait for ever.
    if (!TerminalThere()) return false;
    if (PosixTakeContinued()) console.applied = 0;
    if (!console.applied) TakeTerminalHeld();
    if (!console.applied) return true;
    const std::int64_t now = NowMs();
    char bytes[64];
    for (;;) {
        // Polled first: reads must not block even if someone else turned canonical mode back on.
        pollfd terminal{console.fd, POLLIN, 0};
        if (poll(&terminal, 1, 0) != 1 || (terminal.revents & POLLIN) == 0) break;
        const ssize_t count = read(console.fd, bytes, sizeof bytes);
        // A hung-up terminal reads as its end; a pseudo-terminal whose other side has closed fails.
        if (count == 0) return false;
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR) break;
            // The same failure meets a reader that has just been put in the background.
            if (errno == EIO && !InForeground()) {
                console.applied = 0;
                break;
            }
            return false;
        }
        FeedTerminalBytes(console.decoder, queue, std::string_view(bytes, static_cast<std::size_t>(count)), now);
        if (static_cast<std::size_t>(count) < sizeof bytes) break;
    }
    ExpireTerminalDecoder(console.decoder, queue, now);
    return true;
}

void PosixCloseConsole() {
    if (console.fd < 0) return;
    BlockJobControl(SIG_BLOCK);
    if (console.applied && InForeground()) tcsetattr(console.fd, TCSANOW, &console.original);
    console.applied = 0;
    if (console.ownsFd) close(console.fd);
    console.fd = -1;
    console.ownsFd = false;
    BlockJobControl(SIG_UNBLOCK);
}

void PosixRestoreConsoleInSignalHandler() {
    if (console.fd >= 0 && console.applied && InForeground()) tcsetattr(console.fd, TCSANOW, &console.original);
    console.applied = 0;
}
