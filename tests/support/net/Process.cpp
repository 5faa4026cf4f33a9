/*
 * Runs a child program with fork and execve and keeps its pid, pipes, captured text and exit code
 * in one heap-allocated State. The constructor prepares argv, environment and pipes, forks, learns
 * over a close-on-exec pipe whether execve worked, and then starts a reader thread that drains
 * stdout and stderr into buffers under a mutex. running(), wait() and stop() first reap the child
 * through tryReap() and then call finish(), which joins that thread, so the captured text no
 * longer changes once they report an end.
 */
#include "Process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

// Enough for any diagnostics an encoder or server prints; older bytes are dropped so a
// chatty child running for minutes cannot grow the test's memory without bound.
constexpr std::size_t kCaptureLimit = 1 << 20;

// A name with a slash comes back unchecked, so a bad path shows up only when execve fails in the
// child. Other names are tried in PATH order and the first executable match wins; an empty result
// means none matched. The search uses the test's own PATH, even if options.env sets another for
// the child.
std::string ResolveProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

std::vector<std::string> BuildEnvironment(const ProcessOptions& options) {
    std::vector<std::string> env;
    if (!options.clearEnv) {
        for (char** e = environ; e && *e; ++e) {
            env.emplace_back(*e);
        }
    }
    for (const auto& entry : options.env) {
        auto eq = entry.find('=');
        std::string key = entry.substr(0, eq);
        // Comparing the name together with "=" spares longer names: PATH=/x erases PATH=/bin but
        // leaves PATHEXT=a. Entries are applied in order, so the last one for a name wins.
        std::erase_if(env, [&](const std::string& existing) {
            return existing.compare(0, key.size() + 1, key + "=") == 0;
        });
        env.push_back(entry);
    }
    return env;
}

// Builds the null-terminated array execve takes. The pointers refer into the given strings, which
// must outlive the result and stay unmodified while it is in use.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

// Exit 3 gives 3 and death by SIGKILL (9) gives 137, the same value as a child that itself exits
// with 137.
int StatusToCode(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// Resetting to -1 makes a second call harmless; otherwise it could close an unrelated file that
// has since received the same number.
void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Drops from the front: 1048000 buffered bytes plus a read of 8192 exceed the limit of 1048576 by
// 7616, so the oldest 7616 go.
void AppendBounded(std::string& buffer, const char* data, std::size_t size) {
    buffer.append(data, size);
    if (buffer.size() > kCaptureLimit) {
        buffer.erase(0, buffer.size() - kCaptureLimit);
    }
}

} // namespace

// The reader thread holds a raw pointer to this object, so it stays at one heap address while the
// owning Process is moved. The mutex covers out and err; outFd and errFd belong to the reader once
// it runs.
struct Process::State {
    pid_t pid = -1;
    std::optional<int> exitCode;
    std::string commandLine;
    int stdinFd = -1;
    int outFd = -1;
    int errFd = -1;
    std::thread reader;
    // Lets the reader stop at the first idle poll after the child's end instead of waiting for end
    // of file.
    std::atomic<bool> reaped{false};

    mutable std::mutex mutex;
    mutable std::condition_variable outputChanged;
    std::string out;
    std::string err;

    void readLoop() {
        char buf[8192];
        while (outFd >= 0 || errFd >= 0) {
            pollfd fds[2];
            int n = 0;
            if (outFd >= 0) {
                fds[n++] = {outFd, POLLIN, 0};
            }
            if (errFd >= 0) {
                fds[n++] = {errFd, POLLIN, 0};
            }
            // Polls in short slices: a grandchild may keep the pipe open after the child was
            // reaped, and the reader must still finish then.
            int ready = poll(fds, n, 100);
            if (ready < 0 && errno != EINTR) {
                break;
            }
            bool any = false;
            for (int i = 0; i < n; ++i) {
                // A closed write end may be reported as POLLHUP alone. It must still lead to a
                // read, because the read returning 0 is what closes the descriptor and ends the
                // loop.
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    continue;
                }
                any = true;
                ssize_t got = read(fds[i].fd, buf, sizeof buf);
                bool isOut = fds[i].fd == outFd;
                if (got <= 0) {
                    CloseFd(isOut ? outFd : errFd);
                    continue;
                }
                std::lock_guard lock(mutex);
                AppendBounded(isOut ? out : err, buf, static_cast<std::size_t>(got));
                outputChanged.notify_all();
            }
            if (!any && reaped.load()) {
                break;
            }
        }
        CloseFd(outFd);
        CloseFd(errFd);
        std::lock_guard lock(mutex);
        outputChanged.notify_all();
    }

    // Returns true when nothing is left to wait for, and false only when a non-blocking check
    // finds the child still running. A recorded exitCode ends the call early, since the pid is
    // free for reuse after the first successful waitpid.
    bool tryReap(bool block) {
        if (pid < 0 || exitCode) {
            return true;
        }
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid, &status, block ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid) {
            exitCode = StatusToCode(status);
            return true;
        }
        if (r < 0) {
            exitCode = -1; // not our child any more; nothing left to reap
            return true;
        }
        return false;
    }

    // Call this after the child is reaped: joining the reader earlier could block for as long as
    // the child keeps its pipes open. Repeated calls do nothing more.
    void finish() {
        reaped = true;
        if (reader.joinable()) {
            reader.join();
        }
        CloseFd(stdinFd);
    }
};

