// Key events from an xkbcommon keymap and state into queue codes: XKB key names to PC scan codes,
// keysyms to characters, the compose sequences, and the rules that decide between a character, an
// extended key code and nothing; and the keyboard record's setting up, keymap swaps and freeing.
// No window system; the compose table's choice reads the locale's environment variables.
#include "platform/xkb_keys.h"

#include "platform/unicode_path.h"

#include "platform/keys.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

struct XkbKey {
    std::string_view name;
    PhysicalKey key;
    bool numLockKeypad;  // a keypad key that types a digit or the decimal point with Num Lock on
};

// The physical keys of the PC 105-key keyboard (and the Japanese extras) by their XKB names,
// older alias names included. Unsorted: searched in full.
// clang-format off
constexpr XkbKey XkbKeys[] = {
    {"ESC", PhysicalKey::escape, false},
    {"AE01", PhysicalKey::digit1, false},
    {"AE02", PhysicalKey::digit2, false},
    {"AE03", PhysicalKey::digit3, false},
    {"AE04", PhysicalKey::digit4, false},
    {"AE05", PhysicalKey::digit5, false},
    {"AE06", PhysicalKey::digit6, false},
    {"AE07", PhysicalKey::digit7, false},
    {"AE08", PhysicalKey::digit8, false},
    {"AE09", PhysicalKey::digit9, false},
    {"AE10", PhysicalKey::digit0, false},
    {"AE11", PhysicalKey::minus, false},
    {"AE12", PhysicalKey::equals, false},
    {"BKSP", PhysicalKey::backspace, false},
    {"TAB", PhysicalKey::tab, false},
    {"AD01", PhysicalKey::q, false},
    {"AD02", PhysicalKey::w, false},
    {"AD03", PhysicalKey::e, false},
    {"AD04", PhysicalKey::r, false},
    {"AD05", PhysicalKey::t, false},
    {"AD06", PhysicalKey::y, false},
    {"AD07", PhysicalKey::u, false},
    {"AD08", PhysicalKey::i, false},
    {"AD09", PhysicalKey::o, false},
    {"AD10", PhysicalKey::p, false},
    {"AD11", PhysicalKey::leftBracket, false},
    {"AD12", PhysicalKey::rightBracket, false},
    {"RTRN", PhysicalKey::enter, false},
    {"LCTL", PhysicalKey::leftCtrl, false},
    {"AC01", PhysicalKey::a, false},
    {"AC02", PhysicalKey::s, false},
    {"AC03", PhysicalKey::d, false},
    {"AC04", PhysicalKey::f, false},
    {"AC05", PhysicalKey::g, false},
    {"AC06", PhysicalKey::h, false},
    {"AC07", PhysicalKey::j, false},
    {"AC08", PhysicalKey::k, false},
    {"AC09", PhysicalKey::l, false},
    {"AC10", PhysicalKey::semicolon, false},
    {"AC11", PhysicalKey::apostrophe, false},
    {"TLDE", PhysicalKey::graveAccent, false},
    {"LFSH", PhysicalKey::leftShift, false},
    {"BKSL", PhysicalKey::backslash, false},
    {"AC12", PhysicalKey::backslash, false},  // its ISO name
    {"AB01", PhysicalKey::z, false},
    {"AB02", PhysicalKey::x, false},
    {"AB03", PhysicalKey::c, false},
    {"AB04", PhysicalKey::v, false},
    {"AB05", PhysicalKey::b, false},
    {"AB06", PhysicalKey::n, false},
    {"AB07", PhysicalKey::m, false},
    {"AB08", PhysicalKey::comma, false},
    {"AB09", PhysicalKey::period, false},
    {"AB10", PhysicalKey::slash, false},
    {"RTSH", PhysicalKey::rightShift, false},
    {"KPMU", PhysicalKey::keypadMultiply, false},
    {"LALT", PhysicalKey::leftAlt, false},
    {"SPCE", PhysicalKey::space, false},
    {"CAPS", PhysicalKey::capsLock, false},
    {"FK01", PhysicalKey::f1, false},
    {"FK02", PhysicalKey::f2, false},
    {"FK03", PhysicalKey::f3, false},
    {"FK04", PhysicalKey::f4, false},
    {"FK05", PhysicalKey::f5, false},
    {"FK06", PhysicalKey::f6, false},
    {"FK07", PhysicalKey::f7, false},
    {"FK08", PhysicalKey::f8, false},
    {"FK09", PhysicalKey::f9, false},
    {"FK10", PhysicalKey::f10, false},
    {"NMLK", PhysicalKey::numLock, false},
    {"SCLK", PhysicalKey::scrollLock, false},
    {"KP7", PhysicalKey::keypad7, true},
    {"KP8", PhysicalKey::keypad8, true},
    {"KP9", PhysicalKey::keypad9, true},
    {"KPSU", PhysicalKey::keypadMinus, false},
    {"KP4", PhysicalKey::keypad4, true},
    {"KP5", PhysicalKey::keypad5, true},
    {"KP6", PhysicalKey::keypad6, true},
    {"KPAD", PhysicalKey::keypadPlus, false},
    {"KP1", PhysicalKey::keypad1, true},
    {"KP2", PhysicalKey::keypad2, true},
    {"KP3", PhysicalKey::keypad3, true},
    {"KP0", PhysicalKey::keypad0, true},
    {"KPDL", PhysicalKey::keypadPeriod, true},
    {"SYRQ", PhysicalKey::systemRequest, false},
    {"LSGT", PhysicalKey::lessGreater, false},
    {"FK11", PhysicalKey::f11, false},
    {"FK12", PhysicalKey::f12, false},
    {"HKTG", PhysicalKey::hiraganaKatakana, false},
    {"AB11", PhysicalKey::ro, false},
    {"HENK", PhysicalKey::henkan, false},
    {"MUHE", PhysicalKey::muhenkan, false},
    {"AE13", PhysicalKey::yen, false},
    {"KPEN", PhysicalKey::keypadEnter, false},
    {"RCTL", PhysicalKey::rightCtrl, false},
    {"KPDV", PhysicalKey::keypadDivide, false},
    {"PRSC", PhysicalKey::printScreen, false},
    {"RALT", PhysicalKey::rightAlt, false},
    {"ALGR", PhysicalKey::rightAlt, false},  // an older name
    {"BRK", PhysicalKey::ctrlBreak, false},  // Ctrl+Pause
    {"PAUS", PhysicalKey::pause, false},  // no code in any column
    {"HOME", PhysicalKey::home, false},
    {"UP", PhysicalKey::up, false},
    {"PGUP", PhysicalKey::pageUp, false},
    {"LEFT", PhysicalKey::left, false},
    {"RGHT", PhysicalKey::right, false},
    {"END", PhysicalKey::end, false},
    {"DOWN", PhysicalKey::down, false},
    {"PGDN", PhysicalKey::pageDown, false},
    {"INS", PhysicalKey::insert, false},
    {"DELE", PhysicalKey::deleteKey, false},
    {"LWIN", PhysicalKey::leftLogo, false},
    {"LMTA", PhysicalKey::leftLogo, false},  // an older name
    {"RWIN", PhysicalKey::rightLogo, false},
    {"RMTA", PhysicalKey::rightLogo, false},  // an older name
    {"COMP", PhysicalKey::menu, false},
    {"MENU", PhysicalKey::menu, false},  // an older name
};
// clang-format on

