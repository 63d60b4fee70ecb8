// The application core: the one object that owns the current snapshot, the
// baseline, the mode and replay, the configuration and preferences, the history
// store, the capture monitor, the platform collector with its watcher, and the
// monitor thread. It holds no platform code and serialises all work behind one
// re-entrant lock; the server and the entry reach it only through its public
// operations.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config.h"
#include "server.h"
#include "util/json.h"

namespace corvane {

class Collector;
class CaptureMonitor;
class Probe;
class Storage;

// A flag that threads set, clear, test and wait for.
class EventFlag {
public:
    void set();
    void clear();
    bool is_set() const;
    // Waits until set or until `seconds` pass (forever when negative); returns is_set().
    bool wait(double seconds);
    // The same, and clears the flag in the same step, so no setting is lost in between.
    bool wait_and_clear(double seconds);
    // Reads and clears the flag at once.
    bool take();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

// Calls into the collector and the capture monitor run on threads of their
// own while the caller waits (see Application::_collector_snapshot). This is
// what the core and those threads share: how many are running, and whether
// close has stopped waiting for them. Owned jointly, so a thread that
// finishes after the core is gone still has it.
struct OutsideCalls {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    bool abandoned = false;
};

// How long a kept state text stands in for the view while nothing changes:
// the interval at which the processor figure is sampled anew.
inline constexpr double PREPARED_STATE_SECONDS = 0.25;

struct ApplicationOptions {
    // Overrides the stored polling interval for this run only.
    std::optional<long long> poll_seconds;
    // The capture probe; absent means the platform's own.
    std::shared_ptr<Probe> capture_probe;
    // Makes the platform collector; absent means create_collector() for this system.
    std::function<std::unique_ptr<Collector>()> collector_factory;
    // Monotonic seconds; absent means the steady clock.
    std::function<double()> monotonic;
    // How long close() lets a collection in progress finish before it leaves
    // it behind.
    double close_wait_seconds = 25.0;
};

// What the core shows and where its rows come from: the demo fixtures, this
// computer's collectors, or imported (or reloaded) evidence.
enum class Mode { demo, live, import };

// The mode's one text, as the state view, the command line, the stored
// baseline settings and the events' `source` name it.
std::string_view mode_text(Mode mode) noexcept;
// The mode that `text` names; nullopt for any other text.
std::optional<Mode> mode_from_text(std::string_view text) noexcept;

// A helper the core's source files share.
std::string text_of(const Json& snapshot, std::string_view key);

class Application final : public ServerCore {
public:
    // Opens the store at `data_path` (the history database file), validates the
    // stored settings and performs the mode's first load: the demo fixtures, or
    // a first live collection for any other mode.
    explicit Application(const std::filesystem::path& data_path, Mode mode = Mode::demo,
                         ApplicationOptions options = {});
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Json state() override;
    // The state view's text, kept until what the view shows changes or its
    // resource figures are PREPARED_STATE_SECONDS old; requests in between
    // share it without taking the core's lock.
    std::shared_ptr<const PreparedAnswer> prepared_state() override;
    Json action(const Json& body) override;
    Json import_data(const Json& body) override;
    Json export_session() override;
    // Straight from the current snapshot, without building the state view.
    std::optional<std::string> display_edid_hex(std::string_view id) override;
    std::optional<Json> compare_stored(const std::string& from, const std::string& to) override;
    Json saved_snapshots() override;
    Json trends() override;
    bool stopping() const override { return stop_event_.is_set(); }
    std::int64_t wait_revision(std::int64_t last_sent, std::chrono::milliseconds timeout) override;

    // Starts the display watcher (in live mode) and the monitor thread.
    void start();
    // Stops the monitor thread, the watcher, the capture monitor and the
    // store. A collector or capture probe call still running after the close
    // wait (25 s) is left to end on its own thread, so close is bounded.
    // Safe to call more than once.
    void close();

    Mode mode();
    std::int64_t revision();

private:
    friend class ApplicationTestAccess;

    // Whether the public operations refuse: the core is closed, or close has
    // stopped waiting for the calls into the collector and the probe (one may
    // still be running and owns the state it uses).
    bool _refusing();

    // Marks the kept state text out of date. Called, under lock_, by every
    // step that may change what the state view shows.
    void _view_changed() noexcept { view_generation_.fetch_add(1, std::memory_order_acq_rel); }
    // Calls _view_changed when the scope ends, however it ends: a step that
    // fails half-way may already have changed something.
    struct ViewChange {
        Application& app;
        ~ViewChange() { app._view_changed(); }
    };

