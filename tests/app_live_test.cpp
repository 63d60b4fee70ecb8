#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app.h"
#include "storage.h"
#include "support/core_fakes.h"
#include "support/paths.h"
#include "util/errors.h"
#include "util/left_behind.h"

namespace corvane {
namespace {

// Tests declare this before the Application, so the application is destroyed first and the
// directory, script, probe and clock outlive it.
struct LiveFixture {
    test::TempDir dir;
    std::shared_ptr<FakeCollector::Script> script = std::make_shared<FakeCollector::Script>();
    std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
    FakeClock clock;

    // The constructor of the application already collects, so a usable result has to be in place
    // from the start.
    LiveFixture() { script->next = live_raw({live_display("linux:card0-DP-1"), live_display("linux:card0-eDP-1")}); }

    // With fake_clock false the monotonic option keeps its default, which the debounce tests need
    // because they measure real elapsed time.
    ApplicationOptions options(bool fake_clock = true) {
        ApplicationOptions o;
        // The factory captures a copy of the shared pointer and not the fixture, so the collectors
        // it builds hold the script alive on their own.
        auto s = script;
        o.collector_factory = [s] { return std::make_unique<FakeCollector>(s); };
        o.capture_probe = probe;
        if (fake_clock) o.monotonic = clock.function();
        return o;
    }
    std::filesystem::path path() const { return dir.path() / "history.sqlite3"; }
    // Replaces what later collections return; it collects nothing itself. The lock is needed
    // because a started application may collect on another thread.
    void set_next(Json raw) {
        std::lock_guard guard(script->mutex);
        script->next = std::move(raw);
    }
    // The message reaches the stored row behind a prefix: "no displays today" becomes "Collector
    // failed: RuntimeError: no displays today" when the first collection fails.
    void fail_with(std::string message) {
        std::lock_guard guard(script->mutex);
        script->failure = std::move(message);
    }
    // Counts from construction on, so a fresh application already gives 1.
    int collections() {
        std::lock_guard guard(script->mutex);
        return script->collections;
    }
};

// Keeps the order of the view, which is newest first: a change after the start gives
// {"settings_change", "session_start"}.
std::vector<std::string> kinds(const Json& events) {
    std::vector<std::string> out;
    for (const Json& e : events) out.push_back(e.at("kind").get<std::string>());
    return out;
}

// The result points into the snapshot passed in, so that snapshot must be a named value that
// outlives the pointer. Null means that no display has the id.
const Json* display_by_id(const Json& snapshot, const std::string& id) {
    for (const Json& d : snapshot.at("displays"))
        if (d.at("id") == id) return &d;
    return nullptr;
}

TEST(ApplicationLive, FirstCollectionBecomesTheBaseline) {
    LiveFixture f;
    // No start() or action follows: the constructor alone makes the first snapshot, the baseline
    // and the session_start event.
    Application app(f.path(), Mode::live, f.options());
    const Json view = app.state();
    EXPECT_EQ(view.at("mode"), "live");
    EXPECT_EQ(view.at("monitoring"), true);
    EXPECT_TRUE(view.at("replay").is_null());
    EXPECT_EQ(view.at("snapshot").at("source"), "live");
    // The two times agree because this row comes straight from a collection; they part when a
    // capture refresh moves or replaces the row.
    EXPECT_EQ(view.at("snapshot").at("display_sampled_at"), view.at("snapshot").at("captured_at"));
    EXPECT_EQ(view.at("baseline").at("id"), view.at("snapshot").at("id"));
    EXPECT_EQ(kinds(view.at("events")), std::vector<std::string>{"session_start"});
    EXPECT_EQ(view.at("events")[0].at("title"), "Live collection started");
    // The capture monitor's six rows are laid over the collector's snapshot.
    int activity = 0;
    for (const Json& row : view.at("snapshot").at("observations"))
        if (row.at("id").get<std::string>().starts_with("activity:")) ++activity;
    EXPECT_EQ(activity, 6);
    // The baseline is also kept in storage, under a key for the mode; an imported snapshot uses
    // baseline_import_id instead.
    EXPECT_EQ(ApplicationTestAccess(app).storage().get_setting("baseline_live_id"), view.at("snapshot").at("id"));
}

TEST(ApplicationLive, IdenticalCollectionsAreDeduplicated) {
    LiveFixture f;
    Application app(f.path(), Mode::live, f.options());
    const Json first = app.state().at("snapshot");
    // The fake clock is not advanced here. The short real pause gives the second collection a
    // later captured_at, which the strict comparison below needs.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Json view = app.action(Json::parse(R"({"action": "collect"})"));
    // The constructor's collection and this one leave one row and one counted duplicate. The row
    // keeps its id, only its captured_at moves on, and no event is added.
    EXPECT_EQ(view.at("resources").at("deduplicated"), 1);
    EXPECT_EQ(view.at("resources").at("snapshots"), 1);
    EXPECT_EQ(view.at("snapshot").at("id"), first.at("id"));
    EXPECT_GT(view.at("snapshot").at("captured_at").get<std::string>(), first.at("captured_at").get<std::string>());
    EXPECT_EQ(view.at("events").size(), 1u);
}

TEST(ApplicationLive, UnchangedMachineStoresOneRowPerRunAndPerSwitchToLive) {
    LiveFixture f;
    // Has to be set before construction, since the first row is collected there and must equal the
    // later ones.
    f.script->reports_watching = true;
    Application app(f.path(), Mode::live, f.options());
    app.start();
    ApplicationTestAccess access(app);
    // The first row already reports the watcher that the run goes on with, so
    // the next collection on an unchanged machine equals it.
    EXPECT_TRUE(access.monitor_once(true));
    // One stored row plus one duplicate accounts for both collections: the constructor's and the
    // one forced just above.
    Json view = app.state();
    EXPECT_EQ(view.at("resources").at("snapshots"), 1);
    EXPECT_EQ(view.at("resources").at("deduplicated"), 1);
    EXPECT_EQ(kinds(view.at("events")), std::vector<std::string>{"session_start"});
    // Collecting the statuses in a list and comparing the whole list also catches a second
    // "Connection events" row, not just a wrong status.
    std::vector<std::string> events_coverage;
    for (const Json& row : view.at("snapshot").at("coverage"))
        if (row.at("feature") == "Connection events") events_coverage.push_back(row.at("status").get<std::string>());
    EXPECT_EQ(events_coverage, std::vector<std::string>{"available"});

    // Back from demo mode: the switch makes one new live row, the next
    // collection none.
    app.action(Json::parse(R"({"action": "mode", "mode": "demo"})"));
    app.action(Json::parse(R"({"action": "mode", "mode": "live"})"));
    const Json switched = app.state();
    EXPECT_TRUE(access.monitor_once(true));
    view = app.state();
    // Compared with the state right after the switch and not with fixed numbers, so whatever the
    // two mode changes stored does not matter.
    EXPECT_EQ(view.at("resources").at("snapshots"), switched.at("resources").at("snapshots"));
    EXPECT_EQ(view.at("resources").at("deduplicated"), switched.at("resources").at("deduplicated").get<int>() + 1);
    EXPECT_EQ(view.at("snapshot").at("id"), switched.at("snapshot").at("id"));
    EXPECT_EQ(view.at("events"), switched.at("events"));
    app.close();
}

TEST(ApplicationLive, ChangesMakeEventsAgainstThePreviousRow) {
    LiveFixture f;
    Application app(f.path(), Mode::live, f.options());
    // Only DP-1 differs from the first collection, by the value 30, so the comparison with the
    // baseline must count exactly one changed display.
    f.set_next(live_raw({live_display("linux:card0-DP-1", 30), live_display("linux:card0-eDP-1")}));
    const Json view = app.action(Json::parse(R"({"action": "collect"})"));
    EXPECT_EQ(kinds(view.at("events")), (std::vector<std::string>{"settings_change", "session_start"}));
    EXPECT_EQ(view.at("comparison").at("summary").at("changed"), 1);
}

TEST(ApplicationLive, FailureOnTheFirstCollection) {
    LiveFixture f;
    // Set before construction, so that the failing collection is the very first and there are no
    // earlier records to fall back on.
    f.fail_with("no displays today");
    Application app(f.path(), Mode::live, f.options());
    const Json view = app.state();
    const Json& row = view.at("snapshot");
    EXPECT_TRUE(row.at("displays").empty());
    EXPECT_EQ(row.at("errors"), Json::array({"Collector failed: RuntimeError: no displays today"}));
    EXPECT_EQ(row.at("display_inventory_complete"), false);
    EXPECT_EQ(row.at("platform"), "linux");
    EXPECT_EQ(row.at("observations").size(), 11u);  // five session kinds and the monitor's six
    // A failed collection does not become the baseline. The comparison is still present, with zero
    // counts, so readers of the summary need no special case.
    EXPECT_TRUE(view.at("baseline").is_null());
    EXPECT_EQ(view.at("comparison").at("summary"), Json::parse(R"({"added":0,"removed":0,"changed":0,"byte_changes":0})"));
    EXPECT_EQ(kinds(view.at("events")), (std::vector<std::string>{"collector_error", "session_start"}));
    EXPECT_EQ(view.at("events")[0].at("evidence"), row.at("errors"));
}

TEST(ApplicationLive, FailureAfterAGoodCollectionKeepsCachedRecords) {
    LiveFixture f;
    // eDP-1 is built with false as its last argument. Its edid_provenance must stay null after the
    // failure, while that of DP-1 turns to "cached".
    Json raw = live_raw({live_display("linux:card0-DP-1"), live_display("linux:card0-eDP-1", 60, false)});
    // Longer than what the fallback text keeps. Of the 4000 characters 3500 survive behind the
    // 39-character prefix, so the expected detail is 3539 long.
    raw["coverage"][0]["detail"] = std::string(4000, 'd');
    f.set_next(raw);
    Application app(f.path(), Mode::live, f.options());
    const Json good = app.state().at("snapshot");
    f.fail_with("bus error");
    const Json view = app.action(Json::parse(R"({"action": "collect"})"));
    const Json& row = view.at("snapshot");
    EXPECT_NE(row.at("id"), good.at("id"));
    // The wording differs from that of a failed first collection, because here there are earlier
    // records to retain.
    EXPECT_EQ(row.at("errors"), Json::array({"Collection failed: RuntimeError: bus error. Last known records retained; freshness unknown."}));
    // The failed row is new, but its display records are old, so the sampling time stays that of
    // the good collection.
    EXPECT_EQ(row.at("display_sampled_at"), good.at("display_sampled_at"));
    EXPECT_EQ(row.at("display_inventory_complete"), false);
    const Json& dp = *display_by_id(row, "linux:card0-DP-1");
    EXPECT_EQ(dp.at("provenance"), "cached");
    EXPECT_EQ(dp.at("status"), "unknown");
    EXPECT_EQ(dp.at("edid_provenance"), "cached");
    EXPECT_TRUE(display_by_id(row, "linux:card0-eDP-1")->at("edid_provenance").is_null());
    const std::string detail = row.at("coverage")[0].at("detail").get<std::string>();
    // Checks both the prefix and the cut: the old detail is shortened before it is joined to the
    // prefix.
    EXPECT_EQ(detail, "Collector failed. Last known coverage: " + std::string(3500, 'd'));
    EXPECT_EQ(row.at("coverage")[0].at("status"), "unavailable");
    for (const Json& obs : row.at("observations")) {
        const std::string id = obs.at("id").get<std::string>();
        if (id.starts_with("activity:")) continue;  // the capture monitor's rows stay current
        EXPECT_EQ(obs.at("status"), "unavailable") << id;
        EXPECT_EQ(obs.at("evidence"), "Collector failed; no current observation.") << id;
        EXPECT_EQ(obs.at("confidence"), "low") << id;
    }
    const std::vector<std::string> event_kinds = kinds(view.at("events"));
    EXPECT_EQ(event_kinds.front(), "collector_error");
    // The incomplete inventory gates connection events: cached records make none.
    EXPECT_EQ(std::find(event_kinds.begin(), event_kinds.end(), "disconnection"), event_kinds.end());
}

TEST(ApplicationLive, IncompleteInventoryCarriesLastKnownDisplays) {
    LiveFixture f;
    Application app(f.path(), Mode::live, f.options());
    // The second argument marks the inventory as incomplete, so the absence of DP-1 does not prove
    // that it was unplugged. The collector reports one display and the row holds two: eDP-1 as
    // live and DP-1 carried over as cached.
    f.set_next(live_raw({live_display("linux:card0-eDP-1")}, false));
    const Json row = app.action(Json::parse(R"({"action": "collect"})")).at("snapshot");
    ASSERT_EQ(row.at("displays").size(), 2u);
    const Json& carried = *display_by_id(row, "linux:card0-DP-1");
    EXPECT_EQ(carried.at("status"), "unknown");
    EXPECT_EQ(carried.at("provenance"), "cached");
    EXPECT_EQ(carried.at("edid_provenance"), "cached");
    EXPECT_EQ(display_by_id(row, "linux:card0-eDP-1")->at("provenance"), "live");
}

TEST(ApplicationLive, CaptureRefreshStoresOnlyChanges) {
    LiveFixture f;
    Application app(f.path(), Mode::live, f.options());
    ApplicationTestAccess access(app);
    const Json before = app.state();
    const std::int64_t revision = app.revision();

    // Unchanged sample later than the row: the row's time moves, nothing is stored.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Moves the monotonic clock only; the real pause above is what lets captured_at differ.
    f.clock.advance(10);
    // False means that no row was stored, even though the time of the current row moves.
    EXPECT_FALSE(access.capture_refresh(false));
    const Json moved = app.state();
    EXPECT_EQ(moved.at("snapshot").at("id"), before.at("snapshot").at("id"));
    EXPECT_GT(moved.at("snapshot").at("captured_at").get<std::string>(), before.at("snapshot").at("captured_at").get<std::string>());
    EXPECT_EQ(moved.at("snapshot").at("display_sampled_at"), before.at("snapshot").at("display_sampled_at"));
    EXPECT_EQ(moved.at("resources").at("snapshots"), 1);
    // A moved time alone does not raise the revision.
    EXPECT_EQ(app.revision(), revision);

    // A recording tool appears: a new row with the old display records.
    f.probe->set_names({"obs"});
    f.clock.advance(10);
    // Taken before the refresh to show that a capture change makes a new row without running the
    // collector.
    const int collections = f.collections();
    EXPECT_TRUE(access.capture_refresh(false));
    const Json changed = app.state();
    EXPECT_EQ(f.collections(), collections);
    EXPECT_NE(changed.at("snapshot").at("id"), before.at("snapshot").at("id"));
    EXPECT_EQ(changed.at("resources").at("snapshots"), 2);
    // The new row mixes ages: its capture rows are fresh, while its displays are copied from the
    // earlier row and keep their earlier sampling time.
    EXPECT_LT(changed.at("snapshot").at("display_sampled_at").get<std::string>(),
              changed.at("snapshot").at("captured_at").get<std::string>());
    EXPECT_EQ(changed.at("snapshot").at("displays"), before.at("snapshot").at("displays"));
    EXPECT_EQ(kinds(changed.at("events")).front(), "observation");
}

TEST(ApplicationLive, CaptureRefreshDoesNotRepeatCopiedCollectorErrors) {
    LiveFixture f;
    // Incomplete from the start and with an error, so the first row itself yields a
    // collector_error event.
    Json raw = live_raw({live_display("linux:card0-eDP-1")}, false);
    raw["errors"] = Json::array({"card0-DP-1: Permission denied"});
    f.set_next(raw);
    Application app(f.path(), Mode::live, f.options());
    ApplicationTestAccess access(app);
    EXPECT_EQ(kinds(app.state().at("events")), (std::vector<std::string>{"collector_error", "session_start"}));

    // A capture change on the same incomplete inventory: an observation event
    // only; the copied errors were reported with the row they came from.
    f.probe->set_names({"obs"});
    f.clock.advance(10);
    EXPECT_TRUE(access.capture_refresh(false));
    const Json view = app.state();
    // The errors are copied into the new row although they make no second event; the row still
    // describes the same incomplete inventory.
    EXPECT_EQ(view.at("snapshot").at("errors"), raw["errors"]);
    EXPECT_EQ(view.at("snapshot").at("display_inventory_complete"), false);
    EXPECT_EQ(kinds(view.at("events")),
              (std::vector<std::string>{"observation", "collector_error", "session_start"}));

    // A full collection that stores a row reports that row's errors.
    raw["errors"] = Json::array({"card0-DP-1: Input/output error"});
    // The error text differs from the earlier one, so this collection is not a duplicate and its
    // row is stored.
    f.set_next(raw);
    f.clock.advance(60);
    EXPECT_TRUE(access.monitor_once(false));
    // Index 0 is the newest event.
    const Json collected = app.state().at("events")[0];
    EXPECT_EQ(collected.at("kind"), "collector_error");
    EXPECT_EQ(collected.at("evidence"), raw["errors"]);
}

TEST(ApplicationLive, MonitorScheduleAndPause) {
    LiveFixture f;
    Application app(f.path(), Mode::live, f.options());
    ApplicationTestAccess access(app);
    EXPECT_EQ(f.collections(), 1);
    EXPECT_FALSE(access.monitor_once(false));  // nothing is due yet
    f.clock.advance(60);
    EXPECT_TRUE(access.monitor_once(false));  // poll_seconds passed
    EXPECT_EQ(f.collections(), 2);
    EXPECT_TRUE(access.monitor_once(true));  // a display event collects at once
    EXPECT_EQ(f.collections(), 3);

    app.action(Json::parse(R"({"action": "pause"})"));
    // Ten polling periods of 60 seconds pass, so a poll is overdue and a display event is passed
    // in as well; the pause must win over both.
    f.clock.advance(600);
    EXPECT_FALSE(access.monitor_once(true));
    EXPECT_EQ(f.collections(), 3);
    app.action(Json::parse(R"({"action": "collect"})"));  // an explicit collection still runs
    EXPECT_EQ(f.collections(), 4);
    // start() is not called in this test, yet the view reports an active watcher after the resume.
    const Json resumed = app.action(Json::parse(R"({"action": "resume"})"));
    EXPECT_EQ(resumed.at("monitoring"), true);
    EXPECT_EQ(resumed.at("watcher").at("active"), true);
}

TEST(ApplicationLive, WatcherTextsAndConfigAction) {
    LiveFixture f;
    Application app(f.path(), Mode::live, f.options());
    app.start();
    Json view = app.state();
    EXPECT_EQ(view.at("watcher").at("detail"),
              "OS display events with debounced collection; 60 second fallback polling. Transient changes between "
              "samples can be missed.");
    // Remembered so that the check below can tell whether the configuration change caused a
    // sample.
    const int probe_calls = f.probe->calls();
    view = app.action(Json::parse(R"({"action": "config", "config": {"poll_seconds": 120}})"));
    EXPECT_EQ(view.at("watcher").at("detail"), "OS events and 120 second polling fallback. Transient changes may be missed.");
    EXPECT_EQ(f.probe->calls(), probe_calls);  // no capture setting changed: nothing sampled

    app.action(Json::parse(R"({"action": "pause"})"));
    // Sent while paused, so the new capture state must show in the snapshot without a monitor step
    // to bring it there.
    app.action(Json::parse(R"({"action": "config", "config": {"capture_enabled": false}})"));
    view = app.state();
    EXPECT_EQ(view.at("capture").at("enabled"), false);
    EXPECT_EQ(view.at("capture").at("running"), false);
    for (const Json& obs : view.at("snapshot").at("observations"))
        if (obs.at("id").get<std::string>().starts_with("activity:")) {
            EXPECT_EQ(obs.at("status"), "unavailable");
        }
    app.close();
}

TEST(ApplicationLive, WatcherUnavailableAndLoadSnapshot) {
    LiveFixture f;
    // The detail text must then name polling as the only source and not mention OS events as
    // working.
    f.script->watcher_available = false;
    Application app(f.path(), Mode::live, f.options());
    app.start();
    const Json view = app.state();
    EXPECT_EQ(view.at("watcher").at("detail"),
              "OS event watcher unavailable; 60 second fallback polling. Transient changes between samples can be "
              "missed.");
    const std::string id = view.at("snapshot").at("id").get<std::string>();
    // Loading a stored row leaves live mode: monitoring stops, the replay has the single position
    // 0 of 1, the row serves as its own baseline, and the event list is empty.
    const Json loaded = app.action(Json{{"action", "load_snapshot"}, {"snapshot_id", id}});
    EXPECT_EQ(loaded.at("mode"), "import");
    EXPECT_EQ(loaded.at("monitoring"), false);
    EXPECT_EQ(loaded.at("replay"), Json::parse(R"({"index": 0, "total": 1})"));
    EXPECT_EQ(loaded.at("baseline").at("id"), id);
    EXPECT_TRUE(loaded.at("events").empty());
    EXPECT_EQ(ApplicationTestAccess(app).storage().get_setting("baseline_import_id"), Json(id));
    app.close();
}

TEST(ApplicationLive, DisplayEventsAreDebounced) {
    LiveFixture f;
    Application app(f.path(), Mode::live, f.options(false));
    app.start();
    // Taken after start() returns, so a little later than the true end of the first collection;
    // the lower bound below allows 50 ms for that.
    const auto collection_end = std::chrono::steady_clock::now();
    std::function<void()> callback;
    {
        // Copied out so that the loop below can call it repeatedly without holding the script's
        // mutex.
        std::lock_guard guard(f.script->mutex);
        callback = f.script->callback;
    }
    ASSERT_TRUE(callback);
    // Events at about 0, 200 and 400 ms fall within one waiting period and must lead to one
    // collection together, which makes 2 with the constructor's.
    for (int i = 0; i < 3; ++i) {
        callback();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The first new collection comes no earlier than 2 s after the last one ended.
    while (f.collections() < 2 && std::chrono::steady_clock::now() - collection_end < std::chrono::seconds(6))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto elapsed = std::chrono::steady_clock::now() - collection_end;
    EXPECT_EQ(f.collections(), 2);
    // The lower bound shows that the events did not cut the 2 s spacing short. The upper one
    // leaves 2 s for a slow machine, and the 6 s limit in the loop ends the wait if no collection
    // comes.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1950));
    EXPECT_LT(elapsed, std::chrono::milliseconds(4000));
    app.close();
}

TEST(ApplicationLive, CloseDuringADebounceCollectsNothing) {
    LiveFixture f;
    Application app(f.path(), Mode::live, f.options(false));
    app.start();
    {
        std::lock_guard guard(f.script->mutex);
        f.script->callback();
    }
    // Long enough for the event to be noticed, but well inside the 2 s spacing, so close() arrives
    // while the collection is still pending.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto before = std::chrono::steady_clock::now();
    app.close();
    // Nearly 1.9 s of the waiting period remain, so finishing within 1 s shows that close()
    // interrupts the wait and does not sit it out.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    // Only the constructor's collection ran; the pending one was dropped.
    EXPECT_EQ(f.collections(), 1);
}

// Holds every call that reaches it until released (at most 10 s), and counts
// the objects that use it as they are destroyed.
class Gate {
public:
    // Affects calls that arrive from now on; those that have already passed are not stopped.
    void hold() {
        std::lock_guard guard(mutex_);
        held_ = true;
    }
    // The flag changes under the mutex so a waiter cannot miss it between its check and its sleep.
    // Notifying after unlocking spares woken threads from blocking on the mutex at once.
    void release() {
        {
            std::lock_guard guard(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Returns at once while the gate is open, which lets the application construct and start
    // normally. When held, it counts itself and notifies before sleeping, so wait_waiting() learns
    // that a call is stuck. The wait gives up the mutex meanwhile. After 10 s the call goes on
    // even if still held, so a failing test ends.
    void pass() {
        std::unique_lock guard(mutex_);
        if (!held_) return;
        ++waiting_;
        changed_.notify_all();
        changed_.wait_for(guard, std::chrono::seconds(10), [&] { return !held_; });
        --waiting_;
    }
    // Called from destructors, possibly on a thread that has outlived the application.
    void gone() {
        {
            std::lock_guard guard(mutex_);
            ++gone_;
        }
        changed_.notify_all();
    }
    // The condition is tested before sleeping, so a call that arrived earlier counts too. False
    // means that 10 s passed without enough waiting calls.
    bool wait_waiting(int count) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return waiting_ >= count; });
    }
    bool wait_gone(int count) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return gone_ >= count; });
    }

private:
    std::mutex mutex_;
    // Shared by three conditions: gate opened, call waiting, object gone. That is why notify_all
    // is used; notify_one could wake a thread whose own condition is still false.
    std::condition_variable changed_;
    bool held_ = false;
    int waiting_ = 0;
    int gone_ = 0;
};

