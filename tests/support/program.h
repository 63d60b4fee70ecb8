// A real Corvane executable started as a child, with its standard output and
// error captured, for the tests of whole runs.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

struct Launch {
    std::vector<std::string> env;      // NAME=value, replacing an inherited value of that name
    bool own_process_group = false;    // as a shell starts a job: Ctrl+C reaches the whole group
    std::optional<rlim_t> open_files;  // the soft limit of open descriptors
    std::vector<std::string> unset;    // names of inherited variables left out
    std::filesystem::path executable;  // empty: the build's `corvane`
};

class Program {
public:
    explicit Program(std::vector<std::string> args, std::vector<std::string> env = {})
        : Program(std::move(args), Launch{std::move(env), false, std::nullopt, {}, {}}) {}
    Program(std::vector<std::string> args, const Launch& launch);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The next line of standard output, or nullopt when none comes in time.
    std::optional<std::string> line(std::chrono::milliseconds limit = std::chrono::seconds(10));

    void signal(int number);
    // A signal to the program's whole process group, as the terminal sends Ctrl+C.
    void signal_group(int number);
    pid_t pid() const { return pid_; }

    // Waits for the exit status (minus the signal number when killed; 999 when
    // it does not end in time), reading both streams.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(30));

    const std::string& out() const { return out_text_; }
    const std::string& err() const { return err_text_; }

private:
    static bool read_some(int fd, std::string& into, int timeout_ms);

    pid_t pid_ = 0;
    int out_ = -1;
    int err_ = -1;
    std::string out_text_;
    std::string err_text_;
};

}  // namespace corvane::test
