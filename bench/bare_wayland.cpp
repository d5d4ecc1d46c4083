// The bare reference on Wayland: the program's window and loop in the client library, xdg-shell,
// wayland-egl and EGL alone, for the benchmark to hold the program against. A 480 x 270 top level
// with min = max, an 8-bit RGBA desktop GL context, and the shared pass; q, Escape and the close
// request end it with status 0. Keys are read by their evdev codes: no keymap is compiled.
#include "bench/bare_pass.h"

#include "xdg-shell-client-protocol.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <cstdint>
#include <cstring>

namespace {

// State shared by the listeners and main. The listeners are registered with null user data and
// reach it through the one global `bare`. The pointers start null, so a null still there means
// that the compositor has not announced that object.
struct BareWayland {
    wl_compositor* compositor = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_surface* surface = nullptr;
    // Set by the first surface configure. main draws nothing before it, because xdg-shell makes it
    // an error to give the surface a buffer earlier.
    bool configured = false;
    BareKeyQueue keys;
};

BareWayland bare;

// The pong must carry the ping's own serial; a compositor may take a client that does not answer
// for hung.
void OnPing(void*, xdg_wm_base* wmBase, std::uint32_t serial) { xdg_wm_base_pong(wmBase, serial); }
const xdg_wm_base_listener wmBaseListener = {OnPing};

// The keymap is not needed: keys are told apart by their codes.
void OnKeymap(void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) { close(fd); }
void OnEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void OnLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
// Only presses count, and they are queued rather than acted on, so the loop takes them one a pass.
// The codes name positions on the keyboard: KEY_Q is the same physical key under any layout.
// Wayland leaves repeating to the client at the versions bound here, so a held key counts once.
void OnKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
    if (key == KEY_UP) PushBareKey(bare.keys, BareKey::up);
    if (key == KEY_DOWN) PushBareKey(bare.keys, BareKey::down);
    if (key == KEY_Q || key == KEY_ESC) PushBareKey(bare.keys, BareKey::quit);
}
void OnModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
// The entries stand in the protocol's event order. Even the ignored events need a function, since
// libwayland aborts on an event whose handler is null; repeat info can come from version 4 on, and
// the seat is bound at up to 5.
const wl_keyboard_listener keyboardListener = {OnKeymap, OnEnter, OnLeave, OnKey, OnModifiers, OnRepeatInfo};

// Sent after the bind and again whenever the seat's devices change, so the null test keeps a later
// event from making a second keyboard.
void OnCapabilities(void*, wl_seat* seat, std::uint32_t capabilities) {
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) == 0 || bare.keyboard != nullptr) return;
    bare.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(bare.keyboard, &keyboardListener, nullptr);
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {OnCapabilities, OnSeatName};

// Runs for each global during main's first roundtrip. The names are compared with those in the
// generated interfaces, and globals of no interest are passed over.
void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        bare.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        bare.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(bare.wmBase, &wmBaseListener, nullptr);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && bare.seat == nullptr) {
        // A client may not bind a higher version than was announced: a seat at version 9 is bound
        // at 5, one at version 3 at 3. The first seat wins. Its capabilities arrive only after
        // this bind reaches the compositor, so the keyboard may still be null when main's
        // roundtrip returns.
        bare.seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5));
        wl_seat_add_listener(bare.seat, &seatListener, nullptr);
    }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

// The acknowledgement has to precede the commit that answers the configure. Later configures are
// answered in the same way, from within DispatchArrived.
void OnSurfaceConfigure(void*, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    wl_surface_commit(bare.surface);
    bare.configured = true;
}
const xdg_surface_listener surfaceListener = {OnSurfaceConfigure};

// The suggested size is ignored, since the minimum and maximum already fix it.
void OnToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
// Queued like a key, so that closing ends the loop by the same path as q and the teardown in main
// still runs.
void OnClose(void*, xdg_toplevel*) { PushBareKey(bare.keys, BareKey::quit); }
void OnBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnCapabilitiesOffered(void*, xdg_toplevel*, wl_array*) {}
// The last two events belong to later versions of xdg-shell than the 1 bound above, so they only
// fill their places in the struct.
const xdg_toplevel_listener toplevelListener = {OnToplevelConfigure, OnClose, OnBounds, OnCapabilitiesOffered};

