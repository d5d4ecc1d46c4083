// The Wayland back end: its one state record and its operations, named Wayland..., which
// linux_platform.cpp calls. Only linux_platform.cpp and the wayland_*.cpp files include this
// header; only the wayland_*.cpp files touch the state.
#pragma once

#include "platform/keys.h"
#include "platform/platform.h"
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
    // The dispatcher's queue, only while WaylandPresentFrame runs: no event reaches it elsewhere.
    KeyQueue* keys = nullptr;
};

extern WaylandState wayland;

// --- For the dispatcher ---

// Whether the environment names a compositor to try: WAYLAND_SOCKET, or WAYLAND_DISPLAY (default
// "wayland-0") naming a socket that exists, in XDG_RUNTIME_DIR unless it is an absolute path.
// Costs no connection, so that the X11 path's start-up stays as it was.
bool WaylandCompositorNamed();

// Opens the window on the compositor that WAYLAND_DISPLAY (or the default socket) names, with
// its EGL context current, and fills in `metrics`. False when there is no compositor, it does not
// answer in time, or it lacks what the window needs, with nothing left open. `fullScreen` asks for
// the output's whole area, the frame scaled up and centred.
bool WaylandOpenDisplay(int width, int height, bool fullScreen, DisplayMetrics& metrics);

// Swaps without waiting, then processes every event that has come into `keys`, and makes up the
// held key's repeats. A lost connection ends the process with status 1.
void WaylandPresentFrame(KeyQueue& keys);

// Releases everything in the reverse order of opening; the idle inhibitors go first, and are sent
// before the connection closes. Does nothing when nothing is open.
void WaylandClose();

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
