// The record of libdbus's functions (linux_dbus_functions.h), filled when a session bus is first
// found. Touches only that record.
#include "platform/linux_dbus_functions.h"

#include "platform/posix_platform.h"

LinuxDBusFunctions linuxDBusFunctions;

namespace {

constexpr const char* DBusLibraries[] = {linuxDBusLibrary};

bool FindFunctions() {
    bool found = true;
#define LINUX_DBUS_FIND_FUNCTION(function, field) \
    found = PosixFindFunction(#function, linuxDBusFunctions.field) && found;
    LINUX_DBUS_FUNCTIONS(LINUX_DBUS_FIND_FUNCTION)
#undef LINUX_DBUS_FIND_FUNCTION
    return found;
}

}  // namespace

bool LinuxLoadDBusFunctions() {
    static const bool loaded = PosixLoadLibraries(DBusLibraries) && FindFunctions();
    return loaded;
}
