// The session screen saver held off over the session bus with libdbus, on the calling thread and
// without a main loop: the only traffic is the bus's Hello and one call at start, and one message
// at the end. No window system here; may touch the session part of the POSIX state record.
#include "platform/deadline.h"
#include "platform/linux_dbus_functions.h"
#include "platform/posix_platform.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* screenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char* screenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* screenSaverInterface = "org.freedesktop.ScreenSaver";
constexpr const char* inhibitingApplication = "bitmap-hello";
constexpr const char* inhibitReason = "Showing its window";

// Everything on the bus at start-up, from connecting to the answer to Inhibit, waits at most this
// long in all: a local bus answers within a millisecond, and one that hangs must not hold up the
// window.
constexpr std::chrono::milliseconds busStartLimit{250};
// The bytes written from a signal handler wait at most this long for room in the socket.
constexpr int signalWriteTimeoutMs = 100;
// Outside what libdbus numbers its own messages with on this short-lived connection.
constexpr dbus_uint32_t signalMessageSerial = 0x7FFF'FFFF;

LinuxSessionInhibit& inhibit = posix.sessionInhibit;
volatile sig_atomic_t& releasePending = posix.sessionReleasePending;

// A local socket of the bus: a file path, or a name in the abstract namespace.
struct BusSocket {
    std::string name;
    bool abstract = false;
};

// The first local socket that `address` lists; none for other kinds of address (a TCP address
// needs a name lookup and a connect that nothing bounds, and some kinds start a bus).
bool LocalBusSocket(const char* address, BusSocket& socket) {
    DBusAddressEntry** entries = nullptr;
    int count = 0;
    DBusError error;
    dbus_error_init(&error);
    const bool parsed = dbus_parse_address(address, &entries, &count, &error);
    dbus_error_free(&error);
    if (!parsed) return false;
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        if (std::strcmp(dbus_address_entry_get_method(entries[i]), "unix") != 0) continue;
        const char* path = dbus_address_entry_get_value(entries[i], "path");
        const char* abstract = dbus_address_entry_get_value(entries[i], "abstract");
        if (path != nullptr) socket = {path, false};
        if (path == nullptr && abstract != nullptr) socket = {abstract, true};
        found = path != nullptr || abstract != nullptr;
    }
    dbus_address_entries_free(entries);
    return found;
}

