// The order in which every back end tries to open the display, written once: a window first,
// then full screen on a monitor switched to the window's size; with neither, the loop runs on
// without a display and reads its keys from the console. Portable; no system calls.
#pragma once

enum class DisplayAttempt { windowed, fullScreen };

inline constexpr DisplayAttempt DisplayAttempts[] = {DisplayAttempt::windowed, DisplayAttempt::fullScreen};