const XkbKey* FindXkbKey(const char* name) {
    if (name == nullptr) return nullptr;
    const std::string_view wanted(name);
    for (const XkbKey& key : XkbKeys) {
        if (key.name == wanted) return &key;
    }
    return nullptr;
}

constexpr xkb_keysym_t deleteKeysym = 0xFFFF;

// What the key types at its level: Ctrl applied, no character for keysyms that stand for none.
char32_t TypedCharacter(xkb_state* state, xkb_keycode_t keycode, xkb_keysym_t keysym, bool ctrl) {
    const char32_t character = xkb_keysym_to_utf32(keysym);
    if (character == 0) return noCharacter;
    // Ctrl that chose the level (Ctrl+Alt as AltGr, say) is spent on it.
    const bool ctrlApplies =
        ctrl && xkb_state_mod_index_is_consumed(
                    state, keycode, xkb_keymap_mod_get_index(xkb_state_get_keymap(state), XKB_MOD_NAME_CTRL)) == 0;
    return ctrlApplies ? ControlCharacter(character) : character;
}

// Pushes the characters a finished compose sequence gives; a sequence that gives no character
// pushes nothing.
void PushComposed(KeyQueue& queue, xkb_compose_state* compose, KeyModifiers modifiers) {
    const xkb_keysym_t keysym = xkb_compose_state_get_one_sym(compose);
    const char32_t character = keysym != XKB_KEY_NoSymbol ? xkb_keysym_to_utf32(keysym) : 0;
    if (character != 0) {
        PushKeyCode(queue, CharacterKeyCode(character, modifiers));
        return;
    }
    // A sequence may give a string of several characters and no keysym.
    char utf8[64];
    const int length = xkb_compose_state_get_utf8(compose, utf8, sizeof utf8);
    const std::size_t size =
        length > 0 && static_cast<std::size_t>(length) < sizeof utf8 ? static_cast<std::size_t>(length) : 0;
    Utf8Decoder decoder;
    for (std::size_t i = 0; i < size; ++i) {
        char32_t characters[2];
        const int count = FeedUtf8Byte(decoder, static_cast<std::uint8_t>(utf8[i]), characters);
        for (int k = 0; k < count; ++k) PushKeyCode(queue, CharacterKeyCode(characters[k], modifiers));
    }
}

}  // namespace