Process::Process() = default;

Process::Process(ProcessOptions options) : state_(std::make_unique<State>()) {
    if (options.argv.empty()) {
        throw std::runtime_error("Process: empty argv");
    }
    for (const auto& a : options.argv) {
        state_->commandLine += (state_->commandLine.empty() ? "" : " ") + a;
    }
    std::string program = ResolveProgram(options.argv[0]);
    if (program.empty()) {
        throw std::runtime_error("Process: program not found: " + options.argv[0]);
    }
    // Everything the child needs is prepared here: after fork() in a threaded process only
    // async-signal-safe calls are allowed.
    std::vector<std::string> argvStrings = options.argv;
    std::vector<std::string> envStrings = BuildEnvironment(options);
    std::vector<char*> argv = CStrings(argvStrings);
    std::vector<char*> envp = CStrings(envStrings);

    // Pipes that are not requested stay at -1, which CloseFd skips and which marks the stream as
    // absent in State.
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, execPipe[2];
    auto makePipe = [](int p[2]) {
        // Close-on-exec keeps these ends out of programs started by other threads as well; a stray
        // copy of a write end would hold back end of file.
        if (pipe2(p, O_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("Process: pipe: ") + std::strerror(errno));
        }
    };
    makePipe(execPipe);
    if (options.stdinPipe) {
        makePipe(inPipe);
    }
    if (options.stdoutMode == Output::Capture) {
        makePipe(outPipe);
    }
    if (options.stderrMode == Output::Capture) {
        makePipe(errPipe);
    }
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = getpid();
    const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();

    pid_t pid = fork();
    if (pid == 0) {
        // Reports errno to the parent through the exec pipe. _exit skips atexit handlers and does
        // not flush stdio buffers copied from the test.
        auto fail = [&](int code) {
            int e = errno;
            (void)!write(execPipe[1], &e, sizeof e);
            _exit(code);
        };
        // The new group's id equals the child's pid, which is what lets signal() address the whole
        // group as -pid.
        setpgid(0, 0);
        sigset_t all;
        sigemptyset(&all);
        // The signal mask survives execve, so a signal blocked in the spawning thread would stay
        // blocked in the program.
        sigprocmask(SIG_SETMASK, &all, nullptr);
        for (int s = 1; s < NSIG; ++s) {
            if (s != SIGKILL && s != SIGSTOP) {
                std::signal(s, SIG_DFL); // ignored signals (SIGPIPE) would stay ignored
            }
        }
        int in = options.stdinPipe ? inPipe[0] : devNull;
        int out = options.stdoutMode == Output::Capture   ? outPipe[1]
                  : options.stdoutMode == Output::Discard ? devNull
                                                          : STDOUT_FILENO;
        int err = options.stderrMode == Output::Capture   ? errPipe[1]
                  : options.stderrMode == Output::Discard ? devNull
                                                          : STDERR_FILENO;
        // The copies lose the close-on-exec flag and so survive execve. With Inherit, source and
        // target are the same number and dup2 changes nothing. If /dev/null could not be opened,
        // dup2 fails on -1 here.
        if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0) {
            fail(126);
        }
        // A relative argv[0] that contains a slash is resolved by execve after this step, so
        // against cwd.
        if (cwd && chdir(cwd) != 0) {
            fail(126);
        }
        // Groups change before the user, because after setuid to an ordinary user the process may
        // no longer change them.
        if (options.gid && (setgroups(0, nullptr) != 0 || setgid(*options.gid) != 0)) {
            fail(126);
        }
        if (options.uid && setuid(*options.uid) != 0) {
            fail(126);
        }
        // After the credential change: changing credentials clears the death signal.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(126); // the test died between fork() and prctl()
        }
        execve(program.c_str(), argv.data(), envp.data());
        fail(127);
    }
    // Saved first because the close calls below may overwrite errno.
    int forkErrno = errno;
    // The parent gives up its write ends; while it held them, neither the read of execPipe below
    // nor the reader thread could see end of file.
    close(execPipe[1]);
    CloseFd(inPipe[0]);
    CloseFd(outPipe[1]);
    CloseFd(errPipe[1]);
    if (devNull >= 0) {
        close(devNull);
    }
    if (pid < 0) {
        close(execPipe[0]);
        CloseFd(inPipe[1]);
        CloseFd(outPipe[0]);
        CloseFd(errPipe[0]);
        throw std::runtime_error(std::string("Process: fork: ") + std::strerror(forkErrno));
    }
    state_->pid = pid;
    state_->stdinFd = inPipe[1];
    state_->outFd = outPipe[0];
    state_->errFd = errPipe[0];

    int childErrno = 0;
    ssize_t got;
    // Blocks until the child's fate is known: a successful execve closes the pipe and yields 0
    // bytes, a failed step delivers its errno.
    do {
        got = read(execPipe[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    close(execPipe[0]);
    if (got > 0) {
        // The destructor does not run for a constructor that throws, so the child is reaped here
        // or it would remain a zombie.
        state_->tryReap(true);
        state_->finish();
        throw std::runtime_error("Process: cannot start " + program + ": " +
                                 std::strerror(childErrno));
    }
    if (state_->outFd >= 0 || state_->errFd >= 0) {
        state_->reader = std::thread([s = state_.get()] { s->readLoop(); });
    }
}

Process::~Process() {
    if (state_) {
        stop();
    }
}

Process::Process(Process&&) noexcept = default;

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The old child must end first: destroying a State whose reader thread is still joinable
        // would call std::terminate.
        if (state_) {
            stop();
        }
        state_ = std::move(other.state_);
    }
    return *this;
}

