// The X11 back end's OpenGL context through GLX: the config chosen once per connection, the
// context made current on the window, the buffer swap. Touches only the GL record it is given.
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
GLXFBConfig FirstConfig(Display* display, const int (&sizes)[4]) {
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
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &configCount);
    const GLXFBConfig config = configs != nullptr && configCount > 0 ? configs[0] : nullptr;
    if (configs != nullptr) XFree(configs);
    return config;
}

}  // namespace

bool X11ChooseConfig(Display* display, X11Gl& gl) {
    GLXFBConfig config = nullptr;
    for (const auto& sizes : ChannelSizes) {
        config = FirstConfig(display, sizes);
        if (config != nullptr) break;
    }
    if (config == nullptr) return false;
    gl.visual = glXGetVisualFromFBConfig(display, config);
    if (gl.visual == nullptr) return false;
    gl.config = config;
    glXGetFBConfigAttrib(display, config, GLX_BUFFER_SIZE, &gl.bufferBits);
    return true;
}

bool X11CreateContext(Display* display, Window drawing, X11Gl& gl) {
    gl.context = glXCreateNewContext(display, gl.config, GLX_RGBA_TYPE, nullptr, True);
    return gl.context != nullptr && glXMakeCurrent(display, drawing, gl.context);
}

void X11DestroyContext(Display* display, X11Gl& gl) {
    if (gl.context != nullptr) {
        glXMakeCurrent(display, None, nullptr);
        glXDestroyContext(display, gl.context);
    }
    gl.context = nullptr;
}

void X11SwapBuffers(Display* display, Window drawing) { glXSwapBuffers(display, drawing); }
