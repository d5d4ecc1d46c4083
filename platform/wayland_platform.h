// The Wayland back end: its one state record, the back end's record of the window contract
// (waylandBackend, the only thing linux_platform.cpp uses), and the operations its files offer each
// other, named Wayland.... Only linux_platform.cpp and the wayland_*.cpp files include this header;
// only the wayland_*.cpp files touch the state, which the listeners the compositor's events call
// read and write directly.
#pragma once

#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/window_backend.h"
#include "platform/xkb_keys.h"

#include <EGL/egl.h>

#include <chrono>
#include <cstdint>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_subcompositor;
struct wl_shm;
struct wl_seat;
struct wl_keyboard;
struct wl_surface;
struct wl_subsurface;
struct wl_buffer;
struct wl_egl_window;
struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;
struct wp_viewporter;
struct wp_viewport;
struct libdecor;
struct libdecor_frame;

// A held key that repeats: presses are made up from the compositor's rate and delay and the time
// that has passed, each time PresentFrame runs.
struct WaylandHeldKey {
    std::uint32_t keycode = 0;  // the evdev code + 8, as xkbcommon counts; 0 when none is held
    std::chrono::steady_clock::time_point pressed{};
    std::int64_t repeatsMade = 0;
};

// Full screen: the window's surface scaled up by a whole factor, over a black surface below it
// that fills the whole output. The black hangs from a one-pixel anchor in the frame's corner.
struct WaylandFullScreen {
    bool active = false;
    int factor = 1;
    wp_viewport* frameViewport = nullptr;  // on the window's surface
    wl_surface* anchor = nullptr;          // a subsurface of the window's
    wl_subsurface* anchorSubsurface = nullptr;
    wl_surface* background = nullptr;  // a subsurface of the anchor
    wl_subsurface* backgroundSubsurface = nullptr;
    wp_viewport* backgroundViewport = nullptr;
    wl_buffer* blackPixel = nullptr;  // shown by both
};

struct WaylandState {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    zxdg_decoration_manager_v1* decorationManager = nullptr;
    zwp_idle_inhibit_manager_v1* idleInhibitManager = nullptr;
    wp_viewporter* viewporter = nullptr;

    // The window: its top-level surface, and either the compositor's roles or libdecor's frame.
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    libdecor* decorContext = nullptr;
    libdecor_frame* decorFrame = nullptr;
    bool configured = false;
    bool pendingFullScreen = false;  // from the latest toplevel configure, applied with its ack
    int pendingWidth = 0;
    int pendingHeight = 0;
    zwp_idle_inhibitor_v1* idleInhibitor = nullptr;
    WaylandFullScreen fullScreen;

    wl_egl_window* eglWindow = nullptr;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLContext eglContext = EGL_NO_CONTEXT;
    EGLSurface eglSurface = EGL_NO_SURFACE;
    int bufferBits = 0;  // the config's colour bits

    XkbCommonKeyboard xkb;
    std::int32_t repeatRate = 25;    // presses a second; 0: keys do not repeat
    std::int32_t repeatDelay = 600;  // milliseconds before the first repeat
    WaylandHeldKey held;

    int width = 0;
    int height = 0;
    // Keys and close requests as the listeners receive them, moved into the dispatcher's queue at
    // the end of each present, in order.
    KeyQueue staged;
    bool connectionLost = false;  // broken: nothing more is sent on it
};

extern WaylandState wayland;

// The Wayland back end's operations (wayland_window.cpp). It connects only where the environment
// names a compositor: WAYLAND_SOCKET, or WAYLAND_DISPLAY (default "wayland-0") naming a socket
// that exists, in XDG_RUNTIME_DIR unless it is an absolute path. Full screen switches no mode: the
// frame is scaled up and centred. It reports no desktop metrics.
extern const WindowBackend waylandBackend;

// --- Between the back end's own files ---

// wayland_gl.cpp: the EGL display, config, context and window surface; a swap that never waits.
bool WaylandCreateContext(wl_surface* surface, int width, int height);
void WaylandDestroyContext();
void WaylandSwapBuffers();

// wayland_keys.cpp: the keyboard of the seat, its keymap, and the presses into the queue.
void WaylandSeatCapabilities(std::uint32_t capabilities);
void WaylandReleaseKeyboard();
// Makes up the presses that the held key's repeat owes by now.
void WaylandRepeatHeldKey();

// wayland_screensaver.cpp: the compositor's idle inhibitor on the window's surface, and the
// session bus's.
void WaylandInhibitIdle();
void WaylandReleaseIdle();

// wayland_fullscreen.cpp: in full screen, the frame scaled by the largest whole factor that fits
// the output and centred on black, with the window geometry the output's where libdecor does not
// set it itself; out of it, the plain 480 x 270 surface. Called with each configure before its
// commit.
void WaylandApplyFullScreen(bool fullScreen, int outputWidth, int outputHeight);
void WaylandReleaseFullScreen();