bool Process::running() {
    if (!state_ || state_->pid < 0) {
        return false;
    }
    if (state_->tryReap(false)) {
        state_->finish();
        return false;
    }
    return true;
}

pid_t Process::pid() const {
    return state_ ? state_->pid : -1;
}

// Polls every 5 ms, as waitpid has no time limit of its own. The child is checked before the
// deadline, so a timeout of 0 still notices one that has ended.
std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    if (!state_ || state_->pid < 0) {
        return std::nullopt;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!state_->tryReap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
    state_->finish();
    return state_->exitCode;
}

// A child that obeys SIGTERM (15) is reaped inside wait() and gives 143. SIGKILL cannot be caught,
// so the blocking reap after it needs no limit.
int Process::stop(std::chrono::milliseconds grace) {
    if (!state_ || state_->pid < 0) {
        return -1;
    }
    if (!state_->exitCode) {
        signal(SIGTERM);
        if (!wait(grace)) {
            signal(SIGKILL);
            state_->tryReap(true);
        }
    }
    state_->finish();
    return state_->exitCode.value_or(-1);
}

void Process::kill() {
    signal(SIGKILL);
    stop();
}

void Process::signal(int sig) {
    // Once the exit code is recorded, the pid may belong to another process, so nothing is sent.
    if (state_ && state_->pid > 0 && !state_->exitCode) {
        // The child leads its own group; the group reaches anything it spawned as well.
        if (::kill(-state_->pid, sig) != 0) {
            ::kill(state_->pid, sig);
        }
    }
}

std::string Process::stdoutText() const {
    if (!state_) {
        return {};
    }
    std::lock_guard lock(state_->mutex);
    return state_->out;
}

std::string Process::stderrText() const {
    if (!state_) {
        return {};
    }
    std::lock_guard lock(state_->mutex);
    return state_->err;
}

// Text captured earlier counts, as the predicate runs before the first sleep. Searching the whole
// buffer also finds a needle split over two reads.
bool Process::waitForOutput(std::string_view needle, std::chrono::milliseconds timeout) const {
    if (!state_) {
        return false;
    }
    std::unique_lock lock(state_->mutex);
    return state_->outputChanged.wait_for(lock, timeout, [&] {
        return state_->out.find(needle) != std::string::npos ||
               state_->err.find(needle) != std::string::npos;
    });
}

bool Process::writeStdin(std::string_view bytes) {
    if (!state_ || state_->stdinFd < 0) {
        return false;
    }
    while (!bytes.empty()) {
        // MSG_NOSIGNAL does not exist for pipes; a closed reader gives EPIPE only if SIGPIPE
        // is not fatal, so it is blocked around the write.
        sigset_t pipeSet, old;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        // The SIGPIPE of a failed write is sent to the writing thread, so blocking it in this
        // thread is enough to keep it pending.
        pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
        ssize_t n = write(state_->stdinFd, bytes.data(), bytes.size());
        int e = errno;
        if (n < 0 && e == EPIPE) {
            // A zero timeout returns at once even if no SIGPIPE is pending, as when the test
            // ignores that signal.
            timespec zero{0, 0};
            sigtimedwait(&pipeSet, nullptr, &zero); // drop the pending SIGPIPE
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (n < 0) {
            if (e == EINTR) {
                continue;
            }
            return false;
        }
        // write may accept fewer bytes than offered, for instance when a signal interrupts it; the
        // rest goes in the next round.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void Process::closeStdin() {
    if (state_) {
        CloseFd(state_->stdinFd);
    }
}

std::string Process::commandLine() const {
    return state_ ? state_->commandLine : std::string{};
}

// After a timeout exitCode stays empty although stop() returns a status, which tells a timeout
// from a death by signal. The texts are read after the reader is joined.
RunResult RunToCompletion(ProcessOptions options, std::chrono::milliseconds timeout) {
    Process p(std::move(options));
    RunResult result;
    result.exitCode = p.wait(timeout);
    if (!result.exitCode) {
        p.stop(0ms);
    }
    result.stdoutText = p.stdoutText();
    result.stderrText = p.stderrText();
    return result;
}

} // namespace testsupport
