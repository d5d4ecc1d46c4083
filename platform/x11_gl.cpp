// The X11 back end's OpenGL context through GLX: the config chosen once per connection, the
// context made current on the window, the buffer swap. May touch the X11 state record.
#include "platform/x11_platform.h"

bool X11ChooseConfig() {
    // 32 bits per pixel in one double-buffered page: RGBA 8/8/8/8, a 16-bit depth buffer, and
    // nothing else. The first config is taken as offered.
    // clang-format off
    const int attributes[] = {
        GLX_X_RENDERABLE,     True,
        GLX_DRAWABLE_TYPE,    GLX_WINDOW_BIT,
        GLX_RENDER_TYPE,      GLX_RGBA_BIT,
        GLX_DOUBLEBUFFER,     True,
        GLX_RED_SIZE,         8,
        GLX_GREEN_SIZE,       8,
        GLX_BLUE_SIZE,        8,
        GLX_ALPHA_SIZE,       8,
        GLX_DEPTH_SIZE,       16,
        GLX_STENCIL_SIZE,     0,
        GLX_ACCUM_RED_SIZE,   0,
        GLX_ACCUM_GREEN_SIZE, 0,
        GLX_ACCUM_BLUE_SIZE,  0,
        GLX_ACCUM_ALPHA_SIZE, 0,
        GLX_SAMPLE_BUFFERS,   0,
        GLX_SAMPLES,          0,
        None,
    };
    // clang-format on
    int configCount = 0;
    GLXFBConfig* configs = glXChooseFBConfig(x11.display, DefaultScreen(x11.display), attributes, &configCount);
    if (configs == nullptr || configCount < 1) {
        if (configs != nullptr) XFree(configs);
        return false;
    }
    const GLXFBConfig config = configs[0];
    XFree(configs);
    x11.visual = glXGetVisualFromFBConfig(x11.display, config);
    if (x11.visual == nullptr) return false;
    x11.config = config;
    glXGetFBConfigAttrib(x11.display, config, GLX_BUFFER_SIZE, &x11.bufferBits);
    return true;
}

bool X11CreateContext() {
    x11.context = glXCreateNewContext(x11.display, x11.config, GLX_RGBA_TYPE, nullptr, True);
    return x11.context != nullptr && glXMakeCurrent(x11.display, x11.window, x11.context);
}

void X11DestroyContext() {
    if (x11.context != nullptr) {
        glXMakeCurrent(x11.display, None, nullptr);
        glXDestroyContext(x11.display, x11.context);
    }
    x11.context = nullptr;
}

void X11SwapBuffers() { glXSwapBuffers(x11.display, x11.window); }
