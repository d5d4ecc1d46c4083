// The Windows executable and its packages as a Windows user meets them, under Wine: the resources
// read back the way Windows reads them, the header, the running window's DPI awareness and icon,
// the console when started as Explorer starts programs and when the console is all there is, the
// ZIP's contents, and the installer run, its program started and the uninstaller run.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "tests/expected_frame.h"
#include "tests/wine/wine_session.h"
#include "tests/x_session.h"
#include "text/program_icon.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

namespace {

const std::string programExe = BITMAP_HELLO_EXE;
const std::string windowedFailsExe = WINDOWED_FAILS_EXE;
const std::string resourceReaderExe = RESOURCE_READER_EXE;
const std::string guiLauncherExe = GUI_LAUNCHER_EXE;
// An older build for the upgrade tests: the key log tool, which has the program's window class and
// ends on its close request as the program does.
const std::string keylogExe = KEYLOG_EXE;
const std::string windowsBuild = WINDOWS_BUILD_DIR;
const std::string packageName = PACKAGE_NAME;
const std::string projectVersion = PROJECT_VERSION;

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether PATH starts a string somewhere in BYTES. A short sources folder such as /src also turns
// up inside the runtime's own relative file names (winpthreads/src/...), which are no leak.
bool HoldsPathAtAStart(const std::string& bytes, const std::string& path) {
    for (std::size_t at = bytes.find(path); at != std::string::npos; at = bytes.find(path, at + 1)) {
        const char before = at == 0 ? '\0' : bytes[at - 1];
        const bool insideAPath = std::isalnum(static_cast<unsigned char>(before)) != 0 || before == '/' ||
                                 before == '.' || before == '_' || before == '-';
        if (!insideAPath) return true;
    }
    return false;
}

// The Windows form of a path on the Linux side, through Wine's Z: drive.
std::string WindowsPath(const std::string& path) {
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

// Runs a Windows program to its end; its status, and its output in `output` (a file).
std::optional<int> RunWine(const std::vector<std::string>& argv, const std::string& output,
                           const std::string& displayName = "", std::chrono::milliseconds limit = 30s) {
    pid_t pid = StartWine(argv, "/", displayName, output);
    const std::optional<int> status = WaitForExit(pid, limit);
    if (!status) KillProcess(pid);
    return status;
}

std::map<std::string, std::string> ReadValues(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> values;
    for (const std::string& line : lines) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos && line.rfind("manifest:", 0) != 0)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

std::string ManifestOf(const std::vector<std::string>& lines) {
    std::string manifest;
    for (const std::string& line : lines)
        if (line.rfind("manifest:", 0) == 0) manifest += line.substr(9) + "\n";
    return manifest;
}

// The text of the first element named `element` in `xml`, spaces around it removed; "" if none.
std::string ElementText(const std::string& xml, const std::string& element) {
    const std::size_t open = xml.find("<" + element);
    if (open == std::string::npos) return "";
    const std::size_t start = xml.find('>', open);
    const std::size_t end = xml.find("</" + element, start);
    if (start == std::string::npos || end == std::string::npos) return "";
    std::string text = xml.substr(start + 1, end - start - 1);
    text.erase(0, text.find_first_not_of(" \n"));
    text.erase(text.find_last_not_of(" \n") + 1);
    return text;
}

std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// The names of the DLLs a 64-bit image imports from, in lower case, read from its import table.
std::set<std::string> ImportedDlls(const std::string& image) {
    const std::size_t pe = LittleEndian(image, 0x3C, 4);
    const std::size_t optional = pe + 24;
    const std::size_t sections = optional + LittleEndian(image, pe + 20, 2);
    const std::size_t sectionCount = LittleEndian(image, pe + 6, 2);
    const auto offsetOf = [&](std::uint32_t rva) -> std::size_t {
        for (std::size_t i = 0; i < sectionCount; ++i) {
            const std::size_t header = sections + i * 40;
            const std::uint32_t start = LittleEndian(image, header + 12, 4);
            const std::uint32_t length =
                std::max(LittleEndian(image, header + 8, 4), LittleEndian(image, header + 16, 4));
            if (rva >= start && rva < start + length) return rva - start + LittleEndian(image, header + 20, 4);
        }
        return std::string::npos;
    };
    std::set<std::string> dlls;
    // The second data directory of a 64-bit optional header: the import descriptors, 20 bytes
    // each, ended by an empty one; the name's address is the fourth field.
    std::size_t descriptor = offsetOf(LittleEndian(image, optional + 112 + 8, 4));
    for (; descriptor != std::string::npos && LittleEndian(image, descriptor + 12, 4) != 0; descriptor += 20) {
        const std::size_t name = offsetOf(LittleEndian(image, descriptor + 12, 4));
        if (name == std::string::npos) break;
        std::string dll = image.substr(name, image.find('\0', name) - name);
        std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return std::tolower(c); });
        dlls.insert(dll);
    }
    return dlls;
}

