// Construction, demo mode, the state view, the actions and shutdown.
#include "app.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <stdexcept>

#include "analysis.h"
#include "collectors/base.h"
#include "collectors/capture.h"
#include "collectors/factory.h"
#include "config.h"
#include "demo.h"
#include "models.h"
#include "platform/system.h"
#include "preferences.h"
#include "readiness.h"
#include "storage.h"
#include "timeline.h"
#include "util/errors.h"
#include "util/json_text.h"
#include "util/value_text.h"

namespace corvane {

namespace {

constexpr const char* CLOSED_STATE = "The local core is stopping. Refresh after it restarts.";
constexpr const char* CPU_SCOPE =
    "This process and its completed collector child processes (POSIX systems); the browser is not included.";
constexpr std::int64_t HISTORY_SHOWN = 200;
// The snapshots offered for a comparison: more than the state view's history,
// read only when the page asks.
constexpr std::int64_t SNAPSHOTS_LISTED = 1000;
// The snapshots charted over time: as many as the state view's history.
constexpr std::int64_t TRENDS_LISTED = HISTORY_SHOWN;

double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// This process's and its waited-for children's CPU seconds; 0 where the
// system does not tell.
double cpu_total(const std::optional<platform::ResourceUsage>& usage) {
    return usage ? usage->own_cpu_seconds + usage->child_cpu_seconds : 0.0;
}

// Which stored snapshot this is: its id, capture time and source.
Json snapshot_reference(const Json& row) {
    Json reference = Json::object();
    for (const char* key : {"id", "captured_at", "source"}) {
        const Json* value = find_member(row, key);
        append_member(reference, key, value != nullptr ? *value : Json(nullptr));
    }
    return reference;
}

Json empty_comparison() {
    Json summary = Json::object();
    append_member(summary, "added", 0);
    append_member(summary, "removed", 0);
    append_member(summary, "changed", 0);
    append_member(summary, "byte_changes", 0);
    Json comparison = Json::object();
    append_member(comparison, "summary", std::move(summary));
    append_member(comparison, "displays", Json::array());
    append_member(comparison, "events", Json::array());
    return comparison;
}

// Each mode's text, in the order of the enumeration.
constexpr std::string_view MODE_TEXTS[] = {"demo", "live", "import"};

}  // namespace

std::string_view mode_text(Mode mode) noexcept { return MODE_TEXTS[static_cast<std::size_t>(mode)]; }

std::optional<Mode> mode_from_text(std::string_view text) noexcept {
    for (std::size_t i = 0; i < std::size(MODE_TEXTS); ++i)
        if (MODE_TEXTS[i] == text) return static_cast<Mode>(i);
    return std::nullopt;
}

std::string text_of(const Json& snapshot, std::string_view key) {
    return std::string(get_text(snapshot, key).value_or(""));
}

// ---- EventFlag ----

void EventFlag::set() {
    {
        std::lock_guard guard(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

void EventFlag::clear() {
    std::lock_guard guard(mutex_);
    set_ = false;
}

bool EventFlag::is_set() const {
    std::lock_guard guard(mutex_);
    return set_;
}

bool EventFlag::take() {
    std::lock_guard guard(mutex_);
    return std::exchange(set_, false);
}

bool EventFlag::wait_and_clear(double seconds) {
    std::unique_lock guard(mutex_);
    if (seconds < 0) {
        changed_.wait(guard, [&] { return set_; });
    } else {
        changed_.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return set_; });
    }
    return std::exchange(set_, false);
}

bool EventFlag::wait(double seconds) {
    std::unique_lock guard(mutex_);
    if (seconds < 0) {
        changed_.wait(guard, [&] { return set_; });
    } else {
        changed_.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return set_; });
    }
    return set_;
}

// ---- Construction ----

