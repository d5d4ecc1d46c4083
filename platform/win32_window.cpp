// The Win32 back end's operations of the window contract (win32Backend): one window of fixed size
// with a WGL context, its messages turned into key codes inside the present only, and the
// full-screen attempt on a monitor switched to the window's size. Owns the Win32 state record.
#include "platform/win32_platform.h"

#include <algorithm>

Win32State win32;

namespace {

constexpr wchar_t windowClassName[] = L"BitmapHelloWindow";

// No WS_THICKFRAME: the user cannot resize. The clip styles keep OpenGL's drawing to this window.
constexpr DWORD windowedStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
constexpr DWORD fullScreenStyle = WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

// The icon the build embeds (packaging/windows/bitmap-hello.rc.in); the test programs have none.
constexpr wchar_t programIconName[] = L"programIcon";

HICON LoadProgramIcon(int widthMetric, int heightMetric) {
    auto* icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), programIconName, IMAGE_ICON,
                                               GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric),
                                               LR_DEFAULTCOLOR | LR_SHARED));
    return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

// Moves the window's corner to (left, top) and sizes its frame so that the client area is the
// requested size exactly. Under per-monitor DPI awareness the frame is drawn at the DPI of the monitor
// the window is on, which AdjustWindowRectEx (the system DPI's frame) does not know.
void PlaceWithExactClientArea(HWND window, LONG left, LONG top) {
    RECT outer{};
    RECT client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    const LONG width = outer.right - outer.left + win32.clientSize.cx - client.right;
    const LONG height = outer.bottom - outer.top + win32.clientSize.cy - client.bottom;
    if (client.right != win32.clientSize.cx || client.bottom != win32.clientSize.cy || outer.left != left ||
        outer.top != top) {
        win32.fixedWindowSize = {};  // no size limit while the layer itself resizes
        SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        GetWindowRect(window, &outer);
    }
    win32.fixedWindowSize = {outer.right - outer.left, outer.bottom - outer.top};
}

