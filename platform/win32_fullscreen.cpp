// Switching a monitor's mode for the full-screen display, and back.
#include "platform/win32_platform.h"

bool Win32SwitchMonitorMode(const std::wstring& device, int width, int height, int depth, int refreshRate) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(depth);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    if (refreshRate > 0) {
        mode.dmDisplayFrequency = static_cast<DWORD>(refreshRate);
        mode.dmFields |= DM_DISPLAYFREQUENCY;
    }
    // CDS_FULLSCREEN: a temporary mode that the system also undoes if the process dies.
    return ChangeDisplaySettingsExW(device.c_str(), &mode, nullptr, CDS_FULLSCREEN, nullptr) == DISP_CHANGE_SUCCESSFUL;
}

void Win32RestoreMonitorMode(const std::wstring& device) {
    ChangeDisplaySettingsExW(device.c_str(), nullptr, nullptr, 0, nullptr);
}