Application::Application(const std::filesystem::path& data_path, Mode mode,
                         ApplicationOptions options)
    : outside_(std::make_shared<OutsideCalls>()),
      close_wait_(options.close_wait_seconds),
      collector_factory_(std::move(options.collector_factory)),
      monotonic_(std::move(options.monotonic)) {
    if (!collector_factory_) collector_factory_ = [] { return create_collector(); };
    if (!monotonic_) monotonic_ = steady_seconds;

    storage_ = std::make_unique<Storage>(data_path);
    const std::optional<Json> stored_config = storage_->get_setting("config");
    config_ = validate_config(stored_config ? *stored_config : Json::object());

    interface_preferences_ = nullptr;
    if (const std::optional<Json> stored = storage_->get_setting("interface_preferences")) {
        try {
            interface_preferences_ = validate_preferences(*stored);
        } catch (const ValueError&) {
            // An unreadable stored choice is ignored and left as it is.
        }
    }
    if (options.poll_seconds) config_ = with_poll_seconds(config_, *options.poll_seconds);

    mode_ = mode;
    monitoring_ = mode == Mode::live;
    capture_probe_ = std::move(options.capture_probe);
    capture_ = std::make_shared<CaptureMonitor>(config_.capture, capture_probe_, monotonic_);
    watcher_active_ = false;
    watcher_detail_ = "Demo replay; OS collectors are idle.";
    started_at_ = _now();
    cpu_wall_ = started_at_;
    cpu_last_ = cpu_total(platform::resource_usage());

    if (mode_ == Mode::demo) {
        _load_demo();
    } else {
        // Watch before the first collection, so that it reports the event
        // coverage that holds while the run goes on; otherwise an unchanged
        // machine would store a second row as soon as watching starts.
        collector_ = collector_factory_();
        _watch();
    }
    try {
        if (mode_ != Mode::demo) _collect(false);
        _prune(snapshot_ ? text_of(*snapshot_, "id") : std::string());
    } catch (...) {
        // The watcher calls back into members that are about to go.
        if (collector_) collector_->stop_watching();
        throw;
    }
}

Application::~Application() { close(); }

double Application::_now() const { return monotonic_(); }

bool Application::_refusing() {
    if (closed_) return true;
    std::lock_guard guard(outside_->mutex);
    return outside_->abandoned;
}

Mode Application::mode() {
    std::lock_guard guard(lock_);
    return mode_;
}

std::int64_t Application::revision() {
    std::lock_guard guard(condition_mutex_);
    return revision_;
}

void Application::_notify() {
    _view_changed();
    {
        std::lock_guard guard(condition_mutex_);
        ++revision_;
    }
    condition_.notify_all();
}

std::int64_t Application::wait_revision(std::int64_t last_sent, std::chrono::milliseconds timeout) {
    std::unique_lock guard(condition_mutex_);
    if (revision_ == last_sent && !stop_event_.is_set()) condition_.wait_for(guard, timeout);
    return revision_;
}

void Application::_write_baseline_settings(const std::string& id) {
    storage_->set_setting("baseline_id", id);
    storage_->set_setting("baseline_" + std::string(_mode_text()) + "_id", id);
}

void Application::_baseline_for_mode(const Json* fallback) {
    baseline_.reset();
    const std::string key = "baseline_" + std::string(_mode_text()) + "_id";
    const std::optional<Json> stored = storage_->get_setting(key);
    if (stored && stored->is_string() && !stored->get_ref<const std::string&>().empty()) {
        const std::string id = stored->get<std::string>();
        try {
            baseline_ = storage_->load(id);
        } catch (const ValueError& error) {
            // A stored row that no longer reads is set aside, not fatal: the
            // mode goes on as if it had no baseline, and the view says why.
            storage_->set_setting(key, nullptr);
            if (storage_->get_setting("baseline_id") == Json(id)) storage_->set_setting("baseline_id", nullptr);
            baseline_notice_mode_ = mode_;
            baseline_notice_ = "Stored baseline " + id + " could not be read and was set aside: " + error.what();
        }
    }
    if (!baseline_ && fallback != nullptr) baseline_ = *fallback;
    if (baseline_) _write_baseline_settings(text_of(*baseline_, "id"));
}

