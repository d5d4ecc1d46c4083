// Another compositor for the tests, made from a real one: it takes one client on a socket of its
// own and relays everything between it and the compositor's socket, but for one change:
//   oversized-keymap, unterminated-keymap: after each keymap the compositor sends, one more of
//     its own: the same keymap with q turned into a, in a file a whole number of pages long with no
//     NUL in it, said to be one page longer than that file, or exactly as long;
//   without-server-decorations: the decoration manager left out of the globals, as on a desktop
//     that draws no title bars for its clients.
//   wayland_relay COMPOSITOR_SOCKET OWN_SOCKET CHANGE
// Writes "ready" once its socket listens. Speaks the wire format itself: each message is the
// object's id, then its length (high 16 bits) and opcode, then its arguments; descriptors travel
// beside the bytes, in order. The compositor sees the relay as its client.
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <string_view>

namespace {

constexpr std::uint32_t displayId = 1;
constexpr std::uint32_t getRegistryOpcode = 1;  // wl_display.get_registry
constexpr std::uint32_t bindOpcode = 0;         // wl_registry.bind
constexpr std::uint32_t globalOpcode = 0;       // wl_registry.global
constexpr std::uint32_t getKeyboardOpcode = 1;  // wl_seat.get_keyboard
constexpr std::uint32_t keymapOpcode = 0;       // wl_keyboard.keymap
constexpr std::size_t headerSize = 8;
constexpr std::size_t pageSize = 4096;
constexpr int descriptorsPerMessage = 28;  // as many as libwayland sends at once

struct Stream {
    int from = -1;
    int to = -1;
    bool toClient = false;
    std::string bytes;    // received, not yet relayed
    std::deque<int> fds;  // received, not yet relayed
};

// The objects whose messages matter here, learnt from the client's requests.
struct Objects {
    std::set<std::uint32_t> registries;
    std::set<std::uint32_t> seats;
    std::set<std::uint32_t> keyboards;
};

enum class Change { oversizedKeymap, unterminatedKeymap, withoutServerDecorations };

Change change = Change::oversizedKeymap;

std::uint32_t Word(std::string_view message, std::size_t at) {
    std::uint32_t word = 0;
    if (at + 4 <= message.size()) std::memcpy(&word, message.data() + at, 4);
    return word;
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

int ConnectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
    return fd;
}

int ListenAt(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(path);
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) return -1;
    return fd;
}

// Reads what has come, descriptors included; false once the sender has closed.
bool Receive(Stream& stream) {
    char data[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * descriptorsPerMessage)];
    iovec vector{data, sizeof data};
    msghdr header{};
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t count = recvmsg(stream.from, &header, MSG_CMSG_CLOEXEC);
    if (count <= 0) return false;
    stream.bytes.append(data, static_cast<std::size_t>(count));
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr; item = CMSG_NXTHDR(&header, item)) {
        if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t n = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < n; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(item) + i * sizeof(int), sizeof fd);
            stream.fds.push_back(fd);
        }
    }
    return true;
}

// Sends `message` with the descriptors waiting, which are closed here; false, with nothing sent,
// for more than a client takes at once.
bool Send(int to, std::string_view message, std::deque<int>& fds) {
    const std::size_t n = fds.size();
    if (n > descriptorsPerMessage) return false;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * descriptorsPerMessage)] = {};
    iovec vector{const_cast<char*>(message.data()), message.size()};
    msghdr header{};
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    if (n > 0) {
        header.msg_control = control;
        header.msg_controllen = CMSG_SPACE(sizeof(int) * n);
        cmsghdr* item = CMSG_FIRSTHDR(&header);
        item->cmsg_level = SOL_SOCKET;
        item->cmsg_type = SCM_RIGHTS;
        item->cmsg_len = CMSG_LEN(sizeof(int) * n);
        for (std::size_t i = 0; i < n; ++i) std::memcpy(CMSG_DATA(item) + i * sizeof(int), &fds[i], sizeof(int));
    }
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t count = sendmsg(to, &header, MSG_NOSIGNAL);
        if (count <= 0) return false;
        sent += static_cast<std::size_t>(count);
        vector = {const_cast<char*>(message.data()) + sent, message.size() - sent};
        header.msg_control = nullptr;
        header.msg_controllen = 0;
    }
    for (const int fd : fds) close(fd);
    fds.clear();
    return true;
}

// Notes the registries, seats and keyboards the client makes.
void Observe(Objects& objects, std::string_view message) {
    const std::uint32_t object = Word(message, 0);
    const std::uint32_t opcode = Word(message, 4) & 0xFFFF;
    if (object == displayId && opcode == getRegistryOpcode) {
        objects.registries.insert(Word(message, headerSize));
    } else if (objects.registries.contains(object) && opcode == bindOpcode) {
        // name, interface (length with its NUL, then the bytes padded to 4), version, new id.
        const std::uint32_t length = Word(message, headerSize + 4);
        const std::size_t text = headerSize + 8;
        if (length == 0 || text + length > message.size()) return;
        const std::string_view interface(message.data() + text, length - 1);
        const std::size_t after = text + ((length + 3) & ~3U);
        if (interface == "wl_seat") objects.seats.insert(Word(message, after + 4));
    } else if (objects.seats.contains(object) && opcode == getKeyboardOpcode) {
        objects.keyboards.insert(Word(message, headerSize));
    }
}

