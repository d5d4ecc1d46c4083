// The Wayland client library's waits for the compositor, each counted as a round trip of its pass,
// and its reading of the socket, inside which it allocates one closure for each message it takes in.
#include "bench/hooks.h"

#include <wayland-client-core.h>

using namespace hooks;

namespace {

// A Wayland client waits for the compositor in these (the rest of the client library only reads
// what has come); each call counts as one round trip, the library's calls among them once.
__attribute__((tls_model("initial-exec"))) thread_local int waylandWaitDepth = 0;

template <typename Function, typename... Arguments>
int CountWaylandWait(Function real, Arguments... arguments) {
    if (onMainThread && waylandWaitDepth == 0) CountRoundTrip();
    ++waylandWaitDepth;
    const int result = real(arguments...);
    --waylandWaitDepth;
    return result;
}

}  // namespace

extern "C" int wl_display_dispatch(wl_display* display) {
    static const auto real = reinterpret_cast<decltype(&wl_display_dispatch)>(Next("wl_display_dispatch"));
    return CountWaylandWait(real, display);
}

extern "C" int wl_display_dispatch_queue(wl_display* display, wl_event_queue* queue) {
    static const auto real = reinterpret_cast<decltype(&wl_display_dispatch_queue)>(Next("wl_display_dispatch_queue"));
    return CountWaylandWait(real, display, queue);
}

extern "C" int wl_display_roundtrip(wl_display* display) {
    static const auto real = reinterpret_cast<decltype(&wl_display_roundtrip)>(Next("wl_display_roundtrip"));
    return CountWaylandWait(real, display);
}

extern "C" int wl_display_roundtrip_queue(wl_display* display, wl_event_queue* queue) {
    static const auto real =
        reinterpret_cast<decltype(&wl_display_roundtrip_queue)>(Next("wl_display_roundtrip_queue"));
    return CountWaylandWait(real, display, queue);
}

// The program reads whatever has come after its swap, the answers to the swap too when the
// compositor sends them late; the allocations inside are the library's, one a message.
extern "C" int wl_display_read_events(wl_display* display) {
    static const auto real = reinterpret_cast<decltype(&wl_display_read_events)>(Next("wl_display_read_events"));
    if (onMainThread) ++state.readingEventsDepth;
    const int result = real(display);
    if (onMainThread) --state.readingEventsDepth;
    return result;
}
