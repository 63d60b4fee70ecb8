/*
 * Exercises the Application core through its public calls, on a real SQLite history file inside a
 * temporary directory. The usual path is to construct the core, send a JSON action, and compare
 * the view that action() or state() returns with the rows and settings reached through
 * ApplicationTestAccess. Tests of persistence close or destroy one core and build another on the
 * same path, so the file is the only thing the two share. Live mode runs on a scripted collector
 * and a fake capture probe handed in through ApplicationOptions, and a fake monotonic clock stands
 * in where timing matters. The StillCore tests use all of these to check when the prepared state
 * text is reused and when it must be replaced.
 */
#include "app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "models.h"
#include "demo.h"
#include "storage.h"
#include "support/core_fakes.h"
#include "support/paths.h"
#include "util/errors.h"
#include "util/json_text.h"
#include "util/sqlite.h"

namespace corvane {
namespace {

// The path depends on the directory alone, so two calls with the same TempDir name the same file.
// The reopening tests rely on this.
std::filesystem::path db(const test::TempDir& dir) { return dir.path() / "data" / "history.sqlite3"; }

// Turns a refusal into text that can be compared. Only ValueError is caught, so an exception of an
// unrelated type escapes and fails the calling test, and an accepted action gives the marker
// "(accepted)", which matches none of the expected messages.
std::string action_error(Application& app, const Json& body) {
    try {
        app.action(body);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "(accepted)";
}

// Gives one "kind@snapshot_id" string per event in the order received, for example
// "observation@demo-3", so one comparison checks content and order together. An event without
// either field throws from at().
std::vector<std::string> event_kinds(const Json& events) {
    std::vector<std::string> kinds;
    for (const Json& e : events) kinds.push_back(e.at("kind").get<std::string>() + "@" + e.at("snapshot_id").get<std::string>());
    return kinds;
}

// Checks the mapping in both directions. Matching is exact: a different case, a trailing blank, a
// longer word or the empty string gives no mode instead of a default.
TEST(ApplicationMode, EachModeHasOneTextAndNoOtherTextNamesOne) {
    const std::vector<std::pair<Mode, std::string_view>> modes = {
        {Mode::demo, "demo"}, {Mode::live, "live"}, {Mode::import, "import"}};
    for (const auto& [mode, text] : modes) {
        EXPECT_EQ(mode_text(mode), text);
        EXPECT_EQ(mode_from_text(text), mode);
    }
    for (const std::string_view other : {"", "Demo", "LIVE", "history", "live ", "imported"})
        EXPECT_EQ(mode_from_text(other), std::nullopt) << other;
}

TEST(ApplicationDemo, FirstConstructionStoresTheFixturesAndTheirEvents) {
    test::TempDir dir;
    Application app(db(dir));
    const Json view = app.state();
    EXPECT_EQ(view.at("mode"), "demo");
    EXPECT_EQ(view.at("monitoring"), false);
    // The replay index counts from zero, so index 3 of 6 shows demo-3, while the baseline starts
    // at the first step.
    EXPECT_EQ(view.at("snapshot").at("id"), "demo-3");
    EXPECT_EQ(view.at("baseline").at("id"), "demo-0");
    EXPECT_EQ(view.at("replay"), Json::parse(R"({"index": 3, "total": 6})"));
    // All six steps are stored at construction, including the two that lie after the replay
    // position.
    EXPECT_EQ(view.at("resources").at("snapshots"), 6);
    EXPECT_EQ(view.at("watcher").at("detail"), "Demo replay; OS collectors are idle.");

    std::vector<std::string> keys;
    for (const auto& item : view.items()) keys.push_back(item.key());
    // The expected names are not in alphabetical order, so this also fixes the order in which the
    // view writes its keys. Adding, removing or moving a top-level key fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"revision", "mode", "monitoring", "snapshot", "baseline", "comparison",
                                              "findings", "readiness", "capture", "events", "history", "resources",
                                              "config", "interface_preferences", "watcher", "replay"}));

