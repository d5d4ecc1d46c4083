// Fuzzes the xkbcommon key translation with any run of key events on a few real keymaps and the
// UTF-8 compose table. Input: a keymap choice (1 byte), then records of a keycode (1 byte), a kind
// (1 byte: press, repeat, release, or a key going down or up in the state without a translation)
// and the modifier mask and group in force (2 bytes), as the X layer sets them from an event.
#include "fuzz/fuzz_checks.h"
#include "platform/xkb_keys.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Layout {
    const char* layout;
    const char* variant;
    const char* options;
};

constexpr Layout Layouts[] = {
    {"us", "", ""}, {"us", "intl", ""}, {"de", "", ""}, {"fr", "", ""}, {"ru", "", ""}, {"us", "", "compose:ralt"},
};
constexpr std::size_t layoutCount = std::size(Layouts);

struct Keyboards {
    xkb_context* context = nullptr;
    std::array<xkb_keymap*, layoutCount> keymaps{};
    xkb_compose_table* composeTable = nullptr;
};

// Built once: compiling a keymap takes milliseconds, far longer than a run.
const Keyboards& LoadKeyboards() {
    static const Keyboards keyboards = [] {
        Keyboards loaded;
        loaded.context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        for (std::size_t i = 0; i < layoutCount; ++i) {
            const xkb_rule_names names{"evdev", "pc105", Layouts[i].layout, Layouts[i].variant, Layouts[i].options};
            loaded.keymaps[i] = xkb_keymap_new_from_names(loaded.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
            Require(loaded.keymaps[i] != nullptr, "the system's keymaps compile");
        }
        FILE* file = std::fopen("/usr/share/X11/locale/en_US.UTF-8/Compose", "r");
        Require(file != nullptr, "the UTF-8 compose table is installed");
        loaded.composeTable = xkb_compose_table_new_from_file(loaded.context, file, "C.UTF-8",
                                                              XKB_COMPOSE_FORMAT_TEXT_V1, XKB_COMPOSE_COMPILE_NO_FLAGS);
        std::fclose(file);
        Require(loaded.composeTable != nullptr, "the UTF-8 compose table compiles");
        return loaded;
    }();
    return keyboards;
}

// The longest string a compose sequence of the table gives, in characters; each is one code.
constexpr std::size_t composedMax = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Keyboards& keyboards = LoadKeyboards();
    xkb_keymap* keymap = keyboards.keymaps[data[0] % layoutCount];
    xkb_state* state = xkb_state_new(keymap);
    xkb_compose_state* compose = xkb_compose_state_new(keyboards.composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
    for (std::size_t at = 1; at + 4 <= size; at += 4) {
        const xkb_keycode_t keycode = data[at];
        const int kind = data[at + 1] % 5;
        const xkb_mod_mask_t mods = data[at + 2];
        const xkb_layout_index_t group = data[at + 3] % 4;
        if (kind >= 3) {
            xkb_state_update_key(state, keycode, kind == 3 ? XKB_KEY_DOWN : XKB_KEY_UP);
            continue;
        }
        xkb_state_update_mask(state, mods, 0, 0, 0, 0, group);
        const xkb_mod_mask_t effective = xkb_state_serialize_mods(state, XKB_STATE_MODS_EFFECTIVE);
        const auto direction = static_cast<KeyDirection>(kind);
        KeyQueue queue;
        TranslateXkbKey(queue, state, compose, keycode, direction);
        Require(QueueIsSound(queue), "the queue's head and size stay in range");
        const std::vector<std::int32_t> codes = DrainQueue(queue);

        Require(direction != KeyDirection::release || codes.empty(), "a release enqueues nothing");
        Require(codes.size() <= composedMax, "one code per character at most");
        const bool alt = (effective & xkbMod1Mask) != 0, ctrl = (effective & xkbControlMask) != 0;
        Require(!(alt && !ctrl) || codes.empty(), "Alt without Ctrl makes every key a system key");
        for (std::int32_t code : codes) {
            Require(code != closeRequestCode || (alt && ctrl), "only Ctrl+Alt reaches the Alt column's close code");
        }
        const xkb_compose_status status = xkb_compose_state_get_status(compose);
        Require(status == XKB_COMPOSE_NOTHING || status == XKB_COMPOSE_COMPOSING,
                "a finished or broken sequence is reset at once");
    }
    xkb_compose_state_unref(compose);
    xkb_state_unref(state);
    return 0;
}
