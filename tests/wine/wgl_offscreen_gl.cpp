// The tests' OpenGL context when they are built for Windows: a hidden window's WGL context behind
// the same interface as the EGL pbuffer on Linux (under Wine it is Mesa again, through GLX).
#include "tools/offscreen_gl.h"

#include "app/frame.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <GL/gl.h>
#include <windows.h>

#include <cstdio>

namespace {

constexpr wchar_t offscreenClassName[] = L"OffscreenGl";

struct OffscreenState {
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC context = nullptr;
    int width = 0;
    int height = 0;
};
OffscreenState offscreen;

bool Fail(const char* what) {
    std::fprintf(stderr, "offscreen GL: %s failed (error %lu)\n", what, GetLastError());
    CloseOffscreenGl();
    return false;
}

}  // namespace

bool OpenOffscreenGl(int width, int height) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = offscreenClassName;
    // Registered once per process; a second registration fails and the first one serves.
    RegisterClassExW(&windowClass);
    // Never shown: drawing goes to the back buffer, which is read before any swap.
    offscreen.window = CreateWindowExW(0, offscreenClassName, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    if (offscreen.window == nullptr) return Fail("CreateWindowEx");
    offscreen.deviceContext = GetDC(offscreen.window);
    if (offscreen.deviceContext == nullptr) return Fail("GetDC");
    PIXELFORMATDESCRIPTOR wanted{};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 32;
    wanted.cAlphaBits = 8;
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(offscreen.deviceContext, &wanted);
    if (format == 0) return Fail("ChoosePixelFormat");
    if (!SetPixelFormat(offscreen.deviceContext, format, &wanted)) return Fail("SetPixelFormat");
    offscreen.context = wglCreateContext(offscreen.deviceContext);
    if (offscreen.context == nullptr) return Fail("wglCreateContext");
    if (!wglMakeCurrent(offscreen.deviceContext, offscreen.context)) return Fail("wglMakeCurrent");
    offscreen.width = width;
    offscreen.height = height;
    return true;
}

std::vector<std::uint8_t> ReadOffscreenPixels() {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(offscreen.width) *
                                     static_cast<std::size_t>(offscreen.height) * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, offscreen.width, offscreen.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void SetProgramProjection(int width, int height) { SetUpGlState(width, height); }

void CloseOffscreenGl() {
    if (offscreen.context != nullptr) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(offscreen.context);
    }
    if (offscreen.deviceContext != nullptr) ReleaseDC(offscreen.window, offscreen.deviceContext);
    if (offscreen.window != nullptr) DestroyWindow(offscreen.window);
    offscreen = OffscreenState{};
}
