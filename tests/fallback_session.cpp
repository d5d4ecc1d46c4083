// Servers, pseudo-terminals and mode queries for the tests of the program without a window.
#include "tests/fallback_session.h"

#include "platform/deadline.h"

#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>

namespace {

// A dummy device with room for the modes the tests use, one monitor that accepts any timing,
// and no input devices but the server's own virtual ones.
constexpr const char* dummyConfig = R"(Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 1-1000
    VertRefresh 1-1000
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1024x768"
    EndSubSection
EndSection
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
EndSection
)";

// True only when the command exits by itself with status 0 within ten seconds. A death by signal
// counts as failure, and a command still running at the limit is killed, so none outlives the
// call.
bool RunQuietly(const std::vector<std::string>& argv, const std::string& displayName) {
    pid_t pid = StartProcess(argv, "/", displayName, true);
    const std::optional<int> status = WaitForExit(pid, 10s);
    if (!status) KillProcess(pid);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace

bool StartXorgDummy(XSession& session, const std::filesystem::path& directory) {
    const std::filesystem::path config = directory / "xorg.conf";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the server started next reads a complete configuration.
    std::ofstream(config) << dummyConfig;
    return StartOwnServer(
        session, {XORG_PATH, "-config", config.string(), "-logfile", (directory / "xorg.log").string(), "-noreset",
                  "-novtswitch", "-sharevts", "-nolisten", "tcp"});
}

// On failure after the launch, `session.server` still holds the compositor's pid, so the caller
// has to run StopXwayland whatever this returns.
bool StartXwayland(XSession& session, const std::filesystem::path& directory, int width, int height) {
    const std::filesystem::path log = directory / "compositor.log";
    // The compositor only reserves the display; it names it in its log, and XWayland is started
    // when the first X client connects.
    session.server = StartProcess(
        {"/usr/bin/env", "-u", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + directory.string(), WESTON_PATH, "--no-config",
         "--backend=headless-backend.so", "--xwayland", "--socket=wayland-test", "--idle-time=0",
         "--width=" + std::to_string(width), "--height=" + std::to_string(height), "--log=" + log.string()},
        "/", "", true);
    constexpr std::string_view marker = "xserver listening on display ";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Each pass reads the log again from its start, since the line may not be there yet. A line
    // ending in "xserver listening on display :1" gives ":1", the text after the marker.
    while (session.displayName.empty() && std::chrono::steady_clock::now() < deadline) {
        // A compositor that has died will never write the line, so this gives up at once instead
        // of waiting out the 20 seconds.
        if (!ProcessRunning(session.server)) return false;
        std::ifstream stream(log);
        for (std::string line; std::getline(stream, line);)
            if (const std::size_t at = line.find(marker); at != std::string::npos)
                session.displayName = line.substr(at + marker.size());
        std::this_thread::sleep_for(10ms);
    }
    if (session.displayName.empty()) return false;
    session.display = XOpenDisplay(session.displayName.c_str());
    return session.display != nullptr;
}

// Asks the compositor to end with SIGTERM and gives it five seconds to do so in order. Once it is
// reaped the pid becomes -1, so that StopXSession does not signal a number the system may have
// given to another process; otherwise the pid stays for StopXSession to deal with.
void StopXwayland(XSession& session) {
    if (session.display != nullptr) XCloseDisplay(session.display);
    session.display = nullptr;
    if (session.server > 0) {
        kill(session.server, SIGTERM);
        if (WaitForExit(session.server, 5s)) session.server = -1;
    }
    StopXSession(session);
}

// The mode has to exist before it can be added to the output, hence the order. A 10 MHz clock over
// 560 x 284 total dots gives about 17.9 kHz and 62.9 Hz, inside the ranges dummyConfig allows.
// This only offers the mode; it does not switch to it.
bool OfferMode480x270(const XSession& session) {
    return RunQuietly(
               {XRANDR_PATH, "--newmode", "480x270", "10", "480", "488", "520", "560", "270", "273", "278", "284"},
               session.displayName) &&
           RunQuietly({XRANDR_PATH, "--addmode", "DUMMY0", "480x270"}, session.displayName);
}

// Reports the first CRTC that has a mode set, with its position. A width of 0 means that none was
// found, which is what MoveMonitor checks for.
MonitorMode CurrentMonitorMode(Display* display) {
    MonitorMode mode;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources == nullptr) return mode;
    for (int i = 0; i < resources->ncrtc && mode.width == 0; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (crtc == nullptr) continue;
        if (crtc->mode != None)
            mode = {static_cast<int>(crtc->width), static_cast<int>(crtc->height), crtc->x, crtc->y};
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return mode;
}

bool MoveMonitor(Display* display, int x, int y) {
    const Window root = DefaultRootWindow(display);
    const MonitorMode mode = CurrentMonitorMode(display);
    if (mode.width == 0) return false;
    const int screen = DefaultScreen(display);
    // The screen must contain the whole monitor at its new place, or the server refuses the CRTC
    // change. A 1024x768 monitor going to (100, 50) needs a screen of 1124x818.
    XRRSetScreenSize(display, root, x + mode.width, y + mode.height, DisplayWidthMM(display, screen),
                     DisplayHeightMM(display, screen));
    // Fetched after the resize, whose configuration the request's timestamp must match.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr) return false;
    bool moved = false;
    for (int i = 0; i < resources->ncrtc && !moved; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (crtc == nullptr) continue;
        if (crtc->mode != None)
            moved = XRRSetCrtcConfig(display, resources, resources->crtcs[i], CurrentTime, x, y, crtc->mode,
                                     crtc->rotation, crtc->outputs, crtc->noutput) == RRSetConfigSuccess;
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return moved;
}

TerminalRun StartOnTerminal(const std::vector<std::string>& argv, const std::optional<std::string>& display,
                            KeySource source, const TerminalExtras& extras) {
    TerminalRun run;
    if (openpty(&run.master, &run.slave, nullptr, extras.settings ? &*extras.settings : nullptr, nullptr) != 0)
        return run;
    // Close-on-exec keeps these two descriptors from leaking into the program, which is to have
    // the terminal only in the roles set in `options`. A leaked master would also keep the
    // terminal from hanging up when the test closes its own.
    fcntl(run.master, F_SETFD, FD_CLOEXEC);
    fcntl(run.slave, F_SETFD, FD_CLOEXEC);
    // The two roles are independent: `controllingTerminal` gives the program a terminal but the
    // null device as input, `standardInputOnly` the reverse, and `standardInput` both.
    const bool controlling = source == KeySource::standardInput || source == KeySource::controllingTerminal;
    const bool asInput = source == KeySource::standardInput || source == KeySource::standardInputOnly;
    const int output = source == KeySource::none ? nullDevice : run.slave;
    ChildOptions options;
    options.argv = argv;
    options.display = display;
    options.withoutDisplay = !display;
    // Only a session leader without a terminal can take one as its controlling terminal.
    options.newSession = true;
    options.controllingTerminal = controlling ? run.slave : -1;
    options.input = asInput ? run.slave : nullDevice;
    options.output = output;
    options.errors = extras.errors >= 0 ? extras.errors : output;
    options.ignoredSignals = extras.ignoredSignals;
    if (!extras.environmentChanges.empty()) options.environment = EnvironmentWith(extras.environmentChanges);
    // Read before the child starts, so these are the settings the program finds and not ones it
    // has already changed.
    run.found = TerminalSettings(run.slave);
    run.pid = StartChild(options);
    return run;
}

// The program is killed before the master closes, so it never gets to react to a hangup. The reset
// drops the closed descriptor numbers, which a second call could otherwise close after their
// reuse.
void StopTerminalRun(TerminalRun& run) {
    KillProcess(run.pid);
    if (run.master >= 0) close(run.master);
    if (run.slave >= 0) close(run.slave);
    run = TerminalRun{};
}

termios TerminalSettings(int fd) {
    termios settings;
    // Clears the padding too, which SettingsDifference relies on when it compares whole
    // structures.
    std::memset(&settings, 0, sizeof settings);
    tcgetattr(fd, &settings);
    return settings;
}

// Empty when nothing changed. Turning off ECHO (8) alone reads, for example, "c_lflag 35387 ->
// 35379; ".
std::string SettingsDifference(const termios& before, const termios& after) {
    // Both were zeroed before tcgetattr filled them, so their padding compares equal.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    if (std::memcmp(&before, &after, sizeof before) == 0) return "";
    std::string difference;
    const auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
        if (a != b) difference += std::string(name) + " " + std::to_string(a) + " -> " + std::to_string(b) + "; ";
    };
    flags("c_iflag", before.c_iflag, after.c_iflag);
    flags("c_oflag", before.c_oflag, after.c_oflag);
    flags("c_cflag", before.c_cflag, after.c_cflag);
    flags("c_lflag", before.c_lflag, after.c_lflag);
    for (std::size_t i = 0; i < NCCS; ++i)
        if (before.c_cc[i] != after.c_cc[i])
            difference += "c_cc[" + std::to_string(i) + "] " + std::to_string(before.c_cc[i]) + " -> " +
                          std::to_string(after.c_cc[i]) + "; ";
    if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after))
        difference += "speed; ";
    // Reached with no text when only something not looked at above differs, such as the line
    // discipline.
    return difference.empty() ? "other bytes differ" : difference;
}

