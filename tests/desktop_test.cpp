// The program on the desktop: the properties its window carries for task bars and window
// managers, and the session screen saver held off over a private session bus with a screen-saver
// service of the test's own, from start to every way the program ends.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "tests/session_bus.h"
#include "tests/x_session.h"
#include "text/program_icon.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace {

const std::string programPath = BITMAP_HELLO_PATH;

// How the program is to find the session bus.
enum class BusReach {
    address,           // DBUS_SESSION_BUS_ADDRESS names it
    runtimeDirectory,  // only XDG_RUNTIME_DIR/bus leads to it
};

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Children inherit ignored signals, and a test started in the background ignores SIGINT.
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) signal(signalNumber, SIG_DFL);
        char pattern[] = "/tmp/bitmap-hello-bus-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        ASSERT_TRUE(StartXServer(session)) << "Xvfb did not start";
    }

    void TearDown() override {
        KillProcess(program);
        StopScreenSaverService(service);
        StopSessionBus(bus);
        StopXSession(session);
        std::filesystem::remove_all(directory);
    }

    // A bus on XDG_RUNTIME_DIR/bus, with the service on it unless `withService` is false.
    void StartBus(BusReach reach, bool withService = true) {
        ASSERT_TRUE(StartSessionBus(bus, directory + "/bus")) << "dbus-daemon did not start";
        if (reach == BusReach::address) programBusAddress = bus.address;
        if (withService) {
            ASSERT_TRUE(StartScreenSaverService(service, bus)) << "the service did not get its name";
        }
    }

    // Nothing of the machine's own session may answer for the test's bus: the program's runtime
    // folder is the test's, and it has the bus address that the test gives it, or none.
    void StartProgram() {
        ChildOptions options;
        options.argv = {programPath};
        options.workingDirectory = "/";
        options.display = session.displayName;
        options.environment = EnvironmentWith(
            {"XDG_RUNTIME_DIR=" + directory, programBusAddress ? "DBUS_SESSION_BUS_ADDRESS=" + *programBusAddress
                                                               : std::string("DBUS_SESSION_BUS_ADDRESS")});
        program = StartChild(options);
    }

    // Answers the service's calls until `method` has come `count` times.
    bool ServeUntilCalled(const std::string& method, std::size_t count = 1, std::chrono::milliseconds limit = 5s) {
        return ServeUntil(service, limit, [&] { return CallsTo(service, method).size() >= count; });
    }

    std::optional<int> WaitForProgramExit(std::chrono::milliseconds limit = 5s) {
        const std::optional<int> status = WaitForExit(program, limit);
        if (status) program = -1;
        return status;
    }

    // The program's window showing its first frame, or None.
    Window WaitForGreeting() {
        const Window window = FindProgramWindow(session, program);
        if (window == None) return None;
        const FrameDifference difference = WaitForFrame(session.display, window, ExpectedGreetingFrame(0));
        EXPECT_EQ(difference.count, 0) << difference.sample;
        return window;
    }

    XSession session;
    SessionBus bus;
    ScreenSaverService service;
    pid_t program = -1;
    std::string directory;
    std::optional<std::string> programBusAddress;
};

std::string DescribeCalls(const ScreenSaverService& service) {
    std::string text;
    for (const ScreenSaverCall& call : service.calls)
        text += " " + call.method + "(" + call.application + ", " + std::to_string(call.cookie) + ") from " +
                call.sender + ";";
    return text.empty() ? " none" : text;
}

