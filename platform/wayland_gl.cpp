// OpenGL on the Wayland back end through EGL: the display on the compositor's connection, a config
// of exactly 8 bits a channel, the context, the window surface of a fixed size, and the swap.
// Touches the EGL fields of the Wayland state.
#include "platform/wayland_platform.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <wayland-egl.h>

#include <array>

namespace {

// RGBA 8/8/8/8 with a 16-bit depth buffer, double-buffered (EGL window surfaces always are),
// nothing else.
// clang-format off
constexpr std::array<EGLint, 21> configAttributes = {
    EGL_SURFACE_TYPE,      EGL_WINDOW_BIT,
    EGL_RENDERABLE_TYPE,   EGL_OPENGL_BIT,
    EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER,
    EGL_RED_SIZE,          8,
    EGL_GREEN_SIZE,        8,
    EGL_BLUE_SIZE,         8,
    EGL_ALPHA_SIZE,        8,
    EGL_DEPTH_SIZE,        16,
    EGL_STENCIL_SIZE,      0,
    EGL_SAMPLE_BUFFERS,    0,
    EGL_NONE,
};
// clang-format on
constexpr int configLimit = 64;

EGLint ConfigAttribute(EGLConfig config, EGLint attribute) {
    EGLint value = 0;
    eglGetConfigAttrib(wayland.eglDisplay, config, attribute, &value);
    return value;
}

// NOTE: EGL sorts deeper colour first, so llvmpipe offers 10-10-10-2 before 8-8-8-8 for these
// minimums; a compositor's software renderer may show such a buffer black. Only an exact match
// is taken.
bool ChooseConfig(EGLConfig& chosen) {
    std::array<EGLConfig, configLimit> configs{};
    EGLint count = 0;
    if (!eglChooseConfig(wayland.eglDisplay, configAttributes.data(), configs.data(), configLimit, &count))
        return false;
    for (EGLint i = 0; i < count; ++i) {
        const EGLConfig config = configs[static_cast<std::size_t>(i)];
        if (ConfigAttribute(config, EGL_RED_SIZE) == 8 && ConfigAttribute(config, EGL_GREEN_SIZE) == 8 &&
            ConfigAttribute(config, EGL_BLUE_SIZE) == 8 && ConfigAttribute(config, EGL_ALPHA_SIZE) == 8) {
            chosen = config;
            return true;
        }
    }
    return false;
}

}  // namespace

bool WaylandCreateContext(wl_surface* surface, int width, int height) {
    wayland.eglDisplay = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, wayland.display, nullptr);
    if (wayland.eglDisplay == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(wayland.eglDisplay, &major, &minor)) {
        wayland.eglDisplay = EGL_NO_DISPLAY;
        return false;
    }
    EGLConfig config = nullptr;
    if (!eglBindAPI(EGL_OPENGL_API) || !ChooseConfig(config)) return false;
    wayland.bufferBits = ConfigAttribute(config, EGL_BUFFER_SIZE);
    // No version asked: the driver's default desktop context is a compatibility one, with GL 1.1.
    wayland.eglContext = eglCreateContext(wayland.eglDisplay, config, EGL_NO_CONTEXT, nullptr);
    if (wayland.eglContext == EGL_NO_CONTEXT) return false;
    wayland.eglWindow = wl_egl_window_create(surface, width, height);
    if (wayland.eglWindow == nullptr) return false;
    wayland.eglSurface = eglCreatePlatformWindowSurface(wayland.eglDisplay, config, wayland.eglWindow, nullptr);
    if (wayland.eglSurface == EGL_NO_SURFACE) return false;
    if (!eglMakeCurrent(wayland.eglDisplay, wayland.eglSurface, wayland.eglSurface, wayland.eglContext)) return false;
    // NOTE: with the default interval of 1 the swap waits for the compositor's frame callback, and
    // a hidden or minimised window gets none: the loop and its keys would stop. 0 never waits.
    eglSwapInterval(wayland.eglDisplay, 0);
    return true;
}

void WaylandDestroyContext() {
    if (wayland.eglDisplay != EGL_NO_DISPLAY) {
        eglMakeCurrent(wayland.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (wayland.eglSurface != EGL_NO_SURFACE) eglDestroySurface(wayland.eglDisplay, wayland.eglSurface);
        if (wayland.eglContext != EGL_NO_CONTEXT) eglDestroyContext(wayland.eglDisplay, wayland.eglContext);
        eglTerminate(wayland.eglDisplay);
        eglReleaseThread();
    }
    if (wayland.eglWindow != nullptr) wl_egl_window_destroy(wayland.eglWindow);
    wayland.eglWindow = nullptr;
    wayland.eglSurface = EGL_NO_SURFACE;
    wayland.eglContext = EGL_NO_CONTEXT;
    wayland.eglDisplay = EGL_NO_DISPLAY;
}

void WaylandSwapBuffers() { eglSwapBuffers(wayland.eglDisplay, wayland.eglSurface); }
