// Child processes for the tests: started through fork and execve with the parent-death signal
// set, stopped at exec where asked, run to their end with their output read, waited for with a
// deadline, killed, described; a line read from a pipe with a deadline; the children and folders
// of a test cleared away.
#include "tests/child_process.h"

#include "platform/deadline.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

// In the child between fork and exec: only what is safe there.
void Redirect(int from, int to, int nullFd) {
    // A closed stream leaves `from` at -3 and an untouched one at -1, so both skip dup2. A copy
    // that dup2 makes lacks the close-on-exec flag and so outlives exec.
    if (from == closedStream) close(to);
    if (from == nullDevice) from = nullFd;
    if (from >= 0) dup2(from, to);
}

// Without a '=' find gives npos and substr takes the whole entry, so a bare "DISPLAY" is its own
// name.
std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

void Change(std::vector<std::string>& environment, const std::vector<std::string>& changes) {
    for (const std::string& change : changes) {
        const std::string_view name = NameOf(change);
        // Every entry of that name goes before the new one is added, so a change replaces and
        // never leaves a duplicate.
        std::erase_if(environment, [name](const std::string& entry) { return NameOf(entry) == name; });
        // "DISPLAY" is as long as its name, 7, and adds nothing; "DISPLAY=" has 8 characters and
        // sets an empty value.
        if (change.size() > name.size()) environment.push_back(change);
    }
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
    Change(environment, changes);
    return environment;
}