// Whatever has arrived, dispatched without waiting for more.
bool DispatchArrived(wl_display* display) {
    // Preparing to read fails while events are still queued, so those are dispatched first. Once
    // it succeeds, it must be matched by exactly one read or cancel, which the two branches below
    // provide.
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0) return false;
    // Sends what the handlers have written, such as a pong, before looking for input.
    wl_display_flush(display);
    pollfd connection{wl_display_get_fd(display), POLLIN, 0};
    // A timeout of 0 makes poll return at once. An error from poll is treated like no input, and
    // the prepared read is cancelled.
    if (poll(&connection, 1, 0) > 0) {
        if (wl_display_read_events(display) < 0) return false;
    } else {
        wl_display_cancel_read(display);
    }
    // Reading only puts the events in the queue; this call runs their handlers. False means the
    // connection has failed, and main then returns 1.
    return wl_display_dispatch_pending(display) >= 0;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    // The roundtrip returns once the globals have been announced and OnGlobal has bound them. A
    // missing seat is no failure here, though without one no keys arrive.
    if (wl_display_roundtrip(display) < 0 || bare.compositor == nullptr || bare.wmBase == nullptr) return 1;

    bare.surface = wl_compositor_create_surface(bare.compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(bare.wmBase, bare.surface);
    xdg_surface_add_listener(shellSurface, &surfaceListener, nullptr);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, nullptr);
    xdg_toplevel_set_title(toplevel, "bare-wayland");
    xdg_toplevel_set_app_id(toplevel, "bare-wayland");
    xdg_toplevel_set_min_size(toplevel, bareWidth, bareHeight);
    xdg_toplevel_set_max_size(toplevel, bareWidth, bareHeight);
    // A first commit without a buffer is what asks the compositor for the initial configure. The
    // role and size limits have to be set before it to count in that configure.
    wl_surface_commit(bare.surface);
    wl_display_flush(display);

    const EGLDisplay egl = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, display, nullptr);
    // EGL starts out with OpenGL ES as its current API. Desktop OpenGL must be bound before
    // eglCreateContext, which makes a context of whichever API is current.
    if (!eglInitialize(egl, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) return 1;
    // clang-format off
    const EGLint attributes[] = {
        EGL_SURFACE_TYPE,    EGL_WINDOW_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE,        8,
        EGL_GREEN_SIZE,      8,
        EGL_BLUE_SIZE,       8,
        EGL_ALPHA_SIZE,      8,
        EGL_DEPTH_SIZE,      16,
        EGL_NONE,
    };
    // clang-format on
    // The program's pixel format, the depth buffer included, as the X11 bare program asks for it:
    // a depth buffer costs the driver time in every frame, used or not.
    // The driver offers 10-bit configs first; the compositor is given 8 bits a channel.
    EGLConfig configs[64];
    EGLint count = 0;
    // The sizes asked for are minimums, so deeper configs match as well and the exact test on red
    // below is needed. With red sizes of 10, 10 and 8, the third config is taken; with no match,
    // count is 0 and config stays null.
    eglChooseConfig(egl, attributes, configs, 64, &count);
    EGLConfig config = nullptr;
    for (EGLint i = 0; i < count && config == nullptr; ++i) {
        EGLint red = 0;
        eglGetConfigAttrib(egl, configs[i], EGL_RED_SIZE, &red);
        if (red == 8) config = configs[i];
    }
    if (config == nullptr) return 1;
    const EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, nullptr);
    wl_egl_window* window = wl_egl_window_create(bare.surface, bareWidth, bareHeight);
    const EGLSurface eglSurface = eglCreatePlatformWindowSurface(egl, config, window, nullptr);
    if (context == EGL_NO_CONTEXT || eglSurface == EGL_NO_SURFACE ||
        !eglMakeCurrent(egl, eglSurface, eglSurface, context))
        return 1;
    // The default interval waits for the compositor's frame callbacks; the program's loop does not.
    eglSwapInterval(egl, 0);
    // This dispatch blocks until events come, unlike DispatchArrived, so the wait does not spin.
    // It must end before the first swap, which attaches a buffer.
    while (!bare.configured)
        if (wl_display_dispatch(display) < 0) return 1;
    SetUpBareGl(bareWidth, bareHeight);

    BareLoop loop;
    // `running` is tested only here, so the pass that takes the quit still draws and swaps its
    // frame. One key is taken a pass; keys that arrive together are spread over the following
    // passes.
    while (loop.running) {
        StepBareLoop(loop, PopBareKey(bare.keys));
        DrawBareFrame(loop.font);
        eglSwapBuffers(egl, eglSurface);
        if (!DispatchArrived(display)) return 1;
        PauseBarePass();
    }
    // The context is released first, because EGL puts off destroying a surface or context that is
    // still current.
    eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(egl, eglSurface);
    eglDestroyContext(egl, context);
    eglTerminate(egl);
    // The native window has to outlive the EGL surface made from it.
    wl_egl_window_destroy(window);
    // xdg-shell fixes this order: the top level goes before its xdg_surface, and that before the
    // xdg_wm_base. The connection is closed last, since each destroy call needs it.
    xdg_toplevel_destroy(toplevel);
    xdg_surface_destroy(shellSurface);
    wl_surface_destroy(bare.surface);
    if (bare.keyboard != nullptr) wl_keyboard_destroy(bare.keyboard);
    if (bare.seat != nullptr) wl_seat_destroy(bare.seat);
    xdg_wm_base_destroy(bare.wmBase);
    wl_compositor_destroy(bare.compositor);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