    // Events up to the replay position, newest first, all from the demo.
    const Json& events = view.at("events");
    // Stops the test here if the list is empty, because the back() and front() calls below need at
    // least one event.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().at("kind"), "session_start");
    EXPECT_EQ(events.back().at("title"), "Synthetic research session");
    EXPECT_EQ(events.back().at("snapshot_id"), "demo-0");
    for (const Json& e : events) {
        EXPECT_EQ(e.at("source"), "demo");
        // demo-4 comes after replay position 3, so an event of it in the list would mean that the
        // position filter let a later step through.
        EXPECT_NE(e.at("snapshot_id"), "demo-4");
    }
    EXPECT_EQ(event_kinds(events).front(), "observation@demo-3");
    EXPECT_EQ(event_kinds(events)[1], "profile_update@demo-3");
    EXPECT_EQ(view.at("comparison").at("summary").at("added"), 1);

    Storage& store = ApplicationTestAccess(app).storage();
    // The pinned baseline is kept under two settings, a general one and one for demo mode, and
    // both must name the same snapshot.
    EXPECT_EQ(store.get_setting("baseline_id"), Json("demo-0"));
    EXPECT_EQ(store.get_setting("baseline_demo_id"), Json("demo-0"));
    EXPECT_EQ(store.history(10).size(), 6u);
}

TEST(ApplicationDemo, ReopeningStoresNothingNew) {
    test::TempDir dir;
    std::size_t events_before = 0;
    {
        Application app(db(dir));
        // The limit of 1000 has to stay above the number of stored events. Otherwise both counts
        // would be cut to the same figure and extra events would go unnoticed.
        events_before = ApplicationTestAccess(app).storage().events(1000).size();
        // Closed before the second core opens the same file, so the two never work on it at once.
        app.close();
    }
    Application again(db(dir));
    Storage& store = ApplicationTestAccess(again).storage();
    EXPECT_EQ(store.history(100).size(), 6u);
    EXPECT_EQ(store.events(1000).size(), events_before);
}

TEST(ApplicationDemo, FixturesStoredAgainAfterPruningAddNoEventsTwice) {
    test::TempDir dir;
    std::size_t events_before = 0;
    {
        Application app(db(dir));
        // Only the pinned baseline and current fixture survive this limit.
        app.action(Json::parse(R"({"action": "config", "config": {"max_snapshots": 2}})"));
        EXPECT_EQ(app.state().at("resources").at("snapshots"), 2);
        // Counted after pruning, so this is the figure that later starts must keep although the
        // limit has removed four of the six snapshots.
        events_before = ApplicationTestAccess(app).storage().events(1000).size();
        app.close();
    }
    // Two restarts, because the events must stay single each time the fixtures are put back, not
    // just the first time.
    for (int start = 0; start < 2; ++start) {
        Application again(db(dir));
        // Index 5 is the last step, so the position filter hides nothing and the duplicate check
        // below covers the whole session.
        const Json view = again.action(Json::parse(R"({"action": "replay", "index": 5})"));
        EXPECT_EQ(ApplicationTestAccess(again).storage().events(1000).size(), events_before) << start;
        // No event is listed twice (apart from its row id and time).
        std::set<std::string> seen;
        for (Json e : view.at("events")) {
            // A second copy of an event would have its own row id and time. With those left in,
            // the copies would look different and the set would accept both.
            erase_member(e, "id");
            erase_member(e, "created_at");
            EXPECT_TRUE(seen.insert(json_text(e)).second) << json_text(e);
        }
        again.close();
    }
}

TEST(ApplicationDemo, FixtureIdClashGetsAFingerprintSuffix) {
    test::TempDir dir;
    {
        Storage store(db(dir));
        // Element 2 is the fixture demo-2. Changing its platform but keeping its id puts different
        // content under the id that the demo session wants to use.
        Json other = normalize_snapshot(demo_session().at("snapshots").at(2));
        set_member(other, "platform", "something else");
        store.save(other, false);
        store.close();
    }
    Application app(db(dir));
    const Json view = app.action(Json::parse(R"({"action": "replay", "index": 2})"));
    const std::string id = view.at("snapshot").at("id").get<std::string>();
    // The prefix has 7 characters and the suffix 12, so the id must be 19 long. This is an ASSERT
    // because substr(7) below needs at least 7 characters.
    ASSERT_EQ(id.size(), std::string("demo-2-").size() + 12);
    EXPECT_TRUE(id.starts_with("demo-2-"));
    // The snapshot hashed here already carries the suffixed id, yet its fingerprint still begins
    // with that suffix. This works only while the fingerprint leaves the id out of account.
    EXPECT_EQ(id.substr(7), fingerprint(view.at("snapshot")).substr(0, 12));
}

