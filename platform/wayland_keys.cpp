// Keys on the Wayland back end: the seat's keyboard, the compositor's keymap and modifier state in
// xkbcommon, each press translated into the key queue, and the repeat of a held key, which the
// client makes itself here. Touches the keyboard fields and the staged keys of the Wayland state.
#include "platform/keys.h"
#include "platform/wayland_platform.h"
#include "platform/xkb_keys.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

// wl_keyboard sends evdev codes; xkbcommon counts them from 8, as X keycodes do.
constexpr std::uint32_t evdevToXkb = 8;
constexpr std::int64_t millisecondsPerSecond = 1000;

// One event of `keycode` into the staged keys, read against the modifiers the compositor last sent.
void Translate(std::uint32_t keycode, KeyDirection direction) {
    if (wayland.xkb.state == nullptr) return;
    TranslateXkbKey(wayland.staged, wayland.xkb.state, wayland.xkb.compose, keycode, direction);
}

// Whether the keymap's stated size lies within its file: a mapping read past the file's end
// faults, and a compositor's word is all that says where the text ends.
bool FitsItsFile(int fd, std::uint32_t size) {
    struct stat file {};
    return fstat(fd, &file) == 0 && file.st_size >= 0 && size <= static_cast<std::uint64_t>(file.st_size);
}

void OnKeymap(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t format, int fd, std::uint32_t size) {
    // A keymap that cannot be read whole leaves the one before in use.
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0 || !FitsItsFile(fd, size)) {
        close(fd);
        return;
    }
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) return;
    // The text ends at its NUL, or at the stated size where it has none.
    const auto* text = static_cast<const char*>(mapped);
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(wayland.xkb.context, text, strnlen(text, size),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(mapped, size);
    // So does one that does not compile.
    if (TakeXkbKeymap(wayland.xkb, keymap)) wayland.held = WaylandHeldKey{};
}

// Keys already down when the window gains the focus are not replayed: they were typed elsewhere.
void OnEnter(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/, wl_surface* /*surface*/,
             wl_array* /*keys*/) {}

void OnLeave(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/, wl_surface* /*surface*/) {
    wayland.held = WaylandHeldKey{};
}

void OnKey(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/, std::uint32_t /*time*/,
           std::uint32_t key, std::uint32_t state) {
    const std::uint32_t keycode = key + evdevToXkb;
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
        Translate(keycode, KeyDirection::press);
        const bool repeats = wayland.xkb.keymap != nullptr && xkb_keymap_key_repeats(wayland.xkb.keymap, keycode) != 0;
        // A key that does not repeat (a modifier) leaves the held key repeating.
        if (repeats) wayland.held = WaylandHeldKey{keycode, std::chrono::steady_clock::now(), 0};
    } else {
        Translate(keycode, KeyDirection::release);
        if (keycode == wayland.held.keycode) wayland.held = WaylandHeldKey{};
    }
}

void OnModifiers(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/, std::uint32_t depressed,
                 std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
    if (wayland.xkb.state != nullptr) xkb_state_update_mask(wayland.xkb.state, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void* /*data*/, wl_keyboard* /*keyboard*/, std::int32_t rate, std::int32_t delay) {
    wayland.repeatRate = rate > 0 ? rate : 0;
    wayland.repeatDelay = delay > 0 ? delay : 0;
}

const wl_keyboard_listener keyboardListener = {OnKeymap, OnEnter, OnLeave, OnKey, OnModifiers, OnRepeatInfo};

}  // namespace

void WaylandSeatCapabilities(std::uint32_t capabilities) {
    const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (hasKeyboard && wayland.keyboard == nullptr) {
        if (wayland.xkb.context == nullptr) OpenXkbKeyboard(wayland.xkb);
        wayland.keyboard = wl_seat_get_keyboard(wayland.seat);
        wl_keyboard_add_listener(wayland.keyboard, &keyboardListener, nullptr);
    } else if (!hasKeyboard && wayland.keyboard != nullptr) {
        WaylandReleaseKeyboard();
    }
}

void WaylandReleaseKeyboard() {
    if (wayland.keyboard != nullptr) {
        if (wl_keyboard_get_version(wayland.keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
            wl_keyboard_release(wayland.keyboard);
        } else {
            wl_keyboard_destroy(wayland.keyboard);
        }
    }
    wayland.keyboard = nullptr;
    CloseXkbKeyboard(wayland.xkb);
    wayland.held = WaylandHeldKey{};
}

void WaylandRepeatHeldKey() {
    WaylandHeldKey& held = wayland.held;
    if (held.keycode == 0 || wayland.repeatRate == 0) return;
    const std::int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - held.pressed).count();
    if (elapsed < wayland.repeatDelay) return;
    const std::int64_t owed = 1 + (elapsed - wayland.repeatDelay) * wayland.repeatRate / millisecondsPerSecond;
    // After a long stop, only what the queue can hold is worth making.
    if (owed - held.repeatsMade > keyQueueCapacity) held.repeatsMade = owed - keyQueueCapacity;
    for (; held.repeatsMade < owed; ++held.repeatsMade) Translate(held.keycode, KeyDirection::repeat);
}
