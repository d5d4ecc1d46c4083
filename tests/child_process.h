// The tests' one way to run another program: start it with chosen arguments, folder,
// environment, DISPLAY, session, controlling terminal, standard streams and ignored signals, or
// stopped at its exec; run it to its end and
// read what it printed; wait for it with a deadline; kill it; describe how it ended; read a line
// it writes to a pipe, with a deadline; end what a test started and remove what it made. No X here.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// Descriptors for a child's standard stream that stand for /dev/null, and for the stream closed.
inline constexpr int nullDevice = -2;
inline constexpr int closedStream = -3;
// For standard error in CaptureChild: the same pipe as standard output.
inline constexpr int withOutput = -4;

struct ChildOptions {
    std::vector<std::string> argv;       // argv[0] is the program's path
    std::string workingDirectory;        // "" keeps the test's
    std::optional<std::string> display;  // DISPLAY becomes this; nullopt leaves it as it is
    bool withoutDisplay = false;         // DISPLAY removed
    bool newSession = false;             // the child leads a session of its own
    int controllingTerminal = -1;        // a terminal it takes as controlling one (in a new session)
    int input = -1;                      // descriptors for its standard streams: -1 the test's own,
    int output = -1;                     // nullDevice /dev/null, closedStream none
    int errors = -1;
    // Its whole environment (NAME=value), else the test's; `display` and `withoutDisplay` apply to either.
    std::optional<std::vector<std::string>> environment;
    std::optional<uid_t> user;        // run as this user and group, without supplementary groups (from root)
    std::vector<int> ignoredSignals;  // ignored from the start, as nohup ignores SIGHUP
    bool stoppedAtExec = false;       // traced, so that it stops before its first instruction
};

// This process's environment with the `changes` made: "NAME=value" sets NAME, a bare "NAME"
// removes it. For ChildOptions.environment: a child gets its own variables without the test
// process's changing.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes);

// Starts the child; it is killed if the test process dies. -1 when it could not be forked; a
// child whose folder or program is missing ends with status 126 or 127.
pid_t StartChild(const ChildOptions& options);

// For a child started `stoppedAtExec`: waits until it has stopped there, then lets it run on,
// untraced. What the test does in between happens before any code of the program runs.
bool WaitForExecStop(pid_t pid, std::chrono::milliseconds limit = 5s);
bool ResumeFromExecStop(pid_t pid);

// Starts `argv` in `workingDirectory` with DISPLAY set to `displayName` unless that is empty; its
// output goes to /dev/null when `quiet`.
pid_t StartProcess(const std::vector<std::string>& argv, const std::string& workingDirectory,
                   const std::string& displayName, bool quiet);

struct CapturedRun {
    std::optional<int> status;  // nothing when it was killed at the limit
    std::string output;
};

// Runs the child to its end, killing it after `limit`, and collects its standard output (which
// `options.output` must leave at -1), and its standard error too when `options.errors` is withOutput.
CapturedRun CaptureChild(ChildOptions options, std::chrono::milliseconds limit);

// The wait status once `pid` has ended, or nothing after `limit`.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit);

// SIGKILLs and reaps `pid` if it is still running; sets it to -1.
void KillProcess(pid_t& pid);

// Stops `pid` with SIGSTOP and waits until every thread of it has stopped: until then a thread
// held up inside a system call may still read what is sent after the signal. False when it has
// not stopped after `limit`, or has ended.
bool StopChild(pid_t pid, std::chrono::milliseconds limit = 5s);

bool ProcessRunning(pid_t pid);

// The working directory of a running process, from /proc; nothing when it cannot be read.
std::optional<std::filesystem::path> CurrentDirectoryOf(pid_t pid);

// How a wait status reads in a failure message: "exit 0", "signal 15", "still running".
std::string DescribeStatus(const std::optional<int>& status);

bool ExitedWith(const std::optional<int>& status, int code);
bool KilledBy(const std::optional<int>& status, int signalNumber);

// Reads `fd` up to the next newline, waiting at most `limit` in all: the line without its newline,
// or nothing when the limit passed or the pipe closed first.
std::optional<std::string> ReadLineWithin(int fd, std::chrono::milliseconds limit);

// Reads `fd` until its writers have all closed it or `limit` has passed; what it read.
std::string ReadAllWithin(int fd, std::chrono::milliseconds limit);

// What one test started and made: its children, killed at its end, and its scratch folders, removed.
struct Scratch {
    std::vector<pid_t> children;
    std::vector<std::filesystem::path> folders;
};

// Keeps `pid` (when it is one) to be killed at the end; returns it.
pid_t KeepChild(Scratch& scratch, pid_t pid);

// WaitForExit, and the child forgotten once it has ended.
std::optional<int> WaitForKeptChild(Scratch& scratch, pid_t pid, std::chrono::milliseconds limit);

// KillProcess, and the child forgotten.
void KillKeptChild(Scratch& scratch, pid_t pid);

// A new empty folder below /tmp, removed at the end.
std::filesystem::path MakeScratchFolder(Scratch& scratch);

// `file` copied as `name` into a new scratch folder; the copy's path.
std::filesystem::path CopyIntoScratch(Scratch& scratch, const std::filesystem::path& file, const std::string& name);

// Kills every child kept and removes every folder made.
void ClearScratch(Scratch& scratch);