TEST(ApplicationDemo, ReplayFiltersEventsByPosition) {
    test::TempDir dir;
    Application app(db(dir));
    // At index 0 only the opening event may show, although the events of all steps are already
    // stored. The filter works on the view and not on the store.
    const Json first = app.action(Json::parse(R"({"action": "replay", "index": 0})"));
    EXPECT_EQ(event_kinds(first.at("events")), std::vector<std::string>{"session_start@demo-0"});
    EXPECT_EQ(first.at("snapshot").at("id"), "demo-0");
    const Json last = app.action(Json::parse(R"({"action": "replay", "index": 5})"));
    EXPECT_EQ(last.at("snapshot").at("id"), "demo-5");
    EXPECT_EQ(last.at("snapshot").at("displays")[0].at("edid").at("identity").at("name"), "Studio Panel");
    EXPECT_EQ(last.at("events").front().at("snapshot_id"), "demo-5");
    // At the last position the view must list as many events as the store holds, so the filter
    // drops none of them.
    EXPECT_EQ(last.at("events").size(), ApplicationTestAccess(app).storage().events(1000).size());
}

// Keeps order and repeats, since the same rule can fire for more than one display and the expected
// lists count each occurrence.
std::vector<std::string> finding_rules(const Json& findings) {
    std::vector<std::string> rules;
    for (const Json& f : findings) rules.push_back(f.at("rule").get<std::string>());
    return rules;
}

TEST(ApplicationDemo, ComparesTwoStoredSnapshotsWithTheFindingsOfEach) {
    test::TempDir dir;
    Application app(db(dir));
    const std::optional<Json> step = app.compare_stored("demo-2", "demo-3");
    ASSERT_TRUE(step);
    EXPECT_EQ(step->at("from").at("id"), "demo-2");
    EXPECT_EQ(step->at("to").at("captured_at"), "2026-10-27T09:04:30.000+00:00");
    // The damaged checksum ends the shared identity and makes the profile fail.
    EXPECT_EQ(finding_rules(step->at("findings").at("from")),
              (std::vector<std::string>{"preferred_mode_mismatch", "virtual_display", "preferred_mode_mismatch",
                                        "duplicate_identity", "observation", "observation"}));
    EXPECT_EQ(finding_rules(step->at("findings").at("to")),
              (std::vector<std::string>{"malformed_edid", "preferred_mode_mismatch", "virtual_display",
                                        "preferred_mode_mismatch", "observation", "observation", "observation"}));
    const Json& cmp = step->at("comparison");
    EXPECT_EQ(cmp.at("summary").at("byte_changes"), 1);  // one flipped bit; the checksum byte is left as it was
    EXPECT_EQ(cmp.at("events")[0].at("kind"), "profile_update");
    // The state, its baseline and its replay stay as they were.
    const Json state = app.state();
    EXPECT_EQ(state.at("snapshot").at("id"), "demo-3");
    EXPECT_EQ(state.at("baseline").at("id"), "demo-0");

    // An unknown or empty id on either side gives an empty optional. The load_snapshot and
    // baseline actions differ here, as they refuse an unknown id with a ValueError.
    EXPECT_FALSE(app.compare_stored("demo-2", "nope"));
    EXPECT_FALSE(app.compare_stored("", "demo-3"));
    app.close();
    EXPECT_THROW(app.compare_stored("demo-2", "demo-3"), ApplicationClosed);
}

TEST(ApplicationDemo, ListsTheSavedSnapshotsAsSimulated) {
    test::TempDir dir;
    Application app(db(dir));
    const Json rows = app.saved_snapshots();
    std::vector<std::string> ids;
    for (const Json& row : rows) {
        ids.push_back(row.at("id").get<std::string>());
        EXPECT_EQ(row.at("simulated"), true);
        // Every row carries one name per display, so the list of names and the count must agree.
        EXPECT_EQ(row.at("names").size(), row.at("display_count"));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"demo-5", "demo-4", "demo-3", "demo-2", "demo-1", "demo-0"}));
    app.close();
    EXPECT_THROW(app.saved_snapshots(), ApplicationClosed);
}