std::string CachedValue(const std::string& cache, const std::string& name) {
    std::ifstream in(cache);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) return line.substr(line.find('=') + 1);
    return "";
}

const std::string installerExe = windowsBuild + "/" + packageName + "-setup.exe";
const std::string uninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\bitmap-hello";

// What the installer puts in place for the one user of the prefix (named as on the Linux side).
struct Installation {
    std::filesystem::path folder;
    std::filesystem::path exe;
    std::filesystem::path uninstaller;
    std::filesystem::path shortcut;
    std::string windowsFolder;  // the folder as Windows names it, on drive C:
};

Installation InstallationOfThePrefix() {
    std::filesystem::path profile;
    for (const auto& entry : std::filesystem::directory_iterator(wine.prefix + "/drive_c/users"))
        if (entry.path().filename() != "Public") profile = entry.path();
    const std::filesystem::path folder = profile / "AppData/Local/Programs/bitmap-hello";
    return {folder, folder / "bitmap-hello.exe", folder / "uninstall.exe",
            profile / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/bitmap-hello.lnk",
            "C:\\users\\" + profile.filename().string() + "\\AppData\\Local\\Programs\\bitmap-hello"};
}

// The uninstaller copies itself away and returns at once; the copy does the removing. Waits for
// the folder and the shortcut to go.
void WaitUntilUninstalled(const Installation& installation) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((std::filesystem::exists(installation.folder) || std::filesystem::exists(installation.shortcut)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
}

class WineReleaseTest : public ::testing::Test {
protected:
    void TearDown() override {
        EndWineProcesses(wine);
        ClearScratch(scratch);
        if (session.server > 0) StopXSession(session);
    }

    void StartSession() {
        ASSERT_TRUE(StartXServer(session)) << "Xvfb did not start";
        ASSERT_TRUE(StartWindowManager(session)) << "openbox did not start";
    }

    pid_t Start(const std::vector<std::string>& argv) {
        return KeepChild(scratch, StartWine(argv, "/", session.displayName));
    }

    std::optional<int> WaitForEnd(pid_t pid, std::chrono::milliseconds limit = 10s) {
        return WaitForKeptChild(scratch, pid, limit);
    }

    // The windows the window manager shows, with their names.
    std::vector<std::pair<Window, std::string>> ShownWindows() {
        std::vector<std::pair<Window, std::string>> shown;
        const PropertyValue list = ReadProperty(X(), DefaultRootWindow(X()), "_NET_CLIENT_LIST");
        for (const long item : list.items) {
            const auto window = static_cast<Window>(item);
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(X(), window, &attributes) || attributes.map_state != IsViewable) continue;
            shown.emplace_back(window, ReadProperty(X(), window, "_NET_WM_NAME").bytes);
        }
        TakeXErrors();  // a window may go between the list and the question
        return shown;
    }

    // The first shown window named `wanted` (or, unless `whole`, whose name holds it), polled
    // for; None after `limit`.
    Window WaitForShownWindow(const std::string& wanted, bool whole, std::chrono::milliseconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            for (const auto& [window, name] : ShownWindows())
                if (whole ? name == wanted : name.find(wanted) != std::string::npos) return window;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return None;
    }

    void Focus(Window window) {
        XSetInputFocus(X(), window, RevertToParent, CurrentTime);
        XSync(X(), False);
        std::this_thread::sleep_for(200ms);  // Wine activates its window on FocusIn
    }

    Display* X() { return session.display; }

    XSession session;
    Scratch scratch;
};

