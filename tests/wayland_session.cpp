// The private headless sway, the tests' virtual keyboard client, sway's tree and grim captures.
#include "tests/wayland_session.h"

#include "tests/child_process.h"
#include "tests/frame_polling.h"

#include <fcntl.h>
#include <grp.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// sway refuses to run as root; the tests run it as nobody, whose runtime folder it must own.
constexpr uid_t unprivilegedId = 65534;
// Each wait gets the whole limit for itself: StartSway waits for two sockets in turn, so it can
// take 20 s to give up.
constexpr auto compositorStartLimit = 10s;

// Waits for a socket in `directory` whose name starts with `prefix`; its name, or "".
std::string WaitForSocket(const std::filesystem::path& directory, const std::string& prefix,
                          std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        // With the error code, a folder that cannot be opened gives an empty loop and another try
        // after 10 ms, not an exception.
        for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
            std::string name = entry.path().filename();
            // The type matters as much as the name: libwayland puts a lock file beside its socket,
            // wayland-1.lock next to wayland-1, and the prefix alone would match both.
            if (name.starts_with(prefix) && entry.is_socket()) return name;
        }
        std::this_thread::sleep_for(10ms);
    }
    return "";
}

}  // namespace

pid_t StartWithEnvironment(const std::vector<std::string>& argv, const std::string& workingDirectory,
                           const std::vector<std::string>& environment, bool quiet) {
    ChildOptions options;
    options.argv = argv;
    options.workingDirectory = workingDirectory;
    options.environment = environment;
    if (quiet) options.output = options.errors = nullDevice;
    return StartChild(options);
}

// Works on a session that is only partly started: a socket's variable is set only once its name is
// known. A Weston session has no swaySocket, so it gets no SWAYSOCK value. The caller's own
// entries go last.
std::vector<std::string> ClientEnvironment(const WaylandSession& session, const std::vector<std::string>& extra) {
    std::vector<std::string> changes = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK",
                                        "XDG_RUNTIME_DIR=" + session.runtimeDirectory.string()};
    if (!session.socketName.empty()) changes.push_back("WAYLAND_DISPLAY=" + session.socketName);
    // SWAYSOCK takes a full path, while WAYLAND_DISPLAY above is a bare name that libwayland looks
    // up in XDG_RUNTIME_DIR.
    if (!session.swaySocket.empty())
        changes.push_back("SWAYSOCK=" + (session.runtimeDirectory / session.swaySocket).string());
    changes.insert(changes.end(), extra.begin(), extra.end());
    return EnvironmentWith(changes);
}