// The keymap among the descriptors waiting: the last file of the stated size (the compositor
// makes it exactly that long), read up to its NUL; "" when there is none.
std::string ReadKeymap(const std::deque<int>& fds, std::uint32_t size) {
    for (auto fd = fds.rbegin(); fd != fds.rend(); ++fd) {
        struct stat file {};
        if (fstat(*fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_size != static_cast<off_t>(size)) continue;
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, *fd, 0);
        if (mapped == MAP_FAILED) return {};
        const char* text = static_cast<const char*>(mapped);
        std::string keymap(text, strnlen(text, size));
        munmap(mapped, size);
        return keymap;
    }
    return {};
}

// Whether `message` from the compositor announces a global that the client is not to see.
bool Hidden(const Objects& objects, std::string_view message) {
    if (change != Change::withoutServerDecorations) return false;
    if (!objects.registries.contains(Word(message, 0)) || (Word(message, 4) & 0xFFFF) != globalOpcode) return false;
    // name, then the interface: its length with the NUL, then its bytes.
    const std::uint32_t length = Word(message, headerSize + 4);
    const std::size_t text = headerSize + 8;
    if (length == 0 || text + length > message.size()) return false;
    return std::string_view(message.data() + text, length - 1) == "zxdg_decoration_manager_v1";
}

// The hostile keymap event for `keyboard`, with its file; false when the keymap has no q key.
bool MakeHostileKeymap(std::string keymap, std::uint32_t keyboard, std::string& message, int& fd) {
    const std::size_t key = keymap.find("key <AD01>");
    const std::size_t open = keymap.find('[', key);
    const std::size_t close = keymap.find(']', open);
    if (key == std::string::npos || open == std::string::npos || close == std::string::npos) return false;
    keymap.replace(open + 1, close - open - 1, " a, A ");
    // Whole pages, so that nothing past the file's end reads as a NUL.
    keymap.resize((keymap.size() / pageSize + 1) * pageSize, '\n');
    fd = memfd_create("hostile-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, keymap.data(), keymap.size()) != static_cast<ssize_t>(keymap.size())) return false;
    const auto stated = static_cast<std::uint32_t>(keymap.size() + (change == Change::oversizedKeymap ? pageSize : 0));
    const std::uint32_t words[] = {keyboard, 16U << 16 | keymapOpcode, 1 /* xkb_v1 */, stated};
    message.assign(reinterpret_cast<const char*>(words), sizeof words);
    return true;
}

// Relays the complete messages received, all at once, and after them the hostile keymap where
// they held a keymap; false when a side has gone or the keymap could not be made.
bool Relay(Stream& stream, Objects& objects) {
    std::string batch;
    std::string keymap;
    std::uint32_t keyboard = 0;
    while (stream.bytes.size() >= headerSize) {
        const std::size_t length = Word(stream.bytes, 4) >> 16;
        if (length < headerSize) return false;
        if (stream.bytes.size() < length) break;
        const std::string_view message(stream.bytes.data(), length);
        const std::uint32_t object = Word(message, 0);
        if (!stream.toClient) Observe(objects, message);
        const bool keymapChanged = change != Change::withoutServerDecorations;
        if (stream.toClient && keymapChanged && objects.keyboards.contains(object) &&
            (Word(message, 4) & 0xFFFF) == keymapOpcode) {
            keyboard = object;
            keymap = ReadKeymap(stream.fds, Word(message, headerSize + 4));
        }
        if (!stream.toClient || !Hidden(objects, message)) batch.append(message);
        stream.bytes.erase(0, length);
    }
    if (batch.empty()) return true;
    if (!Send(stream.to, batch, stream.fds)) return false;
    if (keyboard == 0) return true;
    std::string hostile;
    int fd = -1;
    if (!MakeHostileKeymap(keymap, keyboard, hostile, fd)) {
        std::fprintf(stderr, "wayland_relay: no q key in the compositor's keymap\n");
        return false;
    }
    // After every descriptor of the batch, so that the client pairs this one with this message.
    std::deque<int> own = {fd};
    return Send(stream.to, hostile, own);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string_view named = argv[3];
    if (named == "oversized-keymap") {
        change = Change::oversizedKeymap;
    } else if (named == "unterminated-keymap") {
        change = Change::unterminatedKeymap;
    } else if (named == "without-server-decorations") {
        change = Change::withoutServerDecorations;
    } else {
        return 2;
    }
    const int listener = ListenAt(argv[2]);
    if (listener < 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int compositor = ConnectTo(argv[1]);
    if (client < 0 || compositor < 0) return 1;
    Stream streams[2];
    streams[0].from = client;
    streams[0].to = compositor;
    streams[1].from = compositor;
    streams[1].to = client;
    streams[1].toClient = true;
    Objects objects;
    for (;;) {
        pollfd ends[2] = {{client, POLLIN, 0}, {compositor, POLLIN, 0}};
        if (poll(ends, 2, -1) < 0) return 1;
        for (int i = 0; i < 2; ++i) {
            if (ends[i].revents == 0) continue;
            if (!Receive(streams[i]) || !Relay(streams[i], objects)) return 0;
        }
    }
}
