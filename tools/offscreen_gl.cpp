// Headless EGL context on Mesa: the surfaceless platform when offered, else the default display.
#include "tools/offscreen_gl.h"

#include "app/frame.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>

namespace {

// Handles and size of the one context this code manages. Each handle starts at its EGL "none"
// value, which tells CloseOffscreenGl what there is to destroy, even after an open that stopped
// halfway.
struct OffscreenState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0;
    int height = 0;
};
OffscreenState offscreen;

// The extension function has to be looked up at run time. When it is absent, or gives no
// surfaceless display, the default display is used instead.
EGLDisplay GetHeadlessDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay != nullptr) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY) return display;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// The EGL error is read before the cleanup, because each EGL call in CloseOffscreenGl replaces it.
// Always false, so a caller can return the result directly.
bool Fail(const char* what) {
    std::fprintf(stderr, "offscreen GL: %s failed (EGL error 0x%x)\n", what, static_cast<unsigned>(eglGetError()));
    CloseOffscreenGl();
    return false;
}

}  // namespace

// Each handle goes into `offscreen` as soon as it is made, so that Fail can release whatever
// exists at that point. An earlier context must be closed first, since its handles are overwritten
// here, not freed.
bool OpenOffscreenGl(int width, int height) {
    offscreen.display = GetHeadlessDisplay();
    if (offscreen.display == EGL_NO_DISPLAY) return Fail("eglGetDisplay");
    if (eglInitialize(offscreen.display, nullptr, nullptr) == EGL_FALSE) return Fail("eglInitialize");
    // eglCreateContext makes a context for the API bound at that time, and EGL's default is OpenGL
    // ES, so this has to come before it.
    if (eglBindAPI(EGL_OPENGL_API) == EGL_FALSE) return Fail("eglBindAPI");
    // clang-format off
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,      8,               EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,     8,               EGL_ALPHA_SIZE,      8,
                                       EGL_NONE};
    // clang-format on
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count is checked as well.
    if (eglChooseConfig(offscreen.display, configAttributes, &config, 1, &configCount) == EGL_FALSE || configCount < 1)
        return Fail("eglChooseConfig");
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    offscreen.surface = eglCreatePbufferSurface(offscreen.display, config, surfaceAttributes);
    if (offscreen.surface == EGL_NO_SURFACE) return Fail("eglCreatePbufferSurface");
    // No attributes: a legacy context, as the program's window layer creates.
    offscreen.context = eglCreateContext(offscreen.display, config, EGL_NO_CONTEXT, nullptr);
    if (offscreen.context == EGL_NO_CONTEXT) return Fail("eglCreateContext");
    if (eglMakeCurrent(offscreen.display, offscreen.surface, offscreen.surface, offscreen.context) == EGL_FALSE)
        return Fail("eglMakeCurrent");
    // Recorded only once the context is current; ReadOffscreenPixels takes its buffer size and
    // read area from these.
    offscreen.width = width;
    offscreen.height = height;
    return true;
}

std::vector<std::uint8_t> ReadOffscreenPixels() {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(offscreen.width) *
                                     static_cast<std::size_t>(offscreen.height) * 4);
    glFinish();
    // Pack alignment 4 is exact for RGBA rows; the program never changes pack state.
    glReadPixels(0, 0, offscreen.width, offscreen.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void SetProgramProjection(int width, int height) { SetUpGlState(width, height); }

// The context is released before anything is destroyed, because EGL puts off destroying a context
// or surface that is still current.
void CloseOffscreenGl() {
    if (offscreen.display != EGL_NO_DISPLAY) {
        eglMakeCurrent(offscreen.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (offscreen.context != EGL_NO_CONTEXT) eglDestroyContext(offscreen.display, offscreen.context);
        if (offscreen.surface != EGL_NO_SURFACE) eglDestroySurface(offscreen.display, offscreen.surface);
        eglTerminate(offscreen.display);
    }
    // Back to the "none" values, so a second close does nothing and the next open starts afresh.
    offscreen = OffscreenState{};
}
