// The tests' keyboard on a Wayland compositor: one virtual keyboard with a US keymap that stays
// connected for the whole test (a keyboard made for each key loses the first ones while the
// focused client binds it). Reads one command a line from standard input and answers "ok" once
// the compositor has taken it and sent the focused client its events; "ready" when the keyboard
// exists.
//   tap K[+K...]   presses the keys in order, then releases them in reverse (a chord)
//   hold K MS      presses K, waits MS milliseconds, releases it
//   press K        presses K and leaves it held
//   release K      releases K
// K is a keysym name as xkbcommon spells it: q, Escape, Up, Shift_L, Control_L, KP_Up.
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

wl_seat* seat = nullptr;
zwp_virtual_keyboard_manager_v1* manager = nullptr;

void OnGlobal(void* /*data*/, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t /*version*/) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr) {
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}

void OnGlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

struct Keyboard {
    wl_display* display = nullptr;
    zwp_virtual_keyboard_v1* device = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
};

std::uint32_t Milliseconds() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The keycode whose first level in the first layout gives `keysym`; 0 when none does.
xkb_keycode_t KeycodeOf(xkb_keymap* keymap, xkb_keysym_t keysym) {
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap); keycode <= xkb_keymap_max_keycode(keymap); ++keycode) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, 0, &syms);
        if (count == 1 && syms[0] == keysym) return keycode;
    }
    return 0;
}

// One key event, and the modifier state it leads to, as a hardware keyboard would send them.
void SendKey(Keyboard& keyboard, xkb_keycode_t keycode, bool press) {
    zwp_virtual_keyboard_v1_key(keyboard.device, Milliseconds(), keycode - 8, press ? 1 : 0);
    xkb_state_update_key(keyboard.state, keycode, press ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_modifiers(keyboard.device,
                                      xkb_state_serialize_mods(keyboard.state, XKB_STATE_MODS_DEPRESSED),
                                      xkb_state_serialize_mods(keyboard.state, XKB_STATE_MODS_LATCHED),
                                      xkb_state_serialize_mods(keyboard.state, XKB_STATE_MODS_LOCKED),
                                      xkb_state_serialize_layout(keyboard.state, XKB_STATE_LAYOUT_EFFECTIVE));
}

bool Keycodes(xkb_keymap* keymap, const std::string& chord, std::vector<xkb_keycode_t>& keycodes) {
    std::stringstream names(chord);
    std::string name;
    while (std::getline(names, name, '+')) {
        const xkb_keysym_t keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        const xkb_keycode_t keycode = keysym == XKB_KEY_NoSymbol ? 0 : KeycodeOf(keymap, keysym);
        if (keycode == 0) return false;
        keycodes.push_back(keycode);
    }
    return !keycodes.empty();
}

bool Run(Keyboard& keyboard, const std::string& line) {
    std::stringstream words(line);
    std::string command, chord;
    words >> command >> chord;
    std::vector<xkb_keycode_t> keycodes;
    if (!Keycodes(keyboard.keymap, chord, keycodes)) return false;
    if (command == "tap") {
        for (xkb_keycode_t keycode : keycodes) SendKey(keyboard, keycode, true);
        for (auto keycode = keycodes.rbegin(); keycode != keycodes.rend(); ++keycode)
            SendKey(keyboard, *keycode, false);
    } else if (command == "hold") {
        int milliseconds = 0;
        words >> milliseconds;
        SendKey(keyboard, keycodes[0], true);
        wl_display_flush(keyboard.display);
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        SendKey(keyboard, keycodes[0], false);
    } else if (command == "press" || command == "release") {
        SendKey(keyboard, keycodes[0], command == "press");
    } else {
        return false;
    }
    // The compositor answers the first round trip in the same pass in which it writes the keys'
    // events to the focused client, and may write to this client first: only the answer to a
    // second one says that the focused client has been sent them.
    for (int roundTrip = 0; roundTrip < 2; ++roundTrip) {
        if (wl_display_roundtrip(keyboard.display) < 0) return false;
    }
    return true;
}

// The keymap handed to the compositor, as text in a sealed memory file.
bool SendKeymap(Keyboard& keyboard) {
    char* text = xkb_keymap_get_as_string(keyboard.keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (text == nullptr) return false;
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("test-keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
    std::free(text);
    if (!written) return false;
    zwp_virtual_keyboard_v1_keymap(keyboard.device, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(size));
    close(fd);
    return true;
}

}  // namespace

int main() {
    Keyboard keyboard;
    keyboard.display = wl_display_connect(nullptr);
    if (keyboard.display == nullptr) return 2;
    wl_registry* registry = wl_display_get_registry(keyboard.display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(keyboard.display);
    if (seat == nullptr || manager == nullptr) return 3;

    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    keyboard.keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keyboard.keymap == nullptr) return 4;
    keyboard.state = xkb_state_new(keyboard.keymap);
    keyboard.device = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    if (!SendKeymap(keyboard) || wl_display_roundtrip(keyboard.display) < 0) return 5;
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << (Run(keyboard, line) ? "ok" : "error") << std::endl;
    }
    zwp_virtual_keyboard_v1_destroy(keyboard.device);
    zwp_virtual_keyboard_manager_v1_destroy(manager);
    wl_seat_destroy(seat);
    wl_registry_destroy(registry);
    xkb_state_unref(keyboard.state);
    xkb_keymap_unref(keyboard.keymap);
    xkb_context_unref(context);
    wl_display_disconnect(keyboard.display);
    return 0;
}
