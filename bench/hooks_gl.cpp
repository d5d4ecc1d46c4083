// OpenGL, GLX and the EGL swap: each call counted in its pass and timed during start-up, the
// replies waited for inside it marked as the GL driver's; the first swap's end ends start-up.
#include "bench/hooks.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glx.h>

namespace hooks {

// clang-format off
const char* const GlFunctionNames[glFunctionCount] = {
    "glBitmap",          "glClear",           "glClearColor",         "glColor4f",
    "glDisable",         "glHint",            "glLoadIdentity",       "glMatrixMode",
    "glOrtho",           "glPixelStorei",     "glRasterPos2f",        "glShadeModel",
    "glViewport",        "glXChooseFBConfig", "glXCreateNewContext",  "glXDestroyContext",
    "glXGetFBConfigAttrib", "glXGetVisualFromFBConfig", "glXMakeCurrent", "glXSwapBuffers",
    "eglSwapBuffers",
};
// clang-format on

}  // namespace hooks

using namespace hooks;

namespace {

// Carries the slot that BeginCall gave from EnterGl to LeaveGl; it is callCapacity when the call
// is not timed, which EndCall ignores.
struct GlScope {
    std::size_t call;
};

// Must run before the real function: while glDepth is above 0, CountRoundTrip and CountOutsideGl
// put what happens down to the driver. It is a depth and not a flag because a hooked function may
// call another one, and the inner return must not end the outer call's scope.
GlScope EnterGl(GlFunction function) {
    if (onMainThread) ++state.current.glCalls[function];
    ++state.glDepth;
    return {BeginCall(GlFunctionNames[function])};
}

// Pairs with each EnterGl; a missed call would leave glDepth raised and charge the program's later
// allocations and round trips to GL. The result recorded is 0 for every function here, also for
// those that return a value.
void LeaveGl(GlScope scope) {
    --state.glDepth;
    EndCall(scope.call, 0);
}

}  // namespace

// Defines a hook for a function that returns nothing. decltype takes the pointer's type from the
// GL headers, so the call through real matches the declared prototype. The static looks the
// function up once, on the first call and ahead of EnterGl, so the lookup is not part of the timed
// call.
#define GL_HOOK(function, index, parameters, arguments)                                    \
    extern "C" void function parameters {                                                  \
        static const auto real = reinterpret_cast<decltype(&(function))>(Next(#function)); \
        const GlScope scope = EnterGl(index);                                              \
        real arguments;                                                                    \
        LeaveGl(scope);                                                                    \
    }

// Both lists are passed in their own parentheses, which keeps their commas from splitting the
// macro's arguments; the second one, pasted after real, becomes the call.
GL_HOOK(glBitmap, glBitmapCall,
        (GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
         const GLubyte* bitmap),
        (width, height, xorig, yorig, xmove, ymove, bitmap))
GL_HOOK(glClear, glClearCall, (GLbitfield mask), (mask))
GL_HOOK(glClearColor, glClearColorCall, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha),
        (red, green, blue, alpha))
GL_HOOK(glColor4f, glColor4fCall, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha))
GL_HOOK(glDisable, glDisableCall, (GLenum capability), (capability))
GL_HOOK(glHint, glHintCall, (GLenum target, GLenum mode), (target, mode))
GL_HOOK(glLoadIdentity, glLoadIdentityCall, (), ())
GL_HOOK(glMatrixMode, glMatrixModeCall, (GLenum mode), (mode))
GL_HOOK(glOrtho, glOrthoCall,
        (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearPlane, GLdouble farPlane),
        (left, right, bottom, top, nearPlane, farPlane))
GL_HOOK(glPixelStorei, glPixelStoreiCall, (GLenum name, GLint value), (name, value))
GL_HOOK(glRasterPos2f, glRasterPos2fCall, (GLfloat x, GLfloat y), (x, y))
GL_HOOK(glShadeModel, glShadeModelCall, (GLenum mode), (mode))
GL_HOOK(glViewport, glViewportCall, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
GL_HOOK(glXDestroyContext, glXDestroyContextCall, (Display * display, GLXContext context), (display, context))

#undef GL_HOOK

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    // Written out instead of using GL_HOOK because a swap also adds to swapNs and ends start-up.
    static const auto real = reinterpret_cast<decltype(&glXSwapBuffers)>(Next("glXSwapBuffers"));
    const GlScope scope = EnterGl(glXSwapBuffersCall);
    const std::int64_t start = NowNs();
    real(display, drawable);
    // Added, not assigned: two swaps of 3 ms and 2 ms before the same pause give the pass 5 ms.
    if (onMainThread) state.current.swapNs += NowNs() - start;
    LeaveGl(scope);
    // Set only once the real swap has returned, so a sleep inside the first swap is not taken for
    // the pause that ends a pass. From here on BeginCall times nothing more and BeginPause starts
    // to act. Setting it again on later swaps changes nothing.
    if (onMainThread) state.startUpDone = true;
}

// Does for EGL what glXSwapBuffers does for GLX and hands the result back unchanged. A swap that
// fails is counted and timed too, and ends start-up like one that succeeds.
extern "C" EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface) {
    static const auto real = reinterpret_cast<decltype(&eglSwapBuffers)>(Next("eglSwapBuffers"));
    const GlScope scope = EnterGl(eglSwapBuffersCall);
    const std::int64_t start = NowNs();
    const EGLBoolean result = real(display, surface);
    if (onMainThread) state.current.swapNs += NowNs() - start;
    LeaveGl(scope);
    if (onMainThread) state.startUpDone = true;
    return result;
}

// As GL_HOOK, for functions with a result: the value is held in returned so that LeaveGl runs
// after the real call and before the program gets it back.
#define GL_RESULT_HOOK(result, function, index, parameters, arguments)                     \
    extern "C" result function parameters {                                                \
        static const auto real = reinterpret_cast<decltype(&(function))>(Next(#function)); \
        const GlScope scope = EnterGl(index);                                              \
        const auto returned = real arguments;                                              \
        LeaveGl(scope);                                                                    \
        return returned;                                                                   \
    }

// Calls made during start-up count towards the first pass, since the current record is not stored
// and cleared until the first pause after a swap.
GL_RESULT_HOOK(GLXFBConfig*, glXChooseFBConfig, glXChooseFBConfigCall,
               (Display * display, int screen, const int* attributes, int* count), (display, screen, attributes, count))
GL_RESULT_HOOK(GLXContext, glXCreateNewContext, glXCreateNewContextCall,
               (Display * display, GLXFBConfig config, int type, GLXContext share, Bool direct),
               (display, config, type, share, direct))
GL_RESULT_HOOK(int, glXGetFBConfigAttrib, glXGetFBConfigAttribCall,
               (Display * display, GLXFBConfig config, int attribute, int* value), (display, config, attribute, value))
GL_RESULT_HOOK(XVisualInfo*, glXGetVisualFromFBConfig, glXGetVisualFromFBConfigCall,
               (Display * display, GLXFBConfig config), (display, config))
GL_RESULT_HOOK(Bool, glXMakeCurrent, glXMakeCurrentCall, (Display * display, GLXDrawable drawable, GLXContext context),
               (display, drawable, context))

#undef GL_RESULT_HOOK
