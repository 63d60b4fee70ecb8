// The timeline: the events stored beside the snapshots (what each new row
// changed against the one before it, how a session opened, where a live
// inventory fell short) and the part of them the state view shows. Free
// functions over the store; the core decides when they run and under which
// source ("demo", "live" or "import") the events are kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace corvane {

class Storage;

// An event of the core's own making, about no display in particular.
Json core_event(std::string_view kind, std::string title, std::string_view detail, std::vector<std::string> evidence);

// The events of `row` compared with `previous` (nullptr: with nothing).
Json comparison_events(const Json* previous, const Json& row);

// Stores `events` for the snapshot `snapshot_id`, each marked with `source`,
// as created at `created_at`. An empty list stores nothing.
void add_events(Storage& store, Json events, const std::string& snapshot_id, std::string_view source,
                const std::string& created_at);

// What save_session_rows does with a row the store already holds, or whose
// events it already holds.
enum class StoredRows {
    // Every row is new (fresh ids): each gets its events.
    all_new,
    // Such a row gets none: the events kept from its first storing stand.
    keep_earlier_events,
};

// Saves a replayed session's `rows` in order, each with its events under
// `source`: the first row `opening`, every other one what changed since the
// row before it.
void save_session_rows(Storage& store, const std::vector<Json>& rows, std::string_view source, const Json& opening,
                       StoredRows stored);

// The events of a newly stored live row: what changed since `previous`, or
// the start of live collection when there is none; and, when the row's
// display inventory is incomplete and its displays were read just now (not
// carried over by a capture refresh), a line that says so with its errors.
Json live_row_events(const Json* previous, const Json& row, bool complete, bool displays_read);

// The events the state view shows, newest first: those of `source`, and,
// while a session is replayed (`replay_rows` not empty), only those of its
// rows up to `replay_index`.
Json shown_events(Storage& store, std::string_view source, const std::vector<Json>& replay_rows,
                  std::size_t replay_index);

}  // namespace corvane
