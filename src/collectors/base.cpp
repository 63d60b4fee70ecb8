/*
 * Builds the JSON records that collectors hand on and runs platform tools for them. A collector
 * takes an empty snapshot, pushes display, observation and coverage rows into its lists and ends
 * with the capture rows that stand for what was not observed. Tool output comes back as raw bytes
 * through run_bounded, which turns a timeout, an overflow or a bad exit into typed exceptions;
 * command turns the last two into readable messages. The text helpers repair invalid UTF-8 first
 * and then work by whole characters.
 */
#include "collectors/base.h"

#include <cmath>
#include <cstdio>

#include "util/digest.h"
#include "platform/child.h"
#include "util/timestamp.h"
#include "util/unicode.h"
#include "util/value_text.h"

namespace corvane {

bool Collector::start_watching(std::function<void()> /*callback*/) { return false; }

void Collector::stop_watching() { watching_.store(false); }

std::string utc_timestamp_micros() {
    const UtcMicros micros = now_micros();
    // The canonical form carries date and time to the second; only the
    // fraction differs here.
    std::string text = canonical_timestamp(micros).substr(0, 19);
    // Plain % keeps the sign of its left side, so a time before the epoch would give a negative
    // fraction. With micros = -1 the first remainder is -1, adding 1,000,000 gives 999,999 and the
    // last % leaves it in the range 0 to 999,999.
    const auto fraction = static_cast<int>(((micros % 1'000'000) + 1'000'000) % 1'000'000);
    if (fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, ".%06d", fraction);
        text += digits;
    }
    text += "+00:00";
    return text;
}

Json snapshot(std::string_view platform) {
    Json result = Json::object();
    append_member(result, "id", uuid4());
    append_member(result, "captured_at", utc_timestamp_micros());
    append_member(result, "platform", std::string(platform));
    append_member(result, "source", "live");
    append_member(result, "display_inventory_complete", true);
    append_member(result, "displays", Json::array());
    append_member(result, "observations", Json::array());
    append_member(result, "coverage", Json::array());
    append_member(result, "errors", Json::array());
    return result;
}

Json display(std::string_view identifier, std::string_view source, const Json& values) {
    Json record = Json::object();
    append_member(record, "id", std::string(identifier));
    append_member(record, "name", std::string(identifier));
    append_member(record, "connection", "unknown");
    append_member(record, "status", "unknown");
    append_member(record, "provenance", "live");
    append_member(record, "source", std::string(source));
    append_member(record, "edid_hex", nullptr);
    append_member(record, "settings", Json::object());
    append_member(record, "bounds", nullptr);
    append_member(record, "primary", false);
    append_member(record, "virtual", nullptr);
    append_member(record, "mirrors", nullptr);
    append_member(record, "metadata", Json::object());
    if (values.is_object()) {
        for (const auto& [key, value] : values.items()) set_member(record, key, value);
    }
    // A given EDID provenance wins; otherwise EDID bytes inherit the record's
    // own provenance, and no EDID means none.
    const Json* given = find_member(values, "edid_provenance");
    // Null and the empty string count as not given. The loop above may already have copied such a
    // value into the record, and the set_member at the end replaces it.
    const bool given_usable = given != nullptr && !given->is_null() && !(given->is_string() && given->get_ref<const std::string&>().empty());
    Json edid_provenance = nullptr;
    if (given_usable) {
        edid_provenance = *given;
    } else {
        // Reads the merged record, so that provenance laid over by the caller is the one
        // inherited: edid_hex "00ff" alone gives "live", together with provenance "cached" it
        // gives "cached". The unchecked dereference holds because provenance was appended above
        // and the overlay can replace members but not remove them.
        const Json* hex = find_member(record, "edid_hex");
        if (hex != nullptr && hex->is_string() && !hex->get_ref<const std::string&>().empty()) {
            edid_provenance = *find_member(record, "provenance");
        }
    }
    set_member(record, "edid_provenance", std::move(edid_provenance));
    return record;
}

// The id equals the kind, so two rows of one kind would share an id; a caller that needs another
// one overwrites it.
Json observation(std::string_view kind, std::string_view status, std::string_view evidence,
                 std::string_view source, std::string_view confidence) {
    Json row = Json::object();
    append_member(row, "id", std::string(kind));
    append_member(row, "kind", std::string(kind));
    append_member(row, "status", std::string(status));
    append_member(row, "evidence", std::string(evidence));
    append_member(row, "source", std::string(source));
    append_member(row, "confidence", std::string(confidence));
    return row;
}

