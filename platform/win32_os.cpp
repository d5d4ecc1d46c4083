// OS services on Windows: the executable's folder, the working directory, pausing; and the
// path and text helpers they rest on. Paths go through the wide APIs only; the program sees them
// as UTF-8 bytes, which ChangeDirectory turns back into the same UTF-16.
#include "platform/unicode_path.h"
#include "platform/win32_platform.h"

#include <timeapi.h>

#include <cstdint>
#include <cstdlib>

namespace {

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf16(std::wstring& out, std::uint32_t codePoint) {
    if (codePoint < 0x10000) {
        out += static_cast<wchar_t>(codePoint);
    } else {
        codePoint -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (codePoint >> 10));
        out += static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
    }
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveDesignator(std::wstring_view text) {
    return text.size() == 2 && text[1] == L':' &&
           ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z'));
}

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which Windows before 10 1803 refuses.
constexpr DWORD highResolutionTimerFlag = 0x00000002;

// A test build waits as on those older systems; the shipped build never does.
#ifdef BITMAP_HELLO_NO_HIGH_RESOLUTION_TIMER
constexpr bool highResolutionTimerAllowed = false;
#else
constexpr bool highResolutionTimerAllowed = true;
#endif

// The raised period given back however the program ends: at exit, and when Ctrl+C, Ctrl+Break or
// closing the console ends the process without it (run by the system on a thread of its own).
void EndTimerPeriodAtExit() { Win32EndPause(win32.pause); }

BOOL WINAPI EndTimerPeriodOnConsoleEnd(DWORD /*event*/) {
    timeEndPeriod(1);
    return FALSE;  // the next handler, in the end the system's, ends the process
}

void ChoosePause(Win32Pause& pause) {
    pause.chosen = true;
    if (highResolutionTimerAllowed)
        pause.timer =
            CreateWaitableTimerExW(nullptr, nullptr, highResolutionTimerFlag, TIMER_MODIFY_STATE | SYNCHRONIZE);
    if (pause.timer != nullptr) return;
    // Else Sleep wakes only on the system timer's tick, 15.6 ms apart unless someone asks for less.
    pause.periodRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
    if (!pause.periodRaised) return;
    SetConsoleCtrlHandler(EndTimerPeriodOnConsoleEnd, TRUE);
    std::atexit(EndTimerPeriodAtExit);
}

// Waits at least `ticks` of the performance counter, which runs at `frequency`, or less when a
// wait is cut short.
void WaitTicks(const Win32Pause& pause, long long ticks, long long frequency) {
    if (pause.timer != nullptr) {
        // A relative due time is negative, in 100 ns units; split so that no product overflows.
        constexpr long long unitsPerSecond = 10'000'000;
        LARGE_INTEGER due;
        due.QuadPart =
            -(ticks / frequency * unitsPerSecond + ((ticks % frequency) * unitsPerSecond + frequency - 1) / frequency);
        if (SetWaitableTimer(pause.timer, &due, 0, nullptr, nullptr, FALSE) &&
            WaitForSingleObject(pause.timer, INFINITE) == WAIT_OBJECT_0)
            return;
    }
    Sleep(static_cast<DWORD>((ticks * 1000 + frequency - 1) / frequency));
}

}  // namespace

std::string Utf8OfWide(std::wstring_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t unit = static_cast<std::uint16_t>(text[i]);
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(static_cast<std::uint16_t>(text[i + 1]))) {
            std::uint32_t low = static_cast<std::uint16_t>(text[++i]);
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, unit);
    }
    return out;
}

std::wstring WideOfUtf8(std::string_view bytes) {
    std::wstring out;
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Character character = DecodeUtf8(bytes, i, Utf8Surrogates::kept);
        AppendUtf16(out, character.codePoint);
        i += character.length;
    }
    return out;
}

std::wstring Win32ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // truncated: try again with room to spare
    }
}

std::wstring Win32DirectoryOfPath(std::wstring_view path) {
    std::size_t separator = path.size();
    while (separator > 0 && !IsSeparator(path[separator - 1])) --separator;
    if (separator == 0) return {};
    std::wstring_view rest = path.substr(0, separator - 1);
    // "C:" alone would mean that drive's own current folder, not its root.
    std::wstring_view drive = rest;
    if (drive.size() > 4 && IsSeparator(drive[0]) && IsSeparator(drive[1]) && (drive[2] == L'?' || drive[2] == L'.') &&
        IsSeparator(drive[3]))
        drive.remove_prefix(4);
    if (rest.empty() || IsDriveDesignator(drive)) return std::wstring(path.substr(0, separator));
    return std::wstring(rest);
}

std::wstring Win32CaptionOfPath(std::wstring_view path) {
    // The bytes keep every code unit, so the portable rule serves here too.
    return WideOfUtf8(StemOfPath(Utf8OfWide(path), windowsPathSeparators));
}

std::string ExecutableDirectory() { return Utf8OfWide(Win32DirectoryOfPath(Win32ExecutablePath())); }

int ChangeDirectory(std::string_view path) {
    // The system takes the path as a terminated string: an embedded zero would name another one.
    if (path.find('\0') != std::string_view::npos) return -1;
    const std::wstring widePath = WideOfUtf8(path);
    return SetCurrentDirectoryW(widePath.c_str()) ? 0 : -1;
}

void PauseMs(int ms) {
    if (ms <= 0) return;
    if (!win32.pause.chosen) ChoosePause(win32.pause);
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    const long long deadline = now.QuadPart + frequency.QuadPart * ms / 1000;
    // A wait may end a little before its time on some systems; wait again for what is left.
    for (;;) {
        QueryPerformanceCounter(&now);
        const long long remaining = deadline - now.QuadPart;
        if (remaining <= 0) return;
        WaitTicks(win32.pause, remaining, frequency.QuadPart);
    }
}

void Win32EndPause(Win32Pause& pause) {
    if (pause.timer != nullptr) CloseHandle(pause.timer);
    pause.timer = nullptr;
    if (pause.periodRaised) {
        SetConsoleCtrlHandler(EndTimerPeriodOnConsoleEnd, FALSE);
        timeEndPeriod(1);
    }
    pause.periodRaised = false;
}
