// What the Wine tests need around the X session: one fresh Wine prefix for the whole run (crash
// dialogs off, Xinerama heads instead of RandR outputs), a persistent wineserver, and the Windows
// programs started through wine, also on a terminal of their own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct WinePrefix {
    std::string directory;  // holds the prefix and the tests' scratch folders
    std::string prefix;     // WINEPREFIX
};

// The one prefix of a test program's run, made before its first test and removed after its last
// (wine_environment.cpp, compiled into each Wine test program).
extern WinePrefix wine;

// Makes the prefix (wineboot without a display), sets the registry values the tests rely on and
// starts a persistent wineserver; WINEPREFIX and WINEDEBUG are set in this process's environment
// so that every child uses them. False with `error` set when any step fails.
bool StartWinePrefix(WinePrefix& wine, std::string& error);

// Ends every Wine process of the prefix (a test's programs, Wine's desktop on the test's display)
// and starts a fresh persistent wineserver.
void EndWineProcesses(WinePrefix& wine);

// `wineserver -k`, waits for the server (and so every Wine process of the prefix) to end, then
// removes the directory.
void StopWinePrefix(WinePrefix& wine);

// Starts `wine argv...` in `workingDirectory`; with `output` (`errors`) not empty, standard output
// (standard error, where Wine's traces go) goes to that file. The pid is the Windows process itself.
pid_t StartWine(const std::vector<std::string>& argv, const std::string& workingDirectory,
                const std::string& displayName, const std::string& output = "", const std::string& errors = "");

// The lines a Windows program has written to `path` so far, Windows line ends removed.
std::vector<std::string> ReadLines(const std::string& path);

// Waits until the file holds a line starting with `prefix`; that line, or "".
std::string WaitForLine(const std::string& path, const std::string& prefix, std::chrono::milliseconds limit);

// A terminal (pty) that a Windows program runs on: its master side and all it has printed.
struct Terminal {
    int master = -1;
    std::string output;
};

// Starts `wine argv...` with its standard input, output and error on a new terminal of which it
// is the controlling process (standard error in the file `errors` instead, when given); on
// `displayName`, or without a display when that is empty. The pid is the Windows process itself.
pid_t StartWineOnTerminal(const std::vector<std::string>& argv, Terminal& terminal, const std::string& displayName = "",
                          const std::string& errors = "");

// The terminal's output as text: control sequences, carriage returns and spaces (which the
// console draws as cursor moves) left out.
std::string TerminalText(const Terminal& terminal);

// Reads the terminal until its text holds `wanted` or `limit` has passed; whether it does.
bool WaitForTerminalText(Terminal& terminal, const std::string& wanted, std::chrono::milliseconds limit);