// Polls through the test's own slave descriptor, which works because settings belong to the
// terminal and not to a descriptor. The mode sought has no line editing, no echo, and VMIN 0, so
// that a read need not wait for a byte.
bool WaitForReadingMode(const TerminalRun& run, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const termios settings = TerminalSettings(run.slave);
        if ((settings.c_lflag & (ICANON | ECHO)) == 0 && settings.c_cc[VMIN] == 0) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Counts input waiting on the program's side of the terminal, without consuming it; -1 if the
// query fails.
int UnreadBytes(const TerminalRun& run) {
    int count = -1;
    ioctl(run.slave, FIONREAD, &count);
    return count;
}

CapturedRun RunAndCapture(const std::string& path, const std::optional<std::string>& display,
                          std::chrono::milliseconds limit, bool withErrors, bool onTerminal) {
    int master = -1, slave = -1;
    if (onTerminal) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    ChildOptions options;
    options.argv = {path};
    options.display = display;
    options.withoutDisplay = !display;
    options.newSession = true;
    // Still -1 when `onTerminal` is false, the value StartOnTerminal also uses for no controlling
    // terminal.
    options.controllingTerminal = slave;
    options.input = onTerminal ? slave : nullDevice;
    options.errors = withErrors ? withOutput : nullDevice;
    CapturedRun run = CaptureChild(options, limit);
    // Both ends stay open until the child is done, since closing the master earlier would hang up
    // its terminal.
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
    return run;
}
