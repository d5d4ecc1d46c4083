// End-to-end figures of the real program, each run under an Xvfb of its own, printed as a
// Markdown section with every figure's median and spread over the runs:
//   - exec to the first frame on screen, found by polling the window's pixels (XGetImage) until
//     its text area is exactly the greeting in font 0;
//   - XTEST key to changed frame: Up typed, then the pixels polled until the next font shows;
//   - while idle: CPU seconds per second of the whole process, passes per second (the frames
//     the server received, counted through RECORD), peak resident memory;
//   - a second start with the counting hooks preloaded: the start-up broken into its steps, the pass's
//     own work and swap, and what the first key costs;
//   - the same program on a headless sway of its own (Wayland): exec to the first frame read with
//     grim, key to changed frame through the tests' virtual keyboard, idle CPU and memory.
// Usage: program_bench PROGRAM HOOKS [--runs N] [--keys K] [--idle-ms MS] [--window-manager] [--no-wayland]
#include "app/frame.h"
#include "bench/figures.h"
#include "bench/hook_log.h"
#include "bench/x_record.h"
#include "tests/wayland_session.h"
#include "tests/x_session.h"
#include "text/bitmap_font.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::string program;
    std::string hooks;
    int runs = 5;
    int keys = 24;
    int idleMs = 3000;
    bool windowManager = false;
    bool wayland = true;
};

// Every figure of every run, by name; the order of first appearance is the report's.
struct Figures {
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> values;
    std::map<std::string, std::string> units;
};

void Add(Figures& figures, const std::string& name, double value, const std::string& unit) {
    if (figures.values.find(name) == figures.values.end()) figures.order.push_back(name);
    figures.values[name].push_back(value);
    figures.units[name] = unit;
}

const std::array<ExpectedFrame, 6>& GreetingFrames() {
    static const std::array<ExpectedFrame, 6> frames = {ExpectedGreetingFrame(0), ExpectedGreetingFrame(1),
                                                        ExpectedGreetingFrame(2), ExpectedGreetingFrame(3),
                                                        ExpectedGreetingFrame(4), ExpectedGreetingFrame(5)};
    return frames;
}

// The time one poll of the window's pixels takes: how late a change can be seen.
std::int64_t pollNs = 0;
std::int64_t polls = 0;

// The part of the window that any font's greeting touches; polling only it keeps a poll short.
struct TextArea {
    int x, y, width, height;
};

TextArea GreetingArea() {
    int width = 0, height = 0;
    for (const BitmapFont& font : FontTable) {
        width = std::max(width, font.width * static_cast<int>(greeting.size()));
        height = std::max(height, font.height);
    }
    return {static_cast<int>(textX), static_cast<int>(textY) - height, width, height};
}

// Whether the window's text area shows what `expected` has there: one XGetImage, read straight
// from its rows when the pixels are 32-bit in this machine's byte order.
bool WindowShows(Display* display, Window window, const ExpectedFrame& expected) {
    static const TextArea area = GreetingArea();
    XImage* image = XGetImage(display, window, area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    const auto colourBits = static_cast<std::uint32_t>(image->red_mask | image->green_mask | image->blue_mask);
    bool same = true;
    for (int y = 0; same && y < area.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
        for (int x = 0; same && x < area.width; ++x) {
            const std::uint32_t pixel =
                (direct ? row[x] : static_cast<std::uint32_t>(XGetPixel(image, x, y))) & colourBits;
            const std::uint8_t ink = pixel == 0 ? 0 : pixel == colourBits ? 1 : 2;
            same = ink == expected.ink[static_cast<std::size_t>((area.y + y) * expected.width + area.x + x)];
        }
    }
    XDestroyImage(image);
    return same;
}

// Polls without pausing, so the time found is late by at most one poll; 0 on timeout.
std::int64_t WaitForFont(Display* display, Window window, int font, std::chrono::milliseconds limit = 5s) {
    const std::int64_t start = MonotonicNs();
    const std::int64_t deadline = start + limit.count() * 1'000'000;
    std::int64_t now = start;
    while (now < deadline) {
        const bool shown = WindowShows(display, window, GreetingFrames()[static_cast<std::size_t>(font)]);
        now = MonotonicNs();
        ++polls;
        if (shown) break;
    }
    pollNs += now - start;
    return now < deadline ? now : 0;
}

// CPU time of the whole process (every thread), from /proc.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) ticks += std::stod(field);
        if (index == 15) break;
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A line of /proc/PID/status in kB, e.g. VmHWM (the peak resident set).
double StatusKb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1));
    return 0;
}