// The charts' rows score each stored snapshot as the gauge scores it when
// that snapshot is shown, and name its displays with their modes.
TEST(ApplicationDemo, TrendsScoreEachSavedSnapshotAsTheGaugeDoes) {
    test::TempDir dir;
    Application app(db(dir));
    // The rows are read once, before any replay, so they are scored without the snapshots having
    // been shown. The loop then shows each snapshot and compares the two results.
    const Json rows = app.trends();
    // Must stop the test on a mismatch, because the loop indexes rows from 5 down to 0.
    ASSERT_EQ(rows.size(), 6u);
    std::set<std::string> scores;
    for (int index = 0; index < 6; ++index) {
        const Json view = app.action(Json{{"action", "replay"}, {"index", index}});
        const Json& snapshot = view.at("snapshot");
        const std::string id = snapshot.at("id").get<std::string>();
        SCOPED_TRACE(id);
        // Rows and replay run in opposite directions: index 0 (demo-0) is row 5, and index 5
        // (demo-5) is row 0.
        const Json& row = rows[5 - index];  // newest first
        EXPECT_EQ(row.at("id"), id);
        EXPECT_EQ(row.at("captured_at"), snapshot.at("captured_at"));
        EXPECT_EQ(row.at("source"), "demo");
        EXPECT_EQ(row.at("score"), view.at("readiness").at("score"));
        EXPECT_EQ(row.at("signal_level"), view.at("readiness").at("signal_level"));
        // Collects the distinct scores so that the final check can demand at least two. Without
        // it, a gauge and a chart that both gave one constant would pass.
        scores.insert(json_text(row.at("score")));
        ASSERT_EQ(row.at("displays").size(), snapshot.at("displays").size());
        for (std::size_t i = 0; i < snapshot.at("displays").size(); ++i) {
            const Json& shown = snapshot.at("displays")[i];
            const Json& listed = row.at("displays")[i];
            EXPECT_EQ(listed.at("id"), shown.at("id"));
            EXPECT_EQ(listed.at("name"), shown.at("name"));
            EXPECT_EQ(listed.at("status"), shown.at("status"));
            EXPECT_EQ(listed.at("settings"), shown.at("settings"));
        }
    }
    EXPECT_GE(scores.size(), 2u) << "the fixtures' scores differ over the session";
    app.close();
    EXPECT_THROW(app.trends(), ApplicationClosed);
}

TEST(ApplicationActions, RefusalsChangeNothing) {
    test::TempDir dir;
    Application app(db(dir));
    // Taken before the refusals and compared once after all of them. The cases run in turn on one
    // core, so a change made by any of them would still show at the end.
    const std::int64_t revision = app.revision();
    const std::pair<const char*, const char*> cases[] = {
        {R"({"action": "replay", "index": true})", "Replay index is outside this session"},
        {R"({"action": "replay", "index": 1.5})", "Replay index is outside this session"},
        {R"({"action": "replay", "index": 2.0})", "Replay index is outside this session"},
        {R"({"action": "replay", "index": -1})", "Replay index is outside this session"},
        {R"({"action": "replay", "index": 6})", "Replay index is outside this session"},
        {R"({"action": "replay"})", "Replay index is outside this session"},
        {R"({"action": "resume"})", "Choose Live mode to resume OS monitoring"},
        {R"({"action": "capture_refresh"})",
         "Capture metadata refresh requires Live mode; demo and imported evidence do not query this computer"},
        {R"({"action": "mode", "mode": "import"})", "Mode must be live or demo"},
        {R"({"action": "mode"})", "Mode must be live or demo"},
        {R"({"action": "load_snapshot", "snapshot_id": "nope"})", "Snapshot not found in retained history"},
        {R"({"action": "load_snapshot"})", "Snapshot not found in retained history"},
        {R"({"action": "baseline", "snapshot_id": "nope"})", "Snapshot not found in retained history"},
        {R"({"action": "baseline", "snapshot_id": 3})", "Snapshot not found in retained history"},
        {R"({"action": "dance"})", "Unknown action"},
        {R"({"mode": "demo"})", "Unknown action"},
        {R"({"action": 5})", "Unknown action"},
        {R"([])", "Action must be an object"},
        {R"("collect")", "Action must be an object"},
        {R"(3)", "Action must be an object"},
        {R"({"action": "config", "config": {"poll_seconds": 5}})", "poll_seconds must be between 10 and 3600"},
    };
    // The index cases show that the JSON type counts as well as the value: true is not taken as 1,
    // and 2.0 is refused although it is a whole number. Index 6 is one past the last step.
    for (const auto& [body, message] : cases) EXPECT_EQ(action_error(app, Json::parse(body)), message) << body;
    EXPECT_EQ(app.revision(), revision);
    EXPECT_EQ(app.state().at("snapshot").at("id"), "demo-3");
}

