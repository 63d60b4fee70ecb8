/*
 * Starts a program as a child process with its output and error streams on pipes, and lets a test
 * read lines, send signals and collect the exit status. The constructor prepares streams,
 * arguments, environment and limits before one posix_spawn call. After that, line and wait both
 * pull pipe data through read_some into the text buffers, so output read by one call is kept for
 * later ones. pid_ stays set until wait has reaped the child, and the destructor relies on that.
 */
#include "support/program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "support/paths.h"

extern char** environ;

namespace corvane::test {

Program::Program(std::vector<std::string> args, const Launch& launch) {
    int out[2];
    int err[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies dup2 makes on
    // descriptors 1 and 2 do not carry the flag and survive.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string program = (launch.executable.empty() ? binary_dir() / "corvane" : launch.executable).string();
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // Pointers are taken only after the insert above, which may move the strings.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    // Keeps the "=", so "PATH=/bin" gives "PATH=" and cannot match "PATHEXT=". Without a "=", npos
    // + 1 wraps to 0 and the name is empty.
    const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const bool replaced = std::any_of(launch.env.begin(), launch.env.end(),
                                          [&](const std::string& given) { return name_of(given) == name_of(entry); });
        const bool unset = std::any_of(launch.unset.begin(), launch.unset.end(),
                                       [&](const std::string& name) { return name + "=" == name_of(entry); });
        // Both filters apply to inherited entries only, so a name listed in both env and unset
        // still reaches the child with its given value.
        if (!replaced && !unset) environment.push_back(entry);
    }
    for (const std::string& e : launch.env) environment.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (launch.own_process_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child the leader of a new group whose id is its own pid, the id
        // signal_group uses.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    // The child inherits the limit in force while it is spawned.
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    if (launch.open_files) {
        rlimit lowered = saved;
        // Only the soft limit drops; the hard limit stays, so the old value can be restored
        // without privileges.
        lowered.rlim_cur = *launch.open_files;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    if (launch.open_files) setrlimit(RLIMIT_NOFILE, &saved);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("spawn");
    ::close(out[1]);
    ::close(err[1]);
    // With the parent's write ends closed, reads reach end of stream once the child's side has
    // closed its copies.
    out_ = out[0];
    err_ = err[0];
}

// A child already reaped by wait has pid_ 0 and is skipped; otherwise it is killed and then
// reaped, so no zombie remains.
Program::~Program() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
}

// Returns one line without its newline; later text waits in out_text_ for the next call. The
// deadline is set once, so partial output does not extend it. Nothing is returned on timeout or
// end of stream, and an unfinished line stays buffered.
std::optional<std::string> Program::line(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (const auto at = out_text_.find('\n'); at != std::string::npos) {
            std::string text = out_text_.substr(0, at);
            out_text_.erase(0, at + 1);
            return text;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !read_some(out_, out_text_, static_cast<int>(left.count()))) return std::nullopt;
    }
}

// Call this and signal_group only before wait has reaped the child: with pid_ 0, kill would signal
// the test's own process group.
void Program::signal(int number) { ::kill(pid_, number); }
void Program::signal_group(int number) { ::kill(-pid_, number); }

// Gives the exit code, or the negated signal number, such as -9 after SIGKILL. On timeout it
// returns 999, which no exit code can equal, and leaves the child running for a later wait or the
// destructor.
int Program::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return 999;
        // Draining both pipes while waiting matters: a child blocked on a full pipe would never
        // exit.
        read_some(out_, out_text_, 20);
        read_some(err_, err_text_, 20);
    }
    pid_ = 0;
    // Picks up what was still in the pipes at exit. The zero timeout avoids hanging on a
    // descendant that holds a pipe open.
    while (read_some(out_, out_text_, 0)) {
    }
    while (read_some(err_, err_text_, 0)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// False covers timeout, error and end of stream alike.
bool Program::read_some(int fd, std::string& into, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace corvane::test
