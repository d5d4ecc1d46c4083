// The Wayland back end's libraries' functions, reached at run time instead of linked: the program
// loads the client library, its EGL window and EGL only when the environment names a compositor,
// and libdecor only for a compositor that draws no decorations, so that a run on X11, or on a
// terminal, never loads or relocates them. The lists name every function with the field of the
// record that holds it; the back end's files call the functions by their own names, which the
// macros turn into the records' fields. The protocols' requests are inline functions of the
// generated headers over wl_proxy_marshal_flags and its kin, so those headers must come after
// this one: wayland_platform.h includes it, and each wayland_*.cpp file includes that first. The
// protocols' interface tables, which the client library would hold, are compiled into the
// program (platform/CMakeLists.txt). A function missing from a list does not link; a field
// without its function does not compile.
#pragma once

#include <EGL/egl.h>
#include <wayland-client-core.h>
#include <wayland-egl-core.h>

// The client library, the protocol's requests among them, from libwayland-client.so.0.
inline constexpr const char* waylandClientLibrary = "libwayland-client.so.0";
#define WAYLAND_CLIENT_FUNCTIONS(F)                          \
    F(wl_display_cancel_read, wlDisplayCancelRead)           \
    F(wl_display_connect, wlDisplayConnect)                  \
    F(wl_display_disconnect, wlDisplayDisconnect)            \
    F(wl_display_dispatch_pending, wlDisplayDispatchPending) \
    F(wl_display_flush, wlDisplayFlush)                      \
    F(wl_display_get_error, wlDisplayGetError)               \
    F(wl_display_get_fd, wlDisplayGetFd)                     \
    F(wl_display_prepare_read, wlDisplayPrepareRead)         \
    F(wl_display_read_events, wlDisplayReadEvents)           \
    F(wl_proxy_add_listener, wlProxyAddListener)             \
    F(wl_proxy_destroy, wlProxyDestroy)                      \
    F(wl_proxy_get_user_data, wlProxyGetUserData)            \
    F(wl_proxy_get_version, wlProxyGetVersion)               \
    F(wl_proxy_marshal_flags, wlProxyMarshalFlags)           \
    F(wl_proxy_set_user_data, wlProxySetUserData)

// The EGL window of a surface, from libwayland-egl.so.1.
inline constexpr const char* waylandEglWindowLibrary = "libwayland-egl.so.1";
#define WAYLAND_EGL_WINDOW_FUNCTIONS(F)        \
    F(wl_egl_window_create, wlEglWindowCreate) \
    F(wl_egl_window_destroy, wlEglWindowDestroy)

// EGL, from libEGL.so.1.
inline constexpr const char* waylandEglLibrary = "libEGL.so.1";
#define WAYLAND_EGL_FUNCTIONS(F)                                   \
    F(eglBindAPI, bindAPI)                                         \
    F(eglChooseConfig, chooseConfig)                               \
    F(eglCreateContext, createContext)                             \
    F(eglCreatePlatformWindowSurface, createPlatformWindowSurface) \
    F(eglDestroyContext, destroyContext)                           \
    F(eglDestroySurface, destroySurface)                           \
    F(eglGetConfigAttrib, getConfigAttrib)                         \
    F(eglGetPlatformDisplay, getPlatformDisplay)                   \
    F(eglInitialize, initialize)                                   \
    F(eglMakeCurrent, makeCurrent)                                 \
    F(eglReleaseThread, releaseThread)                             \
    F(eglSwapBuffers, swapBuffers)                                 \
    F(eglSwapInterval, swapInterval)                               \
    F(eglTerminate, terminate)

#define WAYLAND_FUNCTIONS(F) WAYLAND_CLIENT_FUNCTIONS(F) WAYLAND_EGL_WINDOW_FUNCTIONS(F) WAYLAND_EGL_FUNCTIONS(F)

// Every function of the lists, as its library defines it.
struct WaylandFunctions {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `field` is the name the line declares.
#define WAYLAND_FUNCTION_FIELD(function, field) decltype(&::function) field = nullptr;
    WAYLAND_FUNCTIONS(WAYLAND_FUNCTION_FIELD)
#undef WAYLAND_FUNCTION_FIELD
};

extern WaylandFunctions waylandFunctions;

// Loads the libraries and finds every function of the lists, the first time; false, then and
// after, when one is missing: then no compositor can be used.
bool WaylandLoadFunctions();