TEST(ApplicationActions, PauseBaselineAndPreferences) {
    test::TempDir dir;
    Application app(db(dir));
    Json view = app.action(Json::parse(R"({"action": "pause"})"));
    EXPECT_EQ(view.at("watcher").at("detail"), "OS collectors paused.");
    EXPECT_EQ(view.at("watcher").at("active"), false);

    view = app.action(Json::parse(R"({"action": "baseline"})"));
    EXPECT_EQ(view.at("baseline").at("id"), "demo-3");
    // Without a snapshot_id the shown snapshot is pinned, so demo-3 is now compared with itself
    // and nothing can have changed.
    EXPECT_EQ(view.at("comparison").at("summary").at("changed"), 0);
    // The setting for demo mode must follow the pin, because the core reopened at the end of this
    // test has to come back with demo-3.
    EXPECT_EQ(ApplicationTestAccess(app).storage().get_setting("baseline_demo_id"), Json("demo-3"));

    // A named stored snapshot is pinned again (the page's undo); the shown one stays.
    view = app.action(Json::parse(R"({"action": "baseline", "snapshot_id": "demo-1"})"));
    EXPECT_EQ(view.at("baseline").at("id"), "demo-1");
    EXPECT_EQ(view.at("snapshot").at("id"), "demo-3");
    EXPECT_EQ(view.at("comparison").at("summary").at("added"), 1);
    EXPECT_EQ(ApplicationTestAccess(app).storage().get_setting("baseline_id"), Json("demo-1"));
    EXPECT_EQ(ApplicationTestAccess(app).storage().get_setting("baseline_demo_id"), Json("demo-1"));
    view = app.action(Json::parse(R"({"action": "baseline"})"));
    EXPECT_EQ(view.at("baseline").at("id"), "demo-3");

    view = app.action(Json::parse(R"({"action": "interface_preferences", "preferences": {"theme": "dark"}})"));
    EXPECT_EQ(view.at("interface_preferences").at("theme"), "dark");
    view = app.action(Json::parse(R"({"action": "interface_preferences", "preferences": {"language": "he"}})"));
    // Preferences are merged key by key: this request named only the language, and the theme from
    // the request before is kept.
    EXPECT_EQ(view.at("interface_preferences"), Json::parse(R"({"theme": "dark", "language": "he"})"));
    app.close();

    // Preferences survive a restart; the demo baseline chosen by the user too.
    Application again(db(dir));
    const Json reopened = again.state();
    EXPECT_EQ(reopened.at("interface_preferences"), Json::parse(R"({"theme": "dark", "language": "he"})"));
    // A new store starts with demo-0 pinned, so finding demo-3 here proves that the stored choice
    // wins over that default on reopening.
    EXPECT_EQ(reopened.at("baseline").at("id"), "demo-3");
}

TEST(ApplicationActions, InvalidStoredPreferencesAreIgnored) {
    test::TempDir dir;
    {
        Storage store(db(dir));
        // The theme alone would be valid. The unknown key beside it makes the core ignore the
        // whole object instead of picking out the part it knows.
        store.set_setting("interface_preferences", Json::parse(R"({"theme": "dark", "sparkles": true})"));
        store.close();
    }
    Application app(db(dir));
    EXPECT_TRUE(app.state().at("interface_preferences").is_null());
    // Ignoring must not turn into repairing: the stored value stays exactly as it was.
    EXPECT_EQ(ApplicationTestAccess(app).storage().get_setting("interface_preferences"),
              Json::parse(R"({"theme": "dark", "sparkles": true})"));
}

TEST(ApplicationActions, InvalidStoredConfigurationStopsConstruction) {
    test::TempDir dir;
    {
        Storage store(db(dir));
        // The value 1 is below the minimum of 10. Unlike bad preferences, a bad configuration must
        // stop the constructor, with the same message that the config action gives.
        store.set_setting("config", Json::parse(R"({"poll_seconds": 1})"));
        store.close();
    }
    try {
        Application app(db(dir));
        FAIL() << "constructed";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "poll_seconds must be between 10 and 3600");
    }
}