void Application::_prune(const std::string& current_id) {
    storage_->prune(config_.retention, current_id.empty() ? std::nullopt : std::optional<std::string>(current_id));
}

void Application::_load_demo() {
    capture_->close();
    mode_ = Mode::demo;
    monitoring_ = false;
    replay_rows_.clear();
    const Json session = demo_session();
    for (const Json& raw : *find_member(session, "snapshots")) replay_rows_.push_back(normalize_snapshot(raw));
    replay_index_ = 3;

    // A stored row under a fixture's id with other content (an older
    // fixture) stays; the fixture is stored beside it under an id of its own.
    for (Json& row : replay_rows_) {
        const std::string own = fingerprint(row);
        const std::string id = text_of(row, "id");
        if (_stored_differs(id, own)) set_member(row, "id", id + "-" + own.substr(0, 12));
    }
    save_session_rows(*storage_, replay_rows_, mode_text(Mode::demo),
                      core_event("session_start", "Synthetic research session", "Demo fixtures loaded; no OS evidence.",
                                 {}),
                      StoredRows::keep_earlier_events);
    snapshot_ = _replay_row(replay_index_);
    const Json first = _replay_row(0);
    _baseline_for_mode(&first);
    for (Json& row : replay_rows_) drop_edid_trees(row);
}

bool Application::_readable(const std::string& id) {
    try {
        storage_->load(id);
        return true;
    } catch (const ValueError&) {
        return false;
    }
}

bool Application::_stored_differs(const std::string& id, const std::string& print) {
    try {
        const std::optional<Json> stored = storage_->load(id);
        return stored && fingerprint(*stored) != print;
    } catch (const ValueError&) {
        return true;  // a stored row that no longer reads is other content; it stays as it is
    }
}

Json Application::_replay_row(std::size_t index) const {
    Json row = replay_rows_[index];
    attach_edid_trees(row);
    return row;
}

// ---- State view ----

Json Application::_resources() {
    Json resources = storage_->metrics();
    const double wall = _now();
    const auto usage = platform::resource_usage();
    const double cpu = cpu_total(usage);
    if (wall - cpu_wall_ >= 0.25) {
        cpu_percent_ = std::max(0.0, (cpu - cpu_last_) / (wall - cpu_wall_) * 100.0);
        cpu_wall_ = wall;
        cpu_last_ = cpu;
    }
    append_member(resources, "cpu_percent", round_to(cpu_percent_, 2));
    append_member(resources, "rss_mb", usage ? Json(round_to(usage->peak_resident_mb, 2)) : Json(nullptr));
    append_member(resources, "rss_kind", "peak process RSS");
    append_member(resources, "cpu_scope", CPU_SCOPE);
    append_member(resources, "collection_ms", round_to(collection_ms_, 2));
    append_member(resources, "deduplicated", deduplicated_);
    append_member(resources, "uptime_seconds", round_to(wall - started_at_, 1));
    return resources;
}

