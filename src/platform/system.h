// Facts about the running system and this process: which operating system,
// the account's home folder, CPU time and peak memory, where the executable
// lives; and the small per-process services that differ by system (naming a
// thread, handing freed memory back).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

enum class Os { linux, macos, windows, other };

// The system this build runs on.
Os running_os() noexcept;

// The kernel's own name for itself, as `uname -s` prints it ("Linux",
// "Darwin"), "Windows" on Windows; empty when the system does not say.
std::string system_name();

// The system as Python's sys.platform names it: "linux", "darwin" or
// "win32"; empty for any other.
std::string_view platform_name() noexcept;

// The home folder the account database gives the current user (or `user`,
// by login name, when given); nullopt when there is none or the system has
// no such database.
std::optional<std::string> account_home(const std::string& user = {});

// The process's arguments, the program's name first, as UTF-8 text: argv as
// given where arguments are bytes; on Windows the UTF-16 command line, since
// argv there holds only what the ANSI code page can spell.
std::vector<std::string> process_arguments(int argc, char** argv);

// An environment variable's value as UTF-8 text (on Windows read as UTF-16
// for the same reason); nullopt when it is not set.
std::optional<std::string> environment_variable(const std::string& name);

// Makes a console that shows this process's output read it as UTF-8, which
// is what the program writes; does nothing where terminals take bytes.
void use_utf8_console() noexcept;

// Makes standard input hand over its bytes unchanged; Windows' C runtime
// otherwise turns CR LF into LF and ends the input at a Ctrl+Z byte.
void binary_standard_input() noexcept;

// The effective and real user ids of this process.
struct ProcessUsers {
    std::uint32_t effective = 0;
    std::uint32_t real = 0;
};
// nullopt where the system has no such ids.
std::optional<ProcessUsers> process_users();

struct ResourceUsage {
    double own_cpu_seconds = 0.0;    // user + system time of this process
    double child_cpu_seconds = 0.0;  // the same of its waited-for children
    double peak_resident_mb = 0.0;   // peak resident set size, in MiB
};

// This process's usage so far; nullopt when the system does not tell.
std::optional<ResourceUsage> resource_usage();

// Names the calling thread for debuggers and process lists (cut to the
// system's limit); a system without thread names ignores it.
void name_this_thread(const char* name) noexcept;

// The folder that holds the running executable; empty when the system does
// not say.
std::filesystem::path executable_dir();

// Hands memory the allocator keeps free back to the system, where the
// allocator can be asked to; otherwise does nothing.
void release_free_memory() noexcept;

// Asks the allocator to serve blocks of at least `bytes` from mappings of
// their own, which go back to the system when freed, instead of from a
// thread's arena; where it cannot be asked, does nothing.
void map_large_blocks_apart(std::size_t bytes) noexcept;

// Whether what this process writes to standard error reaches anyone: a file,
// a pipe or a console it is attached to. A windowed Windows program started
// from the desktop has none of them; elsewhere it is taken as seen.
bool standard_error_seen() noexcept;

// Shows `text` in a modal error box titled `title` and returns once the user
// has closed it; false where the system has no such box.
bool show_error_box(const std::string& title, const std::string& text) noexcept;

}  // namespace corvane::platform