pid_t StartChild(const ChildOptions& options) {
    std::vector<char*> arguments;
    for (const std::string& argument : options.argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    // Made before the fork: the child may not allocate.
    std::vector<std::string> environment = options.environment ? *options.environment : EnvironmentWith({});
    if (options.withoutDisplay) Change(environment, {"DISPLAY"});
    // Applied after the removal, so `display` wins when both options are set.
    if (options.display) Change(environment, {"DISPLAY=" + *options.display});
    std::vector<char*> variables;
    // The pointers reach into the strings of `environment`, so they are taken only once its last
    // change is made.
    for (const std::string& variable : environment) variables.push_back(const_cast<char*>(variable.c_str()));
    variables.push_back(nullptr);
    // Read before the fork, so that the child can compare it with getppid.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test may have died between fork and prctl.
    if (getppid() != parent) _exit(127);
    // Only a session leader without a controlling terminal can take one, so this comes before
    // TIOCSCTTY.
    if (options.newSession) setsid();
    if (options.controllingTerminal >= 0 && ioctl(options.controllingTerminal, TIOCSCTTY, 0) != 0) _exit(126);
    const int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    Redirect(options.input, 0, nullFd);
    Redirect(options.output, 1, nullFd);
    Redirect(options.errors, 2, nullFd);
    // An ignored signal stays ignored across exec, whereas a handler would be reset to the
    // default.
    for (const int signal : options.ignoredSignals) ::signal(signal, SIG_IGN);
    // The user changes last: once root is given up, setgroups and setgid would be refused.
    if (options.user && (setgroups(0, nullptr) != 0 || setgid(*options.user) != 0 || setuid(*options.user) != 0))
        _exit(126);
    // Entered after the change of user, so it is that user who needs access to the folder.
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
    // A traced process stops with SIGTRAP once exec has replaced it.
    if (options.stoppedAtExec && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    // Returns only on failure. The path is taken as given, with no search through PATH.
    execve(arguments[0], arguments.data(), variables.data());
    _exit(127);
}

bool WaitForExecStop(pid_t pid, std::chrono::milliseconds limit) {
    const Deadline deadline = DeadlineAfter(limit);
    for (;;) {
        int status = 0;
        const pid_t result = waitpid(pid, &status, WNOHANG);
        // A child that ended before its exec, say with 126, also lands here: the answer is false
        // and the child is already reaped.
        if (result == pid) return WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP;
        if (result < 0 || MsLeft(deadline) == 0) return false;
        std::this_thread::sleep_for(1ms);
    }
}

// The null last argument passes no signal on, so the SIGTRAP is dropped. Only the tracer may
// detach, which is the thread that forked the child.
bool ResumeFromExecStop(pid_t pid) { return ptrace(PTRACE_DETACH, pid, nullptr, nullptr) == 0; }

pid_t StartProcess(const std::vector<std::string>& argv, const std::string& workingDirectory,
                   const std::string& displayName, bool quiet) {
    ChildOptions options;
    options.argv = argv;
    options.workingDirectory = workingDirectory;
    if (!displayName.empty()) options.display = displayName;
    if (quiet) options.output = options.errors = nullDevice;
    return StartChild(options);
}

CapturedRun CaptureChild(ChildOptions options, std::chrono::milliseconds limit) {
    CapturedRun run;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return run;
    options.output = output[1];
    // Replaced before the start, since Redirect would take -4 for a stream to leave alone.
    if (options.errors == withOutput) options.errors = output[1];
    const Deadline deadline = DeadlineAfter(limit);
    pid_t pid = StartChild(options);
    // While the test held this end open, the read below would never see the end of the output.
    close(output[1]);
    // Read before the wait: a child that fills the pipe blocks until someone empties it, and would
    // not end.
    run.output = ReadAllWithin(output[0], limit);
    close(output[0]);
    // Reading and waiting share one deadline: after 2 s of reading under a limit of 3 s, about 1 s
    // is left here.
    run.status = WaitForExit(pid, std::chrono::milliseconds(MsLeft(deadline)));
    if (!run.status) KillProcess(pid);
    return run;
}

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const Deadline deadline = DeadlineAfter(limit);
    for (;;) {
        int status = 0;
        const pid_t result = waitpid(pid, &status, WNOHANG);
        if (result == pid) return status;
        // An error, as for a child already reaped, gives nothing at once, just as the passed limit
        // does.
        if (result < 0 || MsLeft(deadline) == 0) return std::nullopt;
        std::this_thread::sleep_for(2ms);
    }
}

void KillProcess(pid_t& pid) {
    // To kill, 0 and negative numbers mean process groups or every process, so they must not get
    // past here.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    kill(pid, SIGCONT);
    waitpid(pid, nullptr, 0);
    // Makes a second call on the same variable do nothing.
    pid = -1;
}

bool StopChild(pid_t pid, std::chrono::milliseconds limit) {
    if (kill(pid, SIGSTOP) != 0) return false;
    const Deadline deadline = DeadlineAfter(limit);
    for (;;) {
        // WSTOPPED alone leaves an end to be reaped by WaitForExit.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOHANG) != 0) return false;
        // With WNOHANG and no stop to report, waitid succeeds and leaves si_pid at 0.
        if (info.si_pid == pid && info.si_code == CLD_STOPPED) return true;
        // An ended child will never report a stop, so the wait need not last until the limit.
        if (MsLeft(deadline) == 0 || !ProcessRunning(pid)) return false;
        std::this_thread::sleep_for(1ms);
    }
}

bool ProcessRunning(pid_t pid) {
    // WNOWAIT leaves an ended child to be reaped by WaitForExit.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    // Only ends are asked for, so a stopped child counts as running.
    return info.si_pid == 0;
}

std::optional<std::filesystem::path> CurrentDirectoryOf(pid_t pid) {
    std::error_code error;
    std::filesystem::path directory = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
    if (error) return std::nullopt;
    return directory;
}

std::string DescribeStatus(const std::optional<int>& status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

bool ExitedWith(const std::optional<int>& status, int code) {
    // The exit code alone is not enough: a child killed by signal 15 has status 15, whose exit
    // code part reads 0.
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

bool KilledBy(const std::optional<int>& status, int signalNumber) {
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signalNumber;
}

std::optional<std::string> ReadLineWithin(int fd, std::chrono::milliseconds limit) {
    const Deadline deadline = DeadlineAfter(limit);
    std::string line;
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        // Worked out anew for each byte, so a slow writer cannot stretch the limit.
        const int left = MsLeft(deadline);
        if (left == 0 || poll(&readable, 1, left) <= 0) return std::nullopt;
        char byte = 0;
        // One byte at a time, so that what follows the newline stays in the pipe for the next
        // reader. A line cut off by the end is dropped.
        if (read(fd, &byte, 1) != 1) return std::nullopt;
        if (byte == '\n') return line;
        line += byte;
    }
}

std::string ReadAllWithin(int fd, std::chrono::milliseconds limit) {
    const Deadline deadline = DeadlineAfter(limit);
    std::string text;
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        const int left = MsLeft(deadline);
        // At the limit the text so far is returned, which the caller cannot tell from a complete
        // one.
        if (left == 0 || poll(&readable, 1, left) <= 0) return text;
        char bytes[4096];
        const ssize_t count = read(fd, bytes, sizeof bytes);
        if (count <= 0) return text;
        text.append(bytes, static_cast<std::size_t>(count));
    }
}

pid_t KeepChild(Scratch& scratch, pid_t pid) {
    if (pid > 0) scratch.children.push_back(pid);
    return pid;
}

std::optional<int> WaitForKeptChild(Scratch& scratch, pid_t pid, std::chrono::milliseconds limit) {
    const std::optional<int> status = WaitForExit(pid, limit);
    // A reaped pid may be given to another process, so it must not stay listed for ClearScratch to
    // kill. Without a status the child stays listed.
    if (status) std::erase(scratch.children, pid);
    return status;
}

void KillKeptChild(Scratch& scratch, pid_t pid) {
    // KillProcess resets only this function's copy of `pid`, so the list needs its own removal.
    std::erase(scratch.children, pid);
    KillProcess(pid);
}

std::filesystem::path MakeScratchFolder(Scratch& scratch) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char pattern[] = "/tmp/bitmap-hello-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return {};
    scratch.folders.emplace_back(pattern);
    return scratch.folders.back();
}

std::filesystem::path CopyIntoScratch(Scratch& scratch, const std::filesystem::path& file, const std::string& name) {
    const std::filesystem::path folder = MakeScratchFolder(scratch);
    if (folder.empty()) return {};
    // Throws when the copy fails; the folder is already listed by then, so ClearScratch still
    // removes it.
    std::filesystem::copy_file(file, folder / name);
    return folder / name;
}

void ClearScratch(Scratch& scratch) {
    // Children go before the folders, so that none is still writing into a folder being removed.
    for (pid_t& pid : scratch.children) KillProcess(pid);
    scratch.children.clear();
    std::error_code ignored;
    // With the error code a folder that cannot be removed throws nothing, and the rest still get
    // their turn.
    for (const std::filesystem::path& folder : scratch.folders) std::filesystem::remove_all(folder, ignored);
    scratch.folders.clear();
}
