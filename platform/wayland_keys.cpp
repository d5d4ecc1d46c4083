// Keys on the Wayland back end: the seat's keyboard, the compositor's keymap and modifier state in
// xkbcommon, each press translated into the key queue, and the repeat of a held key, which the
// client makes itself here. Touches the keyboard fields of the Wayland state and the key queue.
#include "platform/keys.h"
#include "platform/wayland_platform.h"
#include "platform/x11_keys.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <chrono>
#include <string_view>

namespace {

// wl_keyboard sends evdev codes; xkbcommon counts them from 8, as X keycodes do.
constexpr std::uint32_t evdevToXkb = 8;
constexpr std::int64_t millisecondsPerSecond = 1000;

// One UTF-8 sequence's code point, or U+FFFD when `bytes` holds anything but exactly one.
char32_t SingleCodePoint(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes.empty() ? 0 : bytes[0]);
    std::size_t length = 0;
    char32_t point = 0;
    if (lead < 0x80) {
        length = 1;
        point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07;
    }
    if (length == 0 || bytes.size() != length) return U'\uFFFD';
    for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    return point;
}

// The modifier mask of an X key event, from the xkbcommon state: the translation shared with X11
// reads its modifiers that way.
unsigned X11ModifierMask() {
    struct Modifier {
        const char* name;
        unsigned mask;
    };
    static constexpr std::array<Modifier, 5> modifiers = {{{XKB_MOD_NAME_SHIFT, x11ShiftMask},
                                                           {XKB_MOD_NAME_CAPS, x11LockMask},
                                                           {XKB_MOD_NAME_CTRL, x11ControlMask},
                                                           {XKB_MOD_NAME_ALT, x11Mod1Mask},
                                                           {XKB_MOD_NAME_NUM, x11NumLockMask}}};
    unsigned mask = 0;
    for (const Modifier& modifier : modifiers) {
        if (xkb_state_mod_name_is_active(wayland.xkbState, modifier.name, XKB_STATE_MODS_EFFECTIVE) > 0)
            mask |= modifier.mask;
    }
    return mask;
}

// One press (or repetition) of `keycode` into the queue, through the translation that the X11
// back end uses: the keymap names the physical keys as XKB does there, and the keysyms are the
// same. A character that Latin-1 holds arrives as its byte, as X looks it up; others by keysym.
void TranslatePress(std::uint32_t keycode) {
    if (wayland.xkbState == nullptr || !wayland.keysOpen) return;
    const char* name = xkb_keymap_key_get_name(wayland.keymap, keycode);
    std::array<char, 16> utf8{};
    const int length = xkb_state_key_get_utf8(wayland.xkbState, keycode, utf8.data(), utf8.size());
    const std::string_view text(utf8.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    std::array<char, 1> latin1{};
    std::string_view lookupBytes;
    if (!text.empty()) {
        const char32_t point = SingleCodePoint(text);
        if (point <= 0xFF) {
            latin1[0] = static_cast<char>(point);
            lookupBytes = std::string_view(latin1.data(), 1);
        }
    }
    const X11KeyPress press{name != nullptr ? std::string_view(name) : std::string_view(), lookupBytes,
                            xkb_state_key_get_one_sym(wayland.xkbState, keycode), X11ModifierMask()};
    TranslateX11KeyPress(wayland.keys, press);
}

void DropKeymap() {
    if (wayland.xkbState != nullptr) xkb_state_unref(wayland.xkbState);
    if (wayland.keymap != nullptr) xkb_keymap_unref(wayland.keymap);
    wayland.xkbState = nullptr;
    wayland.keymap = nullptr;
}

void OnKeymap(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t format, int fd, std::uint32_t size) {
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) return;
    // The string is NUL-terminated within `size`.
    xkb_keymap* keymap = xkb_keymap_new_from_string(wayland.xkbContext, static_cast<const char*>(text),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (keymap == nullptr) return;
    DropKeymap();
    wayland.keymap = keymap;
    wayland.xkbState = xkb_state_new(keymap);
    wayland.held = WaylandHeldKey{};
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
        TranslatePress(keycode);
        const bool repeats = wayland.keymap != nullptr && xkb_keymap_key_repeats(wayland.keymap, keycode) != 0;
        // A key that does not repeat (a modifier) leaves the held key repeating.
        if (repeats) wayland.held = WaylandHeldKey{keycode, std::chrono::steady_clock::now(), 0};
    } else if (keycode == wayland.held.keycode) {
        wayland.held = WaylandHeldKey{};
    }
}

void OnModifiers(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/, std::uint32_t depressed,
                 std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
    if (wayland.xkbState != nullptr) xkb_state_update_mask(wayland.xkbState, depressed, latched, locked, 0, 0, group);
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
        if (wayland.xkbContext == nullptr) wayland.xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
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
    DropKeymap();
    if (wayland.xkbContext != nullptr) xkb_context_unref(wayland.xkbContext);
    wayland.xkbContext = nullptr;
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
    for (; held.repeatsMade < owed; ++held.repeatsMade) TranslatePress(held.keycode);
}
