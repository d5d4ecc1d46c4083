// Waiting for what a window shows, whatever reads it (XGetImage, a compositor's screenshot): the
// one way to poll frames until one matches or until they stop changing.
#pragma once

#include "tests/expected_frame.h"

#include <chrono>
#include <functional>

// Reads the window's frame as it is shown now; width 0 when it cannot be read.
using FrameReader = std::function<ExpectedFrame()>;

// Reads frames until one shows `expected` or `limit` has passed; the last difference seen.
FrameDifference PollUntilShown(const FrameReader& read, const ExpectedFrame& expected, std::chrono::milliseconds limit);

// Reads frames until one has stayed the same for `quiet` (the program has handled the keys sent to
// it) and returns it; an empty frame when they still change after `limit`.
ExpectedFrame PollUntilSettled(const FrameReader& read, std::chrono::milliseconds quiet,
                               std::chrono::milliseconds limit);
