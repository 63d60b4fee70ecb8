// Child processes. A bounded run of a program without a shell: standard
// output and error read together while waiting (so a chatty child never
// deadlocks on a full pipe), a time-out that kills and reaps, and bounded
// output; callers (the collectors' `command`, the probes' bounded runner) add
// their own messages. And the desktop's opener for an address, started and
// left to itself.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::platform {

struct ChildOptions {
    double timeout_seconds = 12.0;
    // Most bytes of standard output accepted. One byte more ends the child at
    // once (killed and reaped) and marks the result as overflowed.
    std::size_t output_limit = 64u << 20;
    // Standard error is captured when true (its first `error_limit` bytes are
    // kept, the rest read and dropped), else sent to /dev/null.
    bool capture_error = true;
    std::size_t error_limit = 64u << 10;
};

struct ChildResult {
    int status = 0;           // exit status; a child ended by a signal gives minus the signal number
    std::string output;       // standard output, at most output_limit bytes
    std::string error;        // the kept part of standard error
    bool output_overflow = false;
};

// The child did not finish within its time-out; it has been killed and reaped.
class ChildTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs args[0] (looked up in PATH when it has no slash) with args as its
// argument vector and standard input from /dev/null. Throws std::system_error
// with the operating system's error when the program cannot be started, and
// ChildTimeout when the time-out passes.
ChildResult run_child(const std::vector<std::string>& args, const ChildOptions& options);

// Asks the desktop's opener (xdg-open, open) to show `address`, in a session
// of its own so the Ctrl+C that stops this program never reaches what it
// starts. Neither waited for nor checked: returns the opener's process id, 0
// when it could not start.
long open_in_browser(const std::string& address);

// Collects the opener's exit status if it has ended, without waiting.
void reap_if_ended(long process) noexcept;

}  // namespace corvane::platform