TEST(ApplicationActions, AStoredBaselineThatNoLongerReadsIsSetAside) {
    for (const Mode mode : {Mode::demo, Mode::live}) {
        SCOPED_TRACE(mode_text(mode));
        test::TempDir dir;
        auto script = std::make_shared<FakeCollector::Script>();
        script->next = live_raw({live_display("linux:card0-DP-1")});
        ApplicationOptions options;
        // A factory and not a collector, since three cores are built from these options. The
        // shared script lets the test change what the next collector returns.
        options.collector_factory = [script] { return std::make_unique<FakeCollector>(script); };
        options.capture_probe = std::make_shared<FakeProbe>();
        std::string damaged;
        {
            Application first(db(dir), mode, options);
            // The core is destroyed at the end of this block, before the raw connection below
            // alters the row it used as its baseline.
            damaged = first.state().at("baseline").at("id").get<std::string>();
        }
        {
            // Changed behind the store's back: the row no longer passes normalisation.
            sqlite::Connection raw(db(dir).string());
            raw.prepare("UPDATE snapshots SET body='{\"displays\": 3}' WHERE id=?").bind(1, damaged).run();
        }
        // Only the start of the line is fixed. The reason that follows the colon is left open, so
        // a reworded parse error does not break the test.
        const std::string notice = "Stored baseline " + damaged + " could not be read and was set aside: ";
        const auto has_notice = [&](const Json& snapshot) {
            for (const Json& line : snapshot.at("errors"))
                if (line.get<std::string>().starts_with(notice)) return true;
            return false;
        };

        // The same collector content as before (under a new id, as collectors
        // give): live mode must not take the damaged row for a duplicate either.
        script->next = live_raw({live_display("linux:card0-DP-1")});
        std::string baseline;
        {
            Application app(db(dir), mode, options);
            const Json view = app.state();
            ASSERT_TRUE(view.at("baseline").is_object());
            baseline = view.at("baseline").at("id").get<std::string>();
            EXPECT_NE(baseline, damaged);
            EXPECT_TRUE(has_notice(view.at("snapshot"))) << view.at("snapshot").at("errors").dump();
            Storage& store = ApplicationTestAccess(app).storage();
            // Both settings have to move to the replacement. If either still named the damaged
            // row, a later start could run into it again.
            EXPECT_EQ(store.get_setting("baseline_" + std::string(mode_text(mode)) + "_id"), Json(baseline));
            EXPECT_EQ(store.get_setting("baseline_id"), Json(baseline));
            // The line is the view's only: the stored row is unchanged, and the damaged row is kept.
            EXPECT_FALSE(has_notice(*store.load(view.at("snapshot").at("id").get<std::string>())));
            // In demo mode the damaged row keeps its place beside the five other fixtures, and a
            // new copy of the first step is added: 1 + 5 + 1 = 7. In live mode there are the
            // damaged row and the new collection, so 2.
            EXPECT_EQ(ApplicationTestAccess(app).storage().metrics().at("snapshots"), mode == Mode::demo ? 7 : 2);
        }
        // Once set aside, the next start is clean and keeps the new baseline.
        Application again(db(dir), mode, options);
        const Json view = again.state();
        EXPECT_EQ(view.at("baseline").at("id"), baseline);
        EXPECT_FALSE(has_notice(view.at("snapshot")));
    }
}

TEST(ApplicationActions, PollOverrideStaysInMemory) {
    test::TempDir dir;
    ApplicationOptions options;
    options.poll_seconds = 30;
    Application app(db(dir), Mode::demo, options);
    EXPECT_EQ(app.state().at("config").at("poll_seconds"), 30);
    // The override shows in the view but must not reach the store, or a value given for one run
    // would become the setting of later ones.
    EXPECT_FALSE(ApplicationTestAccess(app).storage().get_setting("config"));
}

TEST(ApplicationActions, CpuPercentageIsStableWithinAQuarterSecond) {
    test::TempDir dir;
    FakeClock clock;
    ApplicationOptions options;
    options.monotonic = clock.function();
    Application app(db(dir), Mode::demo, options);
    clock.advance(1.0);
    const Json first = app.state().at("resources");
    // Burn some CPU, then ask again within 0.25 s of the clock: same figure.
    volatile double sink = 0;
    for (int i = 0; i < 2'000'000; ++i) sink = sink + i * 0.5;
    clock.advance(0.2);
    EXPECT_EQ(app.state().at("resources").at("cpu_percent"), first.at("cpu_percent"));
    // The clock is now 0.2 + 0.1 = 0.3 s past the first reading, beyond the quarter second. The
    // uptime is 1.0 + 0.2 + 0.1 = 1.3 s.
    clock.advance(0.1);
    const Json later = app.state().at("resources");
    EXPECT_EQ(later.at("rss_kind"), "peak process RSS");
    EXPECT_GT(later.at("rss_mb").get<double>(), 0.0);
    EXPECT_EQ(later.at("uptime_seconds"), 1.3);
}

