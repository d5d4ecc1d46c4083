// Frames polled until one matches or until they settle.
#include "tests/frame_polling.h"

#include <thread>

using namespace std::chrono_literals;

namespace {

// Short beside any reader's own time, so that a frame shown briefly is still caught.
constexpr auto pollPause = 2ms;

}  // namespace

FrameDifference PollUntilShown(const FrameReader& read, const ExpectedFrame& expected,
                               std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    FrameDifference difference;
    do {
        // Reading comes before the deadline check, so even a zero limit compares one frame and
        // returns a real difference.
        difference = CompareFrames(expected, read());
        if (difference.count == 0) return difference;
        std::this_thread::sleep_for(pollPause);
    } while (std::chrono::steady_clock::now() < deadline);
    return difference;
}

ExpectedFrame PollUntilSettled(const FrameReader& read, std::chrono::milliseconds quiet,
                               std::chrono::milliseconds limit) {
    ExpectedFrame last = read();
    auto stableSince = std::chrono::steady_clock::now();
    const auto deadline = stableSince + limit;
    while (std::chrono::steady_clock::now() - stableSince < quiet) {
        // Checked only while the quiet time is still short, so a frame quiet for long enough is
        // returned even past the limit. With quick reads, quiet 300 ms and limit 200 ms give the
        // empty frame though nothing changed.
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(pollPause);
        ExpectedFrame frame = read();
        // A failed read is compared like any other, so a window that stays unreadable also
        // settles, returning its width 0 frame.
        if (frame.width != last.width || frame.ink != last.ink) {
            last = std::move(frame);
            stableSince = std::chrono::steady_clock::now();
        }
    }
    return last;
}
