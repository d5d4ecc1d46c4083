// The order in which the dispatcher tries each back end's display attempts, written once: a window
// first, then full screen on a monitor switched to the window's size; with neither, the loop runs
// on without a display and reads its keys from the console. Portable; no system calls.
#pragma once

enum class DisplayAttempt { windowed, fullScreen };

inline constexpr DisplayAttempt DisplayAttempts[] = {DisplayAttempt::windowed, DisplayAttempt::fullScreen};
