// The X11 back end's OpenGL context through GLX: the config chosen once per connection, the
// context made current on the window, the buffer swap. May touch the X11 state record.
#include "platform/x11_platform.h"

namespace {

// Red, green, blue and alpha bits asked for, in turn: 32 bits per pixel as RGBA 8/8/8/8 first;
// where the server has no such config (depth 16 or 30 without Composite, say), the nearest it
// has, without alpha, then with fewer bits. glXChooseFBConfig takes these as least sizes and
// sorts the most colour bits first.
// clang-format off
constexpr int ChannelSizes[][4] = {
    {8, 8, 8, 8},
    {8, 8, 8, 0},
    {1, 1, 1, 0},
};
// clang-format on

// The first config offered with at least `sizes`, a 16-bit depth buffer, one double-buffered page
// and nothing else; nullptr when there is none.
GLXFBConfig FirstConfig(const int (&sizes)[4]) {
    // clang-format off
    const int attributes[] = {
        GLX_X_RENDERABLE,     True,
        GLX_DRAWABLE_TYPE,    GLX_WINDOW_BIT,
        GLX_RENDER_TYPE,      GLX_RGBA_BIT,
        GLX_DOUBLEBUFFER,     True,
        GLX_RED_SIZE,         sizes[0],
        GLX_GREEN_SIZE,       sizes[1],
        GLX_BLUE_SIZE,        sizes[2],
        GLX_ALPHA_SIZE,       sizes[3],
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
    const GLXFBConfig config = configs != nullptr && configCount > 0 ? configs[0] : nullptr;
    if (configs != nullptr) XFree(configs);
    return config;
}

}  // namespace

bool X11ChooseConfig() {
    GLXFBConfig config = nullptr;
    for (const auto& sizes : ChannelSizes) {
        config = FirstConfig(sizes);
        if (config != nullptr) break;
    }
    if (config == nullptr) return false;
    x11.visual = glXGetVisualFromFBConfig(x11.display, config);
    if (x11.visual == nullptr) return false;
    x11.config = config;
    glXGetFBConfigAttrib(x11.display, config, GLX_BUFFER_SIZE, &x11.bufferBits);
    return true;
}

bool X11CreateContext() {
    x11.context = glXCreateNewContext(x11.display, x11.config, GLX_RGBA_TYPE, nullptr, True);
    return x11.context != nullptr && glXMakeCurrent(x11.display, x11.drawing, x11.context);
}

void X11DestroyContext() {
    if (x11.context != nullptr) {
        glXMakeCurrent(x11.display, None, nullptr);
        glXDestroyContext(x11.display, x11.context);
    }
    x11.context = nullptr;
}

void X11SwapBuffers() { glXSwapBuffers(x11.display, x11.drawing); }
