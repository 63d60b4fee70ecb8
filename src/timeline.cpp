/*
 * Turns snapshot rows into timeline events and picks the stored ones to show. A row is compared
 * with its predecessor; one without a predecessor gets an opening event instead. Before storage
 * each event is stamped with its snapshot's id and a source, and shown_events filters on those two
 * members, so writer and reader must agree on them. No state is kept here between calls: it lives
 * in the Storage passed in.
 */
#include "timeline.h"

#include <unordered_set>
#include <utility>

#include "analysis.h"
#include "storage.h"
#include "util/value_text.h"

namespace corvane {

namespace {

// The stored events read for the view, and how many of them it shows.
constexpr std::size_t EVENTS_READ = 1000;
// Counts events that pass the filters, while EVENTS_READ counts rows before filtering: a matching
// event older than the newest 1000 stays hidden even when fewer than 150 match.
constexpr std::size_t EVENTS_SHOWN = 150;

std::string row_text(const Json& row, std::string_view key) {
    return std::string(get_text(row, key).value_or(""));
}

}  // namespace

Json core_event(std::string_view kind, std::string title, std::string_view detail, std::vector<std::string> evidence) {
    return analysis_detail::make_event(kind, std::move(title), detail, nullptr, std::move(evidence));
}

Json comparison_events(const Json* previous, const Json& row) {
    Json comparison = compare_snapshots(previous, row);
    // The list is moved out of the local result, which relies on that result having an "events"
    // member.
    return std::move(*find_member(comparison, "events"));
}

void add_events(Storage& store, Json events, const std::string& snapshot_id, std::string_view source,
                const std::string& created_at) {
    if (events.empty()) return;
    for (Json& event : events) {
        set_member(event, "snapshot_id", snapshot_id);
        set_member(event, "source", std::string(source));
    }
    store.add_events(events, created_at);
}

void save_session_rows(Storage& store, const std::vector<Json>& rows, std::string_view source, const Json& opening,
                       StoredRows stored) {
    const Json* previous = nullptr;
    for (const Json& row : rows) {
        // Deduplication is off so that a row equal to the newest stored one still gets its own
        // place in the session.
        const auto [saved_id, inserted] = store.save(row, false);
        // A row pruned earlier is stored again, but the events kept from its
        // first storing are still there.
        const bool known = stored == StoredRows::keep_earlier_events && (!inserted || store.has_events(saved_id));
        if (!known) {
            Json events = Json::array();
            if (previous != nullptr) {
                events = comparison_events(previous, row);
            } else {
                events.push_back(opening);
            }
            add_events(store, std::move(events), row_text(row, "id"), source, row_text(row, "captured_at"));
        }
        // Moves on even past a row whose events were kept, so the next row is compared with its
        // true neighbour in the session.
        previous = &row;
    }
}

Json live_row_events(const Json* previous, const Json& row, bool complete, bool displays_read) {
    Json events = previous != nullptr ? comparison_events(previous, row) : Json::array();
    if (previous == nullptr)
        events.push_back(core_event("session_start", "Live collection started", "Display metadata only.", {}));
    if (!complete && displays_read) {
        std::vector<std::string> lines;
        for (const Json& line : *find_member(row, "errors")) lines.push_back(line.get<std::string>());
        events.push_back(core_event("collector_error", "Display inventory incomplete",
                                    "Current connection state is unknown for missing records; last known "
                                    "profiles are retained as cached.",
                                    std::move(lines)));
    }
    return events;
}

Json shown_events(Storage& store, std::string_view source, const std::vector<Json>& replay_rows,
                  std::size_t replay_index) {
    std::unordered_set<std::string> replay_ids;
    // The index is inclusive: with 5 rows and index 2, three ids are collected. An index past the
    // end takes every row.
    for (std::size_t i = 0; i <= replay_index && i < replay_rows.size(); ++i)
        replay_ids.insert(row_text(replay_rows[i], "id"));
    Json shown = Json::array();
    for (Json& event : store.events(EVENTS_READ)) {
        // An event without a source yields an empty optional, which differs from any text, so it
        // is skipped too.
        if (get_text(event, "source") != source) continue;
        if (!replay_rows.empty()) {
            const auto id = get_text(event, "snapshot_id");
            if (!id || !replay_ids.count(std::string(*id))) continue;
        }
        shown.push_back(std::move(event));
        if (shown.size() == EVENTS_SHOWN) break;
    }
    return shown;
}

}  // namespace corvane