TEST_F(WineReleaseTest, ResourcesReadBackAsWindowsReadsThem) {
    const std::string output = wine.directory + "/resources.txt";
    const std::optional<int> status = RunWine({resourceReaderExe, "file", WindowsPath(programExe)}, output);
    ASSERT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    const std::vector<std::string> lines = ReadLines(output);
    const std::map<std::string, std::string> values = ReadValues(lines);

    EXPECT_EQ(values.at("icon"), "16,24,32,48,64,256");
    const std::map<std::string, std::string> expected = {
        {"FixedFileVersion", projectVersion + ".0"},
        {"FileVersion", projectVersion},
        {"ProductVersion", projectVersion},
        {"ProductName", "bitmap-hello"},
        {"InternalName", "bitmap-hello"},
        {"OriginalFilename", "bitmap-hello.exe"},
        {"FileDescription", PROJECT_DESCRIPTION},
        {"CompanyName", "bitmap-hello developers"},
        {"LegalCopyright", "Copyright \u00A9 2026 the bitmap-hello developers"},
    };
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(values.count(name)) << name << " missing from the version record";
        EXPECT_EQ(values.at(name), value) << name;
    }

    const std::string manifest = ManifestOf(lines);
    EXPECT_EQ(ElementText(manifest, "dpiAwareness"), "PerMonitorV2, PerMonitor");
    EXPECT_EQ(ElementText(manifest, "dpiAware"), "true/pm");
    EXPECT_EQ(ElementText(manifest, "longPathAware"), "true");
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
    // Windows 7, 8, 8.1, 10 and 11.
    for (const char* os : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + os + "\"/>"), std::string::npos) << os;
}

TEST_F(WineReleaseTest, HeaderVersionStampAndNoDebugInformationInside) {
    const std::string exe = ReadWholeFile(programExe);
    ASSERT_GT(exe.size(), 0x40u);
    const std::size_t pe = LittleEndian(exe, 0x3C, 4);
    ASSERT_EQ(exe.substr(pe, 4), std::string("PE\0\0", 4));
    const std::size_t optional = pe + 24;
    ASSERT_EQ(LittleEndian(exe, optional, 2), 0x20Bu) << "not a 64-bit image";
    const std::string major = projectVersion.substr(0, projectVersion.find('.'));
    const std::string minor =
        projectVersion.substr(major.size() + 1, projectVersion.find('.', major.size() + 1) - major.size() - 1);
    EXPECT_EQ(LittleEndian(exe, optional + 44, 2), std::stoul(major)) << "major image version";
    EXPECT_EQ(LittleEndian(exe, optional + 46, 2), std::stoul(minor)) << "minor image version";
    EXPECT_EQ(LittleEndian(exe, optional + 68, 2), 3u) << "console subsystem";
    // The time stamp the build was configured with, not the time of the link.
    const std::string epoch = CachedValue(windowsBuild + "/CMakeCache.txt", "BITMAP_HELLO_LINK_EPOCH");
    ASSERT_FALSE(epoch.empty());
    EXPECT_EQ(LittleEndian(exe, pe + 8, 4), std::stoul(epoch));

    EXPECT_EQ(exe.find(".debug_info"), std::string::npos);
    EXPECT_FALSE(HoldsPathAtAStart(exe, PROJECT_SOURCE_DIR)) << "a source path in the executable";
    EXPECT_NE(exe.find("bitmap-hello.exe.debug"), std::string::npos) << "no link to the debug information";
    EXPECT_NE(ReadWholeFile(programExe + ".debug").find(".debug_info"), std::string::npos);
}

