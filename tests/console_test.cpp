// The whole program when no display can be opened, run on a real pseudo-terminal: with no server,
// with a dead socket, with a server that never answers, with one that has no GLX and with one that
// refuses its cookie, it keeps running, reads its keys from the terminal, ends with 0 on q or
// Escape, and gives the terminal back exactly as it found it, also when a signal ends it.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "tests/fallback_session.h"

#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

const std::string programPath = BITMAP_HELLO_PATH;
const std::string metricsPrinterPath = METRICS_PRINTER_PATH;
const std::string keyLogPath = KEY_LOG_PATH;

// How the desktop fails the program.
enum class Desktop {
    none,             // DISPLAY not set
    deadSocket,       // a socket file that nothing listens on
    silentServer,     // a server that accepts connections and never answers (stopped)
    serverWithoutGlx  // a server that answers, without the GLX extension
};

const char* DesktopName(Desktop desktop) {
    switch (desktop) {
        case Desktop::none: return "no DISPLAY";
        case Desktop::deadSocket: return "dead socket";
        case Desktop::silentServer: return "silent server";
        case Desktop::serverWithoutGlx: return "server without GLX";
    }
    return "";
}

class ConsoleTest : public ::testing::Test {
protected:
    void TearDown() override { EndCase(); }

    // Stops what one case started, so that the next starts afresh.
    void EndCase() {
        StopTerminalRun(run);
        if (session.server > 0) kill(session.server, SIGCONT);
        StopXSession(session);
        if (!deadSocketPath.empty()) unlink(deadSocketPath.c_str());
        deadSocketPath.clear();
    }

    // Sets up the desktop and returns the DISPLAY the program gets.
    std::optional<std::string> MakeDesktop(Desktop desktop, const std::string& screen = "1280x720x24") {
        switch (desktop) {
            case Desktop::none: return std::nullopt;
            case Desktop::deadSocket: return MakeDeadSocket();
            case Desktop::silentServer:
                if (!StartOwnServer(session, {XVFB_PATH, "-noreset", "-nolisten", "tcp"}, false)) return "";
                kill(session.server, SIGSTOP);
                return session.displayName;
            case Desktop::serverWithoutGlx:
                if (!StartOwnServer(session, {XVFB_PATH, "-noreset", "-nolisten", "tcp", "-screen", "0", screen,
                                              "-extension", "GLX"}))
                    return "";
                return session.displayName;
        }
        return std::nullopt;
    }

    // A display socket that refuses connections: bound, then closed without listening.
    std::string MakeDeadSocket() {
        for (int number = 900; number < 1000; ++number) {
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            if (access(path.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) continue;
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(fd);
            if (!bound) continue;
            deadSocketPath = path;
            return ":" + std::to_string(number);
        }
        return "";
    }

    // Terminal settings no program would choose by itself, so that giving back defaults instead
    // of what was there shows: a new terminal's, changed.
    static termios UnusualSettings() {
        termios settings{};
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
            settings = TerminalSettings(slave);
            close(master);
            close(slave);
        }
        settings.c_cc[VERASE] = 0x08;
        settings.c_cc[VMIN] = 3;
        settings.c_cc[VTIME] = 7;
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
        settings.c_iflag ^= IUTF8;
        return settings;
    }

    // Starts the program on a terminal with unusual settings and waits until it reads keys there;
    // returns the terminal's settings from before the program touched them.
    termios StartReading(const std::optional<std::string>& display, KeySource source = KeySource::standardInput) {
        TerminalExtras extras;
        extras.settings = UnusualSettings();
        run = StartOnTerminal({programPath}, display, source, extras);
        EXPECT_GT(run.pid, 0);
        const termios before = run.found;
        EXPECT_EQ(before.c_cc[VMIN], 3) << "the terminal did not take the unusual settings";
        if (run.pid <= 0) return before;
        EXPECT_TRUE(WaitForReadingMode(run)) << "the terminal was never put into key-reading mode";
        const termios reading = TerminalSettings(run.slave);
        EXPECT_EQ(reading.c_lflag & (ICANON | ECHO), 0u) << "canonical mode or echo left on";
        return before;
    }

