// The X11 keyboard through xkbcommon-x11: the keymap from the server, kept current as the server's
// keyboard changes, and key presses handed to the shared xkbcommon translation. Touches only the
// keyboard record it is given and the connection's XKB requests.
#include "platform/x11_platform.h"

#include "platform/xkb_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

namespace {

// What makes the keymap out of date: another keyboard (or keycode set), a new map, new names.
constexpr unsigned keyboardChangeEvents = XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbNamesNotifyMask;

// Reads the core keyboard's keymap; where that fails, the keymap read before stays in use.
bool ReadKeymap(X11Keyboard& keyboard, Display* display) {
    xcb_connection_t* connection = XGetXCBConnection(display);
    return TakeXkbKeymap(keyboard.xkb, xkb_x11_keymap_new_from_device(keyboard.xkb.context, connection,
                                                                      keyboard.deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

// Reads the keymap again if the keyboard changed since it was read.
void RefreshKeymap(X11Keyboard& keyboard, Display* display) {
    if (!keyboard.stale) return;
    keyboard.stale = false;
    // A sequence begun on the old layout means nothing on the new one.
    if (keyboard.xkb.compose != nullptr) xkb_compose_state_reset(keyboard.xkb.compose);
    ReadKeymap(keyboard, display);
}

}  // namespace

bool X11OpenKeyboard(X11Keyboard& keyboard, Display* display) {
    int opcode = 0, eventBase = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor)) return false;
    xcb_connection_t* connection = XGetXCBConnection(display);
    if (connection == nullptr ||
        !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return false;
    keyboard.deviceId = xkb_x11_get_core_keyboard_device_id(connection);
    if (keyboard.deviceId < 0 || !OpenXkbKeyboard(keyboard.xkb)) {
        X11CloseKeyboard(keyboard);
        return false;
    }
    keyboard.xkbEventType = eventBase;
    XkbSelectEvents(display, XkbUseCoreKbd, keyboardChangeEvents, keyboardChangeEvents);
    if (!ReadKeymap(keyboard, display)) {
        X11CloseKeyboard(keyboard);
        return false;
    }
    return true;
}

void X11CloseKeyboard(X11Keyboard& keyboard) {
    CloseXkbKeyboard(keyboard.xkb);
    keyboard = X11Keyboard{};
}

bool X11NoteKeyboardEvent(X11Keyboard& keyboard, const XEvent& event) {
    if (event.type == MappingNotify) {
        // A new pointer button map leaves the keys as they were.
        if (event.xmapping.request == MappingPointer) return false;
        keyboard.stale = keyboard.xkb.keymap != nullptr;
        return true;
    }
    if (keyboard.xkbEventType < 0 || event.type != keyboard.xkbEventType) return false;
    const auto& xkbEvent = reinterpret_cast<const XkbEvent&>(event);
    const int kind = xkbEvent.any.xkb_type;
    if (kind != XkbNewKeyboardNotify && kind != XkbMapNotify && kind != XkbNamesNotify) return false;
    keyboard.stale = true;
    return true;
}

void X11TranslateKeyPress(X11Keyboard& keyboard, Display* display, KeyQueue& queue, const XKeyEvent& event) {
    RefreshKeymap(keyboard, display);
    if (keyboard.xkb.state == nullptr) return;
    // The event carries the modifiers and group in force when the key went down; whichever of them
    // are latched or locked does not change which symbol the key gives.
    xkb_state_update_mask(keyboard.xkb.state, event.state & 0xFFu, 0, 0, 0, 0, XkbGroupForCoreState(event.state));
    TranslateXkbKey(queue, keyboard.xkb.state, keyboard.xkb.compose, event.keycode, KeyDirection::press);
}