// Nothing needs to be beside the executable: the compiler's runtime and the stack protector's
// support library are linked in, and only DLLs that every Windows has are imported.
TEST_F(WineReleaseTest, ImportsOnlyWindowsOwnDllsAndCarriesTheStackProtector) {
    const std::set<std::string> windowsDlls = {"advapi32.dll", "gdi32.dll",  "kernel32.dll", "msvcrt.dll",
                                               "opengl32.dll", "user32.dll", "winmm.dll"};
    const std::set<std::string> imported = ImportedDlls(ReadWholeFile(programExe));
    EXPECT_TRUE(imported.count("kernel32.dll")) << "no import table read";
    for (const std::string& dll : imported) EXPECT_TRUE(windowsDlls.count(dll)) << dll << " is not part of Windows";
    EXPECT_NE(ReadWholeFile(programExe + ".debug").find("__stack_chk_guard"), std::string::npos)
        << "built without the stack protector";
}

TEST_F(WineReleaseTest, RunningWindowIsPerMonitorAwareAndShowsTheProgramIcon) {
    StartSession();
    const pid_t pid = Start({programExe});
    const Window window = FindProgramWindow(session, pid, 20s);
    ASSERT_NE(window, None) << "no window";

    const std::string output = wine.directory + "/awareness.txt";
    const std::optional<int> status = RunWine({resourceReaderExe, "window"}, output, session.displayName);
    ASSERT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    const std::map<std::string, std::string> values = ReadValues(ReadLines(output));
    // Wine takes the manifest's PerMonitorV2 as per monitor (2) without the version 2 refinements.
    EXPECT_EQ(values.at("awareness"), "2") << "per monitor";

    // _NET_WM_ICON: width, height, then rows of ARGB, for each image the window offers.
    const PropertyValue icon = ReadProperty(X(), window, "_NET_WM_ICON");
    std::set<int> matching;
    for (std::size_t at = 0; at + 2 <= icon.items.size();) {
        const auto width = static_cast<std::size_t>(icon.items[at]);
        const auto height = static_cast<std::size_t>(icon.items[at + 1]);
        if (width == 0 || at + 2 + width * height > icon.items.size()) break;
        const IconImage drawn = DrawProgramIcon(static_cast<int>(width));
        bool same = width == height;
        for (std::size_t i = 0; same && i < width * height; ++i)
            same = (static_cast<std::uint32_t>(icon.items[at + 2 + i]) & 0xFFFFFFFF) == drawn.argb[i];
        if (same) matching.insert(static_cast<int>(width));
        at += 2 + width * height;
    }
    EXPECT_EQ(matching, (std::set<int>{16, 32})) << icon.items.size() << " items in _NET_WM_ICON";
}

// As Explorer starts it: the console made for it stays out of sight while the window is open,
// and the window works as when started from a console.
TEST_F(WineReleaseTest, StartedLikeFromExplorerItsOwnConsoleStaysOutOfSight) {
    StartSession();
    const pid_t launcher = Start({guiLauncherExe, WindowsPath(programExe)});
    const Window window = WaitForShownWindow("bitmap-hello", true);
    ASSERT_NE(window, None) << "no window";
    const FrameDifference first = WaitForFrame(X(), window, ExpectedGreetingFrame(0), 10s);
    ASSERT_EQ(first.count, 0) << first.sample;
    for (const auto& [shown, name] : ShownWindows()) EXPECT_EQ(shown, window) << "also shown: \"" << name << "\"";

    Focus(window);
    TypeKey(X(), {XK_Up});
    const FrameDifference stepped = WaitForFrame(X(), window, ExpectedGreetingFrame(1), 5s);
    EXPECT_EQ(stepped.count, 0) << stepped.sample;
    TypeKey(X(), {XK_q});
    const std::optional<int> status = WaitForEnd(launcher);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
}