TEST_F(DesktopTest, WindowCarriesIconPidAndHost) {
    StartProgram();
    const Window window = WaitForGreeting();
    ASSERT_NE(window, None);

    const PropertyValue pid = ReadProperty(session.display, window, "_NET_WM_PID");
    EXPECT_EQ(pid.type, XA_CARDINAL);
    EXPECT_EQ(pid.items, std::vector<long>{program});

    utsname host{};
    ASSERT_EQ(uname(&host), 0);
    const PropertyValue machine = ReadProperty(session.display, window, "WM_CLIENT_MACHINE");
    EXPECT_EQ(machine.type, XA_STRING);
    EXPECT_EQ(machine.bytes, host.nodename);

    // Width, height, then width x height ARGB pixels, image after image to the very end. With no
    // window manager to show it, the icon may follow the first frame by a moment.
    PropertyValue icon = ReadProperty(session.display, window, "_NET_WM_ICON");
    for (const auto deadline = std::chrono::steady_clock::now() + 2s;
         icon.type == None && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(5ms);
        icon = ReadProperty(session.display, window, "_NET_WM_ICON");
    }
    EXPECT_EQ(icon.type, XA_CARDINAL);
    std::vector<int> sizes;
    std::size_t at = 0;
    while (at + 2 <= icon.items.size()) {
        const long width = icon.items[at], height = icon.items[at + 1];
        ASSERT_EQ(width, height) << "image at item " << at;
        ASSERT_GT(width, 0) << "image at item " << at;
        const std::size_t pixels = static_cast<std::size_t>(width * height);
        ASSERT_LE(at + 2 + pixels, icon.items.size()) << "image of " << width << " cut short";
        const IconImage expected = DrawProgramIcon(static_cast<int>(width));
        int wrong = 0;
        for (std::size_t i = 0; i < pixels; ++i) {
            if (static_cast<std::uint32_t>(icon.items[at + 2 + i]) != expected.argb[i]) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "pixels differing from the icon in the image of " << width;
        sizes.push_back(static_cast<int>(width));
        at += 2 + pixels;
    }
    EXPECT_EQ(at, icon.items.size()) << "items left over after the last image";
    for (const int size : {16, 32, 48})
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), size), sizes.end()) << "no image of " << size;
}

TEST_F(DesktopTest, InhibitsAtStartAndReleasesHowEverTheProgramEnds) {
    struct Case {
        const char* what;
        BusReach reach;
        KeyChord key;      // typed to end the program
        bool closeWindow;  // else a WM_DELETE_WINDOW message ends it
        int signalNumber;  // else this signal ends it
    };
    const Case cases[] = {
        {"Escape", BusReach::address, {XK_Escape}, false, 0},
        {"q, bus found in the runtime directory", BusReach::runtimeDirectory, {XK_q}, false, 0},
        {"close request", BusReach::address, {}, true, 0},
        {"SIGTERM", BusReach::address, {}, false, SIGTERM},
        {"SIGINT", BusReach::address, {}, false, SIGINT},
        {"SIGHUP", BusReach::runtimeDirectory, {}, false, SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartBus(c.reach);
        StartProgram();
        ASSERT_TRUE(ServeUntilCalled("Inhibit")) << "no Inhibit; calls:" << DescribeCalls(service);
        const ScreenSaverCall inhibit = CallsTo(service, "Inhibit")[0];
        EXPECT_EQ(inhibit.senderPid, program) << "Inhibit came from another process";
        EXPECT_EQ(inhibit.application, "bitmap-hello");
        EXPECT_FALSE(inhibit.reason.empty());

        const Window window = WaitForGreeting();
        ASSERT_NE(window, None);
        // Held while the program runs: nothing releases it before the end.
        EXPECT_FALSE(ServeUntilCalled("UnInhibit", 1, 300ms)) << "released while running";

        if (c.signalNumber != 0) {
            kill(program, c.signalNumber);
        } else if (c.closeWindow) {
            SendProtocolMessage(session.display, window, "WM_DELETE_WINDOW", CurrentTime);
        } else {
            TypeKey(session.display, c.key);
        }
        ASSERT_TRUE(ServeUntilCalled("UnInhibit")) << "no UnInhibit; calls:" << DescribeCalls(service);
        const ScreenSaverCall release = CallsTo(service, "UnInhibit")[0];
        EXPECT_EQ(release.cookie, inhibit.cookie);
        EXPECT_EQ(release.sender, inhibit.sender);

        const std::optional<int> status = WaitForProgramExit();
        if (c.signalNumber != 0) {
            EXPECT_TRUE(KilledBy(status, c.signalNumber)) << DescribeStatus(status);
        } else {
            EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
        }
        // Once the process is gone nothing more arrives: no second release, no stray call.
        ServeUntil(service, 100ms, [] { return false; });
        EXPECT_EQ(service.calls.size(), 2u) << "calls:" << DescribeCalls(service);

        KillProcess(program);
        StopScreenSaverService(service);
        StopSessionBus(bus);
        programBusAddress.reset();
        TakeXErrors();
    }
}

// A socket file that nobody listens on: what a crashed bus leaves behind.
std::string MakeDeadSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound ? "unix:path=" + path : "";
}

