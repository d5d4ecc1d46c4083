// The Wayland back end's operations of the window contract (waylandBackend): the connection and
// its globals, the xdg-shell top level with server-side decorations or libdecor's frame, the
// answer to every configure, the close request, and the event processing that never waits.
// Touches the Wayland state; keys reach the queue passed to present through the state's staged
// queue.
#include "platform/deadline.h"
#include "platform/keys.h"
#include "platform/posix_platform.h"
#include "platform/unicode_path.h"
#include "platform/wayland_platform.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <libdecor.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

WaylandState wayland;

namespace {

constexpr const char* appId = "bitmap-hello";

// Versions asked for: the lowest that carry what the window uses.
constexpr std::uint32_t compositorVersion = 4;  // wl_surface.damage_buffer
constexpr std::uint32_t seatVersion = 5;        // wl_keyboard.repeat_info from 4
constexpr std::uint32_t wmBaseVersion = 1;

// Dispatches what is queued; when nothing was, one read of whatever the compositor has sent,
// waiting at most `timeoutMs` (0: not at all), and its events. False when the connection failed.
bool DispatchWithin(int timeoutMs) {
    wl_display* display = wayland.display;
    while (wl_display_prepare_read(display) != 0) {
        const int dispatched = wl_display_dispatch_pending(display);
        if (dispatched < 0) return false;
        // The caller looks at what these events changed before waiting for more.
        if (dispatched > 0) timeoutMs = 0;
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    pollfd connection{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&connection, 1, timeoutMs) > 0) {
        if (wl_display_read_events(display) < 0) return false;
    } else {
        wl_display_cancel_read(display);
    }
    return wl_display_dispatch_pending(display) >= 0;
}

void OnSyncDone(void* data, wl_callback* callback, std::uint32_t /*serial*/) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
}

const wl_callback_listener syncListener = {OnSyncDone};

// A round trip that gives up at `deadline`: true once the compositor has answered everything
// sent before it.
bool RoundtripBy(Deadline deadline) {
    bool done = false;
    wl_callback* callback = wl_display_sync(wayland.display);
    wl_callback_add_listener(callback, &syncListener, &done);
    while (!done) {
        const int left = MsLeft(deadline);
        if (left == 0 || !DispatchWithin(left)) {
            if (!done) wl_callback_destroy(callback);
            return false;
        }
    }
    return true;
}

void OnPing(void* /*data*/, xdg_wm_base* wmBase, std::uint32_t serial) { xdg_wm_base_pong(wmBase, serial); }

const xdg_wm_base_listener wmBaseListener = {OnPing};

void OnSeatCapabilities(void* /*data*/, wl_seat* /*seat*/, std::uint32_t capabilities) {
    WaylandSeatCapabilities(capabilities);
}

void OnSeatName(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}

const wl_seat_listener seatListener = {OnSeatCapabilities, OnSeatName};

template <typename Proxy>
Proxy* Bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface, std::uint32_t offered,
            std::uint32_t wanted) {
    return static_cast<Proxy*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

void OnGlobal(void* /*data*/, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    const std::string_view kind = interface;
    if (kind == wl_compositor_interface.name && wayland.compositor == nullptr) {
        wayland.compositor = Bind<wl_compositor>(registry, name, wl_compositor_interface, version, compositorVersion);
    } else if (kind == wl_subcompositor_interface.name && wayland.subcompositor == nullptr) {
        wayland.subcompositor = Bind<wl_subcompositor>(registry, name, wl_subcompositor_interface, version, 1);
    } else if (kind == wl_shm_interface.name && wayland.shm == nullptr) {
        wayland.shm = Bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
    } else if (kind == xdg_wm_base_interface.name && wayland.wmBase == nullptr) {
        wayland.wmBase = Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, wmBaseVersion);
        xdg_wm_base_add_listener(wayland.wmBase, &wmBaseListener, nullptr);
    } else if (kind == wl_seat_interface.name && wayland.seat == nullptr) {
        // The first seat only: the program has one keyboard focus.
        wayland.seat = Bind<wl_seat>(registry, name, wl_seat_interface, version, seatVersion);
        wl_seat_add_listener(wayland.seat, &seatListener, nullptr);
    } else if (kind == zxdg_decoration_manager_v1_interface.name && wayland.decorationManager == nullptr) {
        wayland.decorationManager =
            Bind<zxdg_decoration_manager_v1>(registry, name, zxdg_decoration_manager_v1_interface, version, 1);
    } else if (kind == zwp_idle_inhibit_manager_v1_interface.name && wayland.idleInhibitManager == nullptr) {
        wayland.idleInhibitManager =
            Bind<zwp_idle_inhibit_manager_v1>(registry, name, zwp_idle_inhibit_manager_v1_interface, version, 1);
    } else if (kind == wp_viewporter_interface.name && wayland.viewporter == nullptr) {
        wayland.viewporter = Bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1);
    }
}

void OnGlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

// Every configure is answered at once with a commit: a compositor may wait for it to map the
// window, and the buffer stays 480 x 270 whatever size the configure proposes.
void OnXdgSurfaceConfigure(void* /*data*/, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    WaylandApplyFullScreen(wayland.pendingFullScreen, wayland.pendingWidth, wayland.pendingHeight);
    wl_surface_commit(wayland.surface);
    wayland.configured = true;
}

const xdg_surface_listener xdgSurfaceListener = {OnXdgSurfaceConfigure};

void OnToplevelConfigure(void* /*data*/, xdg_toplevel* /*toplevel*/, std::int32_t width, std::int32_t height,
                         wl_array* states) {
    bool fullScreen = false;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof *state; ++i) {
        if (state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN) fullScreen = true;
    }
    wayland.pendingFullScreen = fullScreen;
    wayland.pendingWidth = width;
    wayland.pendingHeight = height;
}

// The request does nothing else: the window stays until ExitProgram.
void OnToplevelClose(void* /*data*/, xdg_toplevel* /*toplevel*/) { PushKeyCode(wayland.staged, closeRequestCode); }

void OnToplevelBounds(void* /*data*/, xdg_toplevel* /*toplevel*/, std::int32_t /*width*/, std::int32_t /*height*/) {}

void OnToplevelCapabilities(void* /*data*/, xdg_toplevel* /*toplevel*/, wl_array* /*capabilities*/) {}

const xdg_toplevel_listener toplevelListener = {OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
                                                OnToplevelCapabilities};

// libdecor's frame, where the compositor draws no decorations: its configure, close and commit.
void OnDecorError(libdecor* /*context*/, libdecor_error /*error*/, const char* /*message*/) {}

// libdecor's tables carry reserved slots; left empty.
constexpr libdecor_interface MakeDecorInterface() {
    libdecor_interface table{};
    table.error = OnDecorError;
    return table;
}

// NOTE: libdecor takes its tables through pointers to non-const, but only reads them.
constexpr libdecor_interface decorInterface = MakeDecorInterface();

void OnFrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* /*data*/) {
    libdecor_window_state windowState = LIBDECOR_WINDOW_STATE_NONE;
    libdecor_configuration_get_window_state(configuration, &windowState);
    const bool fullScreen = (windowState & LIBDECOR_WINDOW_STATE_FULLSCREEN) != 0;
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height)) width = height = 0;
    libdecor_state* state = libdecor_state_new(fullScreen && width > 0 ? width : wayland.width,
                                               fullScreen && height > 0 ? height : wayland.height);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    WaylandApplyFullScreen(fullScreen, width, height);
    wl_surface_commit(wayland.surface);
    wayland.configured = true;
}

void OnFrameClose(libdecor_frame* /*frame*/, void* /*data*/) { PushKeyCode(wayland.staged, closeRequestCode); }

void OnFrameCommit(libdecor_frame* /*frame*/, void* /*data*/) { wl_surface_commit(wayland.surface); }

void OnFrameDismissPopup(libdecor_frame* /*frame*/, const char* /*seat*/, void* /*data*/) {}

constexpr libdecor_frame_interface MakeFrameInterface() {
    libdecor_frame_interface table{};
    table.configure = OnFrameConfigure;
    table.close = OnFrameClose;
    table.commit = OnFrameCommit;
    table.dismiss_popup = OnFrameDismissPopup;
    return table;
}

constexpr libdecor_frame_interface frameInterface = MakeFrameInterface();

