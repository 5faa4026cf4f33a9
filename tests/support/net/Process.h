// A child process owned by an object: spawned with fork/exec, killed and reaped by the
// destructor, and killed by the kernel (PR_SET_PDEATHSIG, SIGKILL) if the test process dies
// first, so a crashed test leaves no server or encoder behind.
//
// Caveat of PR_SET_PDEATHSIG: the "parent" is the thread that spawned the child. Spawn
// long-lived processes from a thread that outlives them (the test's main thread, a fixture's
// SetUp/SetUpTestSuite), not from a short-lived worker thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace testsupport {

using namespace std::chrono_literals;

enum class Output {
    Discard, // /dev/null
    Capture, // kept in memory (the last 1 MiB), readable with stdoutText()/stderrText()
    Inherit, // the test's own stdout/stderr
};

struct ProcessOptions {
    // argv[0] is the program: a path, or a name looked up in PATH.
    std::vector<std::string> argv{};
    // "NAME=value" entries added to (or replacing entries of) the inherited environment.
    std::vector<std::string> env{};
    bool clearEnv = false; // start from an empty environment instead of the inherited one
    std::string cwd{};     // empty: the test's working directory
    Output stdoutMode = Output::Capture;
    Output stderrMode = Output::Capture;
    bool stdinPipe = false; // false: stdin is /dev/null; true: feed it with writeStdin()
    // Run as this user and group (requires root; supplementary groups are dropped).
    std::optional<uid_t> uid{};
    std::optional<gid_t> gid{};
};

class Process {
  public:
    Process();
    // Spawns at once. Throws std::runtime_error if the program cannot be found or executed.
    explicit Process(ProcessOptions options);
    ~Process(); // stop()
    Process(Process&&) noexcept;
    Process& operator=(Process&&) noexcept; // stops the process held before
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Whether a child was spawned and not yet reaped/stopped.
    bool running();
    pid_t pid() const; // -1 when empty

    // Waits for the child to exit by itself, at most `timeout`. Returns its exit code, or
    // 128 + signal number if a signal ended it; nullopt if it is still running.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // SIGTERM, up to `grace` for the child to exit, then SIGKILL; reaps it and returns the
    // status as wait() does. Does nothing (returns the old status) if it already ended.
    int stop(std::chrono::milliseconds grace = 3s);
    // SIGKILL at once and reap (a crash, as far as anyone talking to the child can tell).
    void kill();
    // Sends a signal to the child's process group, without waiting (e.g. SIGSTOP to freeze a
    // server, SIGKILL to simulate a crash; then wait() to reap).
    void signal(int sig);

    // Output captured so far (empty unless Output::Capture). Safe from any thread.
    std::string stdoutText() const;
    std::string stderrText() const;
    // Waits until `needle` appears in stdout or stderr, at most `timeout`.
    bool waitForOutput(std::string_view needle, std::chrono::milliseconds timeout) const;

    // With stdinPipe: writes all bytes (blocking), returns false if the child closed its
    // stdin. closeStdin() sends EOF.
    bool writeStdin(std::string_view bytes);
    void closeStdin();

    // The argv joined with spaces, for messages.
    std::string commandLine() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

struct RunResult {
    std::optional<int> exitCode; // nullopt: it did not finish within the timeout (then killed)
    std::string stdoutText;
    std::string stderrText;
    bool ok() const { return exitCode && *exitCode == 0; }
};

// Runs a program to completion, at most `timeout` (then it is killed). Throws only if the
// program cannot be started.
RunResult RunToCompletion(ProcessOptions options, std::chrono::milliseconds timeout = 60s);

} // namespace testsupport
