// What the tests of the program without a window need: X servers started with chosen options
// (Xvfb without GLX, Xorg with the dummy video driver, which can switch modes, XWayland, which
// only pretends to), the program run
// on a real pseudo-terminal, the terminal's settings, and the monitor's current mode.
#pragma once

#include "tests/x_session.h"

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Starts Xorg with the dummy driver, one 1024 x 768 monitor, its config and log in `directory`.
bool StartXorgDummy(XSession& session, const std::filesystem::path& directory);

// Starts a headless Wayland compositor of one width x height output with XWayland beside it, its
// runtime folder and log in `directory`, and connects to XWayland (which starts on that first
// connection).
bool StartXwayland(XSession& session, const std::filesystem::path& directory, int width, int height);

// Ends the compositor with SIGTERM, so that it takes XWayland and its display's socket with it.
void StopXwayland(XSession& session);

// Adds a 480 x 270 mode to the dummy monitor, as a user would with xrandr --newmode / --addmode.
bool OfferMode480x270(const XSession& session);

struct MonitorMode {
    int width = 0;
    int height = 0;
    int x = 0;  // the monitor's top-left corner on the screen
    int y = 0;
    bool operator==(const MonitorMode&) const = default;
};

// The current mode and place of the first lit output's CRTC.
MonitorMode CurrentMonitorMode(Display* display);

// Moves the first lit CRTC to (x, y) in its current mode, the screen grown to hold it: a monitor
// whose top-left corner is not the screen's.
bool MoveMonitor(Display* display, int x, int y);

// Where the program's keys come from: its terminal as standard input, the same terminal only as
// its controlling terminal (standard input /dev/null), a terminal as standard input that is not
// its controlling terminal (it has none), or no terminal at all.
enum class KeySource { standardInput, controllingTerminal, standardInputOnly, none };

struct TerminalRun {
    int master = -1;
    int slave = -1;  // held open by the test, so that the terminal's settings can be read
    pid_t pid = -1;
    termios found{};  // the settings the program found, read before it started
};

// What a terminal run may change besides: its standard error (`errors` where given, else its
// terminal), signals ignored from the start, the `environmentChanges` of EnvironmentWith, and the
// terminal's `settings`, set before the program starts (set after, they could come after the
// program has read them).
struct TerminalExtras {
    int errors = -1;
    std::vector<int> ignoredSignals;
    std::vector<std::string> environmentChanges;
    std::optional<termios> settings;
};

// Starts `argv` as the session leader of a new pseudo-terminal, with DISPLAY set to `display`
// or removed when there is none.
TerminalRun StartOnTerminal(const std::vector<std::string>& argv, const std::optional<std::string>& display,
                            KeySource source, const TerminalExtras& extras = {});

void StopTerminalRun(TerminalRun& run);

// The settings, read into a zeroed record so that two reads compare byte for byte.
termios TerminalSettings(int fd);

// Names the fields in which two settings differ; "" when they are identical bytes.
std::string SettingsDifference(const termios& before, const termios& after);

// Polls until the program has put the terminal into its key-reading mode: canonical mode and echo
// off, reads returning at once (a shell's line editor waits for a byte instead).
bool WaitForReadingMode(const TerminalRun& run, std::chrono::milliseconds limit = 5s);

// Bytes typed on the terminal that nobody has read yet.
int UnreadBytes(const TerminalRun& run);

// Runs `path` in a new session and collects what it prints, on standard error too where
// `withErrors` says so; it is killed if it has not ended after `limit`. Its standard input is
// /dev/null, or with `onTerminal` a new pseudo-terminal that is also its controlling terminal.
CapturedRun RunAndCapture(const std::string& path, const std::optional<std::string>& display,
                          std::chrono::milliseconds limit = 10s, bool withErrors = false, bool onTerminal = false);
