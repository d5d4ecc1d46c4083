// What the Wayland tests need around the program: a private headless sway (run as an
// unprivileged user with a runtime folder of its own), the tests' long-lived virtual keyboard,
// the program started against that compositor, the window's state from sway's tree, and its
// pixels read with grim.
#pragma once

#include "tests/expected_frame.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

struct WaylandSession {
    pid_t compositor = -1;
    pid_t keyboard = -1;
    int keyboardInput = -1;   // commands to the keyboard client
    int keyboardOutput = -1;  // its answers
    std::filesystem::path runtimeDirectory;
    std::string socketName;  // WAYLAND_DISPLAY
    std::string swaySocket;  // SWAYSOCK
};

// Starts sway headless on a `width` x `height` output with software rendering, and waits until
// both its sockets exist. `extraConfig` is appended to its configuration.
bool StartSway(WaylandSession& session, int width = 1024, int height = 768, const std::string& extraConfig = "");

// Starts weston with the pixman renderer on a `width` x `height` output, with `shell`
// ("desktop-shell.so", "kiosk-shell.so"), and waits for its socket: headless, or with
// `xDisplay` as a window on that X server (its screenshooter shows nothing of a kiosk shell's
// headless output). weston has no seat headless: no keyboard, so no keyboard client either.
bool StartWeston(WaylandSession& session, const std::string& shell, int width, int height,
                 const std::string& xDisplay = "");

// The whole output as weston's screenshooter writes it: 0xRRGGBB a pixel, top row first
// (its alpha is ignored: the pixman renderer leaves it 0 over client surfaces).
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};
RgbImage WestonScreenshot(const WaylandSession& session);

// Starts the virtual keyboard client and waits until its keyboard exists.
bool StartKeyboard(WaylandSession& session);

// Sends one command to the keyboard client ("tap Up", "tap Shift_L+q", "hold Up 900", "press Up",
// "release Up") and waits until the compositor has taken it.
bool SendKeys(WaylandSession& session, const std::string& command);

// Ends the keyboard client and the compositor and removes the runtime folder.
void StopWaylandSession(WaylandSession& session);

// The environment of a client of the session: this process's, without any other display, plus
// XDG_RUNTIME_DIR, WAYLAND_DISPLAY and SWAYSOCK. `extra` entries ("NAME=value") are added.
std::vector<std::string> ClientEnvironment(const WaylandSession& session, const std::vector<std::string>& extra = {});

// Starts `argv` in `workingDirectory` with `environment`; the child is killed if the test dies.
pid_t StartWithEnvironment(const std::vector<std::string>& argv, const std::string& workingDirectory,
                           const std::vector<std::string>& environment, bool quiet);

// Runs `argv` to its end (at most `limit`) and returns what it wrote to standard output.
std::optional<std::string> RunForOutput(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment,
                                        std::chrono::milliseconds limit = 5s);

// swaymsg with `arguments`; its output.
std::optional<std::string> SwayMessage(const WaylandSession& session, const std::vector<std::string>& arguments);

// A window of sway's tree, as `swaymsg -t get_tree` describes it; x, y, width and height are
// where its surface is shown on the output, at the size the client gave it.
struct SwayView {
    bool found = false;
    std::string title;
    std::string appId;
    std::string type;  // "floating_con" for a floating window
    int x = 0, y = 0, width = 0, height = 0;
    int areaWidth = 0, areaHeight = 0;  // what sway gives the window, which may be larger
    bool inhibitIdle = false;
    bool visible = false;
};

SwayView FindSwayView(const WaylandSession& session, pid_t pid);

// Polls the tree until the program's window is shown (visible, with a content area).
SwayView WaitForSwayView(const WaylandSession& session, pid_t pid, std::chrono::milliseconds limit = 5s);

// The output's pixels in the rectangle as an ink map; width 0 when grim failed.
ExpectedFrame CaptureArea(const WaylandSession& session, int x, int y, int width, int height);

// The program's window as shown now, read where the tree says it is (sway may move it as it
// adds a title bar); width 0 when it is not there.
ExpectedFrame CaptureView(const WaylandSession& session, pid_t pid);

// Polls the program's window until it shows `expected`; the last difference seen.
FrameDifference WaitForCapturedFrame(const WaylandSession& session, pid_t pid, const ExpectedFrame& expected,
                                     std::chrono::milliseconds limit = 5s);