// When no window can be had after all, the hidden console comes back to be typed into.
TEST_F(WineReleaseTest, StartedLikeFromExplorerWithoutAWindowItsConsoleComesBack) {
    StartSession();
    const pid_t launcher = Start({guiLauncherExe, WindowsPath(windowedFailsExe)});
    // The console's title is the path of the program it was made for.
    const Window console = WaitForShownWindow("bitmap-hello-windowed-fails.exe", false);
    ASSERT_NE(console, None) << "no console window shown";
    // Shown first by Wine, then hidden and shown again: the keys must reach it once it is back.
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(WaitForShownWindow("bitmap-hello-windowed-fails.exe", false, 5s), console);
    Focus(console);
    TypeKey(X(), {XK_q});
    const std::optional<int> status = WaitForEnd(launcher);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
}

// Started from a console window that a shell shares with it: that console stays in sight.
TEST_F(WineReleaseTest, StartedFromASharedConsoleWindowThatConsoleStays) {
    StartSession();
    const pid_t console = Start({"wineconsole", "cmd", "/c", WindowsPath(programExe)});
    const Window window = WaitForShownWindow("bitmap-hello", true);
    ASSERT_NE(window, None) << "no window";
    const FrameDifference first = WaitForFrame(X(), window, ExpectedGreetingFrame(0), 10s);
    ASSERT_EQ(first.count, 0) << first.sample;
    std::vector<std::string> names;
    for (const auto& [shown, name] : ShownWindows()) names.push_back(name);
    EXPECT_EQ(names.size(), 2u) << "the program's window and the console's; shown: " << ::testing::PrintToString(names);
    Focus(window);
    TypeKey(X(), {XK_q});
    const std::optional<int> status = WaitForEnd(console);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
}

// Without any display: the keys come from the console, Escape as well as q, though Wine's console
// reports Escape with no character.
TEST_F(WineReleaseTest, WithoutADisplayEscapeAndQInTheConsoleEndItWithStatusZero) {
    for (const std::string key : {"\x1B", "q"}) {
        Terminal terminal;
        pid_t pid = StartWineOnTerminal({programExe}, terminal);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(write(terminal.master, key.data(), key.size()), static_cast<ssize_t>(key.size()));
        const std::optional<int> status = WaitForExit(pid, 30s);
        if (!status) KillProcess(pid);
        EXPECT_TRUE(ExitedWith(status, 0)) << (key == "q" ? "q: " : "Escape: ") << DescribeStatus(status);
        close(terminal.master);
        EndWineProcesses(wine);
    }
}

TEST_F(WineReleaseTest, ZipHoldsTheExecutableTheLicenceAndTheReadme) {
    const std::string zip = windowsBuild + "/" + packageName + ".zip";
    ASSERT_TRUE(std::filesystem::exists(zip))
        << zip << " missing: cmake --build " << windowsBuild << " --target windows_packages";
    const std::filesystem::path unpacked = std::filesystem::path(wine.directory) / "zip";
    std::filesystem::create_directories(unpacked);
    pid_t pid = StartProcess({CMAKE_COMMAND, "-E", "tar", "xf", zip}, unpacked.string(), "", true);
    ASSERT_TRUE(ExitedWith(WaitForExit(pid, 30s), 0));
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(unpacked))
        if (entry.is_regular_file()) files.insert(std::filesystem::relative(entry.path(), unpacked).string());
    const std::string top = packageName + "/";
    EXPECT_EQ(files, (std::set<std::string>{top + "bitmap-hello.exe", top + "LICENSE.txt", top + "README.txt"}));
    EXPECT_TRUE(ReadWholeFile((unpacked / top / "bitmap-hello.exe").string()) == ReadWholeFile(programExe))
        << "the ZIP holds another build of the executable";
    const std::string licence = ReadWholeFile((unpacked / top / "LICENSE.txt").string());
    EXPECT_NE(licence.find("MIT License\r\n"), std::string::npos) << "the licence, with Windows line ends";
}