// The compositor's own top level, with server-side decorations where it offers them.
void MakeToplevel(const std::string& title, bool fullScreen) {
    wayland.xdgSurface = xdg_wm_base_get_xdg_surface(wayland.wmBase, wayland.surface);
    xdg_surface_add_listener(wayland.xdgSurface, &xdgSurfaceListener, nullptr);
    wayland.toplevel = xdg_surface_get_toplevel(wayland.xdgSurface);
    xdg_toplevel_add_listener(wayland.toplevel, &toplevelListener, nullptr);
    xdg_toplevel_set_title(wayland.toplevel, title.c_str());
    xdg_toplevel_set_app_id(wayland.toplevel, appId);
    xdg_toplevel_set_min_size(wayland.toplevel, wayland.width, wayland.height);
    xdg_toplevel_set_max_size(wayland.toplevel, wayland.width, wayland.height);
    if (wayland.decorationManager != nullptr) {
        wayland.decoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(wayland.decorationManager, wayland.toplevel);
        zxdg_toplevel_decoration_v1_set_mode(wayland.decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    if (fullScreen) xdg_toplevel_set_fullscreen(wayland.toplevel, nullptr);
    wl_surface_commit(wayland.surface);
}

// libdecor's frame: a title bar and buttons drawn by the client. False when libdecor cannot work
// with this compositor.
bool MakeDecoratedFrame(const std::string& title) {
    wayland.decorContext = libdecor_new(wayland.display, const_cast<libdecor_interface*>(&decorInterface));
    if (wayland.decorContext == nullptr) return false;
    wayland.decorFrame = libdecor_decorate(wayland.decorContext, wayland.surface,
                                           const_cast<libdecor_frame_interface*>(&frameInterface), nullptr);
    if (wayland.decorFrame == nullptr) return false;
    libdecor_frame_set_app_id(wayland.decorFrame, appId);
    libdecor_frame_set_title(wayland.decorFrame, title.c_str());
    libdecor_frame_set_min_content_size(wayland.decorFrame, wayland.width, wayland.height);
    libdecor_frame_set_max_content_size(wayland.decorFrame, wayland.width, wayland.height);
    libdecor_frame_unset_capabilities(wayland.decorFrame, LIBDECOR_ACTION_RESIZE);
    libdecor_frame_map(wayland.decorFrame);
    return true;
}

// Waits, until `deadline` at most, for the first configure to have been answered.
bool WaitForFirstConfigure(Deadline deadline) {
    while (!wayland.configured) {
        const int left = MsLeft(deadline);
        if (left == 0) return false;
        const bool ok =
            wayland.decorContext != nullptr ? libdecor_dispatch(wayland.decorContext, left) >= 0 : DispatchWithin(left);
        if (!ok) return false;
    }
    return true;
}

template <typename Proxy>
void Destroy(Proxy*& proxy, void (*destroy)(Proxy*)) {
    if (proxy != nullptr) destroy(proxy);
    proxy = nullptr;
}

void DestroyWindow() {
    WaylandReleaseIdle();
    WaylandDestroyContext();
    WaylandReleaseFullScreen();
    Destroy(wayland.decoration, zxdg_toplevel_decoration_v1_destroy);
    if (wayland.decorFrame != nullptr) {
        // libdecor owns the roles it made.
        libdecor_frame_unref(wayland.decorFrame);
        wayland.decorFrame = nullptr;
        wayland.toplevel = nullptr;
        wayland.xdgSurface = nullptr;
    }
    Destroy(wayland.toplevel, xdg_toplevel_destroy);
    Destroy(wayland.xdgSurface, xdg_surface_destroy);
    Destroy(wayland.surface, wl_surface_destroy);
    if (wayland.decorContext != nullptr) libdecor_unref(wayland.decorContext);
    wayland.decorContext = nullptr;
    wayland.configured = false;
    wayland.pendingFullScreen = false;
    wayland.pendingWidth = 0;
    wayland.pendingHeight = 0;
}

// The window of a failed attempt released; the connection stays for the next one.
OpenResult FailAttempt() {
    DestroyWindow();
    return OpenResult::failed;
}

// Whether the environment names a compositor to try: WAYLAND_SOCKET, or WAYLAND_DISPLAY (default
// "wayland-0") naming a socket that exists, in XDG_RUNTIME_DIR unless it is an absolute path.
// Costs no connection, so that the X11 path's start-up stays as it was.
bool CompositorNamed() {
    if (std::getenv("WAYLAND_SOCKET") != nullptr) return true;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::string path = name != nullptr && name[0] != '\0' ? name : "wayland-0";
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] == '\0') return false;
        path = std::string(runtime) + "/" + path;
    }
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

