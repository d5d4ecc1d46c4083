// Key input on Windows: window key messages and console key events turned into queue codes
// through the portable translations, so that both give the same code for the same key. Pure
// over the messages and events it is given; reading the console is win32_console.cpp's.
#include "platform/unicode_path.h"
#include "platform/win32_platform.h"

namespace {

// lParam of a key or character message: repeat count in bits 0-15, scan code in 16-23,
// extended-key flag in bit 24.
int RepeatCountOf(LPARAM lParam) { return static_cast<int>(lParam & 0xFFFF); }
PhysicalKey KeyOfMessage(LPARAM lParam) {
    return PhysicalKeyOf(static_cast<int>((lParam >> 16) & 0xFF), ((lParam >> 24) & 1) != 0);
}

void PushRepeated(KeyQueue& queue, std::int32_t code, int repeat) {
    if (code == noKeyCode) return;
    // Beyond a full queue's worth, more pushes only push out what they pushed.
    // A message that claims no repetition still stands for one key press.
    const int times = repeat < 1 ? 1 : repeat < keyQueueCapacity ? repeat : keyQueueCapacity;
    for (int i = 0; i < times; ++i) PushKeyCode(queue, code);
}

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One UTF-16 unit of a typed character, `repeat` times; a surrogate pair counts once, an unpaired
// surrogate gives the replacement character.
void PushCharacterUnit(Win32KeyInput& input, char16_t unit, KeyModifiers modifiers, int repeat) {
    if (input.pendingHighSurrogate != 0) {
        const char16_t high = input.pendingHighSurrogate;
        input.pendingHighSurrogate = 0;
        if (IsLow(unit)) {
            const char32_t character = 0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{unit} - 0xDC00);
            PushRepeated(input.queue, CharacterKeyCode(character, modifiers), repeat);
            return;
        }
        PushRepeated(input.queue, CharacterKeyCode(replacementCharacter, modifiers), 1);
    }
    if (IsHigh(unit)) {
        input.pendingHighSurrogate = unit;
        return;
    }
    const char32_t character = IsLow(unit) ? replacementCharacter : char32_t{unit};
    PushRepeated(input.queue, CharacterKeyCode(character, modifiers), repeat);
}

}  // namespace

KeyModifiers Win32CurrentKeyModifiers() {
    return KeyModifiers{
        .shift = GetKeyState(VK_SHIFT) < 0, .ctrl = GetKeyState(VK_CONTROL) < 0, .alt = GetKeyState(VK_MENU) < 0};
}

bool Win32SameKey(LPARAM first, LPARAM second) { return KeyOfMessage(first) == KeyOfMessage(second); }

bool Win32PushKeyMessage(Win32KeyInput& input, UINT message, WPARAM wParam, LPARAM lParam, KeyModifiers modifiers,
                         bool characterFollows) {
    switch (message) {
        case WM_KEYDOWN:
            if (!characterFollows)
                PushRepeated(input.queue, ExtendedKeyCode(KeyOfMessage(lParam), modifiers), RepeatCountOf(lParam));
            return true;
        case WM_CHAR:
            PushCharacterUnit(input, static_cast<char16_t>(wParam), modifiers, RepeatCountOf(lParam));
            return true;
        case WM_KEYUP:
        case WM_DEADCHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
        case WM_SYSDEADCHAR: return true;
        default: return false;
    }
}

void Win32PushConsoleKeyEvent(Win32KeyInput& input, const KEY_EVENT_RECORD& event) {
    if (!event.bKeyDown) return;
    const DWORD state = event.dwControlKeyState;
    const KeyModifiers modifiers{.shift = (state & SHIFT_PRESSED) != 0,
                                 .ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0,
                                 .alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0};
    const int repeat = event.wRepeatCount > 0 ? event.wRepeatCount : 1;
    const auto unit = static_cast<char16_t>(event.uChar.UnicodeChar);
    if (unit != 0) {
        PushCharacterUnit(input, unit, modifiers, repeat);
        return;
    }
    if (input.pendingHighSurrogate != 0) {
        input.pendingHighSurrogate = 0;
        PushRepeated(input.queue, CharacterKeyCode(replacementCharacter, modifiers), 1);
    }
    // Wine's console reports Escape with no character, and some consoles leave out the scan code:
    // the key is then known by its virtual key, and the BIOS gives what it would have typed.
    int scanCode = event.wVirtualScanCode & 0xFF;
    if (scanCode == 0) scanCode = static_cast<int>(MapVirtualKeyW(event.wVirtualKeyCode, MAPVK_VK_TO_VSC) & 0xFF);
    const PhysicalKey key = PhysicalKeyOf(scanCode, (state & ENHANCED_KEY) != 0);
    const char32_t control = BiosControlCharacter(key, modifiers);
    if (control != 0) {
        PushRepeated(input.queue, CharacterKeyCode(control, modifiers), repeat);
        return;
    }
    PushRepeated(input.queue, ExtendedKeyCode(key, modifiers), repeat);
}
