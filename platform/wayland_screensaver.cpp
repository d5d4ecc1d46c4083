// Holding off the screen saver on the Wayland back end: the compositor's idle inhibitor on the
// window's surface, where the compositor offers one; and giving back the session bus's, as on
// X11. Touches the inhibitor of the Wayland state.
#include "platform/posix_platform.h"
#include "platform/wayland_platform.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"

void WaylandInhibitIdle() {
    if (wayland.idleInhibitManager == nullptr || wayland.surface == nullptr || wayland.idleInhibitor != nullptr) return;
    wayland.idleInhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(wayland.idleInhibitManager, wayland.surface);
}

// NOTE: a compositor may keep an inhibitor whose client was killed (sway 1.7 does), so it is
// destroyed on every way out that the program sees.
void WaylandReleaseIdle() {
    if (wayland.idleInhibitor != nullptr) zwp_idle_inhibitor_v1_destroy(wayland.idleInhibitor);
    wayland.idleInhibitor = nullptr;
    LinuxReleaseSessionScreenSaver();
}