// What the window took from the session: the monitor's mode and the screen saver's setting.
void GiveBackToTheSession() {
    if (win32.modeChanged) Win32RestoreMonitorMode(win32.monitorDevice);
    win32.modeChanged = false;
    Win32RestoreScreenSaver(win32.screenSaver);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // A request like any key: the window stays until ExitProgram.
            PushKeyCode(win32.keys.queue, closeRequestCode);
            return 0;
        case WM_KEYDOWN: {
            // TranslateMessage has already posted the character this key makes, if it makes one;
            // a character waiting there for another key (posted by a tool, say) is not this one's.
            MSG next;
            const bool characterFollows = PeekMessageW(&next, window, WM_CHAR, WM_DEADCHAR, PM_NOREMOVE) != 0 &&
                                          Win32SameKey(next.lParam, lParam);
            Win32PushKeyMessage(win32.keys, message, wParam, lParam, Win32CurrentKeyModifiers(), characterFollows);
            return 0;
        }
        case WM_CHAR:
            Win32PushKeyMessage(win32.keys, message, wParam, lParam, Win32CurrentKeyModifiers(), false);
            return 0;
        case WM_ENDSESSION:
            // The session ends: the system may end the process as soon as this returns, without
            // ExitProgram. Should it not, the loop ends as on a close request.
            if (wParam != FALSE) {
                GiveBackToTheSession();
                Win32EndPause(win32.pause);
                PushKeyCode(win32.keys.queue, closeRequestCode);
            }
            return 0;
        case WM_SYSCOMMAND:
            // Alt or F10 alone, or Alt with a letter, would enter keyboard menu mode, which swallows
            // the next keys and beeps; Alt+Space still opens the system menu.
            if ((wParam & 0xFFF0) == SC_KEYMENU && lParam != L' ') return 0;
            break;
        case WM_GETMINMAXINFO:
            if (win32.fixedWindowSize.cx != 0) {
                // Maximised or not, the window keeps its size and place.
                auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
                RECT placed{};
                GetWindowRect(window, &placed);
                MONITORINFO monitor{};
                monitor.cbSize = sizeof monitor;
                GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
                limits.ptMaxSize = {win32.fixedWindowSize.cx, win32.fixedWindowSize.cy};
                limits.ptMaxPosition = {placed.left - monitor.rcWork.left, placed.top - monitor.rcWork.top};
                limits.ptMinTrackSize = limits.ptMaxSize;
                limits.ptMaxTrackSize = limits.ptMaxSize;
                return 0;
            }
            break;
        case WM_DPICHANGED: {
            // Moved to a monitor of another DPI: the client area stays the requested physical pixels
            // (the pixel-exact fonts are not scaled); the frame follows the new DPI, the corner goes
            // where the system suggests.
            if (win32.fixedWindowSize.cx == 0 || win32.fullScreen) return 0;
            const auto& suggested = *reinterpret_cast<const RECT*>(lParam);
            win32.fixedWindowSize = {};
            SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                         suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
            PlaceWithExactClientArea(window, suggested.left, suggested.top);
            return 0;
        }
        case WM_ERASEBKGND: return 1;  // every frame paints the whole client area
        default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterWindowClass() {
    if (win32.classRegistered) return true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // One device context for the window's whole life, as the OpenGL context needs.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadProgramIcon(SM_CXICON, SM_CYICON);
    windowClass.hIconSm = LoadProgramIcon(SM_CXSMICON, SM_CYSMICON);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = windowClassName;
    win32.classRegistered = RegisterClassExW(&windowClass) != 0;
    return win32.classRegistered;
}

void CloseWindowAndContext() {
    Win32DestroyContext(win32.renderingContext);
    win32.renderingContext = nullptr;
    if (win32.deviceContext != nullptr) ReleaseDC(win32.window, win32.deviceContext);
    win32.deviceContext = nullptr;
    if (win32.window != nullptr) DestroyWindow(win32.window);
    win32.window = nullptr;
    win32.fixedWindowSize = {};
}

// Creates the window at `outer` with `style`, then its OpenGL context; false with nothing left.
bool OpenWindow(DWORD style, const RECT& outer, int width, int height, int depth) {
    win32.clientSize = {width, height};
    win32.window = CreateWindowExW(0, windowClassName, win32.caption.c_str(), style, outer.left, outer.top,
                                   outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    if (win32.window == nullptr) return false;
    if (style == windowedStyle) {
        PlaceWithExactClientArea(win32.window, outer.left, outer.top);
    } else {
        win32.fixedWindowSize = {outer.right - outer.left, outer.bottom - outer.top};
    }
    win32.deviceContext = GetDC(win32.window);
    if (win32.deviceContext != nullptr &&
        Win32CreateContext(win32.deviceContext, depth, win32.renderingContext, win32.depth))
        return true;
    CloseWindowAndContext();
    return false;
}

MONITORINFOEXW MonitorUnderCursor() {
    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor;
}

bool OpenWindowed(int width, int height, int depth) {
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, windowedStyle, FALSE, 0);
    const MONITORINFOEXW monitor = MonitorUnderCursor();
    const RECT& area = monitor.rcMonitor;
    const LONG outerWidth = outer.right - outer.left;
    const LONG outerHeight = outer.bottom - outer.top;
    // Centred; on a monitor smaller than the window the caption stays on screen.
    const LONG left = area.left + std::max(0L, (area.right - area.left - outerWidth) / 2);
    const LONG top = area.top + std::max(0L, (area.bottom - area.top - outerHeight) / 2);
    return OpenWindow(windowedStyle, RECT{left, top, left + outerWidth, top + outerHeight}, width, height, depth);
}

bool OpenFullScreen(int width, int height, int depth, int refreshRate) {
    const std::wstring device = MonitorUnderCursor().szDevice;
    if (!Win32SwitchMonitorMode(device, width, height, depth, refreshRate)) return false;
    // The monitor's rectangle after the switch: its corner may have moved with the mode.
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof monitor;
    POINT corner{};
    GetCursorPos(&corner);
    GetMonitorInfoW(MonitorFromPoint(corner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT outer{monitor.rcMonitor.left, monitor.rcMonitor.top, monitor.rcMonitor.left + width,
                     monitor.rcMonitor.top + height};
    if (!OpenWindow(fullScreenStyle, outer, width, height, depth)) {
        Win32RestoreMonitorMode(device);
        return false;
    }
    win32.fullScreen = true;
    win32.modeChanged = true;
    win32.monitorDevice = device;
    return true;
}

// Dispatches one message and, after a key, the characters TranslateMessage posted for it. Those
// go behind every message already posted (another key posted by a tool, a close request), which
// must not overtake them.
void DispatchWithItsCharacters(MSG& message) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return;
    MSG character;
    while (PeekMessageW(&character, nullptr, WM_CHAR, WM_SYSDEADCHAR, PM_NOREMOVE | PM_QS_POSTMESSAGE) &&
           Win32SameKey(character.lParam, message.lParam)) {
        PeekMessageW(&character, nullptr, WM_CHAR, WM_SYSDEADCHAR, PM_REMOVE | PM_QS_POSTMESSAGE);
        DispatchMessageW(&character);
    }
}

OpenResult Connect(Deadline /*answerBy*/) {
    win32.keys = Win32KeyInput{};
    win32.caption = Win32CaptionOfPath(Win32ExecutablePath());
    Win32HideOwnConsole(win32.console);
    return RegisterWindowClass() ? OpenResult::opened : OpenResult::failed;
}

OpenResult Open(DisplayAttempt attempt, const DisplayRequest& request, DisplayMetrics& metrics) {
    const bool opened = attempt == DisplayAttempt::windowed
                            ? OpenWindowed(request.width, request.height, request.depth)
                            : OpenFullScreen(request.width, request.height, request.depth, request.refreshRate);
    if (!opened) return OpenResult::failed;
    ShowWindow(win32.window, SW_SHOW);
    SetForegroundWindow(win32.window);
    Win32HoldOffScreenSaver(win32.screenSaver);
    win32.open = true;
    // The size the window was made with: a minimised window's client area reads as empty.
    metrics = {win32.clientSize.cx, win32.clientSize.cy, win32.depth};
    return OpenResult::opened;
}

PresentResult Present(KeyQueue& keys) {
    SwapBuffers(win32.deviceContext);
    // Input first: posted messages are retrieved ahead of input, so a close request that reaches
    // the window as a posted message (as Wine delivers the window manager's) would overtake keys
    // typed before it.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) DispatchWithItsCharacters(message);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchWithItsCharacters(message);
    MoveKeyCodes(win32.keys.queue, keys);
    return PresentResult::shown;
}

void Close() {
    if (!win32.open) return;
    CloseWindowAndContext();
    GiveBackToTheSession();
    win32.open = false;
}

DisplayMetrics DesktopMetrics() {
    HDC screen = GetDC(nullptr);
    const int depth = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return DisplayMetrics{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), depth};
}

}  // namespace

const WindowBackend win32Backend = {
    .connect = Connect,
    .open = Open,
    .present = Present,
    .close = Close,
    .desktopMetrics = DesktopMetrics,
};
