// The program against its bare reference programs (bare_x11.cpp, bare_wayland.cpp), run
// interleaved in one session, program then bare, round after round, each run under a new Xvfb
// without a window manager or a new headless sway, printed as a Markdown section:
//   - X11: exec to the first frame with ink, the window's pixels polled from the moment it is
//     mapped; the frame is then checked to be the greeting in font 0;
//   - Wayland: exec to the mapped window, as sway reports it in its window event ("new", sent
//     when the first buffer is committed) over its IPC socket;
//   - CPU seconds of the process's threads from exec to that moment (the scheduler's own count,
//     read then; children not counted);
//   - CPU seconds per run (every thread, the process and the children it waited for), from exec
//     through idling to the end on q, and the peak resident memory, both from wait4;
//   - with the counting hooks preloaded, in runs of their own: passes per second while idle, exec to main
//     (loading and relocating the libraries) and main to the end of the first swap.
// Each figure's median, range and the ratio of the program's median to the bare program's.
// Each --x11-preload or --wayland-preload adds a subject: the bare program with those libraries
// (a list with colons) preloaded, which shows what loading them costs a program that uses none.
// Usage: bare_bench PROGRAM BARE_X11 BARE_WAYLAND HOOKS [--runs N] [--idle-ms MS] [--no-wayland]
//                   [--x11-preload LIBS]... [--wayland-preload LIBS]...
#include "bench/bare_pass.h"
#include "bench/bare_session.h"
#include "bench/figures.h"
#include "bench/hook_log.h"
#include "platform/deadline.h"
#include "tests/wayland_session.h"
#include "tests/x_session.h"
#include "text/bitmap_font.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::string program, bareX11, bareWayland, hooks;
    std::vector<std::string> x11Preloads, waylandPreloads;
    int runs = 7;
    int idleMs = 2000;
    bool wayland = true;
};

enum class System { x11, wayland };

struct Subject {
    std::string name;  // its column in the table
    std::string path;
    std::string preload;  // libraries preloaded into it, "" for none
};

// Every figure by name, in the order first seen, with each subject's values.
struct Figures {
    std::vector<std::string> order;
    std::map<std::string, std::map<std::string, std::vector<double>>> values;  // figure, subject
};

void Add(Figures& figures, const std::string& figure, const std::string& subject, double value) {
    if (figures.values.find(figure) == figures.values.end()) figures.order.push_back(figure);
    figures.values[figure][subject].push_back(value);
}

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// This process's environment without any display, plus `extra` ("NAME=value").
std::vector<std::string> X11Environment(const std::string& displayName, const std::vector<std::string>& extra) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry = *variable;
        if (!StartsWith(entry, "DISPLAY=") && !StartsWith(entry, "WAYLAND_DISPLAY=") &&
            !StartsWith(entry, "WAYLAND_SOCKET=") && !StartsWith(entry, "LD_PRELOAD="))
            environment.emplace_back(entry);
    }
    environment.push_back("DISPLAY=" + displayName);
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

// LD_PRELOAD and the hooks' log for one run: the hooks if asked, then the subject's libraries.
// The hooks come first so that they are found before a preloaded library's own functions.
std::vector<std::string> PreloadEnvironment(const Subject& subject, const std::string& hooks,
                                            const std::string& logPath) {
    std::string preload = hooks;
    if (!subject.preload.empty()) preload += (preload.empty() ? "" : ":") + subject.preload;
    std::vector<std::string> extra;
    if (!preload.empty()) extra.push_back("LD_PRELOAD=" + preload);
    if (!hooks.empty()) extra.push_back("BITMAP_HELLO_HOOK_LOG=" + logPath);
    return extra;
}

