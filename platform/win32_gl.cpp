// The OpenGL context of the window: pixel format, context creation and release through WGL.
#include "platform/win32_platform.h"

bool Win32CreateContext(HDC deviceContext, int depth, HGLRC& context, int& colourBits) {
    PIXELFORMATDESCRIPTOR wanted{};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = static_cast<BYTE>(depth);
    wanted.cAlphaBits = 8;
    wanted.cDepthBits = 16;
    wanted.cStencilBits = 0;
    wanted.cAccumBits = 0;
    wanted.iLayerType = PFD_MAIN_PLANE;
    // The closest format is taken as it is: nothing about it is checked.
    const int format = ChoosePixelFormat(deviceContext, &wanted);
    if (format == 0 || !SetPixelFormat(deviceContext, format, &wanted)) return false;
    PIXELFORMATDESCRIPTOR chosen{};
    DescribePixelFormat(deviceContext, format, sizeof chosen, &chosen);
    colourBits = chosen.cColorBits;
    context = wglCreateContext(deviceContext);
    if (context == nullptr) return false;
    if (!wglMakeCurrent(deviceContext, context)) {
        wglDeleteContext(context);
        context = nullptr;
        return false;
    }
    return true;
}

void Win32DestroyContext(HGLRC context) {
    if (context == nullptr) return;
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
}