// The installer run silently as a user without administrator rights would, its program started
// from where it was put, then the uninstaller.
TEST_F(WineReleaseTest, InstallerInstallsForTheUserAndTheUninstallerRemovesEverything) {
    ASSERT_TRUE(std::filesystem::exists(installerExe))
        << installerExe << " missing: cmake --build " << windowsBuild << " --target windows_packages";
    // 64-bit, like the program: a 32-bit installer would need a 32-bit Wine here.
    const std::string header = ReadWholeFile(installerExe).substr(0, 0x400);
    const std::size_t pe = LittleEndian(header, 0x3C, 4);
    ASSERT_EQ(header.substr(pe, 4), std::string("PE\0\0", 4));
    EXPECT_EQ(LittleEndian(header, pe + 4, 2), 0x8664u) << "not an x86-64 installer";

    // Every Wine program of the test on the one display, Wine's desktop process included.
    StartSession();
    const std::optional<int> installed =
        RunWine({installerExe, "/S"}, wine.directory + "/install.txt", session.displayName);
    ASSERT_TRUE(ExitedWith(installed, 0)) << DescribeStatus(installed);

    const auto [folder, exe, uninstaller, shortcut, windowsFolder] = InstallationOfThePrefix();
    ASSERT_TRUE(std::filesystem::exists(exe)) << exe;
    EXPECT_TRUE(ReadWholeFile(exe.string()) == ReadWholeFile(programExe))
        << "another build of the executable installed";
    EXPECT_TRUE(std::filesystem::exists(folder / "LICENSE.txt"));
    EXPECT_TRUE(std::filesystem::exists(uninstaller));
    EXPECT_TRUE(std::filesystem::exists(shortcut)) << shortcut;

    const std::string entry = wine.directory + "/uninstall-entry.txt";
    ASSERT_TRUE(ExitedWith(RunWine({"reg", "query", uninstallKey}, entry, session.displayName), 0))
        << "no entry in Apps & features";
    const std::map<std::string, std::string> expected = {
        {"DisplayName", "bitmap-hello"},
        {"DisplayVersion", projectVersion},
        {"DisplayIcon", "bitmap-hello\\bitmap-hello.exe,0"},
        {"UninstallString", "bitmap-hello\\uninstall.exe\""},
    };
    const std::vector<std::string> lines = ReadLines(entry);
    for (const auto& wanted : expected) {
        const bool found = std::any_of(lines.begin(), lines.end(), [&wanted](const std::string& line) {
            return line.find(wanted.first) != std::string::npos && line.find(wanted.second) != std::string::npos;
        });
        EXPECT_TRUE(found) << wanted.first << " should hold " << wanted.second;
    }

    const pid_t pid = Start({exe.string()});
    const Window window = FindProgramWindow(session, pid, 20s);
    ASSERT_NE(window, None) << "the installed program shows no window";
    Focus(window);
    TypeKey(X(), {XK_q});
    const std::optional<int> status = WaitForEnd(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);

    ASSERT_TRUE(
        ExitedWith(RunWine({uninstaller.string(), "/S"}, wine.directory + "/uninstall.txt", session.displayName), 0));
    WaitUntilUninstalled(InstallationOfThePrefix());
    EXPECT_FALSE(std::filesystem::exists(folder)) << "left behind: " << folder;
    EXPECT_FALSE(std::filesystem::exists(shortcut)) << "left behind: " << shortcut;
    EXPECT_TRUE(ExitedWith(RunWine({"reg", "query", uninstallKey}, entry, session.displayName), 1))
        << "the Apps & features entry stays";
}