// The folder and the process id are stored in the session as soon as they exist, so after a false
// return StopWaylandSession still has to be called, and can clean up whatever was made.
bool StartSway(WaylandSession& session, int width, int height, const std::string& extraConfig) {
    // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
    // the X's.
    char pattern[] = "/tmp/bitmap-hello-sway-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    session.runtimeDirectory = pattern;
    const bool root = geteuid() == 0;
    {
        // The block closes the file, which writes its text out, before sway is started to read it.
        std::ofstream config(session.runtimeDirectory / "config");
        config << "output HEADLESS-1 resolution " << width << "x" << height << " position 0,0\n"
               << "focus_follows_mouse no\n"
               << "xwayland disable\n"
               << extraConfig;
    }
    if (root && chown(pattern, unprivilegedId, unprivilegedId) != 0) return false;
    chmod(pattern, 0700);
    const std::string directory = session.runtimeDirectory.string();
    // Opened here, before the child changes user: sway running as nobody writes through the
    // descriptor it is given and needs no right to the file itself.
    const int log = open((directory + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ChildOptions options;
    options.argv = {SWAY_PATH, "-c", directory + "/config"};
    options.workingDirectory = directory;
    options.output = options.errors = log;
    // The headless backend and the pixman renderer let sway run with neither a screen nor a GPU.
    options.environment = {"XDG_RUNTIME_DIR=" + directory, "HOME=" + directory,   "PATH=/usr/bin:/bin",
                           "WLR_BACKENDS=headless",        "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"};
    if (root) options.user = unprivilegedId;
    session.compositor = StartChild(options);
    if (log >= 0) close(log);
    if (session.compositor < 0) return false;
    // wlroots names the socket itself; each sway has a folder of its own, so the first is its.
    session.socketName = WaitForSocket(session.runtimeDirectory, "wayland-", compositorStartLimit);
    // sway puts its user and process ids into this socket's name, so only the start of the name is
    // known beforehand.
    session.swaySocket = WaitForSocket(session.runtimeDirectory, "sway-ipc.", compositorStartLimit);
    if (session.socketName.empty() || session.swaySocket.empty()) return false;
    // The IPC socket is bound before sway answers on it; one message shows that it does.
    return SwayMessage(session, {"-t", "get_version"}).has_value();
}

// An empty `xDisplay` gives a headless Weston; a display name such as ":1" makes it a window on
// that X server. The socket's name is chosen here, not found out as for sway, and true means only
// that the socket exists: no message is exchanged.
bool StartWeston(WaylandSession& session, const std::string& shell, int width, int height,
                 const std::string& xDisplay) {
    char pattern[] = "/tmp/bitmap-hello-weston-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    session.runtimeDirectory = pattern;
    session.socketName = "wayland-test";
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + session.runtimeDirectory.string(),
                                            "HOME=" + session.runtimeDirectory.string(), "PATH=/usr/bin:/bin"};
    if (!xDisplay.empty()) environment.push_back("DISPLAY=" + xDisplay);
    const std::string backend = xDisplay.empty() ? "--backend=headless-backend.so" : "--backend=x11-backend.so";
    // --debug is what lets the screenshooter client of WestonScreenshot capture the output, and an
    // idle time of 0 keeps Weston from blanking it during a long test.
    session.compositor = StartWithEnvironment(
        {WESTON_PATH, "--no-config", backend, "--use-pixman", "--shell=" + shell, "--socket=" + session.socketName,
         "--width=" + std::to_string(width), "--height=" + std::to_string(height), "--idle-time=0", "--debug"},
        session.runtimeDirectory.string(), environment, true);
    if (session.compositor < 0) return false;
    return !WaitForSocket(session.runtimeDirectory, session.socketName, compositorStartLimit).empty();
}

// Failure shows as an image of width 0: the screenshooter's exit status only decides whether it
// must be killed, and the result rests on finding a PNG that decodes.
RgbImage WestonScreenshot(const WaylandSession& session) {
    RgbImage image;
    // The screenshooter writes wayland-screenshot-DATE.png into its working directory.
    const std::filesystem::path directory = session.runtimeDirectory / "shots";
    std::filesystem::create_directories(directory);
    pid_t shooter =
        StartWithEnvironment({WESTON_SCREENSHOOTER_PATH}, directory.string(), ClientEnvironment(session), true);
    const std::optional<int> status = WaitForExit(shooter, 5s);
    if (!status) KillProcess(shooter);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        // The width test comes first, so once one image has been read no further file is opened.
        if (image.width == 0 && png_image_begin_read_from_file(&png, entry.path().c_str()) != 0) {
            // Set after the header is read, since that call fills in the file's own format; libpng
            // then converts whatever the file holds to four bytes a pixel.
            png.format = PNG_FORMAT_RGBA;
            std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
            if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) != 0) {
                image.width = static_cast<int>(png.width);
                image.height = static_cast<int>(png.height);
                // Packs each pixel as 0xRRGGBB and drops alpha: bytes 12 34 56 FF (hexadecimal)
                // become 0x123456.
                for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
                    image.pixels.push_back(std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 |
                                           std::uint32_t{bytes[i + 2]});
            }
            png_image_free(&png);
        }
    }
    // A picture left here could be taken for the result of the next call.
    std::filesystem::remove_all(directory, error);
    return image;
}