// The child's status and resource use once it has ended, or nothing after `limit`.
std::optional<int> WaitWithUsage(pid_t pid, std::chrono::milliseconds limit, rusage& usage) {
    const Deadline deadline = DeadlineAfter(limit);
    for (;;) {
        int status = 0;
        const pid_t result = wait4(pid, &status, WNOHANG, &usage);
        if (result == pid) return status;
        if (result < 0 || MsLeft(deadline) == 0) return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
}

// The part of the window that any font's greeting touches: polling only it keeps a poll short.
struct Area {
    int x, y, width, height;
};

Area GreetingArea() {
    int width = 0, height = 0;
    for (const BitmapFont& font : FontTable) {
        width = std::max(width, font.width * 11);
        height = std::max(height, font.height);
    }
    return {32, 64 - height, width, height};
}

// The time on a CPU of every thread `pid` has now, in seconds: /proc/PID/task/*/schedstat, whose
// first field counts nanoseconds (the tick-based counts of /proc/PID/stat are too coarse here).
double ThreadsCpuSeconds(pid_t pid) {
    std::int64_t ns = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        std::int64_t onCpu = 0;
        if (schedstat >> onCpu) ns += onCpu;
    }
    return static_cast<double>(ns) / 1e9;
}

// Polls the window's greeting area without pausing until any pixel is not black; the time it was
// seen, 0 on timeout.
std::int64_t WaitForInk(Display* display, Window window, std::chrono::milliseconds limit) {
    static const Area area = GreetingArea();
    const Deadline deadline = DeadlineAfter(limit);
    while (MsLeft(deadline) > 0) {
        XImage* image = XGetImage(display, window, area.x, area.y, static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
        const std::int64_t now = MonotonicNs();
        if (image == nullptr) continue;
        const unsigned long colourBits = image->red_mask | image->green_mask | image->blue_mask;
        bool ink = false;
        for (int y = 0; !ink && y < area.height; ++y)
            for (int x = 0; !ink && x < area.width; ++x) ink = (XGetPixel(image, x, y) & colourBits) != 0;
        XDestroyImage(image);
        if (ink) return now;
    }
    return 0;
}

// What one run gave; `ok` false when anything in it failed.
struct Run {
    bool ok = false;
    double startMs = 0;  // exec to first ink (X11) or to the mapped window (Wayland)
    double startCpuSeconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
    std::int64_t execNs = 0, idleFromNs = 0, idleToNs = 0;
};

// Waits for the run's process to end once it was `sent` its quit key, and reads what it used; ok
// only if it ended with 0. Killed when it does not end.
void EndRun(Run& run, pid_t& pid, bool sent) {
    rusage usage{};
    const std::optional<int> status = sent ? WaitWithUsage(pid, 5s, usage) : std::nullopt;
    if (status) pid = -1;
    KillProcess(pid);
    run.ok = run.ok && status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Idle(Run& run, int idleMs) {
    run.idleFromNs = MonotonicNs();
    std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
    run.idleToNs = MonotonicNs();
}

Run RunOnX11(const Subject& subject, const std::string& hooks, const std::string& logPath, int idleMs) {
    Run run;
    XSession session;
    if (!StartXServer(session)) return run;
    Display* display = session.display;
    // The first XTEST key switches the server's core keyboard and sends every client the new map;
    // done now, it stays out of the figures.
    TypeKey(display, {XK_Shift_L});
    ChildOptions options;
    options.argv = {subject.path};
    options.workingDirectory = "/";
    options.environment = X11Environment(session.displayName, PreloadEnvironment(subject, hooks, logPath));
    options.output = options.errors = nullDevice;
    run.execNs = MonotonicNs();
    pid_t pid = StartChild(options);
    const Window window = FindMappedWindow(display, bareWidth, bareHeight, 10s);
    const std::int64_t inkNs = window == None ? 0 : WaitForInk(display, window, 5s);
    run.startCpuSeconds = ThreadsCpuSeconds(pid);
    run.ok = inkNs != 0 && CompareFrames(ExpectedGreetingFrame(0), ReadWindowFrame(display, window)).count == 0;
    run.startMs = Ms(inkNs - run.execNs);
    if (run.ok) {
        Idle(run, idleMs);
        PointAt(display, window);
        TypeKey(display, {XK_q});
    }
    EndRun(run, pid, run.ok);
    StopXSession(session);
    return run;
}

// sway's IPC: a magic string, the payload's length and the message's type, then the payload.
constexpr char ipcMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t ipcSubscribe = 2;
constexpr std::uint32_t ipcWindowEvent = 0x80000003;

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = write(fd, bytes.data() + written, bytes.size() - written);
        if (result <= 0) return false;
        written += static_cast<std::size_t>(result);
    }
    return true;
}