// A silent upgrade and a silent uninstall while the program runs from the install folder: each
// closes it through its close request, waits for it to end, then does its work.
TEST_F(WineReleaseTest, SilentUpgradeAndUninstallCloseTheRunningProgramFirst) {
    StartSession();
    ASSERT_TRUE(ExitedWith(RunWine({installerExe, "/S"}, wine.directory + "/install.txt", session.displayName), 0));
    const Installation installation = InstallationOfThePrefix();
    std::filesystem::copy_file(keylogExe, installation.exe, std::filesystem::copy_options::overwrite_existing);
    const pid_t older = Start({installation.exe.string()});
    ASSERT_NE(FindProgramWindow(session, older, 20s), None) << "the older build shows no window";

    const std::optional<int> upgraded =
        RunWine({installerExe, "/S"}, wine.directory + "/upgrade.txt", session.displayName, 60s);
    EXPECT_TRUE(ExitedWith(upgraded, 0)) << DescribeStatus(upgraded);
    const std::optional<int> olderStatus = WaitForEnd(older);
    EXPECT_TRUE(ExitedWith(olderStatus, 0)) << "the running copy is " << DescribeStatus(olderStatus);
    EXPECT_TRUE(ReadWholeFile(installation.exe.string()) == ReadWholeFile(programExe)) << "the older build stays";

    const pid_t running = Start({installation.exe.string()});
    ASSERT_NE(FindProgramWindow(session, running, 20s), None) << "the installed program shows no window";
    ASSERT_TRUE(ExitedWith(
        RunWine({installation.uninstaller.string(), "/S"}, wine.directory + "/uninstall.txt", session.displayName), 0));
    const std::optional<int> status = WaitForEnd(running, 30s);
    EXPECT_TRUE(ExitedWith(status, 0)) << "the running program is " << DescribeStatus(status);
    WaitUntilUninstalled(installation);
    EXPECT_FALSE(std::filesystem::exists(installation.folder)) << "left behind: " << installation.folder;
    EXPECT_FALSE(std::filesystem::exists(installation.shortcut)) << "left behind: " << installation.shortcut;
    EXPECT_TRUE(
        ExitedWith(RunWine({"reg", "query", uninstallKey}, wine.directory + "/entry.txt", session.displayName), 1))
        << "the Apps & features entry stays";
}

// The interactive installer, through its pages by the keyboard, meets the program running from
// the install folder when it comes to install: it asks for it to be closed, then goes on (Retry)
// or ends with status 1 and nothing changed (Cancel).
TEST_F(WineReleaseTest, InteractiveInstallerAsksForARunningCopyToBeClosed) {
    StartSession();
    const std::string caption = "bitmap-hello " + projectVersion + " Setup";
    for (const bool retry : {true, false}) {
        const char* what = retry ? "Retry" : "Cancel";
        ASSERT_TRUE(ExitedWith(RunWine({installerExe, "/S"}, wine.directory + "/install.txt", session.displayName), 0));
        const Installation installation = InstallationOfThePrefix();
        std::filesystem::copy_file(keylogExe, installation.exe, std::filesystem::copy_options::overwrite_existing);
        const pid_t older = Start({installation.exe.string()});
        const Window olderWindow = FindProgramWindow(session, older, 20s);
        ASSERT_NE(olderWindow, None) << what << ": the older build shows no window";

        const pid_t installer = Start({installerExe});
        for (const char* page : {": License Agreement", ": Installation Folder"}) {
            const Window shown = WaitForShownWindow(caption + page, true);
            ASSERT_NE(shown, None) << what << ": no page" << page;
            Focus(shown);
            TypeKey(X(), {XK_Return});
        }
        // The question is a message box under the installer's own name.
        const Window question = WaitForShownWindow(caption, true);
        ASSERT_NE(question, None) << what << ": the running copy was not noticed";
        if (retry) {
            SendProtocolMessage(X(), olderWindow, "WM_DELETE_WINDOW");
            EXPECT_TRUE(ExitedWith(WaitForEnd(older), 0)) << what << ": the older build did not close";
        }
        Focus(question);
        TypeKey(X(), {static_cast<unsigned long>(retry ? XK_Return : XK_Escape)});
        if (retry) {
            const Window completed = WaitForShownWindow(caption + ": Completed", true);
            ASSERT_NE(completed, None) << what << ": the installation did not complete";
            Focus(completed);
            TypeKey(X(), {XK_Return});
        }
        const std::optional<int> status = WaitForEnd(installer, 20s);
        EXPECT_TRUE(ExitedWith(status, retry ? 0 : 1)) << what << ": the installer is " << DescribeStatus(status);
        EXPECT_TRUE(ReadWholeFile(installation.exe.string()) == ReadWholeFile(retry ? programExe : keylogExe))
            << what << ": the wrong build installed";
        if (!retry) {
            EXPECT_TRUE(ProcessRunning(older)) << what << ": the older build was closed all the same";
        }

        ClearScratch(scratch);
        EndWineProcesses(wine);
        ASSERT_TRUE(ExitedWith(
            RunWine({installation.uninstaller.string(), "/S"}, wine.directory + "/uninstall.txt", session.displayName),
            0));
        WaitUntilUninstalled(installation);
    }
}

