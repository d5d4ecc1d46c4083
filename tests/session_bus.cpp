// The tests' private session bus and their screen-saver service.
#include "tests/session_bus.h"

#include "tests/child_process.h"

#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace {

// Runs a real dbus-daemon as a child process and plays the screen saver on it from whichever
// thread calls ServeUntil. StartSessionBus comes first, since the address it reads from the daemon
// is what StartScreenSaverService connects to. Messages then wait in the connection's queue until
// ServeUntil pops them. HandleMessage records each method call in service.calls and queues the
// answer, and CallsTo picks from that record.
constexpr const char* serviceName = "org.freedesktop.ScreenSaver";
constexpr const char* servicePath = "/org/freedesktop/ScreenSaver";
constexpr const char* serviceInterface = "org.freedesktop.ScreenSaver";

// Everyone may own and call anything; no service directories, so nothing is ever started.
std::string BusConfiguration(const std::string& socketPath) {
    std::string configuration = "<busconfig>\n  <type>session</type>\n";
    // The path goes in unescaped, so it must hold no character that is special in XML or in a
    // D-Bus address, such as & or a comma.
    configuration += "  <listen>unix:path=" + socketPath + "</listen>\n";
    return configuration +
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// Blocks for up to two seconds on the connection being served. Calls that arrive meanwhile stay
// queued for the next pop in ServeUntil. An error reply, as for a sender that has left, comes back
// as null and gives -1.
pid_t AskSenderPid(DBusConnection* connection, const char* sender) {
    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                                     "GetConnectionUnixProcessID");
    dbus_message_append_args(call, DBUS_TYPE_STRING, &sender, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, 2000, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    if (reply == nullptr) return -1;
    dbus_uint32_t pid = 0;
    const bool read = dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID);
    dbus_message_unref(reply);
    return read ? static_cast<pid_t>(pid) : -1;
}

// Takes over the caller's reference to `reply`. Sending takes a reference of its own and only
// queues the message; the flush in ServeUntil writes it out.
void Reply(ScreenSaverService& service, DBusMessage* call, DBusMessage* reply) {
    if (reply == nullptr) return;
    if (service.answers && !dbus_message_get_no_reply(call)) dbus_connection_send(service.connection, reply, nullptr);
    dbus_message_unref(reply);
}

void HandleMessage(ScreenSaverService& service, DBusMessage* message) {
    // Skips signals, such as the NameAcquired that the bus sends to a new name owner.
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return;
    const char* path = dbus_message_get_path(message);
    const char* sender = dbus_message_get_sender(message);
    ScreenSaverCall call{"", sender != nullptr ? sender : "", -1, "", "", 0};
    if (path != nullptr && std::strcmp(path, servicePath) == 0 &&
        dbus_message_is_method_call(message, serviceInterface, "Inhibit")) {
        const char* application = nullptr;
        const char* reason = nullptr;
        // The two strings point into `message`, so they are copied into `call` while it is still
        // held. Wrong argument types fall through to the refusal below without using up a cookie.
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &application, DBUS_TYPE_STRING, &reason,
                                  DBUS_TYPE_INVALID)) {
            // The first Inhibit gets 0x5EED0001, the next 0x5EED0002. The right side is built
            // before the assignment, so call.sender is still the old value here.
            call = {"Inhibit",   call.sender, AskSenderPid(service.connection, sender),
                    application, reason,      service.nextCookie++};
            service.calls.push_back(call);
            DBusMessage* reply = dbus_message_new_method_return(message);
            dbus_message_append_args(reply, DBUS_TYPE_UINT32, &call.cookie, DBUS_TYPE_INVALID);
            Reply(service, message, reply);
            return;
        }
    } else if (path != nullptr && std::strcmp(path, servicePath) == 0 &&
               dbus_message_is_method_call(message, serviceInterface, "UnInhibit")) {
        dbus_uint32_t cookie = 0;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID)) {
            // The cookie is recorded as it came, whether or not Inhibit gave it out; comparing
            // them is left to the test.
            call = {"UnInhibit", call.sender, AskSenderPid(service.connection, sender), "", "", cookie};
            service.calls.push_back(call);
            Reply(service, message, dbus_message_new_method_return(message));
            return;
        }
    }
    // Anything else, malformed calls included, is recorded under its member name and refused.
    const char* member = dbus_message_get_member(message);
    // The pid stays -1 and the cookie 0, which tells a malformed Inhibit from a good one in what
    // CallsTo("Inhibit") returns.
    call.method = member != nullptr ? member : "";
    service.calls.push_back(call);
    Reply(service, message, dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "not offered here"));
}

}  // namespace