void Close() {
    if (wayland.display == nullptr) return;
    if (wayland.connectionLost) {
        // Nothing is sent on a broken connection, and EGL could wait on it; the session bus's
        // inhibitor is this back end's to release all the same.
        LinuxReleaseSessionScreenSaver();
        wayland = WaylandState{};
        return;
    }
    DestroyWindow();
    WaylandReleaseKeyboard();
    Destroy(wayland.viewporter, wp_viewporter_destroy);
    Destroy(wayland.idleInhibitManager, zwp_idle_inhibit_manager_v1_destroy);
    Destroy(wayland.decorationManager, zxdg_decoration_manager_v1_destroy);
    Destroy(wayland.seat, wl_seat_destroy);
    Destroy(wayland.wmBase, xdg_wm_base_destroy);
    Destroy(wayland.shm, wl_shm_destroy);
    Destroy(wayland.subcompositor, wl_subcompositor_destroy);
    Destroy(wayland.compositor, wl_compositor_destroy);
    Destroy(wayland.registry, wl_registry_destroy);
    // What was sent last (the inhibitor's end) reaches the compositor before the socket closes.
    wl_display_flush(wayland.display);
    wl_display_disconnect(wayland.display);
    wayland = WaylandState{};
}

OpenResult Connect(Deadline answerBy) {
    if (!CompositorNamed()) return OpenResult::failed;
    wayland = WaylandState{};
    wayland.display = wl_display_connect(nullptr);
    if (wayland.display == nullptr) return OpenResult::failed;
    wayland.registry = wl_display_get_registry(wayland.display);
    wl_registry_add_listener(wayland.registry, &registryListener, nullptr);
    if (!RoundtripBy(answerBy) || wayland.compositor == nullptr || wayland.wmBase == nullptr) {
        Close();
        return OpenResult::failed;
    }
    return OpenResult::opened;
}

// A compositor that breaks the connection during an attempt fails it, as one that does not
// answer does: the X server is tried next.
OpenResult Open(DisplayAttempt attempt, const DisplayRequest& request, DisplayMetrics& metrics) {
    if (wl_display_get_error(wayland.display) != 0) return OpenResult::failed;
    const bool fullScreen = attempt == DisplayAttempt::fullScreen;
    wayland.width = request.width;
    wayland.height = request.height;
    const std::string title = ValidUtf8(StemOfPath(LinuxExecutablePath()));
    wayland.surface = wl_compositor_create_surface(wayland.compositor);
    // GNOME offers no server-side decorations; libdecor draws a title bar there. Full screen needs
    // none, and libdecor cannot be made full screen before its first configure.
    bool decorated = false;
    if (wayland.decorationManager == nullptr && !fullScreen) {
        decorated = MakeDecoratedFrame(title);
        if (!decorated) {
            DestroyWindow();
            wayland.surface = wl_compositor_create_surface(wayland.compositor);
        }
    }
    if (!decorated) MakeToplevel(title, fullScreen);
    wl_display_flush(wayland.display);

    // Built while the compositor places the window; the first frame waits for both.
    if (!WaylandCreateContext(wayland.surface, request.width, request.height)) return FailAttempt();
    if (!WaitForFirstConfigure(DeadlineAfter(serverAnswerLimit))) return FailAttempt();
    WaylandInhibitIdle();
    wl_display_flush(wayland.display);
    // Keys reach the queue only in a present: none of those that came while the window opened.
    wayland.staged = KeyQueue{};
    metrics = {request.width, request.height, wayland.bufferBits};
    return OpenResult::opened;
}

PresentResult Present(KeyQueue& keys) {
    WaylandSwapBuffers();
    const bool ok =
        wayland.decorContext != nullptr ? libdecor_dispatch(wayland.decorContext, 0) >= 0 : DispatchWithin(0);
    // Gone, or broken by a protocol error: nothing more can be sent on it.
    if (!ok || wl_display_get_error(wayland.display) != 0) {
        wayland.connectionLost = true;
        return PresentResult::connectionLost;
    }
    WaylandRepeatHeldKey();
    MoveKeyCodes(wayland.staged, keys);
    return PresentResult::shown;
}

}  // namespace

const WindowBackend waylandBackend = {
    .connect = Connect,
    .open = Open,
    .present = Present,
    .close = Close,
    .desktopMetrics = nullptr,
};