bool StartSession(XSession& session, const Options& options) {
    if (!StartXServer(session)) return false;
    if (options.windowManager && !StartWindowManager(session)) return false;
    // The first XTEST key switches the server's core keyboard and sends every client the new map;
    // done now, it stays out of the figures.
    TypeKey(session.display, {XK_Shift_L});
    return true;
}

bool Quit(XSession& session, pid_t& pid) {
    TypeKey(session.display, {XK_Escape});
    const std::optional<int> status = WaitForExit(pid, 5s);
    if (status) pid = -1;
    KillProcess(pid);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// The plain program: first frame, key latency, then idling.
bool MeasurePlainRun(const Options& options, Figures& figures, std::vector<double>& latencies) {
    XSession session;
    if (!StartSession(session, options)) return false;
    const std::int64_t execNs = MonotonicNs();
    pid_t pid = StartProcess({options.program}, "/", session.displayName, true);
    const Window window = FindProgramWindow(session, pid, 10s);
    const std::int64_t windowNs = MonotonicNs();
    const std::int64_t firstFrameNs = window == None ? 0 : WaitForFont(session.display, window, 0);
    bool ok = firstFrameNs != 0;
    if (ok) {
        Add(figures, "exec to first frame on screen", Ms(firstFrameNs - execNs), "ms");
        Add(figures, "exec to window found (polled every 5 ms)", Ms(windowNs - execNs), "ms");
    }

    int font = 0;
    for (int key = 0; ok && key < options.keys; ++key) {
        // Keys land at different moments of the 10 ms pass.
        std::this_thread::sleep_for(std::chrono::microseconds(15000 + (key * 3700) % 11000));
        const std::int64_t typedNs = MonotonicNs();
        TypeKey(session.display, {XK_Up});
        font = (font + 1) % 6;
        const std::int64_t shownNs = WaitForFont(session.display, window, font);
        ok = shownNs != 0;
        if (ok) latencies.push_back(Ms(shownNs - typedNs));
    }

    XRecording recording;
    if (ok) ok = StartRecording(recording, session.displayName, window);
    if (ok) {
        PollRecording(recording);
        const std::size_t itemsBefore = recording.items.size();
        const double cpuBefore = ProcessCpuSeconds(pid);
        const std::int64_t idleFromNs = MonotonicNs();
        while (MonotonicNs() - idleFromNs < static_cast<std::int64_t>(options.idleMs) * 1'000'000) {
            PollRecording(recording);
            std::this_thread::sleep_for(10ms);
        }
        const double cpuAfter = ProcessCpuSeconds(pid);
        const double seconds = static_cast<double>(MonotonicNs() - idleFromNs) / 1e9;
        StopRecording(recording);
        recording.items.erase(recording.items.begin(),
                              recording.items.begin() + static_cast<std::ptrdiff_t>(itemsBefore));
        Add(figures, "passes per second, idle", static_cast<double>(TrafficPerFrame(recording).size() + 1) / seconds,
            "/s");
        Add(figures, "CPU seconds per second, idle (all threads)", (cpuAfter - cpuBefore) / seconds, "s/s");
        Add(figures, "peak resident memory", StatusKb(pid, "VmHWM") / 1024.0, "MiB");
    }
    ok = Quit(session, pid) && ok;
    StopXSession(session);
    return ok;
}

// Polls the output's pixels where sway centres the window until it shows `font`; 0 on timeout.
std::int64_t WaitForWaylandFont(const WaylandSession& session, int font, std::int64_t& waylandPollNs,
                                std::int64_t& waylandPolls) {
    constexpr int outputWidth = 1024, outputHeight = 768;
    const ExpectedFrame& expected = GreetingFrames()[static_cast<std::size_t>(font)];
    const int x = (outputWidth - expected.width) / 2, y = (outputHeight - expected.height) / 2;
    const std::int64_t start = MonotonicNs();
    const std::int64_t deadline = start + 10'000'000'000;
    std::int64_t now = start;
    while (now < deadline) {
        const bool shown =
            CompareFrames(expected, CaptureArea(session, x, y, expected.width, expected.height)).count == 0;
        now = MonotonicNs();
        ++waylandPolls;
        if (shown) break;
    }
    waylandPollNs += now - start;
    return now < deadline ? now : 0;
}

// The plain program on Wayland: first frame, key latency, then idling, under a sway of its own.
bool MeasureWaylandRun(const Options& options, Figures& figures) {
    WaylandSession session;
    bool ok = StartSway(session) && StartKeyboard(session);
    std::int64_t waylandPollNs = 0, waylandPolls = 0;
    pid_t pid = -1;
    if (ok) {
        const std::int64_t execNs = MonotonicNs();
        pid = StartWithEnvironment({options.program}, "/", ClientEnvironment(session), true);
        const std::int64_t firstFrameNs = WaitForWaylandFont(session, 0, waylandPollNs, waylandPolls);
        // The window must be where the frame was looked for, the program's own.
        ok = firstFrameNs != 0 && FindSwayView(session, pid).found;
        if (ok) Add(figures, "Wayland: exec to first frame on screen", Ms(firstFrameNs - execNs), "ms");
    }
    std::vector<double> latencies;
    int font = 0;
    for (int key = 0; ok && key < options.keys; ++key) {
        std::this_thread::sleep_for(std::chrono::microseconds(15000 + (key * 3700) % 11000));
        const std::int64_t typedNs = MonotonicNs();
        ok = SendKeys(session, "tap Up");
        font = (font + 1) % 6;
        const std::int64_t shownNs = ok ? WaitForWaylandFont(session, font, waylandPollNs, waylandPolls) : 0;
        ok = shownNs != 0;
        if (ok) latencies.push_back(Ms(shownNs - typedNs));
    }
    if (!latencies.empty())
        Add(figures, "Wayland: key to changed frame, median of the run", Quantile(latencies, 0.5), "ms");
    if (waylandPolls > 0)
        Add(figures, "Wayland: one poll of the output's pixels (grim)", Ms(waylandPollNs / waylandPolls), "ms");
    if (ok) {
        const double cpuBefore = ProcessCpuSeconds(pid);
        const std::int64_t idleFromNs = MonotonicNs();
        std::this_thread::sleep_for(std::chrono::milliseconds(options.idleMs));
        const double seconds = static_cast<double>(MonotonicNs() - idleFromNs) / 1e9;
        Add(figures, "Wayland: CPU seconds per second, idle (all threads)",
            (ProcessCpuSeconds(pid) - cpuBefore) / seconds, "s/s");
        Add(figures, "Wayland: peak resident memory", StatusKb(pid, "VmHWM") / 1024.0, "MiB");
        ok = SendKeys(session, "tap Escape");
        const std::optional<int> status = WaitForExit(pid, 5s);
        if (status) pid = -1;
        ok = ok && status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }
    KillProcess(pid);
    StopWaylandSession(session);
    return ok;
}

// One step of start-up: from the end of the step before to the end (or start) of `call`.
struct StartUpStep {
    const char* label;
    const char* call;
    bool last;     // the last such call, else the first after the step before
    bool atEntry;  // ends where the call begins
};

const StartUpStep StartUpSteps[] = {
    {"working directory, and whether the server answers (a child opens it)", "XOpenDisplay", false, true},
    {"X connection (XOpenDisplay, atoms)", "XInternAtoms", false, false},
    {"visual choice (glXChooseFBConfig: loads the driver)", "glXGetFBConfigAttrib", false, false},
    {"placement and window (pointer, monitors, colormap, window)", "XCreateWindow", false, false},
    {"window properties and the map request", "glXCreateNewContext", false, true},
    {"context creation (glXCreateNewContext, glXMakeCurrent)", "glXMakeCurrent", false, false},
    {"keyboard and screen saver set-up", "XScreenSaverSuspend", false, false},
    {"waiting for MapNotify", "XCheckTypedWindowEvent", true, false},
    {"focus", "XFlush", false, false},
    {"GL state and first frame's calls", "glXSwapBuffers", false, true},
    {"first swap", "glXSwapBuffers", false, false},
};

int FindLastCall(const HookLog& log, const std::string& name) {
    for (std::size_t i = log.calls.size(); i-- > 0;)
        if (log.calls[i].name == name) return static_cast<int>(i);
    return -1;
}

// The program with the hooks: start-up steps, pass costs, the first key.
bool MeasureHookedRun(const Options& options, Figures& figures) {
    XSession session;
    if (!StartSession(session, options)) return false;
    char pattern[] = "/tmp/bitmap-hello-bench-XXXXXX";
    const int file = mkstemp(pattern);
    if (file < 0) return false;
    close(file);
    const std::string logPath = pattern;
    ChildOptions hooked;
    hooked.argv = {options.program};
    hooked.workingDirectory = "/";
    hooked.display = session.displayName;
    hooked.environment = EnvironmentWith({"LD_PRELOAD=" + options.hooks, "BITMAP_HELLO_HOOK_LOG=" + logPath});
    hooked.output = hooked.errors = nullDevice;
    const std::int64_t execNs = MonotonicNs();
    pid_t pid = StartChild(hooked);
    const Window window = FindProgramWindow(session, pid, 10s);
    bool ok = window != None && WaitForFont(session.display, window, 0) != 0;
    std::this_thread::sleep_for(200ms);
    const std::int64_t keyNs = MonotonicNs();
    if (ok) TypeKey(session.display, {XK_Up});
    ok = ok && WaitForFont(session.display, window, 1) != 0;
    std::this_thread::sleep_for(300ms);
    ok = Quit(session, pid) && ok;
    StopXSession(session);
    const HookLog log = ReadHookLog(logPath);
    std::remove(logPath.c_str());
    if (!ok || !log.complete || log.calls.empty() || log.passes.size() < 10) return false;

    Add(figures, "exec to main (loading the libraries)", Ms(log.mainNs - execNs), "ms");
    std::int64_t stepStart = log.mainNs;
    std::int64_t driverNs = 0, connectionNs = 0;
    int from = 0;
    for (const StartUpStep& step : StartUpSteps) {
        const int index = step.last ? FindLastCall(log, step.call) : FindCall(log, step.call, from);
        if (index < 0) continue;
        const LoggedCall& call = log.calls[static_cast<std::size_t>(index)];
        const std::int64_t stepEnd = step.atEntry ? call.enterNs : call.exitNs;
        Add(figures, std::string("start-up: ") + step.label, Ms(stepEnd - stepStart), "ms");
        if (&step == &StartUpSteps[1]) connectionNs = stepEnd - stepStart;
        stepStart = stepEnd;
        from = index;
    }
    Add(figures, "start-up: main to end of first swap", Ms(stepStart - log.mainNs), "ms");
    // What is left once the server connection and every GL and GLX call (the driver's loading,
    // the context, its lazy set-up in the first frame, the first swap) are taken out.
    for (const LoggedCall& call : log.calls)
        if (call.name.rfind("gl", 0) == 0) driverNs += call.exitNs - call.enterNs;
    const std::int64_t ownNs = stepStart - log.mainNs - (driverNs + connectionNs);
    Add(figures, "start-up: all but the X connection and the GL and GLX calls", Ms(ownNs), "ms");

    // Steady passes: after the first (start-up) and before the key, and again after the key's.
    std::vector<double> work, swap, period;
    double firstKeyWork = 0, firstKeyAllocations = 0;
    bool keySeen = false;
    for (std::size_t i = 1; i < log.passes.size(); ++i) {
        const LoggedPass& pass = log.passes[i];
        const std::int64_t end = Field(pass, "end");
        if (!keySeen && end > keyNs) {
            keySeen = true;
            firstKeyWork = Ms(Field(pass, "work"));
            firstKeyAllocations = static_cast<double>(Field(pass, "allocOutsideGl"));
            continue;
        }
        work.push_back(Ms(Field(pass, "work")));
        swap.push_back(Ms(Field(pass, "swap")));
        period.push_back(Ms(end - Field(log.passes[i - 1], "end")));
    }
    Add(figures, "pass: work on the program's thread, median (pause excluded)", Quantile(work, 0.5), "ms");
    Add(figures, "pass: of which the swap, median", Quantile(swap, 0.5), "ms");
    Add(figures, "pass: period, median", Quantile(period, 0.5), "ms");
    Add(figures, "first key's pass: work", firstKeyWork, "ms");
    Add(figures, "first key's pass: allocations outside the GL driver", firstKeyAllocations, "");
    return true;
}

void PrintFigures(const Figures& figures) {
    std::printf("| figure | median | min | max | unit |\n|---|---:|---:|---:|---|\n");
    for (const std::string& name : figures.order) {
        const std::vector<double>& values = figures.values.at(name);
        std::printf("| %s | %s | %s | %s | %s |\n", name.c_str(), FormatFigure(Quantile(values, 0.5)).c_str(),
                    FormatFigure(Quantile(values, 0.0)).c_str(), FormatFigure(Quantile(values, 1.0)).c_str(),
                    figures.units.at(name).c_str());
    }
}

bool ParseOptions(int argc, char** argv, Options& options) {
    if (argc < 3) return false;
    options.program = AbsolutePath(argv[1]);
    options.hooks = AbsolutePath(argv[2]);
    if (options.program.empty() || options.hooks.empty()) return false;
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--window-manager") {
            options.windowManager = true;
        } else if (argument == "--no-wayland") {
            options.wayland = false;
        } else if (i + 1 < argc && (argument == "--runs" || argument == "--keys" || argument == "--idle-ms")) {
            const int value = std::atoi(argv[++i]);
            if (value < 1) return false;
            (argument == "--runs" ? options.runs : argument == "--keys" ? options.keys : options.idleMs) = value;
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
                     "usage: program_bench PROGRAM HOOKS [--runs N] [--keys K] [--idle-ms MS] [--window-manager] "
                     "[--no-wayland]\n");
        return 2;
    }
    Figures figures, hooked;
    std::vector<double> latencies;
    int failures = 0;
    for (int run = 0; run < options.runs; ++run) {
        std::vector<double> runLatencies;
        if (!MeasurePlainRun(options, figures, runLatencies)) ++failures;
        if (!runLatencies.empty()) {
            Add(figures, "key to changed frame, median of the run", Quantile(runLatencies, 0.5), "ms");
            Add(figures, "key to changed frame, 90th percentile of the run", Quantile(runLatencies, 0.9), "ms");
        }
        latencies.insert(latencies.end(), runLatencies.begin(), runLatencies.end());
        if (polls > 0) Add(figures, "one poll of the window's pixels", Ms(pollNs / polls), "ms");
        pollNs = polls = 0;
        if (!MeasureHookedRun(options, hooked)) ++failures;
        if (options.wayland && !MeasureWaylandRun(options, figures)) ++failures;
        std::fprintf(stderr, "program_bench: run %d of %d done\n", run + 1, options.runs);
    }

    std::printf(
        "%d runs, each under a new Xvfb%s, and each on Wayland under a new headless sway; %d Up keys a "
        "run, %d ms idle.\n\n",
        options.runs, options.windowManager ? " with openbox" : " without a window manager", options.keys,
        options.idleMs);
    PrintFigures(figures);
    std::printf("\nAll %zu keys pooled: median %s ms, 90th percentile %s ms, max %s ms.\n\n", latencies.size(),
                FormatFigure(Quantile(latencies, 0.5)).c_str(), FormatFigure(Quantile(latencies, 0.9)).c_str(),
                FormatFigure(Quantile(latencies, 1.0)).c_str());
    std::printf("With the counting hooks preloaded (they add a little to each call):\n\n");
    PrintFigures(hooked);
    if (failures > 0) {
        std::printf("\n%d measurement(s) failed and are missing above.\n", failures);
        return 1;
    }
    return 0;
}
