// The Wayland client library's waits for the compositor, each counted as a round trip of its pass,
// and its reading of the socket, inside which it allocates one closure for each message it takes
// in: what is read is cut into messages, counted by who read them (the GL driver inside its calls,
// or the program itself) and by whether they answer the driver's frames.
#include "bench/hooks.h"

#include <sys/socket.h>
#include <wayland-client-core.h>

#include <cstring>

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

// The compositor's messages: the connection's socket, the kinds of the objects they go to, and
// every read of the socket, whoever makes it (the client library reads for every queue at once).

namespace {

std::uint32_t Word(const unsigned char* bytes) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);  // the wire carries the host's byte order
    return word;
}

bool IsDriverFrameObject(std::uint32_t id) { return id < objectCapacity && state.wayland.driverFrameObjects[id]; }

// A whole message is in. The answers to a swap are the only events of the driver's wl_buffer and
// wl_callback (opcode 0: release, done) and wl_display's delete_id (object 1, opcode 1) for that
// callback.
void EndMessage(bool inGl) {
    WaylandStream& stream = state.wayland;
    const std::uint32_t object = Word(stream.start.data());
    const std::uint32_t opcode = Word(stream.start.data() + 4) & 0xffffU;
    bool answersFrame = opcode == 0 && IsDriverFrameObject(object);
    if (object == 1 && opcode == 1 && stream.size >= 12) {
        const std::uint32_t id = Word(stream.start.data() + 8);
        answersFrame = IsDriverFrameObject(id);
        // The id may be given to an object of another kind next.
        if (id < objectCapacity) stream.driverFrameObjects[id] = false;
    }
    PassRecord& pass = state.current;
    ++(inGl ? pass.messagesInGl : pass.messagesOwn);
    if (answersFrame) ++(inGl ? pass.frameAnswersInGl : pass.frameAnswersOwn);
}

// Cuts what one read took in into messages; a message is counted when its last byte comes, which
// is when the client library demarshals it.
void TakeIn(const unsigned char* bytes, std::size_t count, bool inGl) {
    WaylandStream& stream = state.wayland;
    constexpr std::size_t headerSize = 8;
    while (count > 0) {
        const std::size_t wanted = stream.taken < headerSize ? headerSize - stream.taken : stream.size - stream.taken;
        const std::size_t take = wanted < count ? wanted : count;
        if (stream.taken < stream.start.size()) {
            const std::size_t kept = stream.start.size() - stream.taken;
            std::memcpy(stream.start.data() + stream.taken, bytes, take < kept ? take : kept);
        }
        stream.taken += take;
        bytes += take;
        count -= take;
        if (stream.taken == headerSize) {
            stream.size = Word(stream.start.data() + 4) >> 16U;
            if (stream.size < headerSize) stream.size = headerSize;  // malformed: the connection ends anyway
        }
        if (stream.taken == stream.size) {
            EndMessage(inGl);
            stream.size = stream.taken = 0;
        }
    }
}

}  // namespace

extern "C" wl_display* wl_display_connect(const char* name) {
    static const auto real = reinterpret_cast<decltype(&wl_display_connect)>(Next("wl_display_connect"));
    static const auto fdOf = reinterpret_cast<decltype(&wl_display_get_fd)>(Next("wl_display_get_fd"));
    wl_display* display = real(name);
    state.wayland = WaylandStream{};
    if (display != nullptr) state.wayland.fd = fdOf(display);
    return display;
}

extern "C" void wl_display_disconnect(wl_display* display) {
    static const auto real = reinterpret_cast<decltype(&wl_display_disconnect)>(Next("wl_display_disconnect"));
    state.wayland.fd = -1;
    real(display);
}

// Every object that the compositor's answers to a swap go to has a listener, added by the driver's
// code (or libdecor's, for the title bar it draws): that tells their buffers and callbacks from the
// program's own, whose listeners the executable's code adds. Inside GL would not do: the driver
// makes some of its buffers in EGL calls that are not hooked.
extern "C" int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(), void* data) {
    static const auto real = reinterpret_cast<decltype(&wl_proxy_add_listener)>(Next("wl_proxy_add_listener"));
    static const auto idOf = reinterpret_cast<decltype(&wl_proxy_get_id)>(Next("wl_proxy_get_id"));
    static const auto classOf = reinterpret_cast<decltype(&wl_proxy_get_class)>(Next("wl_proxy_get_class"));
    const std::uint32_t id = idOf(proxy);
    if (id < objectCapacity) {
        const char* name = classOf(proxy);
        state.wayland.driverFrameObjects[id] =
            !FromProgram(__builtin_return_address(0)) &&
            (std::strcmp(name, "wl_buffer") == 0 || std::strcmp(name, "wl_callback") == 0);
    }
    return real(proxy, implementation, data);
}

// The client library reads the socket with recvmsg alone.
extern "C" ssize_t recvmsg(int fd, msghdr* message, int flags) {
    static const auto real = reinterpret_cast<decltype(&recvmsg)>(Next("recvmsg"));
    const ssize_t result = real(fd, message, flags);
    if (fd < 0 || fd != state.wayland.fd || result <= 0 || (flags & MSG_PEEK) != 0) return result;
    const bool inGl = state.glDepth > 0;
    auto left = static_cast<std::size_t>(result);
    for (std::size_t i = 0; i < message->msg_iovlen && left > 0; ++i) {
        const std::size_t length = message->msg_iov[i].iov_len < left ? message->msg_iov[i].iov_len : left;
        TakeIn(static_cast<const unsigned char*>(message->msg_iov[i].iov_base), length, inGl);
        left -= length;
    }
    return result;
}