Json Application::state() {
    std::lock_guard guard(lock_);
    if (_refusing()) throw ApplicationClosed(CLOSED_STATE);
    if (watcher_active_ && collector_ && !collector_->watching())
        _set_watcher(false, "OS event watcher stopped; " + _poll_text() +
                                " second polling fallback remains enabled.");

    Json resources = _resources();
    const Json& snapshot = *snapshot_;
    const Json* baseline = baseline_ ? &*baseline_ : nullptr;

    Json view = Json::object();
    reserve_members(view, 16);
    append_member(view, "revision", revision());
    append_member(view, "mode", std::string(_mode_text()));
    append_member(view, "monitoring", monitoring_);
    if (!baseline_notice_.empty() && baseline_notice_mode_ == mode_) {
        Json shown = snapshot;
        find_member(shown, "errors")->push_back(baseline_notice_);
        append_member(view, "snapshot", std::move(shown));
    } else {
        append_member(view, "snapshot", snapshot);
    }
    append_member(view, "baseline", baseline != nullptr ? snapshot_reference(*baseline) : Json(nullptr));
    append_member(view, "comparison", baseline != nullptr ? compare_snapshots(baseline, snapshot) : empty_comparison());
    append_member(view, "findings", analyze(snapshot, baseline, config_.analysis));
    ReadinessOptions readiness;
    readiness.mode = std::string(_mode_text());
    readiness.monitoring = monitoring_;
    readiness.settings = config_.readiness;
    readiness.poll_seconds = config_.collection.poll_seconds.value;
    append_member(view, "readiness", assess_readiness(snapshot, readiness));

    const bool live = mode_ == Mode::live;
    const bool capture_enabled = config_.capture.enabled;
    Json capture = capture_->state(live && monitoring_);
    set_member(capture, "enabled", capture_enabled);
    set_member(capture, "running", live && monitoring_ && capture_enabled);
    set_member(capture, "poll_seconds", config_.capture.poll_seconds.json());
    append_member(view, "capture", std::move(capture));
    append_member(view, "events", shown_events(*storage_, _mode_text(), replay_rows_, replay_index_));
    append_member(view, "history", storage_->history(HISTORY_SHOWN));
    append_member(view, "resources", std::move(resources));
    append_member(view, "config", config_json(config_));
    append_member(view, "interface_preferences", interface_preferences_);
    Json watcher = Json::object();
    append_member(watcher, "active", watcher_active_);
    append_member(watcher, "detail", watcher_detail_);
    append_member(view, "watcher", std::move(watcher));
    if (!replay_rows_.empty()) {
        Json replay = Json::object();
        append_member(replay, "index", replay_index_);
        append_member(replay, "total", replay_rows_.size());
        append_member(view, "replay", std::move(replay));
    } else {
        append_member(view, "replay", nullptr);
    }
    return view;
}

std::shared_ptr<const PreparedAnswer> Application::prepared_state() {
    const auto unchanged = [this] {
        return prepared_ && !stop_event_.is_set() &&
               prepared_generation_ == view_generation_.load(std::memory_order_acquire);
    };
    const auto current = [&] { return unchanged() && _now() - prepared_at_ < PREPARED_STATE_SECONDS; };
    {
        std::lock_guard kept(prepared_mutex_);
        if (current()) return prepared_;
        // Only its time has run out and another request is already sampling
        // anew: this one takes the text as it is rather than queue behind
        // the rebuild. After a change every request waits for the new text.
        if (prepared_rebuilding_ && unchanged()) return prepared_;
        prepared_rebuilding_ = true;
    }
    struct Rebuilding {
        Application& app;
        ~Rebuilding() {
            std::lock_guard kept(app.prepared_mutex_);
            app.prepared_rebuilding_ = false;
        }
    } rebuilding{*this};
    std::lock_guard guard(lock_);
    {
        // Another request may have built it while this one waited.
        std::lock_guard kept(prepared_mutex_);
        if (current()) return prepared_;
    }
    const double built_at = _now();
    auto answer = prepare_answer(state());
    std::lock_guard kept(prepared_mutex_);
    // Read under lock_, after state(), which may itself have changed the watcher.
    prepared_generation_ = view_generation_.load(std::memory_order_acquire);
    prepared_at_ = built_at;
    prepared_ = answer;
    return answer;
}

std::optional<std::string> Application::display_edid_hex(std::string_view id) {
    std::lock_guard guard(lock_);
    if (closed_) throw ApplicationClosed(CLOSED_STATE);
    return corvane::display_edid_hex(*snapshot_, id);
}