// Whether the socket takes a connection at once. libdbus connects without a bound, and a bus
// whose backlog is full would hold it there; a non-blocking local connect answers at once.
bool TakesConnection(const BusSocket& bus) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::size_t offset = bus.abstract ? 1 : 0;
    if (bus.name.empty() || bus.name.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, bus.name.data(), bus.name.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + bus.name.size() + (bus.abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return connected;
}

// The session bus as its clients find it: the address given in the environment, else the socket
// in the user's runtime directory; "" unless it is a local socket taking connections now. libdbus
// is loaded once a bus is named.
std::string SessionBusAddress() {
    BusSocket bus;
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (given != nullptr && given[0] != '\0') {
        if (!LinuxLoadDBusFunctions() || !LocalBusSocket(given, bus)) return "";
    } else if (runtime != nullptr && runtime[0] != '\0') {
        bus = {std::string(runtime) + "/bus", false};
        struct stat status = {};
        if (stat(bus.name.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return "";
    } else {
        return "";
    }
    if (!TakesConnection(bus) || !LinuxLoadDBusFunctions()) return "";
    char* escaped = dbus_address_escape_value(bus.name.c_str());
    if (escaped == nullptr) return "";
    std::string address = std::string(bus.abstract ? "unix:abstract=" : "unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

// Sends `message` (consumed) and waits for its reply until `deadline`; nullptr on an error or timeout.
DBusMessage* CallAndWait(DBusConnection* connection, DBusMessage* message, Deadline deadline) {
    if (message == nullptr) return nullptr;
    DBusError error;
    dbus_error_init(&error);
    const int left = MsLeft(deadline);
    DBusMessage* reply =
        left > 0 ? dbus_connection_send_with_reply_and_block(connection, message, left, &error) : nullptr;
    dbus_message_unref(message);
    dbus_error_free(&error);
    return reply;
}

// NOTE: libdbus waits without a limit for the authentication of a new connection, even inside
// dbus_connection_send_with_reply_and_block with a timeout: a bus that accepts the connection and
// never answers (a stopped daemon) would hold the program for ever. Driving it here bounds that.
bool AuthenticateOnBus(DBusConnection* connection, Deadline deadline) {
    while (!dbus_connection_get_is_authenticated(connection)) {
        const int left = MsLeft(deadline);
        if (left == 0 || !dbus_connection_read_write(connection, left)) return false;
    }
    return true;
}

// NOTE: dbus_bus_register waits up to libdbus's default of 25 s for a bus that does not answer;
// sending Hello ourselves bounds the wait.
bool RegisterOnBus(DBusConnection* connection, Deadline deadline) {
    DBusMessage* reply = CallAndWait(
        connection, dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"),
        deadline);
    if (reply == nullptr) return false;
    const char* name = nullptr;
    const bool named = dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
                       dbus_bus_set_unique_name(connection, name);
    dbus_message_unref(reply);
    return named;
}

DBusMessage* NewScreenSaverCall(const char* method) {
    DBusMessage* message =
        dbus_message_new_method_call(screenSaverService, screenSaverPath, screenSaverInterface, method);
    // A screen saver that is not running is not started for us.
    if (message != nullptr) dbus_message_set_auto_start(message, FALSE);
    return message;
}

DBusMessage* NewUnInhibit(dbus_uint32_t cookie) {
    DBusMessage* message = NewScreenSaverCall("UnInhibit");
    if (message == nullptr) return nullptr;
    dbus_message_set_no_reply(message, TRUE);
    if (!dbus_message_append_args(message, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID)) {
        dbus_message_unref(message);
        return nullptr;
    }
    return message;
}

bool AskToInhibit(Deadline deadline) {
    DBusMessage* call = NewScreenSaverCall("Inhibit");
    if (call == nullptr) return false;
    const char* application = inhibitingApplication;
    const char* reason = inhibitReason;
    if (!dbus_message_append_args(call, DBUS_TYPE_STRING, &application, DBUS_TYPE_STRING, &reason, DBUS_TYPE_INVALID)) {
        dbus_message_unref(call);
        return false;
    }
    DBusMessage* reply = CallAndWait(inhibit.connection, call, deadline);
    if (reply == nullptr) return false;
    dbus_uint32_t cookie = 0;
    const bool granted = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
                         dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
    dbus_message_unref(reply);
    if (!granted) return false;
    inhibit.cookie = cookie;
    inhibit.held = true;
    return true;
}

// Marshals the UnInhibit that a signal handler writes.
void PrepareSignalRelease() {
    DBusMessage* message = NewUnInhibit(inhibit.cookie);
    if (message == nullptr) return;
    dbus_message_set_serial(message, signalMessageSerial);
    const bool marshalled = dbus_message_marshal(message, &inhibit.releaseBytes, &inhibit.releaseLength);
    dbus_message_unref(message);
    if (!marshalled || !dbus_connection_get_socket(inhibit.connection, &inhibit.socket)) return;
    releasePending = 1;
}

void CloseBus() {
    if (inhibit.connection != nullptr) {
        dbus_connection_close(inhibit.connection);
        dbus_connection_unref(inhibit.connection);
    }
    if (inhibit.releaseBytes != nullptr) dbus_free(inhibit.releaseBytes);
    inhibit = LinuxSessionInhibit{};
}

}  // namespace

void LinuxInhibitSessionScreenSaver() {
    if (inhibit.connection != nullptr) return;
    const std::string address = SessionBusAddress();
    if (address.empty()) return;
    const Deadline deadline = DeadlineAfter(busStartLimit);
    DBusError error;
    dbus_error_init(&error);
    inhibit.connection = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (inhibit.connection == nullptr) return;
    // A bus that goes away must not end the program.
    dbus_connection_set_exit_on_disconnect(inhibit.connection, FALSE);
    if (AuthenticateOnBus(inhibit.connection, deadline) && RegisterOnBus(inhibit.connection, deadline) &&
        AskToInhibit(deadline)) {
        PrepareSignalRelease();
        return;
    }
    CloseBus();
}

void LinuxReleaseSessionScreenSaver() {
    if (inhibit.connection == nullptr) return;
    sigset_t all, previousMask;
    sigfillset(&all);
    // A handler and libdbus must not both write to the socket.
    sigprocmask(SIG_BLOCK, &all, &previousMask);
    // Sent here unless a handler has sent the prepared one already.
    const bool sendHere = releasePending != 0 || inhibit.releaseBytes == nullptr;
    releasePending = 0;
    if (inhibit.held && sendHere) {
        DBusMessage* message = NewUnInhibit(inhibit.cookie);
        if (message != nullptr) {
            dbus_connection_send(inhibit.connection, message, nullptr);
            dbus_connection_flush(inhibit.connection);
            dbus_message_unref(message);
        }
    }
    CloseBus();
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

void LinuxReleaseSessionScreenSaverInSignalHandler() {
    if (releasePending == 0) return;
    releasePending = 0;
    const int savedErrno = errno;
    int written = 0;
    while (written < inhibit.releaseLength) {
        const ssize_t result = send(inhibit.socket, inhibit.releaseBytes + written,
                                    static_cast<std::size_t>(inhibit.releaseLength - written), MSG_NOSIGNAL);
        if (result > 0) {
            written += static_cast<int>(result);
        } else if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{inhibit.socket, POLLOUT, 0};
            if (poll(&room, 1, signalWriteTimeoutMs) <= 0) break;
        } else if (!(result < 0 && errno == EINTR)) {
            break;
        }
    }
    errno = savedErrno;
}