// A core on a clock that stands still unless told, with a scripted collector
// and capture probe, so that only the change under test moves the view.
struct StillCore {
    test::TempDir dir;
    FakeClock clock;
    std::shared_ptr<FakeCollector::Script> script = std::make_shared<FakeCollector::Script>();
    std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
    // Declared last so that it is destroyed first, while the directory, clock, script and probe it
    // was built with still exist.
    std::unique_ptr<Application> app;

    explicit StillCore(Mode mode) {
        // Has to be set before the core is built, because a live core already collects its first
        // snapshot during construction.
        script->next = live_raw({live_display("linux:card0-DP-1")});
        ApplicationOptions options;
        options.monotonic = clock.function();
        options.capture_probe = probe;
        // Captures a copy of the shared pointer, so the factory keeps the script alive by itself
        // and does not refer back to this object.
        options.collector_factory = [s = script] { return std::make_unique<FakeCollector>(s); };
        app = std::make_unique<Application>(db(dir), mode, options);
    }
};

// The view without what moves on its own between two readings: the
// readiness ages (the wall clock) and the peak memory of this test process.
Json without_ages(Json view) {
    // A reference into the copy passed by value, so the edits reach the returned view and not the
    // caller's. The pointer is dereferenced unchecked: the view must contain "readiness" and
    // "resources".
    Json& readiness = *find_member(view, "readiness");
    // The values are set to null instead of being removed, so a key that is missing from only one
    // of the two views can still show up as a difference.
    set_member(readiness, "age_seconds", nullptr);
    set_member(readiness, "display_age_seconds", nullptr);
    set_member(*find_member(view, "resources"), "rss_mb", nullptr);
    return view;
}

// The kept state text is the view as state() writes it (but for what moves
// on its own), with the tag of its bytes.
void expect_current(Application& app, const PreparedAnswer& answer) {
    // The kept text is parsed, stripped and written again with the same settings as the fresh
    // view, so the two strings can differ only in content.
    const std::string kept = json_text(without_ages(read_json(answer.body)), JSON_DEFAULT);
    const std::string fresh = json_text(without_ages(app.state()), JSON_DEFAULT);
    // This form of std::mismatch stops at the end of the shorter string, so it also gives a valid
    // position when one text is a prefix of the other.
    const auto apart = std::mismatch(kept.begin(), kept.end(), fresh.begin(), fresh.end());
    EXPECT_EQ(kept, fresh) << "first difference at " << (apart.first - kept.begin()) << ": "
                           << std::string(apart.first, kept.end()).substr(0, 120);
    // The tag is computed from the body as handed out, with the ages still in it, and not from the
    // stripped text.
    EXPECT_EQ(answer.etag, entity_tag(answer.body));
}