// A false return can leave the files, and a started daemon, behind; `bus` already names them, so
// StopSessionBus can clear them up.
bool StartSessionBus(SessionBus& bus, const std::string& socketPath) {
    bus.socketPath = socketPath;
    const std::string configPath = socketPath + ".conf";
    {
        // The block closes the file, and so writes out its buffer, before the daemon reads it.
        std::ofstream config(configPath);
        config << BusConfiguration(socketPath);
        if (!config) return false;
    }
    // Made without close-on-exec, because the daemon must still hold the write end under the
    // number passed in --print-address.
    int addressPipe[2];
    if (pipe(addressPipe) != 0) return false;
    bus.daemon = StartProcess({"/usr/bin/dbus-daemon", "--config-file=" + configPath, "--nofork", "--nopidfile",
                               "--print-address=" + std::to_string(addressPipe[1])},
                              "/", "", true);
    // With this copy closed, the read end reaches end of file if the daemon exits without printing
    // an address.
    close(addressPipe[1]);
    // The daemon prints its address once it listens.
    const std::optional<std::string> address = ReadLineWithin(addressPipe[0], 10s);
    close(addressPipe[0]);
    if (!address) return false;
    bus.address = *address;
    return true;
}

void StopSessionBus(SessionBus& bus) {
    KillProcess(bus.daemon);
    if (!bus.socketPath.empty()) {
        unlink(bus.socketPath.c_str());
        unlink((bus.socketPath + ".conf").c_str());
    }
    bus = SessionBus{};
}

bool StartScreenSaverService(ScreenSaverService& service, const SessionBus& bus) {
    DBusError error;
    dbus_error_init(&error);
    // A private connection, because libdbus does not let a shared one be closed as
    // StopScreenSaverService does.
    service.connection = dbus_connection_open_private(bus.address.c_str(), &error);
    if (service.connection == nullptr || !dbus_bus_register(service.connection, &error)) {
        dbus_error_free(&error);
        return false;
    }
    // Otherwise libdbus could end the test process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(service.connection, FALSE);
    // If the name is taken, the request fails at once instead of waiting in line for it.
    const int result = dbus_bus_request_name(service.connection, serviceName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    dbus_error_free(&error);
    return result == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
}

void StopScreenSaverService(ScreenSaverService& service) {
    if (service.connection != nullptr) {
        dbus_connection_close(service.connection);
        dbus_connection_unref(service.connection);
    }
    // Also sets `answers` back to true and restarts the cookies.
    service = ScreenSaverService{};
}

// `done` is asked after the waiting calls are handled and their replies flushed, and at least once
// even with a zero limit. The limit is checked between passes, so a slow pid query can overrun it.
bool ServeUntil(ScreenSaverService& service, std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (DBusMessage* message = dbus_connection_pop_message(service.connection)) {
            HandleMessage(service, message);
            dbus_message_unref(message);
        }
        dbus_connection_flush(service.connection);
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Waits at most 10 ms for traffic, so that a `done` that depends on something other than
        // the bus is still asked often. False means the connection is lost, and `done` gets a last
        // say.
        if (!dbus_connection_read_write(service.connection, 10)) return done();
    }
}

// Returns copies in order of arrival, refused calls included.
std::vector<ScreenSaverCall> CallsTo(const ScreenSaverService& service, const std::string& method) {
    std::vector<ScreenSaverCall> found;
    for (const ScreenSaverCall& call : service.calls) {
        if (call.method == method) found.push_back(call);
    }
    return found;
}
