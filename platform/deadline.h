// The one way the layer waits until a deadline: a steady-clock time point, and the whole
// milliseconds left until it, rounded up so that a wait of that length never ends before it.
// Portable; no system calls beyond the clock.
#pragma once

#include <chrono>

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline DeadlineAfter(std::chrono::milliseconds limit) { return std::chrono::steady_clock::now() + limit; }

// What is left until `deadline` in whole milliseconds, rounded up; 0 once it has passed.
inline int MsLeft(Deadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}
