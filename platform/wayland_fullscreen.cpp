// Full screen on the Wayland back end, which has no mode to switch: the 480 x 270 frame scaled by
// the largest whole factor that fits the output (so every pixel stays a square block), centred on
// a black surface below it that fills the output. Touches the full-screen fields of the state.
#include "platform/wayland_platform.h"

#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <libdecor.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>

namespace {

// One opaque black pixel, scaled by the compositor to the output.
wl_buffer* MakeBlackPixel() {
    const int fd = memfd_create("bitmap-hello-black", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    constexpr std::uint32_t black = 0xFF000000;
    wl_buffer* buffer = nullptr;
    if (write(fd, &black, sizeof black) == sizeof black) {
        wl_shm_pool* pool = wl_shm_create_pool(wayland.shm, fd, sizeof black);
        buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, sizeof black, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
    }
    close(fd);
    return buffer;
}

// The black surface below the window's, made on the first switch to full screen.
bool MakeBackground() {
    WaylandFullScreen& full = wayland.fullScreen;
    if (full.background != nullptr) return true;
    if (wayland.subcompositor == nullptr || wayland.shm == nullptr) return false;
    full.blackPixel = MakeBlackPixel();
    if (full.blackPixel == nullptr) return false;
    full.background = wl_compositor_create_surface(wayland.compositor);
    full.backgroundViewport = wp_viewporter_get_viewport(wayland.viewporter, full.background);
    full.backgroundSubsurface =
        wl_subcompositor_get_subsurface(wayland.subcompositor, full.background, wayland.surface);
    wl_subsurface_place_below(full.backgroundSubsurface, wayland.surface);
    // Follows the window's own commits, so that frame and background change together.
    wl_subsurface_set_sync(full.backgroundSubsurface);
    wl_surface_attach(full.background, full.blackPixel, 0, 0);
    return true;
}

xdg_surface* WindowXdgSurface() {
    return wayland.decorFrame != nullptr ? libdecor_frame_get_xdg_surface(wayland.decorFrame) : wayland.xdgSurface;
}

}  // namespace

void WaylandApplyFullScreen(bool fullScreen, int outputWidth, int outputHeight) {
    WaylandFullScreen& full = wayland.fullScreen;
    const int factor =
        std::max(1, std::min(outputWidth / std::max(1, wayland.width), outputHeight / std::max(1, wayland.height)));
    const bool wanted = fullScreen && outputWidth > 0 && outputHeight > 0 && wayland.viewporter != nullptr;
    if (!wanted) {
        if (!full.active) return;
        // Back to the plain window: no scaling, nothing below it.
        wp_viewport_set_destination(full.frameViewport, -1, -1);
        wl_surface_attach(full.background, nullptr, 0, 0);
        wl_surface_commit(full.background);
        xdg_surface_set_window_geometry(WindowXdgSurface(), 0, 0, wayland.width, wayland.height);
        full.active = false;
        return;
    }
    if (!MakeBackground()) return;
    if (full.frameViewport == nullptr)
        full.frameViewport = wp_viewporter_get_viewport(wayland.viewporter, wayland.surface);
    const int frameWidth = wayland.width * factor;
    const int frameHeight = wayland.height * factor;
    const int left = (outputWidth - frameWidth) / 2;
    const int top = (outputHeight - frameHeight) / 2;
    wp_viewport_set_destination(full.frameViewport, frameWidth, frameHeight);
    // The window's surface keeps its origin; the background reaches out from it to the output's top
    // and left edges only. A compositor that follows the window geometry (sway) then puts the frame
    // at (left, top); one that centres the surface tree by its extent from the window surface's
    // origin (weston's kiosk shell) finds the frame's own size there and centres it the same. Both
    // fill the rest of a full-screen output with black themselves.
    wl_surface_attach(full.background, full.blackPixel, 0, 0);
    wp_viewport_set_destination(full.backgroundViewport, left + frameWidth, top + frameHeight);
    wl_subsurface_set_position(full.backgroundSubsurface, -left, -top);
    wl_surface_damage_buffer(full.background, 0, 0, 1, 1);
    wl_surface_commit(full.background);
    xdg_surface_set_window_geometry(WindowXdgSurface(), -left, -top, outputWidth, outputHeight);
    full.active = true;
    full.factor = factor;
}

void WaylandReleaseFullScreen() {
    WaylandFullScreen& full = wayland.fullScreen;
    if (full.frameViewport != nullptr) wp_viewport_destroy(full.frameViewport);
    if (full.backgroundViewport != nullptr) wp_viewport_destroy(full.backgroundViewport);
    if (full.backgroundSubsurface != nullptr) wl_subsurface_destroy(full.backgroundSubsurface);
    if (full.background != nullptr) wl_surface_destroy(full.background);
    if (full.blackPixel != nullptr) wl_buffer_destroy(full.blackPixel);
    full = WaylandFullScreen{};
}
