// libdbus's functions that the session screen saver's inhibit calls, reached at run time instead of
// linked: the program loads the library only when the environment names a session bus that takes
// connections, so that a run without one never loads or relocates it, nor the libraries it brings.
// The list names every function with the field of the record that holds it; linux_screensaver.cpp
// calls them by their own names, which the macros turn into the record's fields. A function
// missing from the list does not link; a field without its function does not compile.
#pragma once

#include <dbus/dbus.h>

// The session bus, from libdbus-1.so.3.
inline constexpr const char* linuxDBusLibrary = "libdbus-1.so.3";
#define LINUX_DBUS_FUNCTIONS(F)                                                       \
    F(dbus_address_entries_free, dbusAddressEntriesFree)                              \
    F(dbus_address_entry_get_method, dbusAddressEntryGetMethod)                       \
    F(dbus_address_entry_get_value, dbusAddressEntryGetValue)                         \
    F(dbus_address_escape_value, dbusAddressEscapeValue)                              \
    F(dbus_bus_set_unique_name, dbusBusSetUniqueName)                                 \
    F(dbus_connection_close, dbusConnectionClose)                                     \
    F(dbus_connection_flush, dbusConnectionFlush)                                     \
    F(dbus_connection_get_is_authenticated, dbusConnectionGetIsAuthenticated)         \
    F(dbus_connection_get_socket, dbusConnectionGetSocket)                            \
    F(dbus_connection_open_private, dbusConnectionOpenPrivate)                        \
    F(dbus_connection_read_write, dbusConnectionReadWrite)                            \
    F(dbus_connection_send, dbusConnectionSend)                                       \
    F(dbus_connection_send_with_reply_and_block, dbusConnectionSendWithReplyAndBlock) \
    F(dbus_connection_set_exit_on_disconnect, dbusConnectionSetExitOnDisconnect)      \
    F(dbus_connection_unref, dbusConnectionUnref)                                     \
    F(dbus_error_free, dbusErrorFree)                                                 \
    F(dbus_error_init, dbusErrorInit)                                                 \
    F(dbus_free, dbusFree)                                                            \
    F(dbus_message_append_args, dbusMessageAppendArgs)                                \
    F(dbus_message_get_args, dbusMessageGetArgs)                                      \
    F(dbus_message_get_type, dbusMessageGetType)                                      \
    F(dbus_message_marshal, dbusMessageMarshal)                                       \
    F(dbus_message_new_method_call, dbusMessageNewMethodCall)                         \
    F(dbus_message_set_auto_start, dbusMessageSetAutoStart)                           \
    F(dbus_message_set_no_reply, dbusMessageSetNoReply)                               \
    F(dbus_message_set_serial, dbusMessageSetSerial)                                  \
    F(dbus_message_unref, dbusMessageUnref)                                           \
    F(dbus_parse_address, dbusParseAddress)

// Every function of the list, as libdbus defines it.
struct LinuxDBusFunctions {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `field` is the name the line declares.
#define LINUX_DBUS_FUNCTION_FIELD(function, field) decltype(&::function) field = nullptr;
    LINUX_DBUS_FUNCTIONS(LINUX_DBUS_FUNCTION_FIELD)
#undef LINUX_DBUS_FUNCTION_FIELD
};

extern LinuxDBusFunctions linuxDBusFunctions;

// Loads libdbus and finds every function of the list, the first time; false, then and after,
// when one is missing: then the session's screen saver is not asked.
bool LinuxLoadDBusFunctions();

#define dbus_address_entries_free (linuxDBusFunctions.dbusAddressEntriesFree)
#define dbus_address_entry_get_method (linuxDBusFunctions.dbusAddressEntryGetMethod)
#define dbus_address_entry_get_value (linuxDBusFunctions.dbusAddressEntryGetValue)
#define dbus_address_escape_value (linuxDBusFunctions.dbusAddressEscapeValue)
#define dbus_bus_set_unique_name (linuxDBusFunctions.dbusBusSetUniqueName)
#define dbus_connection_close (linuxDBusFunctions.dbusConnectionClose)
#define dbus_connection_flush (linuxDBusFunctions.dbusConnectionFlush)
#define dbus_connection_get_is_authenticated (linuxDBusFunctions.dbusConnectionGetIsAuthenticated)
#define dbus_connection_get_socket (linuxDBusFunctions.dbusConnectionGetSocket)
#define dbus_connection_open_private (linuxDBusFunctions.dbusConnectionOpenPrivate)
#define dbus_connection_read_write (linuxDBusFunctions.dbusConnectionReadWrite)
#define dbus_connection_send (linuxDBusFunctions.dbusConnectionSend)
#define dbus_connection_send_with_reply_and_block (linuxDBusFunctions.dbusConnectionSendWithReplyAndBlock)
#define dbus_connection_set_exit_on_disconnect (linuxDBusFunctions.dbusConnectionSetExitOnDisconnect)
#define dbus_connection_unref (linuxDBusFunctions.dbusConnectionUnref)
#define dbus_error_free (linuxDBusFunctions.dbusErrorFree)
#define dbus_error_init (linuxDBusFunctions.dbusErrorInit)
#define dbus_free (linuxDBusFunctions.dbusFree)
#define dbus_message_append_args (linuxDBusFunctions.dbusMessageAppendArgs)
#define dbus_message_get_args (linuxDBusFunctions.dbusMessageGetArgs)
#define dbus_message_get_type (linuxDBusFunctions.dbusMessageGetType)
#define dbus_message_marshal (linuxDBusFunctions.dbusMessageMarshal)
#define dbus_message_new_method_call (linuxDBusFunctions.dbusMessageNewMethodCall)
#define dbus_message_set_auto_start (linuxDBusFunctions.dbusMessageSetAutoStart)
#define dbus_message_set_no_reply (linuxDBusFunctions.dbusMessageSetNoReply)
#define dbus_message_set_serial (linuxDBusFunctions.dbusMessageSetSerial)
#define dbus_message_unref (linuxDBusFunctions.dbusMessageUnref)
#define dbus_parse_address (linuxDBusFunctions.dbusParseAddress)
