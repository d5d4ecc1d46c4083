// A private session bus for the tests (a real dbus-daemon on a socket of its own) and a small
// screen-saver service on it, served by the test's own thread while it waits for something.
#pragma once

#include <dbus/dbus.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct SessionBus {
    pid_t daemon = -1;
    std::string socketPath;  // the bus listens here: unix:path=socketPath
    std::string address;     // as the daemon reports it
};

// Starts dbus-daemon listening on `socketPath`; false if it did not come up.
bool StartSessionBus(SessionBus& bus, const std::string& socketPath);

void StopSessionBus(SessionBus& bus);

// One call the service received.
struct ScreenSaverCall {
    std::string method;  // "Inhibit" or "UnInhibit"
    std::string sender;  // the caller's unique name on the bus
    pid_t senderPid;     // the caller's process, asked of the bus as the call arrives; -1 if gone
    std::string application;
    std::string reason;
    dbus_uint32_t cookie;  // given out by Inhibit, handed back by UnInhibit
};

struct ScreenSaverService {
    DBusConnection* connection = nullptr;
    bool answers = true;  // when false, calls are taken off the bus but never answered
    dbus_uint32_t nextCookie = 0x5EED'0001;
    std::vector<ScreenSaverCall> calls;
};

// Connects to `bus` and takes the name org.freedesktop.ScreenSaver.
bool StartScreenSaverService(ScreenSaverService& service, const SessionBus& bus);

// Leaves the bus and forgets the calls.
void StopScreenSaverService(ScreenSaverService& service);

// Answers calls until `done` holds or `limit` has passed; returns whether `done` held.
bool ServeUntil(ScreenSaverService& service, std::chrono::milliseconds limit, const std::function<bool()>& done);

// The calls received so far to `method`.
std::vector<ScreenSaverCall> CallsTo(const ScreenSaverService& service, const std::string& method);