    // Construction and demo mode.
    void _notify();
    void _baseline_for_mode(const Json* fallback);
    void _load_demo();
    void _write_baseline_settings(const std::string& id);
    void _prune(const std::string& current_id);
    Json _resources();
    Json _replay_row(std::size_t index) const;
    // Whether a stored row still passes normalisation (absent rows do).
    bool _readable(const std::string& id);
    // Whether the stored row with `id` holds other content than `print`
    // describes; a row that no longer reads counts as other content.
    bool _stored_differs(const std::string& id, const std::string& print);
    // The text of mode_, as the events and settings of this mode name it.
    std::string_view _mode_text() const noexcept { return mode_text(mode_); }

    // The actions (app_actions.cpp): one handler per name, each reading its
    // body through its own parse function. They run under lock_, on a core
    // that is not refusing.
    using ActionHandler = void (Application::*)(const Json& body);
    // The handler of the action `name`; nullptr for a name no action has.
    static ActionHandler _action_handler(std::string_view name) noexcept;
    void _action_collect(const Json& body);
    void _action_capture_refresh(const Json& body);
    void _action_pause(const Json& body);
    void _action_resume(const Json& body);
    void _action_baseline(const Json& body);
    void _action_mode(const Json& body);
    void _action_replay(const Json& body);
    void _action_load_snapshot(const Json& body);
    void _action_interface_preferences(const Json& body);
    void _action_config(const Json& body);
    // Switches to live mode: monitoring, watching and a first collection.
    void _enter_live();
    // The stored snapshot `id` names; throws ValueError when there is none
    // (also for no id, a body's id that is not text).
    Json _stored_snapshot(const std::optional<std::string>& id);

    // Live cycle.
    void _watch();
    void _stop_watch();
    void _display_changed();
    void _collect(bool force_capture);
    Json _collector_snapshot();
    bool _capture_sample(bool force);
    // `displays_read` is false for a capture refresh, whose errors and
    // inventory flag are copies that were reported with the previous row.
    void _save_live_row(Json row, const Json* previous, bool displays_read = true);
    bool _capture_refresh(bool force);
    bool _monitor_once(bool display_event);
    void _loop();
    void _set_watcher(bool active, std::string detail);
    std::string _poll_text() const;
    double _now() const;

    std::recursive_mutex lock_;
    std::mutex condition_mutex_;
    std::condition_variable condition_;
    std::int64_t revision_ = 0;

    // The kept state text (see prepared_state) and what it was built from.
    std::atomic<std::uint64_t> view_generation_{0};
    std::mutex prepared_mutex_;
    std::shared_ptr<const PreparedAnswer> prepared_;
    std::uint64_t prepared_generation_ = 0;
    double prepared_at_ = 0.0;
    bool prepared_rebuilding_ = false;  // a request is sampling the view again

    std::unique_ptr<Storage> storage_;
    Config config_;
    Json interface_preferences_;  // null when absent
    Mode mode_ = Mode::demo;
    bool monitoring_ = false;
    // The collector and the capture monitor are shared with the thread that
    // runs a call into them (see _collector_snapshot), which may outlive the
    // core when close leaves it behind.
    std::shared_ptr<Collector> collector_;
    std::shared_ptr<Probe> capture_probe_;
    std::shared_ptr<CaptureMonitor> capture_;
    bool watcher_active_ = false;
    std::string watcher_detail_;
    std::optional<Json> snapshot_;
    std::optional<Json> baseline_;
    // Why a stored baseline was set aside, shown among the errors of that
    // mode's view; empty when none was.
    std::string baseline_notice_;
    Mode baseline_notice_mode_ = Mode::demo;
    // Replay rows are kept without their decoded EDID trees (the bulk of a
    // snapshot in memory); _replay_row gives one back whole.
    std::vector<Json> replay_rows_;
    std::size_t replay_index_ = 0;
    double collection_ms_ = 0.0;
    std::atomic<double> last_collection_{0.0};
    double last_capture_sample_ = 0.0;
    std::int64_t deduplicated_ = 0;
    double started_at_ = 0.0;
    double cpu_wall_ = 0.0;
    double cpu_last_ = 0.0;
    double cpu_percent_ = 0.0;
    EventFlag stop_event_;
    EventFlag wakeup_;
    EventFlag display_wakeup_;
    EventFlag loop_finished_;
    std::thread thread_;
    bool closed_ = false;
    std::shared_ptr<OutsideCalls> outside_;
    double close_wait_ = 25.0;
    std::mutex close_mutex_;

    std::function<std::unique_ptr<Collector>()> collector_factory_;
    std::function<double()> monotonic_;
};

}  // namespace corvane
