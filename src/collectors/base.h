// The collector contract (one read-only display collector per platform) and
// the builders every collector and the capture monitor make their records
// with: raw snapshot, display record, observation, the "unavailable" capture
// rows, coverage rows, and `command`, the shell-free runner for platform tools.
// Collectors never read screen contents and never throw for a failing source.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"

namespace corvane {

class Collector {
public:
    Collector() = default;
    virtual ~Collector() = default;
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // True exactly while an OS display-event watcher of this collector runs;
    // a watcher that ends by itself clears it.
    bool watching() const noexcept { return watching_.load(); }

    // One raw snapshot (see `snapshot`); failing sources become `errors` lines.
    virtual Json collect() = 0;

    // Starts watching display changes; `callback` is called on the watcher's
    // own thread and must be cheap. Returns whether events will arrive. The
    // base has no watcher.
    virtual bool start_watching(std::function<void()> callback);

    // Stops the watcher; when it returns, the callback is no longer called.
    // Harmless when idle. May be called while a collect() that the core's
    // close left behind still runs on another thread.
    virtual void stop_watching();

protected:
    std::atomic<bool> watching_{false};
};

// The current UTC time in ISO 8601 with "+00:00" and microseconds (the
// fraction left out when it is zero).
std::string utc_timestamp_micros();

// A raw snapshot: new id, current time, the platform, source "live", an
// inventory taken as complete and empty lists.
Json snapshot(std::string_view platform);

// A display record with every member at its default, `values` laid over it
// (unknown members are appended), and `edid_provenance` set last.
Json display(std::string_view identifier, std::string_view source, const Json& values = Json::object());

Json observation(std::string_view kind, std::string_view status, std::string_view evidence,
                 std::string_view source, std::string_view confidence = "high");

// A coverage row: {feature, status, detail}, in that order.
Json coverage_row(std::string_view feature, std::string_view status, std::string_view detail);

// Appends the three "unavailable" session-level capture observations and the
// "Capture activity" coverage row; every collector calls it last.
void add_unavailable_observations(Json& result);

// The time-out of a `command` run passed; the child has been killed and reaped.
class CommandTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Most displays a snapshot holds; a collector that could list more chooses
// which to keep and says so.
inline constexpr std::size_t MAX_DISPLAYS = 64;

// Most bytes of standard output a `command` child may write.
inline constexpr std::size_t MAX_COMMAND_OUTPUT = 64u << 20;

// A bounded run that ended but gave no usable output: a non-zero exit, or
// more than its limit of standard output. The message is the program's name.
class CommandFailed : public std::runtime_error {
public:
    CommandFailed(const std::string& program, int exit_status, bool too_much, std::string kept_error)
        : std::runtime_error(program), status(exit_status), overflow(too_much), error(std::move(kept_error)) {}
    int status;
    bool overflow;      // more than the output limit was written
    std::string error;  // the kept part of standard error (empty unless asked for)
};

// The one runner for platform tools: args[0] with args (no shell), its
// standard output returned undecoded, bounded in time and output; standard
// error kept only when `keep_error`. Throws CommandTimeout "{program}
// exceeded {timeout}s", CommandFailed, or the operating system's error when
// the program cannot be started.
std::string run_bounded(const std::vector<std::string>& args, double timeout_seconds, std::size_t output_limit,
                        bool keep_error);

// Runs args[0] with args (no shell) and returns its standard output,
// undecoded. Throws CommandTimeout "{program} exceeded {timeout}s",
// std::runtime_error "{program} exited {code}: {stderr}" (standard error
// stripped and cut to 400 characters), or the operating system's error when
// the program cannot be started.
std::string command(const std::vector<std::string>& args, double timeout_seconds = 12);

// Text helpers shared by the collectors and the probes.
// White space at both ends removed (the Unicode white-space characters).
std::string strip_text(std::string_view text);
// Lines split at any line break (\n, \r\n, \r, \v, \f, \x1c-\x1e, U+0085,
// U+2028, U+2029); a final line break does not start an empty line.
std::vector<std::string> split_lines(std::string_view text);

}  // namespace corvane