// Blocks before entering the base class, so none of the base's collect() has run while the call is
// stuck. The gate is held by shared pointer because the collector can outlive the application that
// made it.
class HangingCollector : public FakeCollector {
public:
    HangingCollector(std::shared_ptr<Script> script, std::shared_ptr<Gate> gate)
        : FakeCollector(std::move(script)), gate_(std::move(gate)) {}
    // The body runs before the members are destroyed, so gate_ is still valid here.
    ~HangingCollector() override { gate_->gone(); }
    Json collect() override {
        gate_->pass();
        return FakeCollector::collect();
    }

private:
    std::shared_ptr<Gate> gate_;
};

// The same arrangement for process_names(), the call in which a capture refresh gets stuck.
class HangingProbe : public FakeProbe {
public:
    explicit HangingProbe(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    ~HangingProbe() override { gate_->gone(); }
    ProcessNames process_names() override {
        gate_->pass();
        return FakeProbe::process_names();
    }

private:
    std::shared_ptr<Gate> gate_;
};

TEST(ApplicationLive, CloseIsBoundedWhenACollectorOrProbeHangs) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        const char* action;  // a request's action, or none: the monitor loop's own collection
    };
    const Case cases[] = {
        {"a collection asked for by a request", "collect"},
        {"a capture refresh asked for by a request", "capture_refresh"},
        {"a collection of the monitor loop", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveFixture f;
        auto gate = std::make_shared<Gate>();
        // Options are built inside the lambda so that the test keeps no pointer to the collector
        // or the probe; otherwise they could not be destroyed when the left-behind call ends.
        auto app = [&] {
            ApplicationOptions options = f.options();
            options.collector_factory = [script = f.script, gate] {
                return std::make_unique<HangingCollector>(script, gate);
            };
            options.capture_probe = std::make_shared<HangingProbe>(gate);
            // The test's 5 s limit lies between this wait of 0.2 s and the gate's 10 s, so a
            // close() that waited for the stuck call would fail it.
            options.close_wait_seconds = 0.2;
            return std::make_unique<Application>(f.path(), Mode::live, std::move(options));
        }();
        app->start();
        // Closed only after construction and start(), because the constructor's own collection
        // would otherwise get stuck at the gate.
        gate->hold();
        // Without an action of its own, a due collection and a "resume" that
        // wakes the loop; the request's answer then waits for the core too.
        if (c.action == nullptr) f.clock.advance(3600);
        std::atomic<bool> refused{false};
        std::thread request([&] {
            try {
                app->action(Json{{"action", c.action != nullptr ? c.action : "resume"}});
            } catch (const ApplicationClosed&) {
                refused = true;
            }
        });
        EXPECT_TRUE(gate->wait_waiting(1));  // stuck in the collector or the probe

        // Read anew for each case, since the cases before it have already left threads behind in
        // the same process.
        const std::uint64_t left = threads_left_behind();
        const auto before = std::chrono::steady_clock::now();
        app->close();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
        // Ends the request thread before its result is read and before the application it calls
        // into is destroyed.
        request.join();
        // The stuck call's thread, and only it, was let go.
        EXPECT_EQ(threads_left_behind(), left + 1);
        // In the monitor loop case the request is a "resume" and not the stuck call itself, so its
        // outcome is left open.
        if (c.action != nullptr) {
            EXPECT_TRUE(refused.load());
        }
        EXPECT_THROW(app->state(), ApplicationClosed);

        // The core goes while the call it left behind still runs; that call
        // then ends and lets go of the collector and the probe on its own.
        app.reset();
        // Released only after the application is gone, so the stuck call must finish without it.
        gate->release();
        // Two objects have to go: the collector and the probe. This shows that the call left
        // behind was their last holder and did let them go.
        EXPECT_TRUE(gate->wait_gone(2));
    }
}

}  // namespace
}  // namespace corvane