#define wl_display_cancel_read (waylandFunctions.wlDisplayCancelRead)
#define wl_display_connect (waylandFunctions.wlDisplayConnect)
#define wl_display_disconnect (waylandFunctions.wlDisplayDisconnect)
#define wl_display_dispatch_pending (waylandFunctions.wlDisplayDispatchPending)
#define wl_display_flush (waylandFunctions.wlDisplayFlush)
#define wl_display_get_error (waylandFunctions.wlDisplayGetError)
#define wl_display_get_fd (waylandFunctions.wlDisplayGetFd)
#define wl_display_prepare_read (waylandFunctions.wlDisplayPrepareRead)
#define wl_display_read_events (waylandFunctions.wlDisplayReadEvents)
#define wl_proxy_add_listener (waylandFunctions.wlProxyAddListener)
#define wl_proxy_destroy (waylandFunctions.wlProxyDestroy)
#define wl_proxy_get_user_data (waylandFunctions.wlProxyGetUserData)
#define wl_proxy_get_version (waylandFunctions.wlProxyGetVersion)
#define wl_proxy_marshal_flags (waylandFunctions.wlProxyMarshalFlags)
#define wl_proxy_set_user_data (waylandFunctions.wlProxySetUserData)
#define wl_egl_window_create (waylandFunctions.wlEglWindowCreate)
#define wl_egl_window_destroy (waylandFunctions.wlEglWindowDestroy)
#define eglBindAPI (waylandFunctions.bindAPI)
#define eglChooseConfig (waylandFunctions.chooseConfig)
#define eglCreateContext (waylandFunctions.createContext)
#define eglCreatePlatformWindowSurface (waylandFunctions.createPlatformWindowSurface)
#define eglDestroyContext (waylandFunctions.destroyContext)
#define eglDestroySurface (waylandFunctions.destroySurface)
#define eglGetConfigAttrib (waylandFunctions.getConfigAttrib)
#define eglGetPlatformDisplay (waylandFunctions.getPlatformDisplay)
#define eglInitialize (waylandFunctions.initialize)
#define eglMakeCurrent (waylandFunctions.makeCurrent)
#define eglReleaseThread (waylandFunctions.releaseThread)
#define eglSwapBuffers (waylandFunctions.swapBuffers)
#define eglSwapInterval (waylandFunctions.swapInterval)
#define eglTerminate (waylandFunctions.terminate)

// The core protocol's requests, now through the record, and libdecor's declarations.
#include <libdecor.h>
#include <wayland-client-protocol.h>

// A title bar drawn by the client, from libdecor-0.so.0.
inline constexpr const char* waylandDecorLibrary = "libdecor-0.so.0";
#define WAYLAND_DECOR_FUNCTIONS(F)                                                  \
    F(libdecor_configuration_get_content_size, libdecorConfigurationGetContentSize) \
    F(libdecor_configuration_get_window_state, libdecorConfigurationGetWindowState) \
    F(libdecor_decorate, libdecorDecorate)                                          \
    F(libdecor_dispatch, libdecorDispatch)                                          \
    F(libdecor_frame_commit, libdecorFrameCommit)                                   \
    F(libdecor_frame_map, libdecorFrameMap)                                         \
    F(libdecor_frame_set_app_id, libdecorFrameSetAppId)                             \
    F(libdecor_frame_set_max_content_size, libdecorFrameSetMaxContentSize)          \
    F(libdecor_frame_set_min_content_size, libdecorFrameSetMinContentSize)          \
    F(libdecor_frame_set_title, libdecorFrameSetTitle)                              \
    F(libdecor_frame_unref, libdecorFrameUnref)                                     \
    F(libdecor_frame_unset_capabilities, libdecorFrameUnsetCapabilities)            \
    F(libdecor_new, libdecorNew)                                                    \
    F(libdecor_state_free, libdecorStateFree)                                       \
    F(libdecor_state_new, libdecorStateNew)                                         \
    F(libdecor_unref, libdecorUnref)

struct WaylandDecorFunctions {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `field` is the name the line declares.
#define WAYLAND_FUNCTION_FIELD(function, field) decltype(&::function) field = nullptr;
    WAYLAND_DECOR_FUNCTIONS(WAYLAND_FUNCTION_FIELD)
#undef WAYLAND_FUNCTION_FIELD
};

extern WaylandDecorFunctions waylandDecorFunctions;

// Loads libdecor and finds every function of its list, the first time; false, then and after,
// when it is missing: then the window has no title bar where the compositor draws none.
bool WaylandLoadDecorFunctions();

#define libdecor_configuration_get_content_size (waylandDecorFunctions.libdecorConfigurationGetContentSize)
#define libdecor_configuration_get_window_state (waylandDecorFunctions.libdecorConfigurationGetWindowState)
#define libdecor_decorate (waylandDecorFunctions.libdecorDecorate)
#define libdecor_dispatch (waylandDecorFunctions.libdecorDispatch)
#define libdecor_frame_commit (waylandDecorFunctions.libdecorFrameCommit)
#define libdecor_frame_map (waylandDecorFunctions.libdecorFrameMap)
#define libdecor_frame_set_app_id (waylandDecorFunctions.libdecorFrameSetAppId)
#define libdecor_frame_set_max_content_size (waylandDecorFunctions.libdecorFrameSetMaxContentSize)
#define libdecor_frame_set_min_content_size (waylandDecorFunctions.libdecorFrameSetMinContentSize)
#define libdecor_frame_set_title (waylandDecorFunctions.libdecorFrameSetTitle)
#define libdecor_frame_unref (waylandDecorFunctions.libdecorFrameUnref)
#define libdecor_frame_unset_capabilities (waylandDecorFunctions.libdecorFrameUnsetCapabilities)
#define libdecor_new (waylandDecorFunctions.libdecorNew)
#define libdecor_state_free (waylandDecorFunctions.libdecorStateFree)
#define libdecor_state_new (waylandDecorFunctions.libdecorStateNew)
#define libdecor_unref (waylandDecorFunctions.libdecorUnref)
