// The command line: the option table, parsing with the conventions of Python's
// argparse (texts, wrapping and messages included), the checks after parsing,
// the usage-error channel, the two entries and the default data directory.
// It decides what a run does but never starts anything itself: the runs live in lifecycle.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/errors.h"

namespace corvane {

inline constexpr const char* VERSION = "0.1.0b3";

// The parsed and checked command line.
struct CommandLine {
    bool demo = false;
    bool live = false;
    bool desktop = false;
    bool no_browser = false;
    bool collect_once = false;
    std::optional<std::filesystem::path> data_dir;
    long long port = 0;
    std::optional<long long> poll_seconds;
    std::optional<std::filesystem::path> import_session;

    bool operator==(const CommandLine&) const = default;
};

// A usage error raised after parsing (by the runs); main_entry reports it like
// the parser's own errors: usage summary, "{prog}: error: {message}", status 2.
class UsageError : public MessageError {
public:
    using MessageError::MessageError;
};

// What parsing decided. Without options the caller writes `out` to standard
// output and `err` to standard error and ends with `exit_status` (help and
// --version: 0, usage errors: 2).
struct ParseResult {
    std::optional<CommandLine> options;
    int exit_status = 0;
    std::string out;
    std::string err;
};

// Parses and checks `args` (without the program name). `prog` is the program's
// file name as shown in messages; `columns` the terminal width the texts are
// wrapped for (see terminal_columns).
ParseResult parse_command_line(const std::vector<std::string>& args, std::string_view prog, int columns);

// The texts of the usage channel, exactly as they are printed.
std::string usage_text(std::string_view prog, int columns);
std::string help_text(std::string_view prog, int columns);
std::string usage_error_text(std::string_view prog, int columns, std::string_view message);

// Width for help and usage texts from the COLUMNS variable's value, read as
// Python's int() reads it; unset, unreadable or not positive gives 80.
int columns_from_environment(std::optional<std::string_view> columns_value);
int terminal_columns();

// The packaged executable's rewriting of its arguments: live mode in a desktop
// window unless the arguments (compared as whole texts) choose otherwise.
std::vector<std::string> apply_executable_rules(std::vector<std::string> args);

// The program's file name from argv[0], as messages show it.
std::string program_name(const char* argv0);

// The runs main_entry hands over to; tests replace them.
struct Runs {
    std::function<int()> collect_once;
    std::function<int(const CommandLine&)> dashboard;
};
Runs default_runs();

// Parses, checks and dispatches to a run; returns the process exit status.
// Usage errors thrown by a run go through the usage channel (status 2); any
// other failure prints its message and gives status 1.
int main_entry(const std::vector<std::string>& args, std::string_view prog);
int main_entry(const std::vector<std::string>& args, std::string_view prog, const Runs& runs,
               std::ostream& out, std::ostream& err);

int run_plain_entry(int argc, char** argv);
int run_executable_entry(int argc, char** argv);

// The windowed entry (corvane-app) may have no standard error that anyone
// sees: started from the desktop on Windows it has no console. Then what
// main_entry would write there (a usage error, a failed start) goes, word
// for word, to `show`, which puts it in an error box titled ERROR_BOX_TITLE;
// a box that cannot be shown (false) leaves it to standard error after all.
inline constexpr const char* ERROR_BOX_TITLE = "Corvane";
using ErrorBox = std::function<bool(const std::string& title, const std::string& text)>;
int run_windowed(const std::vector<std::string>& args, std::string_view prog, const Runs& runs, std::ostream& out,
                 std::ostream& err, bool error_seen, const ErrorBox& show);

// What the default data directory depends on, so that every platform's rule
// can be checked on any machine.
struct PlatformEnvironment {
    std::string system;  // "Linux", "Darwin" or "Windows", as Python's platform.system() names them
    std::function<std::optional<std::string>(const std::string& name)> variable;
    // The user database's home directory, asked only on POSIX when HOME is unset.
    std::function<std::optional<std::string>()> account_home;
};
PlatformEnvironment process_environment();

// The user's home directory as Python's Path.home() finds it; std::runtime_error
// when there is none.
std::string home_directory(const PlatformEnvironment& env);

// The private history directory when --data-dir is not given. Only computed
// here; the history store creates it.
std::filesystem::path default_data_dir(const PlatformEnvironment& env);
std::filesystem::path default_data_dir();

}  // namespace corvane
