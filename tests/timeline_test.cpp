/*
 * Sends rows of the demo session through a temporary database and checks which events each row
 * gets, under which source, and which of them are shown. The rows come normalised from
 * demo_rows(); save_session_rows() or add_events() writes the events, and events_of(),
 * store.events() or shown_events() reads them back. Changes between two rows are not spelled out
 * here: the expected values come from comparison_events() on the same pair, so they follow the
 * demo data. The tests of live_row_events() need no store, as they read the list it returns. A
 * store lives in a TempDir of its own, so no events carry over from one test to another.
 */
#include "timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis.h"
#include "demo.h"
#include "models.h"
#include "storage.h"
#include "support/paths.h"

namespace corvane {
namespace {

// The first `count` rows of the demo session, normalised as the core keeps them.
std::vector<Json> demo_rows(std::size_t count) {
    const Json session = demo_session();
    std::vector<Json> rows;
    for (std::size_t i = 0; i < count; ++i) rows.push_back(normalize_snapshot(session.at("snapshots").at(i)));
    return rows;
}

// A template because callers pass both a std::vector<Json> and a Json array. The order is kept, so
// comparing two results also compares the order of the events.
template <typename Events>
std::vector<std::string> kinds(const Events& events) {
    std::vector<std::string> out;
    for (const Json& event : events) out.push_back(event.at("kind").get<std::string>());
    return out;
}

// Oldest first: the stored events of `snapshot_id`.
std::vector<Json> events_of(Storage& store, const std::string& snapshot_id) {
    std::vector<Json> out;
    // Putting each match at the front turns the order of store.events() round, which gives the
    // oldest event first.
    for (const Json& event : store.events(1000))
        if (event.at("snapshot_id") == snapshot_id) out.insert(out.begin(), event);
    return out;
}

TEST(SaveSessionRows, EachRowGetsItsEventsUnderTheSource) {
    test::TempDir dir;
    Storage store(dir.path() / "h.sqlite3");
    const std::vector<Json> rows = demo_rows(3);
    const Json opening = core_event("session_import", "Session imported", "Opening line.", {});
    save_session_rows(store, rows, "import", opening, StoredRows::all_new);

    EXPECT_EQ(store.metrics().at("snapshots"), 3);
    const std::vector<Json> first = events_of(store, rows[0].at("id").get<std::string>());
    // The first row has no row before it to compare with, so the opening event is its only one.
    // The ASSERT also guards the first[0] below.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].at("kind"), "session_import");
    EXPECT_EQ(first[0].at("title"), "Session imported");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<Json> own = events_of(store, rows[i].at("id").get<std::string>());
        for (const Json& event : own) {
            EXPECT_EQ(event.at("source"), "import");
            // An imported event carries the time its row was captured, not the time of the import.
            EXPECT_EQ(event.at("created_at"), rows[i].at("captured_at"));
        }
        // Every later row: exactly what changed since the row before it.
        if (i > 0) {
            // This compares kinds and their order only, and both sides get the row directly
            // before, not the first row.
            EXPECT_EQ(kinds(own), kinds(comparison_events(&rows[i - 1], rows[i])));
        }
    }
}

TEST(SaveSessionRows, StoredRowsKeepTheirEventsOrGetMoreAsTold) {
    struct Case {
        StoredRows stored;
        std::size_t events_after_second_run;  // as a multiple of the first run's
    };
    // The same four rows are saved twice. When earlier events are kept, the second run adds none
    // (once * 1); when all rows count as new, it adds the full set again (once * 2).
    for (const Case& c : {Case{StoredRows::keep_earlier_events, 1}, Case{StoredRows::all_new, 2}}) {
        SCOPED_TRACE(c.events_after_second_run);
        test::TempDir dir;
        Storage store(dir.path() / "h.sqlite3");
        const std::vector<Json> rows = demo_rows(4);
        const Json opening = core_event("session_start", "Synthetic research session", "Opening line.", {});
        save_session_rows(store, rows, "demo", opening, c.stored);
        const std::size_t once = store.events(1000).size();
        // Guards the multiplication below: with no events at all, once * 1 and once * 2 would both
        // be 0 and the two modes could not be told apart. For four rows this asks for at least
        // four events.
        ASSERT_GT(once, rows.size() - 1);
        save_session_rows(store, rows, "demo", opening, c.stored);
        EXPECT_EQ(store.events(1000).size(), once * c.events_after_second_run);
        // Only events can double. A row saved again under its own id still counts once, so both
        // modes end with 4 snapshots.
        EXPECT_EQ(store.metrics().at("snapshots"), 4);
    }
}

TEST(SaveSessionRows, ARowStoredWithoutEventsGetsThemWhenKeepingEarlierOnes) {
    test::TempDir dir;
    Storage store(dir.path() / "h.sqlite3");
    const std::vector<Json> rows = demo_rows(2);
    // A session stored in part before: the stored row keeps its events, the
    // new one gets what changed since the row before it.
    save_session_rows(store, {rows[0]}, "demo", core_event("session_start", "Start", "Line.", {}),
                      StoredRows::keep_earlier_events);
    // Counted after the one-row run, so that the check below sees only what the second run adds.
    const std::size_t first = store.events(1000).size();
    save_session_rows(store, rows, "demo", core_event("session_start", "Start", "Line.", {}),
                      StoredRows::keep_earlier_events);
    // Row 0 adds nothing, not even a second opening event, although the second call passes one.
    // The whole increase is the comparison of row 1 with row 0.
    EXPECT_EQ(store.events(1000).size(), first + comparison_events(&rows[0], rows[1]).size());
}

TEST(LiveRowEvents, StartChangesAndIncompleteInventory) {
    const std::vector<Json> rows = demo_rows(2);
    Json incomplete = rows[1];
    // Every case below passes this row, errors included, even those marked complete. The errors
    // must therefore not raise a collector_error by themselves, nor count as a change from the row
    // before.
    set_member(incomplete, "errors", Json::array({"Collector failed: first", "second"}));
    const std::vector<std::string> changes = kinds(comparison_events(&rows[0], rows[1]));
    // With no changes, the expected lists of the later rows would be empty and would prove little.
    ASSERT_FALSE(changes.empty());
    std::vector<std::string> changes_then_error = changes;
    changes_then_error.push_back("collector_error");

    struct Case {
        const char* name;
        const Json* previous;
        bool complete;
        bool displays_read;
        std::vector<std::string> kinds;
    };
    // A collector_error is expected only when the inventory is incomplete and the displays were
    // read. The last case has the same incomplete row but did not read them, so it expects the
    // plain changes.
    const std::vector<Case> cases = {
        {"first row", nullptr, true, true, {"session_start"}},
        {"first row, inventory incomplete", nullptr, false, true, {"session_start", "collector_error"}},
        {"later row", &rows[0], true, true, changes},
        {"later row, inventory incomplete", &rows[0], false, true, changes_then_error},
        {"capture refresh of an incomplete row", &rows[0], false, false, changes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json events = live_row_events(c.previous, incomplete, c.complete, c.displays_read);
        EXPECT_EQ(kinds(events), c.kinds);
        if (c.previous == nullptr) {
            EXPECT_EQ(events.at(0).at("title"), "Live collection started");
        }
        if (!c.complete && c.displays_read) {
            // The error comes after the start or change events, and its evidence is the row's
            // error list in full and in order.
            const Json& error = events.at(events.size() - 1);
            EXPECT_EQ(error.at("title"), "Display inventory incomplete");
            EXPECT_EQ(error.at("evidence"), Json::array({"Collector failed: first", "second"}));
        }
    }
}

TEST(ShownEvents, OnlyTheSourceAndTheReplayedPartNewestFirstAndAtMost150) {
    test::TempDir dir;
    Storage store(dir.path() / "h.sqlite3");
    const std::vector<Json> rows = demo_rows(3);
    for (const Json& row : rows) store.save(row, false);
    const auto event = [](int n) { return core_event("note", "Event " + std::to_string(n), "Line.", {}); };
    // Per row: 70 demo events and one live event.
    int n = 0;
    // Each row takes 71 numbers. Row 0 has demo events 0 to 69 and live event 70, row 1 has 71 to
    // 140 and 141, and row 2 has 142 to 211 and 212, so n ends at 213.
    for (const Json& row : rows) {
        const std::string id = row.at("id").get<std::string>();
        Json demo = Json::array();
        for (int i = 0; i < 70; ++i) demo.push_back(event(n++));
        add_events(store, std::move(demo), id, "demo", row.at("captured_at").get<std::string>());
        add_events(store, Json::array({event(n++)}), id, "live", row.at("captured_at").get<std::string>());
    }

    const Json live = shown_events(store, "live", {}, 0);
    ASSERT_EQ(live.size(), 3u);
    // The newest live event is the last one made, n - 1 = 212.
    EXPECT_EQ(live.at(0).at("title"), "Event " + std::to_string(n - 1));
    for (const Json& e : live) EXPECT_EQ(e.at("source"), "live");

    // Not replaying: the newest 150 of the source.
    const Json demo = shown_events(store, "demo", {}, 0);
    // Of the 210 demo events, these are the 140 of the last two rows and the newest 10 of the
    // first.
    ASSERT_EQ(demo.size(), 150u);
    EXPECT_EQ(demo.at(0).at("title"), "Event " + std::to_string(n - 2));

    // Replaying at the second row: the third row's events are not shown yet.
    const Json replayed = shown_events(store, "demo", rows, 1);
    // Rows 0 and 1 hold 2 * 70 demo events, which is below 150, so here the replay position sets
    // the count and not the cap.
    ASSERT_EQ(replayed.size(), 140u);
    for (const Json& e : replayed) EXPECT_NE(e.at("snapshot_id"), rows[2].at("id"));
    // The second row's numbers start at 71 and its last demo event is 69 further on, Event 140.
    EXPECT_EQ(replayed.at(0).at("title"), "Event " + std::to_string(71 + 69));
}

}  // namespace
}  // namespace corvane