// A copy that does not answer its close request (stopped here): the silent installer and
// uninstaller leave everything as it was and fail, rather than report success with the old files
// or an executable that nothing will remove.
TEST_F(WineReleaseTest, SilentUpgradeAndUninstallFailAndChangeNothingWhenTheProgramWillNotClose) {
    StartSession();
    ASSERT_TRUE(ExitedWith(RunWine({installerExe, "/S"}, wine.directory + "/install.txt", session.displayName), 0));
    const Installation installation = InstallationOfThePrefix();
    std::filesystem::copy_file(keylogExe, installation.exe, std::filesystem::copy_options::overwrite_existing);
    pid_t older = Start({installation.exe.string()});
    ASSERT_NE(FindProgramWindow(session, older, 20s), None) << "the older build shows no window";
    ASSERT_EQ(kill(older, SIGSTOP), 0);

    const std::optional<int> upgraded =
        RunWine({installerExe, "/S"}, wine.directory + "/upgrade.txt", session.displayName, 60s);
    EXPECT_TRUE(upgraded && WIFEXITED(*upgraded) && WEXITSTATUS(*upgraded) != 0)
        << "the upgrade is " << DescribeStatus(upgraded);
    EXPECT_TRUE(ReadWholeFile(installation.exe.string()) == ReadWholeFile(keylogExe)) << "the older build replaced";
    // In place (_?=), so that the uninstaller's own status shows.
    const std::optional<int> uninstalled =
        RunWine({installation.uninstaller.string(), "/S", "_?=" + installation.windowsFolder},
                wine.directory + "/uninstall.txt", session.displayName, 60s);
    EXPECT_TRUE(uninstalled && WIFEXITED(*uninstalled) && WEXITSTATUS(*uninstalled) != 0)
        << "the uninstall is " << DescribeStatus(uninstalled);
    EXPECT_TRUE(std::filesystem::exists(installation.exe)) << "removed while it runs";
    EXPECT_TRUE(std::filesystem::exists(installation.shortcut)) << "the shortcut removed";
    EXPECT_TRUE(
        ExitedWith(RunWine({"reg", "query", uninstallKey}, wine.directory + "/entry.txt", session.displayName), 0))
        << "the Apps & features entry removed";

    // Left as it was for the tests after this one.
    KillKeptChild(scratch, older);
    EndWineProcesses(wine);
    ASSERT_TRUE(ExitedWith(
        RunWine({installation.uninstaller.string(), "/S"}, wine.directory + "/uninstall.txt", session.displayName), 0));
    WaitUntilUninstalled(installation);
}

}  // namespace
