// Whether the X server that XOpenDisplay would reach answers at all, asked without risking the
// program's own start-up: a server that accepts a connection and never replies (stopped, hung,
// or a stale listener) would otherwise hold XOpenDisplay forever.
#pragma once

#include <chrono>

// How long start-up waits for a server's answer before it goes on without a display.
inline constexpr std::chrono::milliseconds xServerAnswerLimit{1000};

// True when a display opened within `limit`; false when none could be, or no answer came.
bool XServerAnswers(std::chrono::milliseconds limit);