std::optional<Json> Application::compare_stored(const std::string& from, const std::string& to) {
    std::lock_guard guard(lock_);
    if (_refusing()) throw ApplicationClosed(CLOSED_STATE);
    if (from.empty() || to.empty()) return std::nullopt;
    std::optional<Json> older, newer;
    try {
        older = storage_->load(from);
        if (older) newer = storage_->load(to);
    } catch (const ValueError&) {
        return std::nullopt;  // a stored row that no longer reads is as good as gone
    }
    if (!older || !newer) return std::nullopt;
    // Each side's findings on its own: what appeared or cleared between them,
    // not how either differs from the pinned baseline.
    Json findings = Json::object();
    append_member(findings, "from", analyze(*older, nullptr, config_.analysis));
    append_member(findings, "to", analyze(*newer, nullptr, config_.analysis));
    Json result = Json::object();
    append_member(result, "from", snapshot_reference(*older));
    append_member(result, "to", snapshot_reference(*newer));
    append_member(result, "comparison", compare_snapshots(&*older, *newer));
    append_member(result, "findings", std::move(findings));
    return result;
}

Json Application::saved_snapshots() {
    std::lock_guard guard(lock_);
    if (_refusing()) throw ApplicationClosed(CLOSED_STATE);
    return storage_->catalog(SNAPSHOTS_LISTED);
}

Json Application::trends() {
    std::lock_guard guard(lock_);
    if (_refusing()) throw ApplicationClosed(CLOSED_STATE);
    // The score needs only the observations (and the inventory flag for
    // mirroring's coverage), so each row is assessed from those alone, as
    // saved evidence: the score does not depend on the mode or the clock.
    ReadinessOptions readiness;
    readiness.mode = "history";
    readiness.settings = config_.readiness;
    readiness.poll_seconds = config_.collection.poll_seconds.value;
    Json result = Json::array();
    for (Json& row : storage_->trends(TRENDS_LISTED)) {
        Json evidence = Json::object();
        append_member(evidence, "captured_at", *find_member(row, "captured_at"));
        append_member(evidence, "display_inventory_complete", *find_member(row, "display_inventory_complete"));
        // The stored rows are this call's own: their lists move rather than copy.
        append_member(evidence, "observations", std::move(*find_member(row, "observations")));
        Json assessed = assess_readiness(evidence, readiness);
        Json out = Json::object();
        for (const char* key : {"id", "captured_at", "source"})
            append_member(out, key, std::move(*find_member(row, key)));
        append_member(out, "score", std::move(*find_member(assessed, "score")));
        append_member(out, "signal_level", std::move(*find_member(assessed, "signal_level")));
        append_member(out, "displays", std::move(*find_member(row, "displays")));
        result.push_back(std::move(out));
    }
    return result;
}

// ---- Shutdown ----

void Application::close() {
    std::lock_guard closing(close_mutex_);
    stop_event_.set();
    wakeup_.set();
    {
        std::lock_guard guard(condition_mutex_);
    }
    condition_.notify_all();

    // A collection in progress may finish within the close wait; whatever
    // still runs in a collector or probe after that is left behind. Its
    // waiters return at once, so the monitor thread ends and the lock frees.
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, close_wait_)));
    if (thread_.joinable()) {
        const std::chrono::duration<double> left = deadline - clock::now();
        loop_finished_.wait(std::max(0.0, left.count()));
    }
    bool left_behind = false;
    {
        std::unique_lock guard(outside_->mutex);
        outside_->changed.wait_until(guard, deadline, [this] { return outside_->running == 0; });
        outside_->abandoned = true;  // none may start from here on
        left_behind = outside_->running > 0;
    }
    outside_->changed.notify_all();
    if (thread_.joinable()) thread_.join();

    std::lock_guard guard(lock_);
    const ViewChange view_change{*this};
    if (closed_) return;
    closed_ = true;
    _stop_watch();
    // A sample left running still uses the capture monitor; it is only let go.
    if (!left_behind) capture_->close();
    storage_->close();
}

}  // namespace corvane