void TranslateXkbKey(KeyQueue& queue, xkb_state* state, xkb_compose_state* compose, xkb_keycode_t keycode,
                     KeyDirection direction) {
    if (direction == KeyDirection::release) return;
    const xkb_mod_mask_t mods = xkb_state_serialize_mods(state, XKB_STATE_MODS_EFFECTIVE);
    const KeyModifiers modifiers = {(mods & xkbShiftMask) != 0, (mods & xkbControlMask) != 0,
                                    (mods & xkbMod1Mask) != 0};
    if (IsSystemChord(modifiers)) return;
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, keycode);

    // Dead keys and the compose key start sequences; the key that ends one types its result, and
    // a key that breaks one off counts on its own, as if no sequence had begun.
    if (compose != nullptr && keysym != XKB_KEY_NoSymbol &&
        xkb_compose_state_feed(compose, keysym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose)) {
            case XKB_COMPOSE_COMPOSING: return;
            case XKB_COMPOSE_COMPOSED:
                PushComposed(queue, compose, modifiers);
                xkb_compose_state_reset(compose);
                return;
            case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(compose); break;
            case XKB_COMPOSE_NOTHING: break;
        }
    }

    const XkbKey* key = FindXkbKey(xkb_keymap_key_get_name(xkb_state_get_keymap(state), keycode));
    // The PC keypad is a cursor pad with Num Lock off, and under Ctrl always. With Num Lock off, X
    // lets Shift type its digits instead; the PC gives no code then.
    const bool numLockOff = (mods & xkbNumLockMask) == 0;
    const bool keypadAsCursorKeys = key != nullptr && key->numLockKeypad && (numLockOff || modifiers.ctrl);
    // The Delete keysym stands for DEL; on a PC it is a key without a character.
    if (!keypadAsCursorKeys && keysym != deleteKeysym) {
        const char32_t character = TypedCharacter(state, keycode, keysym, modifiers.ctrl);
        if (character != noCharacter) {
            PushKeyCode(queue, CharacterKeyCode(character, modifiers));
            return;
        }
    }
    if (key == nullptr) return;
    const std::int32_t code = ExtendedKeyCode(key->key, modifiers);
    if (code != noKeyCode) PushKeyCode(queue, code);
}

namespace {

void IgnoreXkbLog(xkb_context*, xkb_log_level, const char*, va_list) {}

// A context for the keymaps and compose tables, silent: the program reports no failures, and a
// keymap or compose file it cannot read only leaves those keys without characters.
xkb_context* NewXkbContext() {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context != nullptr) xkb_context_set_log_fn(context, IgnoreXkbLog);
    return context;
}

// Frees the keymap, state and compose state, keeping the context and compose table.
void DropXkbKeymap(XkbCommonKeyboard& keyboard) {
    xkb_compose_state_unref(keyboard.compose);
    xkb_state_unref(keyboard.state);
    xkb_keymap_unref(keyboard.keymap);
    keyboard.compose = nullptr;
    keyboard.state = nullptr;
    keyboard.keymap = nullptr;
}

}  // namespace

// NOTE: xkbcommon reads only UTF-8 compose files (a single-byte locale's fails to parse), and
// takes the C locale's to be the UTF-8 one.
xkb_compose_table* NewComposeTable(xkb_context* context) {
    const char* locale = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        locale = std::getenv(variable);
        if (locale != nullptr && *locale != '\0') break;
    }
    const std::string_view name = locale != nullptr ? locale : "";
    const bool utf8 = name.find("UTF-8") != std::string_view::npos || name.find("utf8") != std::string_view::npos;
    xkb_compose_table* table =
        utf8 ? xkb_compose_table_new_from_locale(context, locale, XKB_COMPOSE_COMPILE_NO_FLAGS) : nullptr;
    if (table == nullptr) table = xkb_compose_table_new_from_locale(context, "C.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
    return table;
}

bool OpenXkbKeyboard(XkbCommonKeyboard& keyboard) {
    keyboard.context = NewXkbContext();
    if (keyboard.context == nullptr) return false;
    keyboard.composeTable = NewComposeTable(keyboard.context);
    return true;
}

bool TakeXkbKeymap(XkbCommonKeyboard& keyboard, xkb_keymap* keymap) {
    if (keymap == nullptr) return false;
    xkb_state* state = xkb_state_new(keymap);
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        return false;
    }
    DropXkbKeymap(keyboard);
    keyboard.keymap = keymap;
    keyboard.state = state;
    if (keyboard.composeTable != nullptr)
        keyboard.compose = xkb_compose_state_new(keyboard.composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
    return true;
}

void CloseXkbKeyboard(XkbCommonKeyboard& keyboard) {
    DropXkbKeymap(keyboard);
    xkb_compose_table_unref(keyboard.composeTable);
    xkb_context_unref(keyboard.context);
    keyboard = XkbCommonKeyboard{};
}