bool ReadAll(int fd, char* bytes, std::size_t size, const Deadline& deadline) {
    std::size_t done = 0;
    while (done < size) {
        pollfd readable{fd, POLLIN, 0};
        const int left = MsLeft(deadline);
        if (left == 0 || poll(&readable, 1, left) <= 0) return false;
        const ssize_t result = read(fd, bytes + done, size - done);
        if (result <= 0) return false;
        done += static_cast<std::size_t>(result);
    }
    return true;
}

// One IPC message: its type and payload; false on timeout or a closed socket.
bool ReadIpcMessage(int fd, const Deadline& deadline, std::uint32_t& type, std::string& payload) {
    char header[sizeof ipcMagic + 8];
    if (!ReadAll(fd, header, sizeof header, deadline) || std::memcmp(header, ipcMagic, sizeof ipcMagic) != 0)
        return false;
    std::uint32_t length = 0;
    std::memcpy(&length, header + sizeof ipcMagic, 4);
    std::memcpy(&type, header + sizeof ipcMagic + 4, 4);
    payload.resize(length);
    return ReadAll(fd, payload.data(), length, deadline);
}

// A connection to the session's sway subscribed to its window events; -1 when that failed.
int SubscribeToWindows(const WaylandSession& session) {
    const std::string path = (session.runtimeDirectory / session.swaySocket).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const std::string payload = "[\"window\"]";
    std::string message(ipcMagic, sizeof ipcMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&ipcSubscribe), 4);
    message += payload;
    std::uint32_t type = 0;
    std::string reply;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !WriteAll(fd, message) ||
        !ReadIpcMessage(fd, DeadlineAfter(2s), type, reply) || type != ipcSubscribe ||
        reply.find("true") == std::string::npos) {
        close(fd);
        return -1;
    }
    return fd;
}

// The text after `"key":` in `json`, spaces skipped; "" when the key is absent.
std::string_view ValueOf(std::string_view json, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\"";
    std::size_t at = json.find(quoted);
    if (at == std::string_view::npos) return {};
    at = json.find_first_not_of(" :", at + quoted.size());
    return at == std::string_view::npos ? std::string_view{} : json.substr(at);
}

// Waits for sway's "new" window event for `pid`: the time it was read, 0 on timeout.
std::int64_t WaitForMappedWindow(int ipc, pid_t pid, std::chrono::milliseconds limit) {
    const Deadline deadline = DeadlineAfter(limit);
    const std::string pidText = std::to_string(pid);
    std::uint32_t type = 0;
    std::string payload;
    while (ReadIpcMessage(ipc, deadline, type, payload)) {
        const std::int64_t now = MonotonicNs();
        if (type != ipcWindowEvent || !StartsWith(ValueOf(payload, "change"), "\"new\"")) continue;
        const std::string_view value = ValueOf(payload, "pid");
        if (StartsWith(value, pidText) && value.size() > pidText.size() &&
            std::strchr("0123456789", value[pidText.size()]) == nullptr)
            return now;
    }
    return 0;
}

Run RunOnWayland(const Subject& subject, const std::string& hooks, const std::string& logPath, int idleMs) {
    Run run;
    WaylandSession session;
    const int ipc = StartSway(session) && StartKeyboard(session) ? SubscribeToWindows(session) : -1;
    pid_t pid = -1;
    if (ipc >= 0) {
        run.execNs = MonotonicNs();
        pid = StartWithEnvironment({subject.path}, "/",
                                   ClientEnvironment(session, PreloadEnvironment(subject, hooks, logPath)), true);
        const std::int64_t mappedNs = WaitForMappedWindow(ipc, pid, 10s);
        run.startCpuSeconds = ThreadsCpuSeconds(pid);
        run.startMs = Ms(mappedNs - run.execNs);
        run.ok = mappedNs != 0;
        close(ipc);
    }
    if (run.ok) {
        Idle(run, idleMs);
        // Checked once the idle figures are in: grim and jq are other processes' work.
        run.ok = WaitForCapturedFrame(session, pid, ExpectedGreetingFrame(0), 2s).count == 0;
        run.ok = SendKeys(session, "tap q") && run.ok;
    }
    EndRun(run, pid, run.ok);
    StopWaylandSession(session);
    return run;
}

