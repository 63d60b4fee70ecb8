// Canonical timestamps: ISO 8601 in UTC with exactly three fraction digits
// (cut, not rounded) and "+00:00". Reads the ISO 8601 forms the system accepts
// and rewrites them canonically; times are microseconds since the Unix epoch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Microseconds since 1970-01-01T00:00:00 UTC.
using UtcMicros = std::int64_t;

struct ParsedTime {
    UtcMicros micros = 0;     // UTC when has_offset, else the local wall time as if UTC
    bool has_offset = false;
};

// The current time in canonical form.
std::string now();
UtcMicros now_micros();

// Reads ISO 8601 text (after "Z" is replaced by "+00:00"): extended or basic
// date and time, fraction after "." or ",", offset ±HH:MM, ±HHMM or ±HH.
// nullopt when the text does not read so or its UTC time falls outside years 1 to 9999.
std::optional<ParsedTime> parse_iso8601(std::string_view text);

// Canonical text of a UTC time.
std::string canonical_timestamp(UtcMicros micros);

// Reads `text` and returns its canonical form; ValueError with
// `missing_offset_message` when it has no offset, and with a fixed message when
// it is unreadable.
std::string normalize_timestamp(std::string_view text, std::string_view missing_offset_message);

inline constexpr const char* UNREADABLE_TIMESTAMP_MESSAGE = "Timestamp is not a valid ISO 8601 date and time";

}  // namespace corvane
