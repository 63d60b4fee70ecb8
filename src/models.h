// The snapshot record and the session document: `normalize_snapshot` is the
// trust boundary every snapshot passes (collector output, capture overlay,
// database rows, imports, demo fixtures). It checks, fills in and bounds a
// snapshot and returns a new tree; it never changes its input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "collectors/base.h"  // MAX_DISPLAYS
#include "util/json.h"

namespace corvane {

inline constexpr std::size_t MAX_SESSION_BYTES = 16777216;   // 16 MiB
inline constexpr std::size_t MAX_SNAPSHOT_CHARS = 2097152;   // 2 MiB of JSON text
inline constexpr std::size_t MAX_OBSERVATIONS = 128;
inline constexpr std::size_t MAX_COVERAGE_ROWS = 256;
inline constexpr std::size_t MAX_ERROR_LINES = 256;
inline constexpr std::size_t MAX_SESSION_SNAPSHOTS = 10000;

// The five session-level observation kinds every normalised snapshot carries.
inline constexpr const char* SESSION_KINDS[] = {"screenshot", "recording", "screen_sharing",
                                                "mirroring", "remote_session"};

// Returns the normalised copy of `value`, or throws ValueError with the
// user-facing message of the first rule that fails. `imported` marks records
// from an import: their provenance is rewritten and the original kept in metadata.
Json normalize_snapshot(const Json& value, bool imported = false);

struct ParsedSession {
    std::vector<Json> snapshots;             // normalised as imported, in document order
    std::optional<std::string> baseline_id;  // null when absent
};

// Reads a decoded session document; throws ValueError.
ParsedSession parse_session(const Json& value);
// The same for a document the caller gives up, in less memory: each raw
// snapshot is freed as soon as it is normalised, and the rows come back with
// their decoded `edid` trees dropped (see drop_edid_trees).
ParsedSession parse_session_compact(Json&& value);

// Decoded EDID trees are derived data and the largest part of a snapshot in
// memory. Rows kept in bulk drop them (`edid` becomes null, keeping its place)
// and get them back, decoded afresh from `edid_hex`, when they are shown.
void drop_edid_trees(Json& snapshot);
void attach_edid_trees(Json& snapshot);

}  // namespace corvane
