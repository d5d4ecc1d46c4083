// The Wine prefix and the Windows processes of the Wine tests.
#include "tests/wine/wine_session.h"

#include "tests/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

const char* const winePath = "/usr/bin/wine";
const char* const wineserverPath = "/usr/bin/wineserver";

bool RunQuietly(const std::vector<std::string>& argv, int timeoutSeconds) {
    pid_t pid = StartProcess(argv, "/", "", true);
    const std::optional<int> status = WaitForExit(pid, std::chrono::seconds(timeoutSeconds));
    if (!status) KillProcess(pid);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

bool SetRegistryValue(const std::string& key, const std::string& name, const std::string& value) {
    return RunQuietly({winePath, "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"}, 30);
}

// -k ends every process of the prefix, then the server itself; -w waits until the server has
// ended, whichever server it was.
void EndServer() {
    RunQuietly({wineserverPath, "-k"}, 30);
    RunQuietly({wineserverPath, "-w"}, 30);
}

}  // namespace

bool StartWinePrefix(WinePrefix& wine, std::string& error) {
    char pattern[] = "/tmp/bitmap-hello-wine-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error = "mkdtemp failed";
        return false;
    }
    wine.directory = pattern;
    wine.prefix = wine.directory + "/prefix";
    setenv("WINEPREFIX", wine.prefix.c_str(), 1);
    // Errors about missing modules still show; all the rest of Wine's chatter does not.
    setenv("WINEDEBUG", "-all,err+module", 1);
    // Wine reads Unix file names in the locale's character set; the tests' names are UTF-8, and
    // a fresh machine's locale (POSIX) would leave such a file unopenable.
    setenv("LC_ALL", "C.UTF-8", 1);
    // A display while the prefix is made would open a "configuration is being updated" window.
    unsetenv("DISPLAY");
    if (!RunQuietly({"/usr/bin/wineboot", "-i"}, 120)) {
        error = "wineboot -i failed";
        return false;
    }
    // A crash must end the process, not wait on a debugger dialog forever.
    if (!SetRegistryValue("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug", "Debugger", "")) {
        error = "setting the AeDebug debugger failed";
        return false;
    }
    // Monitors made with xrandr --setmonitor reach Wine as Xinerama heads only.
    if (!SetRegistryValue("HKCU\\Software\\Wine\\X11 Driver", "UseXRandR", "N")) {
        error = "setting UseXRandR failed";
        return false;
    }
    // The processes that wineboot left (a desktop without any display among them) must go
    // before a program starts on a test's display.
    EndWineProcesses(wine);
    return true;
}

void EndWineProcesses(WinePrefix& /*wine*/) {
    EndServer();
    // Kept running, it makes each program start several times faster; a minute after the last
    // Wine process it ends by itself, should this run be killed before it can end it. Started in
    // the background with -f, it could lose the race to the next Wine program, which would start
    // a server of its own that ends seconds after its last process; without -f the command
    // returns once the server listens.
    RunQuietly({wineserverPath, "-p60"}, 30);
}

void StopWinePrefix(WinePrefix& wine) {
    // Ended before the prefix goes: Wine finds a prefix's server by the folder's device and inode,
    // and a fresh prefix of another test may get the freed inode at once.
    if (!wine.prefix.empty()) EndServer();
    if (!wine.directory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(wine.directory, ignored);
    }
}

namespace {

// A file for a child's standard stream; -1 (the test's own stream) when `path` is empty.
int OpenStreamFile(const std::string& path) {
    return path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

}  // namespace

pid_t StartWine(const std::vector<std::string>& argv, const std::string& workingDirectory,
                const std::string& displayName, const std::string& output, const std::string& errors) {
    ChildOptions options;
    options.argv = {winePath};
    options.workingDirectory = workingDirectory;
    options.display = displayName;
    options.argv.insert(options.argv.end(), argv.begin(), argv.end());
    options.output = OpenStreamFile(output);
    options.errors = OpenStreamFile(errors);
    const pid_t pid = StartChild(options);
    for (const int fd : {options.output, options.errors})
        if (fd >= 0) close(fd);
    return pid;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string WaitForLine(const std::string& path, const std::string& prefix, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        for (const std::string& line : ReadLines(path))
            if (line.rfind(prefix, 0) == 0) return line;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
}

pid_t StartWineOnTerminal(const std::vector<std::string>& argv, Terminal& terminal, const std::string& displayName,
                          const std::string& errors) {
    terminal.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal.master < 0 || grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0) return -1;
    const int side = open(ptsname(terminal.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (side < 0) return -1;
    ChildOptions options;
    options.argv = {winePath};
    options.newSession = true;
    options.controllingTerminal = side;
    options.input = side;
    options.output = side;
    options.errors = errors.empty() ? side : OpenStreamFile(errors);
    options.argv.insert(options.argv.end(), argv.begin(), argv.end());
    if (displayName.empty()) {
        options.withoutDisplay = true;
    } else {
        options.display = displayName;
    }
    const pid_t pid = StartChild(options);
    close(side);
    if (options.errors != side && options.errors >= 0) close(options.errors);
    return pid;
}

std::string TerminalText(const Terminal& terminal) {
    const std::string& raw = terminal.output;
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\x1B' && i + 1 < raw.size() && raw[i + 1] == '[') {
            i += 2;
            while (i < raw.size() && !(raw[i] >= '@' && raw[i] <= '~')) ++i;
            continue;
        }
        if (raw[i] != '\r' && raw[i] != ' ') text += raw[i];
    }
    return text;
}

bool WaitForTerminalText(Terminal& terminal, const std::string& wanted, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (TerminalText(terminal).find(wanted) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{terminal.master, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
        char bytes[4096];
        const ssize_t count = read(terminal.master, bytes, sizeof bytes);
        if (count <= 0) return false;  // every process holding the terminal has gone
        terminal.output.append(bytes, static_cast<std::size_t>(count));
    }
    return true;
}
