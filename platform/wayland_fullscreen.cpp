// Full screen on the Wayland back end, which has no mode to switch: the 480 x 270 frame scaled by
// the largest whole factor that fits the output (so every pixel stays a square block), centred on
// a black surface below it that fills the output. Touches the full-screen fields of the state.
#include "platform/wayland_platform.h"

#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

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

// A subsurface of `parent` below it, following its parent's commits, so that the frame and the
// black change together.
wl_subsurface* MakeBelow(wl_surface* surface, wl_surface* parent) {
    wl_subsurface* subsurface = wl_subcompositor_get_subsurface(wayland.subcompositor, surface, parent);
    wl_subsurface_place_below(subsurface, parent);
    wl_subsurface_set_sync(subsurface);
    return subsurface;
}

// The anchor and the black surface, made on the first switch to full screen.
bool MakeBackground() {
    WaylandFullScreen& full = wayland.fullScreen;
    if (full.background != nullptr) return true;
    if (wayland.subcompositor == nullptr || wayland.shm == nullptr) return false;
    full.blackPixel = MakeBlackPixel();
    if (full.blackPixel == nullptr) return false;
    full.anchor = wl_compositor_create_surface(wayland.compositor);
    full.anchorSubsurface = MakeBelow(full.anchor, wayland.surface);
    full.background = wl_compositor_create_surface(wayland.compositor);
    full.backgroundSubsurface = MakeBelow(full.background, full.anchor);
    full.backgroundViewport = wp_viewporter_get_viewport(wayland.viewporter, full.background);
    return true;
}

// Shows `buffer` on `surface` (null: hides it, and its subsurfaces with it).
void Show(wl_surface* surface, wl_buffer* buffer) {
    wl_surface_attach(surface, buffer, 0, 0);
    if (buffer != nullptr) wl_surface_damage_buffer(surface, 0, 0, 1, 1);
    wl_surface_commit(surface);
}

}  // namespace

void WaylandApplyFullScreen(bool fullScreen, int outputWidth, int outputHeight) {
    WaylandFullScreen& full = wayland.fullScreen;
    const int factor =
        std::max(1, std::min(outputWidth / std::max(1, wayland.width), outputHeight / std::max(1, wayland.height)));
    const bool wanted = fullScreen && outputWidth > 0 && outputHeight > 0 && wayland.viewporter != nullptr;
    // libdecor sets the window geometry itself, its title bar in it outside full screen.
    const bool ownGeometry = wayland.decorFrame == nullptr;
    if (!wanted) {
        if (!full.active) return;
        // Back to the plain window: no scaling, nothing below it.
        wp_viewport_set_destination(full.frameViewport, -1, -1);
        Show(full.anchor, nullptr);
        if (ownGeometry) xdg_surface_set_window_geometry(wayland.xdgSurface, 0, 0, wayland.width, wayland.height);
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
    // NOTE: the window's surface keeps its origin and the black covers the whole output from it, so
    // that the window geometry, the output's rectangle, is the surfaces' whole extent: wlroots
    // trims a geometry to that extent, and sway puts the trimmed one at the output's corner. The
    // black hangs from an anchor inside the frame because weston's kiosk and desktop shells centre
    // the window by the extent of its direct subsurfaces alone (halving their offset): there the
    // frame's own size is seen and centred the same.
    wp_viewport_set_destination(full.backgroundViewport, outputWidth, outputHeight);
    wl_subsurface_set_position(full.backgroundSubsurface, -left, -top);
    Show(full.background, full.blackPixel);
    Show(full.anchor, full.blackPixel);
    if (ownGeometry) xdg_surface_set_window_geometry(wayland.xdgSurface, -left, -top, outputWidth, outputHeight);
    full.active = true;
    full.factor = factor;
}

void WaylandReleaseFullScreen() {
    WaylandFullScreen& full = wayland.fullScreen;
    if (full.frameViewport != nullptr) wp_viewport_destroy(full.frameViewport);
    if (full.backgroundViewport != nullptr) wp_viewport_destroy(full.backgroundViewport);
    if (full.backgroundSubsurface != nullptr) wl_subsurface_destroy(full.backgroundSubsurface);
    if (full.background != nullptr) wl_surface_destroy(full.background);
    if (full.anchorSubsurface != nullptr) wl_subsurface_destroy(full.anchorSubsurface);
    if (full.anchor != nullptr) wl_surface_destroy(full.anchor);
    if (full.blackPixel != nullptr) wl_buffer_destroy(full.blackPixel);
    full = WaylandFullScreen{};
}