// The subject's run of `system` with the counting hooks preloaded: the passes' rate while idle, exec to
// main and main to the end of the first swap.
bool HookedRun(System system, const Subject& subject, const Options& options, Figures& figures) {
    char pattern[] = "/tmp/bitmap-hello-bare-bench-XXXXXX";
    const int file = mkstemp(pattern);
    if (file < 0) return false;
    close(file);
    const std::string logPath = pattern;
    const Run run = system == System::x11 ? RunOnX11(subject, options.hooks, logPath, options.idleMs)
                                          : RunOnWayland(subject, options.hooks, logPath, options.idleMs);
    const HookLog log = ReadHookLog(logPath);
    std::remove(logPath.c_str());
    if (!run.ok || !log.complete) return false;
    std::vector<std::int64_t> ends;
    for (const LoggedPass& pass : log.passes) {
        const std::int64_t end = Field(pass, "end");
        if (end >= run.idleFromNs && end <= run.idleToNs) ends.push_back(end);
    }
    const int swap = FindCall(log, system == System::x11 ? "glXSwapBuffers" : "eglSwapBuffers");
    if (ends.size() < 2 || swap < 0) return false;
    Add(figures, "passes per second, idle (hooked)", subject.name,
        static_cast<double>(ends.size() - 1) / (static_cast<double>(ends.back() - ends.front()) / 1e9));
    Add(figures, "exec to main, ms (hooked)", subject.name, Ms(log.mainNs - run.execNs));
    Add(figures, "main to end of first swap, ms (hooked)", subject.name,
        Ms(log.calls[static_cast<std::size_t>(swap)].exitNs - log.mainNs));
    return true;
}

// One round on `system`: every subject plain, then every subject hooked.
int Round(System system, const std::vector<Subject>& subjects, const Options& options, Figures& figures) {
    const std::string start =
        system == System::x11 ? "exec to first frame with ink, ms" : "exec to mapped window (sway's event), ms";
    int failures = 0;
    for (const Subject& subject : subjects) {
        const Run run = system == System::x11 ? RunOnX11(subject, "", "", options.idleMs)
                                              : RunOnWayland(subject, "", "", options.idleMs);
        if (!run.ok) {
            ++failures;
            continue;
        }
        Add(figures, start, subject.name, run.startMs);
        Add(figures, "CPU seconds, exec to then (the process's threads)", subject.name, run.startCpuSeconds);
        Add(figures, "CPU seconds per run", subject.name, run.cpuSeconds);
        Add(figures, "peak resident memory, MiB", subject.name, run.peakMiB);
        std::fprintf(stderr, "bare_bench: %s %s: start %.1f ms, CPU %.3f s then, %.3f s a run, peak %.1f MiB\n",
                     system == System::x11 ? "X11" : "Wayland", subject.name.c_str(), run.startMs, run.startCpuSeconds,
                     run.cpuSeconds, run.peakMiB);
    }
    for (const Subject& subject : subjects)
        if (!HookedRun(system, subject, options, figures)) ++failures;
    return failures;
}

// "median (min–max)", or "–" when there is no value.
std::string Cell(const std::vector<double>& values) {
    if (values.empty()) return "–";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return FormatFigure(Quantile(values, 0.5)) + " (" + FormatFigure(*low) + "–" + FormatFigure(*high) + ")";
}

std::string Ratio(const std::vector<double>& values, const std::vector<double>& reference) {
    if (values.empty() || reference.empty() || Quantile(reference, 0.5) == 0) return "–";
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", Quantile(values, 0.5) / Quantile(reference, 0.5));
    return text;
}