    void Type(std::string_view bytes) {
        ASSERT_EQ(write(run.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Waits long enough for many passes, then checks that the program is still running and has
    // read everything typed.
    void ExpectStillRunningAfterReading(const std::string& context) {
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(ProcessRunning(run.pid)) << context << ": ended by a key that must not end it";
        EXPECT_EQ(UnreadBytes(run), 0) << context << ": the typed bytes were not read";
    }

    std::optional<int> WaitForProgramExit() {
        const std::optional<int> status = WaitForExit(run.pid, 5s);
        if (status) run.pid = -1;
        return status;
    }

    XSession session;
    TerminalRun run;
    std::string deadSocketPath;
};

struct QuitCase {
    Desktop desktop;
    KeySource source;
    std::string_view quitKey;
};

TEST_F(ConsoleTest, TerminalKeysQuitWithStatusZeroAndTheTerminalComesBackAsItWas) {
    const QuitCase cases[] = {
        {Desktop::none, KeySource::standardInput, "q"},
        {Desktop::none, KeySource::standardInput, "\x1b"},
        {Desktop::none, KeySource::controllingTerminal, "q"},
        {Desktop::none, KeySource::standardInputOnly, "q"},
        {Desktop::deadSocket, KeySource::standardInput, "q"},
        {Desktop::silentServer, KeySource::standardInput, "\x1b"},
        {Desktop::serverWithoutGlx, KeySource::standardInput, "q"},
        {Desktop::serverWithoutGlx, KeySource::controllingTerminal, "\x1b"},
    };
    for (const QuitCase& c : cases) {
        const std::string context = std::string(DesktopName(c.desktop)) +
                                    (c.source == KeySource::controllingTerminal ? ", via /dev/tty" : "") +
                                    (c.source == KeySource::standardInputOnly ? ", not the controlling terminal" : "") +
                                    (c.quitKey == "q" ? ", q" : ", Escape");
        SCOPED_TRACE(context);
        const std::optional<std::string> display = MakeDesktop(c.desktop);
        ASSERT_NE(display, std::optional<std::string>("")) << "the desktop could not be set up";
        const termios before = StartReading(display, c.source);
        ExpectStillRunningAfterReading("nothing typed");
        // Up as a terminal sends it, and Shift+q: neither ends the program.
        Type("\x1b[A");
        ExpectStillRunningAfterReading("Up");
        Type("Q");
        ExpectStillRunningAfterReading("Q");
        Type(c.quitKey);
        const std::optional<int> status = WaitForProgramExit();
        EXPECT_EQ(DescribeStatus(status), "exit 0");
        EXPECT_EQ(SettingsDifference(before, TerminalSettings(run.slave)), "");
        EndCase();
    }
}

struct SignalCase {
    Desktop desktop;
    int signal;
    bool typed;  // Ctrl+C typed on the terminal rather than sent with kill
};

TEST_F(ConsoleTest, SignalsEndItByTheSameSignalAndTheTerminalComesBackAsItWas) {
    const SignalCase cases[] = {
        {Desktop::none, SIGINT, false},
        {Desktop::none, SIGTERM, false},
        {Desktop::none, SIGHUP, false},
        {Desktop::none, SIGINT, true},
        {Desktop::serverWithoutGlx, SIGTERM, false},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(std::string(DesktopName(c.desktop)) + ", " + strsignal(c.signal) + (c.typed ? " typed" : ""));
        const std::optional<std::string> display = MakeDesktop(c.desktop);
        ASSERT_NE(display, std::optional<std::string>("")) << "the desktop could not be set up";
        const termios before = StartReading(display);
        if (c.typed)
            Type("\x03");
        else
            kill(run.pid, c.signal);
        const std::optional<int> status = WaitForProgramExit();
        EXPECT_EQ(DescribeStatus(status), "signal " + std::to_string(c.signal));
        EXPECT_EQ(SettingsDifference(before, TerminalSettings(run.slave)), "");
        EndCase();
    }
}

TEST_F(ConsoleTest, AfterAStopItTakesTheTerminalAgainAndStillGivesBackTheFirstSettings) {
    const termios before = StartReading(std::nullopt);
    // Ctrl+Z stops it under a job-control shell; here its process group has no shell to stop for
    // (an orphaned group ignores SIGTSTP), so it is stopped outright.
    ASSERT_TRUE(StopChild(run.pid)) << "SIGSTOP did not stop it";
    // What a job-control shell does while the job is stopped: its own settings back.
    tcsetattr(run.slave, TCSANOW, &before);
    kill(run.pid, SIGCONT);
    EXPECT_TRUE(WaitForReadingMode(run)) << "the terminal was not taken again after the stop";
    Type("q");
    EXPECT_EQ(DescribeStatus(WaitForProgramExit()), "exit 0");
    EXPECT_EQ(SettingsDifference(before, TerminalSettings(run.slave)), "");
}

// Reads the terminal's output until `marker` shows; everything read, or "" after `limit`.
std::string ReadUntil(int master, std::string_view marker, std::chrono::milliseconds limit = 5s) {
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output.find(marker) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{master, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return "";
        char bytes[256];
        const ssize_t count = read(master, bytes, sizeof bytes);
        if (count <= 0) return "";
        output.append(bytes, static_cast<std::size_t>(count));
    }
    return output;
}

char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, name;
    char state = '?';
    stat >> pidField >> name >> state;
    return state;
}

// Under a real job-control shell: started in the background it leaves the terminal to the shell
// (and is not stopped for touching it); brought to the foreground it takes it and q ends it; a
// Ctrl+Z stops it, and after fg Escape ends it.
TEST_F(ConsoleTest, UnderAJobControlShellItTakesTheTerminalOnlyInTheForeground) {
    const std::string prompt = "READY> ";
    run = StartOnTerminal({"/bin/bash", "--norc", "--noprofile", "-i"}, std::nullopt, KeySource::standardInput);
    ASSERT_GT(run.pid, 0);
    // Quoted in two halves, so that the echo of this line does not read as the prompt.
    Type("PS1='" + prompt.substr(0, 5) + "''> '\r");
    ASSERT_NE(ReadUntil(run.master, prompt), "") << "no shell prompt";

    Type(programPath + " &\r");
    const std::string started = ReadUntil(run.master, prompt);
    const std::size_t job = started.find("[1] ");
    ASSERT_NE(job, std::string::npos) << started;
    const pid_t program = static_cast<pid_t>(std::stol(started.substr(job + 4)));
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(ProcessState(program), 'T') << "stopped for touching the terminal from the background";
    EXPECT_NE(ProcessState(program), '?') << "ended in the background";
    Type("fg\r");
    ASSERT_NE(ReadUntil(run.master, programPath), "");
    EXPECT_TRUE(WaitForReadingMode(run)) << "not taken in the foreground";
    Type("\x1b[AQ");
    std::this_thread::sleep_for(300ms);
    Type("q");
    ASSERT_NE(ReadUntil(run.master, prompt), "") << "q did not end it";
    Type("echo status=$?\r");
    EXPECT_NE(ReadUntil(run.master, "status=0\r"), "");

    Type(programPath + "\r");
    EXPECT_TRUE(WaitForReadingMode(run));
    Type("\x1a");
    EXPECT_NE(ReadUntil(run.master, "Stopped"), "") << "Ctrl+Z did not stop it";
    Type("fg\r");
    ASSERT_NE(ReadUntil(run.master, programPath), "");
    EXPECT_TRUE(WaitForReadingMode(run)) << "not taken again after fg";
    Type("\x1b");
    ASSERT_NE(ReadUntil(run.master, prompt), "") << "Escape did not end it";
    Type("echo status=$?\r");
    EXPECT_NE(ReadUntil(run.master, "status=0\r"), "");
}

// With no window and no terminal to read (started from a menu where no window can open) nothing
// could ever end it: it ends at once with a failure and says why in one line.
TEST_F(ConsoleTest, WithNeitherADisplayNorATerminalItEndsAtOnceWithOneLine) {
    for (const Desktop desktop : {Desktop::none, Desktop::serverWithoutGlx}) {
        SCOPED_TRACE(DesktopName(desktop));
        const std::optional<std::string> display = MakeDesktop(desktop);
        ASSERT_NE(display, std::optional<std::string>("")) << "the desktop could not be set up";
        const CapturedRun ended = RunAndCapture(programPath, display, 3s, true);
        EXPECT_EQ(DescribeStatus(ended.status), "exit 1");
        EXPECT_TRUE(ended.output.size() > 1 && ended.output.find('\n') == ended.output.size() - 1)
            << "not one line: \"" << ended.output << "\"";
        EndCase();
    }
}

struct LostTerminalCase {
    const char* what;
    KeySource source;
    bool hangUpIgnored;
};

// The terminal closes under the program (its window shut, its connection dropped) and no SIGHUP
// ends it: started under nohup, or reading a terminal that is not its controlling one. No key
// can come any more, so it ends as when it finds no terminal at start.
TEST_F(ConsoleTest, WhenItsTerminalGoesItEndsWithOneLineAndStatusOne) {
    const LostTerminalCase cases[] = {
        {"SIGHUP ignored, the terminal as standard input", KeySource::standardInput, true},
        {"SIGHUP ignored, the terminal through /dev/tty", KeySource::controllingTerminal, true},
        {"the terminal as standard input, not the controlling one", KeySource::standardInputOnly, false},
    };
    for (const LostTerminalCase& c : cases) {
        SCOPED_TRACE(c.what);
        int errors[2] = {-1, -1};
        ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
        TerminalExtras extras;
        extras.errors = errors[1];
        if (c.hangUpIgnored) extras.ignoredSignals = {SIGHUP};
        run = StartOnTerminal({programPath}, std::nullopt, c.source, extras);
        close(errors[1]);
        ASSERT_GT(run.pid, 0);
        EXPECT_TRUE(WaitForReadingMode(run)) << "the terminal was never put into key-reading mode";
        close(run.master);
        run.master = -1;
        const std::optional<int> status = WaitForProgramExit();
        const std::string said = ReadAllWithin(errors[0], 1s);
        close(errors[0]);
        EXPECT_EQ(DescribeStatus(status), "exit 1");
        EXPECT_TRUE(said.size() > 1 && said.find('\n') == said.size() - 1) << "not one line: \"" << said << "\"";
        EndCase();
    }
}

struct MetricsCase {
    Desktop desktop;
    std::string screen;
    std::string expected;
};

TEST_F(ConsoleTest, QueryDisplayReportsTheDesktopWhenAServerAnswered) {
    const MetricsCase cases[] = {
        {Desktop::none, "", "0 0 0\n"},
        {Desktop::deadSocket, "", "0 0 0\n"},
        {Desktop::silentServer, "", "0 0 0\n"},
        {Desktop::serverWithoutGlx, "1234x567x24", "1234 567 32\n"},
        {Desktop::serverWithoutGlx, "800x600x16", "800 600 16\n"},
    };
    for (const MetricsCase& c : cases) {
        SCOPED_TRACE(std::string(DesktopName(c.desktop)) + " " + c.screen);
        const std::optional<std::string> display = MakeDesktop(c.desktop, c.screen);
        ASSERT_NE(display, std::optional<std::string>("")) << "the desktop could not be set up";
        const CapturedRun metrics = RunAndCapture(metricsPrinterPath, display, 10s, false, true);
        EXPECT_EQ(DescribeStatus(metrics.status), "exit 0");
        EXPECT_EQ(metrics.output, c.expected);
        EndCase();
    }
}

TEST_F(ConsoleTest, QueryDisplayReportsTheWindowWhenOneOpened) {
    ASSERT_TRUE(StartOwnServer(session, {XVFB_PATH, "-noreset", "-nolisten", "tcp", "-screen", "0", "1234x567x24"}));
    const CapturedRun metrics = RunAndCapture(metricsPrinterPath, session.displayName);
    EXPECT_EQ(DescribeStatus(metrics.status), "exit 0");
    EXPECT_EQ(metrics.output, "480 270 32\n");
}

// An authority file of one MIT-MAGIC-COOKIE-1 entry for this host's display `number`, in the
// format Xlib reads: family, address, display number, name and data, each length-prefixed (16-bit
// big-endian).
void WriteCookieFile(const std::string& path, const std::string& number, const std::string& cookie) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string bytes;
    const auto counted = [&bytes](std::string_view field) {
        bytes += static_cast<char>(field.size() >> 8);
        bytes += static_cast<char>(field.size() & 0xFF);
        bytes += field;
    };
    bytes += std::string("\x01\x00", 2);  // FamilyLocal, 256
    counted(host);
    counted(number);
    counted("MIT-MAGIC-COOKIE-1");
    counted(cookie);
    std::ofstream(path, std::ios::binary) << bytes;
}

// A server that asks for a cookie: the program's check that it answers offers the cookie the
// user's XAUTHORITY holds for the display, as Xlib's connection does, and the window opens; with
// another cookie the server refuses both, and the keys come from the terminal.
TEST_F(ConsoleTest, AServerThatAsksForACookieIsAskedWithTheUsersOwn) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bitmap-hello-cookies-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string cookie(16, '\x5a'), otherCookie(16, '\x3c');
    WriteCookieFile((folder / "server").string(), "0", cookie);
    ASSERT_TRUE(StartOwnServer(
        session, {XVFB_PATH, "-noreset", "-nolisten", "tcp", "-auth", (folder / "server").string()}, false));
    const std::string number = session.displayName.substr(1);
    WriteCookieFile((folder / "user").string(), number, cookie);
    WriteCookieFile((folder / "other").string(), number, otherCookie);
    setenv("XAUTHORITY", (folder / "user").c_str(), 1);
    session.display = XOpenDisplay(session.displayName.c_str());
    ASSERT_NE(session.display, nullptr) << "the test's own connection was refused";
    for (const bool sameCookie : {true, false}) {
        SCOPED_TRACE(sameCookie ? "the server's cookie" : "another cookie");
        setenv("XAUTHORITY", (folder / (sameCookie ? "user" : "other")).c_str(), 1);
        run = StartOnTerminal({programPath}, session.displayName, KeySource::standardInput);
        ASSERT_GT(run.pid, 0);
        if (sameCookie) {
            ASSERT_NE(FindProgramWindow(session, run.pid), None) << "no window: the server was not answered";
            TypeKey(session.display, {XK_q});
        } else {
            ASSERT_TRUE(WaitForReadingMode(run)) << "the terminal was never put into key-reading mode";
            Type("q");
        }
        EXPECT_EQ(DescribeStatus(WaitForProgramExit()), "exit 0");
        StopTerminalRun(run);
    }
    unsetenv("XAUTHORITY");
    std::filesystem::remove_all(folder);
}