// A socket at `path` that listens but whose backlog is full: a blocking connect to it waits for
// as long as nobody accepts. The listener and the connections that fill it go into `held`.
std::string MakeFullSocket(const std::string& path, std::vector<int>& held) {
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0) return "";
    held.push_back(listener);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(listener, 0) != 0)
        return "";
    for (int i = 0; i < 64; ++i) {
        const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (client < 0) return "";
        held.push_back(client);
        if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return errno == EAGAIN ? "unix:path=" + path : "";
    }
    return "";
}

// A TCP listener on the loopback interface that accepts nothing by itself; its address as a bus
// address. The listener goes into `held`.
std::string MakeTcpListener(std::vector<int>& held, int& listener) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return "";
    held.push_back(listener);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return "";
    return "tcp:host=127.0.0.1,port=" + std::to_string(ntohs(address.sin_port));
}

TEST_F(DesktopTest, WithoutAScreenSaverOnTheBusTheProgramRunsAsUsual) {
    enum class Setting {
        noBus,
        deadSocket,
        fullSocket,
        tcpAddress,
        busWithoutService,
        serviceThatNeverAnswers,
        stoppedBus
    };
    struct Case {
        const char* what;
        Setting setting;
    };
    const Case cases[] = {
        {"no session bus", Setting::noBus},
        {"a bus socket nobody listens on", Setting::deadSocket},
        {"a bus socket whose backlog is full", Setting::fullSocket},
        {"a TCP address, never connected to", Setting::tcpAddress},
        {"a bus without the service", Setting::busWithoutService},
        {"a service that never answers", Setting::serviceThatNeverAnswers},
        {"a bus that accepts and never answers", Setting::stoppedBus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> held;
        int tcpListener = -1;
        if (c.setting == Setting::fullSocket) {
            const std::string address = MakeFullSocket(directory + "/bus", held);
            ASSERT_FALSE(address.empty());
            programBusAddress = address;
        } else if (c.setting == Setting::tcpAddress) {
            // A TCP bus would need a name lookup and a connect that nothing bounds (an address that
            // no packet reaches holds it for minutes), so the program must not even try.
            const std::string address = MakeTcpListener(held, tcpListener);
            ASSERT_FALSE(address.empty());
            programBusAddress = address;
        } else if (c.setting == Setting::deadSocket) {
            const std::string address = MakeDeadSocket(directory + "/bus");
            ASSERT_FALSE(address.empty());
            programBusAddress = address;
        } else if (c.setting != Setting::noBus) {
            StartBus(BusReach::address, c.setting == Setting::serviceThatNeverAnswers);
            service.answers = false;
            // Its socket still takes connections; nothing reads them.
            if (c.setting == Setting::stoppedBus) kill(bus.daemon, SIGSTOP);
        }
        StartProgram();
        if (c.setting == Setting::serviceThatNeverAnswers) {
            ASSERT_TRUE(ServeUntilCalled("Inhibit")) << "no Inhibit; calls:" << DescribeCalls(service);
        }

        // The window comes up as it does without any bus; the find's limit is well below what
        // an unbounded wait for the bus would take.
        const Window window = WaitForGreeting();
        ASSERT_NE(window, None);
        if (tcpListener >= 0) {
            pollfd pending = {tcpListener, POLLIN, 0};
            EXPECT_EQ(poll(&pending, 1, 0), 0) << "the program connected to the TCP bus address";
        }
        TypeKey(session.display, {XK_Escape});
        const std::optional<int> status = WaitForProgramExit();
        EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
        if (service.connection != nullptr) {
            // What was never granted is not released.
            ServeUntil(service, 100ms, [] { return false; });
            EXPECT_TRUE(CallsTo(service, "UnInhibit").empty()) << "calls:" << DescribeCalls(service);
        }

        KillProcess(program);
        StopScreenSaverService(service);
        if (c.setting == Setting::stoppedBus) kill(bus.daemon, SIGCONT);
        for (const int fd : held) close(fd);
        StopSessionBus(bus);
        std::filesystem::remove(directory + "/bus");
        programBusAddress.reset();
        TakeXErrors();
    }
}

}  // namespace