// Every kind of change to what the view shows is in the next state text,
// under a new tag, even when the clock has not moved; with nothing changed
// the same text is handed out again.
TEST(ApplicationPreparedState, EveryChangeReplacesTheKeptText) {
    struct Case {
        std::string name;
        Mode mode;
        std::function<void(StillCore&)> change;
    };
    const auto act = [](std::string body) {
        // The body is captured by value because the returned function runs later, after act() and
        // its argument are gone.
        return [body](StillCore& core) { core.app->action(Json::parse(body)); };
    };
    const std::vector<Case> cases = {
        {"demo collect", Mode::demo, act(R"({"action": "collect"})")},
        {"pause", Mode::demo, act(R"({"action": "pause"})")},
        {"pin the current snapshot", Mode::demo, act(R"({"action": "baseline"})")},
        {"pin a stored snapshot", Mode::demo, act(R"({"action": "baseline", "snapshot_id": "demo-2"})")},
        {"replay position", Mode::demo, act(R"({"action": "replay", "index": 2})")},
        {"demo mode again", Mode::demo, act(R"({"action": "mode", "mode": "demo"})")},
        {"to live mode", Mode::demo, act(R"({"action": "mode", "mode": "live"})")},
        {"load a stored snapshot", Mode::demo, act(R"({"action": "load_snapshot", "snapshot_id": "demo-1"})")},
        {"interface preferences", Mode::demo,
         act(R"({"action": "interface_preferences", "preferences": {"theme": "dark"}})")},
        {"settings", Mode::demo, act(R"({"action": "config", "config": {"poll_seconds": 17}})")},
        {"import", Mode::demo,
         [](StillCore& core) {
             core.app->import_data(Json{{"encoding", "hex"}, {"content", hex_encode(make_edid())}});
         }},
        {"live collect", Mode::live, act(R"({"action": "collect"})")},
        {"live pause", Mode::live, act(R"({"action": "pause"})")},
        {"capture refresh with a new tool", Mode::live,
         [](StillCore& core) {
             core.probe->set_names({"obs"});
             core.app->action(Json::parse(R"({"action": "capture_refresh"})"));
         }},
        // The monitor's own steps, which send no notice of their own.
        {"monitor collection", Mode::live, [](StillCore& core) { ApplicationTestAccess(*core.app).monitor_once(true); }},
        {"unchanged capture sample moves the snapshot time", Mode::live,
         [](StillCore& core) {
             // Snapshot times come from the wall clock and not from the fake one, so real time has
             // to pass for the new time to differ.
             std::this_thread::sleep_for(std::chrono::milliseconds(5));
             ApplicationTestAccess(*core.app).capture_refresh(true);
         }},
        {"watcher started", Mode::live, [](StillCore& core) { core.app->start(); }},
        {"quarter second passed", Mode::demo, [](StillCore& core) { core.clock.advance(PREPARED_STATE_SECONDS); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new core and store for each case, so that no change can benefit from one made by an
        // earlier case.
        StillCore core(c.mode);
        const auto before = core.app->prepared_state();
        // Called before the clock moves. The fresh view would otherwise show a later uptime than
        // the kept text.
        expect_current(*core.app, *before);
        // Half the keeping time: the text must still be valid. It also means that in every case
        // but the last, time alone cannot explain a new text, so the change itself must have
        // replaced it.
        core.clock.advance(PREPARED_STATE_SECONDS / 2);
        // Compares the pointers and not the strings, so a text built again with equal content
        // would fail.
        EXPECT_EQ(core.app->prepared_state(), before);  // kept: the very same text

        c.change(core);
        const auto after = core.app->prepared_state();
        EXPECT_NE(after->body, before->body);
        EXPECT_NE(after->etag, before->etag);
        expect_current(*core.app, *after);
        core.app->close();
    }
}

// A closed core hands out nothing it kept.
TEST(ApplicationPreparedState, CloseEndsTheKeptText) {
    StillCore core(Mode::demo);
    // Makes sure that a text has been kept before the close. The check after it would otherwise
    // not show that a kept text is withheld.
    ASSERT_NE(core.app->prepared_state(), nullptr);
    core.app->close();
    EXPECT_THROW(core.app->prepared_state(), ApplicationClosed);
}

TEST(ApplicationLifecycle, CloseRefusesEverythingAndIsIdempotent) {
    test::TempDir dir;
    Application app(db(dir));
    app.start();
    app.close();
    try {
        app.state();
        FAIL() << "state after close";
    } catch (const ApplicationClosed& e) {
        EXPECT_STREQ(e.what(), "The local core is stopping. Refresh after it restarts.");
    }
    // The shape of the body is checked before the closed state, so a request that is not an object
    // gets its own message even now.
    EXPECT_EQ(action_error(app, Json::array()), "Action must be an object");
    try {
        app.action(Json::parse(R"({"action": "collect"})"));
        FAIL() << "action after close";
    } catch (const ApplicationClosed& e) {
        EXPECT_STREQ(e.what(), "The local core is stopping.");
    }
    EXPECT_THROW(app.export_session(), ApplicationClosed);
    // "00" is a complete hex byte and passes decoding, so the closed state is what refuses it. The
    // single digit in the next import is half a byte and fails earlier, as a ValueError.
    EXPECT_THROW(app.import_data(Json::parse(R"({"encoding": "hex", "content": "00"})")), ApplicationClosed);
    // Malformed input on a closed core still reports its own error.
    EXPECT_THROW(app.import_data(Json::parse(R"({"encoding": "hex", "content": "0"})")), ValueError);
    // A second close must do nothing and not throw, since a caller may close the core explicitly
    // more than once.
    EXPECT_NO_THROW(app.close());
    EXPECT_TRUE(app.stopping());
}

}  // namespace
}  // namespace corvane
