#include "platform/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <climits>
#include <system_error>
#include <thread>

#include "platform/system.h"

extern char** environ;

namespace corvane::platform {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void throw_errno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int* out() { return &fd_; }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read_end;
    Fd write_end;
    void open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw_errno(errno, "pipe");
        *read_end.out() = fds[0];
        *write_end.out() = fds[1];
    }
};

class SpawnFileActions {
public:
    SpawnFileActions() {
        if (const int rc = posix_spawn_file_actions_init(&actions_); rc != 0) throw_errno(rc, "posix_spawn");
    }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }
    void check(int rc) {
        if (rc != 0) throw_errno(rc, "posix_spawn");
    }

private:
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        if (const int rc = posix_spawnattr_init(&attributes_); rc != 0) throw_errno(rc, "posix_spawn");
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

// Owns a started child until it is reaped: whatever way the caller leaves
// (time-out, overflow, an exception), the child is killed and never left a zombie.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (!reaped_) kill_and_reap();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void kill_and_reap() {
        if (reaped_) return;
        // The child leads its own process group, so helpers it started go too
        // and cannot keep our pipes open.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        status_ = decode(status);
    }

    // Non-blocking reap; true once the child is gone.
    bool try_reap() {
        if (reaped_) return true;
        int status = 0;
        for (;;) {
            const pid_t rc = ::waitpid(pid_, &status, WNOHANG);
            if (rc == pid_) {
                reaped_ = true;
                status_ = decode(status);
                return true;
            }
            if (rc == 0) return false;
            if (errno == EINTR) continue;
            const int error = errno;
            reaped_ = true;  // nothing left to reap (ECHILD)
            throw_errno(error, "waitpid");
        }
    }

    int status() const { return status_; }

private:
    static int decode(int status) {
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return -WTERMSIG(status);
        return -1;
    }

    pid_t pid_;
    bool reaped_ = false;
    int status_ = 0;
};

int poll_millis(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    const auto millis = (left + 999) / 1000;
    return static_cast<int>(std::min<long long>(millis, INT_MAX));
}

Clock::time_point deadline_after(double seconds) {
    if (!(seconds > 0)) return Clock::now();
    // Far-away time-outs are capped at a day; nothing here waits that long.
    const double capped = std::min(seconds, 86400.0);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}

// Standard input from /dev/null, standard output into `out`, standard error
// into `err` when it is captured, else to /dev/null.
void route_streams(SpawnFileActions& actions, const Pipe& out, const Pipe& err, bool capture_error) {
    actions.check(posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0));
    actions.check(posix_spawn_file_actions_adddup2(actions.get(), out.write_end.get(), STDOUT_FILENO));
    if (capture_error) {
        actions.check(posix_spawn_file_actions_adddup2(actions.get(), err.write_end.get(), STDERR_FILENO));
    } else {
        actions.check(posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0));
    }
}

// The child starts with default signal handling and an empty mask, in its
// own process group (see Child::kill_and_reap).
void start_clean(SpawnAttributes& attributes) {
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(attributes.get(), &all);
    posix_spawnattr_setsigmask(attributes.get(), &none);
    posix_spawnattr_setpgroup(attributes.get(), 0);
    posix_spawnattr_setflags(attributes.get(),
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
}

pid_t spawn(const std::vector<std::string>& args, SpawnFileActions& actions, SpawnAttributes& attributes) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (const int rc = posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ); rc != 0) {
        throw_errno(rc, args[0]);
    }
    return pid;
}

// Keeps what the child wrote: standard output whole up to its limit, the
// first part of standard error. False once the output passes its limit (what
// fits of it is kept).
bool keep_output(const char* buffer, std::size_t size, bool is_output, const ChildOptions& options,
                 ChildResult& result) {
    if (is_output) {
        if (result.output.size() + size > options.output_limit) {
            result.output.append(buffer, options.output_limit - result.output.size());
            return false;
        }
        result.output.append(buffer, size);
    } else if (result.error.size() < options.error_limit) {
        result.error.append(buffer, std::min(size, options.error_limit - result.error.size()));
    }
    return true;
}

// Reads both streams until both have closed. Both are drained in one loop so
// neither pipe can fill up and stall the child while we wait on the other.
// False when the output overflowed; the child is then killed and reaped.
bool read_streams(Child& child, Pipe& out, Pipe& err, const std::vector<std::string>& args,
                  const ChildOptions& options, Clock::time_point deadline, ChildResult& result) {
    char buffer[65536];
    while (out.read_end.get() >= 0 || err.read_end.get() >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        if (out.read_end.get() >= 0) fds[count++] = {out.read_end.get(), POLLIN, 0};
        if (err.read_end.get() >= 0) fds[count++] = {err.read_end.get(), POLLIN, 0};
        const int timeout = poll_millis(deadline);
        if (timeout == 0) {
            child.kill_and_reap();
            throw ChildTimeout(args[0]);
        }
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno, "poll");
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            const bool is_output = fds[i].fd == out.read_end.get();
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                (is_output ? out : err).read_end.reset();
                continue;
            }
            if (!keep_output(buffer, static_cast<std::size_t>(n), is_output, options, result)) {
                child.kill_and_reap();
                return false;
            }
        }
    }
    return true;
}

// Both streams are closed; the child normally has exited by now, but it may
// have closed them and gone on running, so the deadline still holds.
void await_exit(Child& child, const std::vector<std::string>& args, Clock::time_point deadline) {
    auto pause = std::chrono::milliseconds(1);
    while (!child.try_reap()) {
        if (Clock::now() >= deadline) {
            child.kill_and_reap();
            throw ChildTimeout(args[0]);
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace

ChildResult run_child(const std::vector<std::string>& args, const ChildOptions& options) {
    if (args.empty()) throw_errno(EINVAL, "run_child");
    const Clock::time_point deadline = deadline_after(options.timeout_seconds);

    Pipe out;
    Pipe err;
    out.open();
    if (options.capture_error) err.open();

    SpawnFileActions actions;
    route_streams(actions, out, err, options.capture_error);
    SpawnAttributes attributes;
    start_clean(attributes);
    Child child(spawn(args, actions, attributes));
    out.write_end.reset();
    err.write_end.reset();

    ChildResult result;
    if (!read_streams(child, out, err, args, options, deadline, result)) {
        result.output_overflow = true;
        result.status = child.status();
        return result;
    }
    await_exit(child, args, deadline);
    result.status = child.status();
    return result;
}

long open_in_browser(const std::string& address) {
    const char* opener = running_os() == Os::macos ? "open" : "xdg-open";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own where the system can spawn one (glibc); else a
    // process group of its own, which is enough to keep the terminal's
    // Ctrl+C (sent to the foreground group) away.
#if defined(POSIX_SPAWN_SETSID)
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
#else
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
#endif
    std::string program = opener;
    std::string text = address;
    char* argv[] = {program.data(), text.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener, &actions, &attributes, argv, environ) != 0) pid = 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void reap_if_ended(long process) noexcept {
    if (process <= 0) return;
    int ignored = 0;
    ::waitpid(static_cast<pid_t>(process), &ignored, WNOHANG);
}

}  // namespace corvane::platform
