// bus_inhibit_cost [COUNT]: how long asking the session bus to hold off the screen saver, and
// giving it back, takes under the current environment (DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR):
// the start-up cost of the check when there is no bus, no service, or one that does not answer.
#include "platform/posix_platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        LinuxInhibitSessionScreenSaver();
        LinuxReleaseSessionScreenSaver();
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    std::printf("%.2f us per inhibit and release (%d rounds)\n", spent.count() / count, count);
    return 0;
}