// The program prints nothing, also where the server lacks an extension it would use.
TEST_F(ConsoleTest, SaysNothingOnAServerWithoutRandr) {
    ASSERT_TRUE(StartOwnServer(session, {XVFB_PATH, "-noreset", "-nolisten", "tcp", "-extension", "RANDR"}));
    const CapturedRun run = RunAndCapture(programPath, session.displayName, 2s, true);
    EXPECT_FALSE(run.status.has_value()) << "it should still be running: " << DescribeStatus(run.status);
    EXPECT_EQ(run.output, "");
}

}  // namespace

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct EncodingCase {
    const char* what;
    std::vector<std::string> environment;  // NAME=value
    std::string_view typed;
    std::string expected;  // the key log's lines
};

// Characters typed on the terminal arrive as the window gives them: one key each, in code page
// 437, whatever bytes the terminal's encoding takes for them.
TEST_F(ConsoleTest, TypedCharactersArriveInCodePage437ByTheLocalesEncoding) {
    // A Latin-1 locale of the test's own, built from the system's locale sources.
    const std::filesystem::path locales =
        std::filesystem::temp_directory_path() / ("bitmap-hello-locales-" + std::to_string(getpid()));
    std::filesystem::create_directories(locales);
    const std::string latin1 = (locales / "fr_FR.ISO-8859-1").string();
    ChildOptions localedef;
    localedef.argv = {"/usr/bin/localedef", "-i", "fr_FR", "-f", "ISO-8859-1", latin1};
    localedef.errors = nullDevice;
    ASSERT_TRUE(ExitedWith(CaptureChild(localedef, 60s).status, 0)) << "localedef could not build a Latin-1 locale";
    const std::string utf8Typing =
        "\xc3\xa9\xe2\x82\xac"
        "q\x1b[A\xce\xb1\xc3\x89";
    const std::string utf8Keys = "key 82\nkey 3F\nkey 71\nkey FF 48\nkey E0\nkey 90\n";
    const EncodingCase cases[] = {
        {"UTF-8 locale", {"LC_ALL=C.UTF-8"}, utf8Typing, utf8Keys},
        {"UTF-8 from LANG", {"LANG=C.UTF-8"}, utf8Typing, utf8Keys},
        {"the C locale", {"LC_ALL=C"}, utf8Typing, utf8Keys},
        {"Latin-1 locale",
         {"LOCPATH=" + locales.string(), "LC_ALL=fr_FR.ISO-8859-1"},
         "\xe9\xc9q\x1b[A\xdf",
         "key 82\nkey 90\nkey 71\nkey FF 48\nkey E1\n"},
    };
    const std::string logPath = (locales / "keys.log").string();
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the case's own locale variables reach the key log.
        TerminalExtras extras;
        extras.environmentChanges = {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"};
        extras.environmentChanges.insert(extras.environmentChanges.end(), c.environment.begin(), c.environment.end());
        std::filesystem::remove(logPath);
        run = StartOnTerminal({keyLogPath, logPath}, std::nullopt, KeySource::standardInput, extras);
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(WaitForReadingMode(run)) << "the terminal was never put into key-reading mode";
        Type(c.typed);
        Type("\x1bOP");  // F1, the end mark
        const std::string mark = "key FF 3B\n";
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        std::string log;
        while ((log = ReadFile(logPath)).find(mark) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(log, "open -1\n" + c.expected + mark);
        EndCase();
    }
    std::filesystem::remove_all(locales);
}

}  // namespace