Json coverage_row(std::string_view feature, std::string_view status, std::string_view detail) {
    Json row = Json::object();
    append_member(row, "feature", std::string(feature));
    append_member(row, "status", std::string(status));
    append_member(row, "detail", std::string(detail));
    return row;
}

void add_unavailable_observations(Json& result) {
    static constexpr const char* EVIDENCE =
        "No authoritative system-wide observation is implemented. Optional file, clipboard-format and "
        "app-presence metadata probes have partial coverage only. Missing telemetry does not mean inactive.";
    const std::string platform(get_text(result, "platform").value_or(""));
    const std::string source = platform + " collector";
    // Both lists must exist, as they do in a record made by snapshot. The pointers stay valid
    // because the pushes grow the lists and add no member to result itself.
    Json* observations = find_member(result, "observations");
    Json* coverage = find_member(result, "coverage");
    for (const char* kind : {"screenshot", "recording", "screen_sharing"}) {
        observations->push_back(observation(kind, "unavailable", EVIDENCE, source));
    }
    coverage->push_back(coverage_row(
        "Capture activity", "unavailable",
        "Global screenshots, recording and sharing cannot be ruled out. Separate metadata probes report indirect "
        "file/app/clipboard clues where enabled. No screen contents are captured. EDID cannot establish downstream "
        "capture hardware."));
}

namespace {

// Callers pass whole seconds (4, 8, 12, 20), which read as integers in
// messages; anything else keeps its real form.
std::string seconds_text(double seconds) {
    // Infinity equals its own floor and needs the explicit test. The bound keeps the cast within
    // long long: 12.0 reads "12", while 0.5 goes to real_text.
    if (std::isfinite(seconds) && std::floor(seconds) == seconds && std::fabs(seconds) < 1e15) {
        return std::to_string(static_cast<long long>(seconds));
    }
    return real_text(seconds);
}

std::string first_code_points(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) next_code_point(text, pos);
    return std::string(text.substr(0, pos));
}

bool is_line_break(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x0b || c == 0x0c || (c >= 0x1c && c <= 0x1e) || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string run_bounded(const std::vector<std::string>& args, double timeout_seconds, std::size_t output_limit,
                        bool keep_error) {
    platform::ChildOptions options;
    options.timeout_seconds = timeout_seconds;
    options.output_limit = output_limit;
    options.capture_error = keep_error;
    platform::ChildResult result;
    try {
        result = platform::run_child(args, options);
    } catch (const platform::ChildTimeout&) {
        throw CommandTimeout(args.at(0) + " exceeded " + seconds_text(timeout_seconds) + "s");
    }
    if (result.output_overflow || result.status != 0) {
        throw CommandFailed(args.at(0), result.status, result.output_overflow, std::move(result.error));
    }
    // A member of a local object is not moved by a plain return; without std::move the whole
    // output would be copied.
    return std::move(result.output);
}

std::string command(const std::vector<std::string>& args, double timeout_seconds) {
    try {
        return run_bounded(args, timeout_seconds, MAX_COMMAND_OUTPUT, /*keep_error=*/true);
    } catch (const CommandFailed& failed) {
        // Tested first, so a run that both overran the limit and failed is reported by its size.
        if (failed.overflow) {
            throw std::runtime_error(args.at(0) + " output exceeded " + std::to_string(MAX_COMMAND_OUTPUT) +
                                     " bytes");
        }
        // Stripping before the cut keeps leading white space from using up the 400 characters.
        const std::string message = first_code_points(strip_text(sanitize_utf8(failed.error)), 400);
        throw std::runtime_error(args.at(0) + " exited " + std::to_string(failed.status) + ": " + message);
    }
}

std::string strip_text(std::string_view input) {
    const std::string text = sanitize_utf8(input);
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_unicode_space(next_code_point(text, next))) break;
        begin = next;
    }
    std::size_t end = begin;
    std::size_t pos = begin;
    while (pos < text.size()) {
        const char32_t c = next_code_point(text, pos);
        // end moves past each character that is not white space, so inner spaces stay: " a b "
        // gives begin 1 and end 4, hence "a b". A text of nothing but white space leaves end at
        // begin and gives an empty string.
        if (!is_unicode_space(c)) end = pos;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string> split_lines(std::string_view input) {
    const std::string text = sanitize_utf8(input);
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t c = next_code_point(text, pos);
        if (!is_line_break(c)) continue;
        lines.emplace_back(text.substr(start, at - start));
        // Takes \r\n as one break; otherwise "a\r\nb" would gain an empty line between a and b.
        if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        start = pos;
    }
    // "a\n\nb\n" gives a, an empty line and b: after the last break start equals the size, so
    // nothing more is added.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace corvane