// Needs a running compositor, since the child connects through the session's socket name. The
// pipes are close-on-exec so that programs started later do not inherit the write end of the
// keyboard's input; with a copy open elsewhere, closing ours in StopWaylandSession would not end
// its input.
bool StartKeyboard(WaylandSession& session) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return false;
    ChildOptions options;
    options.argv = {WAYLAND_KEYBOARD_PATH};
    options.environment = ClientEnvironment(session);
    options.input = input[0];
    options.output = output[1];
    session.keyboard = StartChild(options);
    // The child's ends are closed here so that its death shows as end of file on `keyboardOutput`.
    close(input[0]);
    close(output[1]);
    session.keyboardInput = input[1];
    session.keyboardOutput = output[0];
    const std::optional<std::string> answer = ReadLineWithin(session.keyboardOutput, 5s);
    return answer && *answer == "ready";
}

// One line out, one answer back. `command` must hold no newline, or the extra answer would be read
// as that of the next command. A "hold q 500" is answered only after the release, so the time held
// counts towards the 10 s.
bool SendKeys(WaylandSession& session, const std::string& command) {
    const std::string line = command + "\n";
    if (write(session.keyboardInput, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    const std::optional<std::string> answer = ReadLineWithin(session.keyboardOutput, 10s);
    return answer && *answer == "ok";
}

// The keyboard goes first: the end of its input ends its loop, and it can still disconnect from a
// living compositor. The folder goes last, as the compositor's sockets and log are in it. Each
// field is reset, so a second call does nothing.
void StopWaylandSession(WaylandSession& session) {
    if (session.keyboardInput >= 0) close(session.keyboardInput);
    if (session.keyboardOutput >= 0) close(session.keyboardOutput);
    session.keyboardInput = session.keyboardOutput = -1;
    if (session.keyboard > 0 && !WaitForExit(session.keyboard, 2s)) KillProcess(session.keyboard);
    session.keyboard = -1;
    // The test also guards kill itself, which takes 0 as the caller's process group and -1 as
    // every process it may signal.
    if (session.compositor > 0) {
        kill(session.compositor, SIGTERM);
        if (!WaitForExit(session.compositor, 3s)) KillProcess(session.compositor);
    }
    session.compositor = -1;
    if (!session.runtimeDirectory.empty()) {
        std::error_code error;
        std::filesystem::remove_all(session.runtimeDirectory, error);
    }
    session.runtimeDirectory.clear();
}

// Output counts only with exit status 0. A successful run that prints nothing gives an empty
// string, which is not the same as nullopt.
std::optional<std::string> RunForOutput(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment, std::chrono::milliseconds limit) {
    ChildOptions options;
    options.argv = argv;
    options.environment = environment;
    options.errors = nullDevice;
    CapturedRun run = CaptureChild(options, limit);
    if (!ExitedWith(run.status, 0)) return std::nullopt;
    return std::move(run.output);
}

// swaymsg finds the right sway through SWAYSOCK and joins its arguments into one command:
// {"[pid=42]", "kill"} arrives as "[pid=42] kill". No shell is involved, so the brackets need no
// quoting.
std::optional<std::string> SwayMessage(const WaylandSession& session, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {SWAYMSG_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunForOutput(argv, ClientEnvironment(session));
}

// Callers must test `found` before using the rest: it is set last, and a view given up halfway may
// already hold a title. No window for `pid` means no output from jq. If several nodes match, the
// first one's fields are read.
SwayView FindSwayView(const WaylandSession& session, pid_t pid) {
    SwayView view;
    const std::optional<std::string> tree = SwayMessage(session, {"-t", "get_tree", "-r"});
    if (!tree) return view;
    // jq picks the node of the program's window and prints its fields one a line.
    const std::string filter = ".. | objects | select(.pid? == " + std::to_string(pid) +
                               ") | .name, .app_id, .type, .rect.x + .window_rect.x, .rect.y + .window_rect.y, "
                               ".window_rect.width, .window_rect.height, .geometry.width, .geometry.height, "
                               ".inhibit_idle, .visible";
    // The name is fixed, so two lookups on one session must not run at the same time.
    const std::string treeFile = (session.runtimeDirectory / "tree.json").string();
    {
        std::ofstream file(treeFile);
        file << *tree;
    }
    const std::optional<std::string> fields =
        RunForOutput({JQ_PATH, "-r", filter, treeFile}, ClientEnvironment(session));
    std::filesystem::remove(treeFile);
    if (!fields || fields->empty()) return view;
    std::stringstream lines(*fields);
    int areaX = 0, areaY = 0;
    std::string inhibit, visible;
    // The text fields are read as whole lines because a title can contain spaces; the numbers and
    // flags after them cannot.
    std::getline(lines, view.title);
    std::getline(lines, view.appId);
    std::getline(lines, view.type);
    // A field that sway leaves null prints as "null", which fails to parse as a number and makes
    // the whole lookup count as not found.
    lines >> areaX >> areaY >> view.areaWidth >> view.areaHeight >> view.width >> view.height >> inhibit >> visible;
    if (!lines) return view;
    // sway centres a surface smaller than the area it gives the window.
    view.x = areaX + std::max(0, (view.areaWidth - view.width) / 2);
    view.y = areaY + std::max(0, (view.areaHeight - view.height) / 2);
    view.inhibitIdle = inhibit == "true";
    view.visible = visible == "true";
    view.found = true;
    return view;
}

// Looks at least once, even with a limit of 0. When time runs out the last view is returned as it
// is, so `found` can be true for a window that is not visible or has no width yet.
SwayView WaitForSwayView(const WaylandSession& session, pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    SwayView view;
    do {
        view = FindSwayView(session, pid);
        if (view.found && view.visible && view.width > 0) return view;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return view;
}

ExpectedFrame CaptureArea(const WaylandSession& session, int x, int y, int width, int height) {
    ExpectedFrame frame;
    const std::string geometry =
        std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
    const std::optional<std::string> image =
        RunForOutput({GRIM_PATH, "-g", geometry, "-t", "ppm", "-"}, ClientEnvironment(session));
    if (!image) return frame;
    // A binary PPM: "P6", width, height, maximum value, one blank, then RGB rows, top first.
    std::stringstream header(*image);
    std::string magic;
    int imageWidth = 0, imageHeight = 0, maximum = 0;
    header >> magic >> imageWidth >> imageHeight >> maximum;
    // tellg stands on the blank after the maximum: for "P6", "640 480" and "255" on three lines
    // that is 14, so the pixels start at 15. If the header did not parse, tellg gives -1 and this
    // wraps to 0, but the checks below then refuse the image.
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    const auto pixels = static_cast<std::size_t>(imageWidth) * static_cast<std::size_t>(imageHeight);
    if (magic != "P6" || maximum != 255 || image->size() < start + pixels * 3) return frame;
    frame.width = imageWidth;
    frame.height = imageHeight;
    frame.ink.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Read as unsigned, since a plain char may be signed and would turn 255 into -1.
        const auto* rgb = reinterpret_cast<const unsigned char*>(image->data() + start + i * 3);
        const bool black = rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
        const bool white = rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255;
        // 2 stands for every colour but pure black and white, so a blended pixel such as (254,
        // 255, 255) is not rounded to either.
        frame.ink[i] = black ? 0 : white ? 1 : 2;
    }
    return frame;
}

// The window is looked up afresh for each capture, so one that has moved or changed size is
// followed. With no window the frame is empty.
ExpectedFrame CaptureView(const WaylandSession& session, pid_t pid) {
    const SwayView view = FindSwayView(session, pid);
    if (!view.found) return {};
    return CaptureArea(session, view.x, view.y, view.width, view.height);
}

FrameDifference WaitForCapturedFrame(const WaylandSession& session, pid_t pid, const ExpectedFrame& expected,
                                     std::chrono::milliseconds limit) {
    return PollUntilShown([&] { return CaptureView(session, pid); }, expected, limit);
}