// One table: a column for each subject, then each preloaded one's median over the bare one's,
// then the program's.
void PrintTable(const Figures& figures, const std::vector<Subject>& subjects) {
    std::string header = "| figure | program | bare |", rule = "|---|---:|---:|";
    for (std::size_t i = 2; i < subjects.size(); ++i) {
        header += " " + subjects[i].name + " | / bare |";
        rule += "---:|---:|";
    }
    std::printf("%s program / bare |\n%s---:|\n", header.c_str(), rule.c_str());
    const std::vector<double> none;
    for (const std::string& figure : figures.order) {
        const auto& bySubject = figures.values.at(figure);
        const auto values = [&](const Subject& subject) -> const std::vector<double>& {
            const auto found = bySubject.find(subject.name);
            return found == bySubject.end() ? none : found->second;
        };
        const std::vector<double>& bare = values(subjects[1]);
        std::printf("| %s | %s | %s |", figure.c_str(), Cell(values(subjects[0])).c_str(), Cell(bare).c_str());
        for (std::size_t i = 2; i < subjects.size(); ++i)
            std::printf(" %s | %s |", Cell(values(subjects[i])).c_str(), Ratio(values(subjects[i]), bare).c_str());
        std::printf(" %s |\n", Ratio(values(subjects[0]), bare).c_str());
    }
    for (std::size_t i = 2; i < subjects.size(); ++i)
        std::printf("\n%s: the bare program with %s preloaded.\n", subjects[i].name.c_str(),
                    subjects[i].preload.c_str());
}

bool ParseOptions(int argc, char** argv, Options& options) {
    if (argc < 5) return false;
    options.program = AbsolutePath(argv[1]);
    options.bareX11 = AbsolutePath(argv[2]);
    options.bareWayland = AbsolutePath(argv[3]);
    options.hooks = AbsolutePath(argv[4]);
    if (options.program.empty() || options.bareX11.empty() || options.bareWayland.empty() || options.hooks.empty())
        return false;
    for (int i = 5; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--no-wayland") {
            options.wayland = false;
        } else if (i + 1 < argc && (argument == "--x11-preload" || argument == "--wayland-preload")) {
            (argument == "--x11-preload" ? options.x11Preloads : options.waylandPreloads).emplace_back(argv[++i]);
        } else if (i + 1 < argc && (argument == "--runs" || argument == "--idle-ms")) {
            const int value = std::atoi(argv[++i]);
            if (value < 1) return false;
            (argument == "--runs" ? options.runs : options.idleMs) = value;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: bare_bench PROGRAM BARE_X11 BARE_WAYLAND HOOKS [--runs N] [--idle-ms MS] [--no-wayland] "
                     "[--x11-preload LIBS]... [--wayland-preload LIBS]...\n");
        return 2;
    }
    std::vector<Subject> x11Subjects = {{"program", options.program, ""}, {"bare", options.bareX11, ""}};
    std::vector<Subject> waylandSubjects = {{"program", options.program, ""}, {"bare", options.bareWayland, ""}};
    for (const std::string& libraries : options.x11Preloads)
        x11Subjects.push_back({"bare + X" + std::to_string(x11Subjects.size() - 1), options.bareX11, libraries});
    for (const std::string& libraries : options.waylandPreloads)
        waylandSubjects.push_back(
            {"bare + W" + std::to_string(waylandSubjects.size() - 1), options.bareWayland, libraries});

    Figures x11Figures, waylandFigures;
    int failures = 0;
    for (int round = 0; round < options.runs; ++round) {
        failures += Round(System::x11, x11Subjects, options, x11Figures);
        if (options.wayland) failures += Round(System::wayland, waylandSubjects, options, waylandFigures);
        std::fprintf(stderr, "bare_bench: round %d of %d done\n", round + 1, options.runs);
    }

    std::printf(
        "%d rounds; in each, the program and then its bare reference, each under a new Xvfb (1280 × 720, no window "
        "manager)%s, plain and then with the counting hooks preloaded; %d ms idle a run, then q. Median (min–max) "
        "and the ratio of the medians.\n\n### X11 (Xvfb)\n\n",
        options.runs, options.wayland ? " and under a new headless sway (1024 × 768)" : "", options.idleMs);
    PrintTable(x11Figures, x11Subjects);
    if (options.wayland) {
        std::printf("\n### Wayland (headless sway)\n\n");
        PrintTable(waylandFigures, waylandSubjects);
    }
    if (failures > 0) {
        std::printf("\n%d run(s) failed and are missing above.\n", failures);
        return 1;
    }
    return 0;
}
