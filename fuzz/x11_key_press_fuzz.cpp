// Fuzzes the X key press translation with any key name, looked-up bytes, keysym and modifier state.
// Input: state (4 bytes, little-endian), keysym (4 bytes), name length (1 byte, taken mod 5), the
// name, then up to 32 looked-up bytes (the size of the layer's lookup buffer).
#include "fuzz/fuzz_checks.h"
#include "platform/x11_keys.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t lookupBufferSize = 32;
constexpr std::size_t keyNameMax = 4;
// The bits that can decide a translation; Lock and the others are already in the keysym and bytes.
constexpr unsigned decidingBits = x11ShiftMask | x11ControlMask | x11Mod1Mask | x11NumLockMask;

std::uint32_t ReadWord(const std::uint8_t* data) {
    return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
           static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

std::vector<std::int32_t> Translate(const X11KeyPress& press) {
    KeyQueue queue;
    TranslateX11KeyPress(queue, press);
    Require(QueueIsSound(queue), "the queue's head and size stay in range");
    return DrainQueue(queue);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    const std::uint32_t state = ReadWord(data);
    const std::uint32_t keysym = ReadWord(data + 4);
    const std::size_t nameLength = std::min<std::size_t>(data[8] % (keyNameMax + 1), size - 9);
    const auto* text = reinterpret_cast<const char*>(data + 9);
    const std::string_view name(text, nameLength);
    const std::string_view lookup(text + nameLength, std::min(size - 9 - nameLength, lookupBufferSize));

    const X11KeyPress press{name, lookup, keysym, state};
    const std::vector<std::int32_t> codes = Translate(press);

    Require(codes.size() <= std::max<std::size_t>(lookup.size(), 1), "one code per looked-up byte at most");
    const bool alt = (state & x11Mod1Mask) != 0, ctrl = (state & x11ControlMask) != 0;
    Require(!(alt && !ctrl) || codes.empty(), "Alt without Ctrl makes every key a system key");
    for (std::int32_t code : codes) {
        Require(code != closeRequestCode || (alt && ctrl), "only Ctrl+Alt reaches the Alt column's close code");
    }

    // Caps Lock, Mod3 to Mod5 (AltGr on many layouts) and pointer buttons have done their work in the
    // keysym and the bytes; they must not change what is queued.
    X11KeyPress plain = press;
    plain.state = state & decidingBits;
    Require(Translate(plain) == codes, "bits other than Shift, Ctrl, Alt and Num Lock change nothing");
    return 0;
}
