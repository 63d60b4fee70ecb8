// The live cycle: full collections, capture refreshes, the OS display watcher
// and the debounced monitor loop.
#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>

#include "analysis.h"
#include "app.h"
#include "collectors/base.h"
#include "collectors/capture.h"
#include "models.h"
#include "platform/system.h"
#include "storage.h"
#include "timeline.h"
#include "util/digest.h"
#include "util/errors.h"
#include "util/left_behind.h"
#include "util/timestamp.h"
#include "util/unicode.h"
#include "util/value_text.h"

namespace corvane {

namespace {

// Counted in code points. A failed collection puts a 39-character prefix before the old detail and
// the result becomes the next snapshot, so repeated failures would keep lengthening it; with the
// cut the prefixed text stays at 3539 or less.
constexpr std::size_t COVERAGE_DETAIL_KEPT = 3500;

// The name shown for an error's kind in collector-failure lines.
std::string error_kind(const std::exception& error) {
    if (dynamic_cast<const ValueError*>(&error)) return "ValueError";
    if (dynamic_cast<const TelemetryUnavailable*>(&error)) return "TelemetryUnavailable";
    if (dynamic_cast<const CommandTimeout*>(&error)) return "CommandTimeout";
    // Must come before the std::runtime_error test, because std::system_error derives from it and
    // would be named RuntimeError.
    if (dynamic_cast<const std::system_error*>(&error)) return "OSError";
    if (dynamic_cast<const std::runtime_error*>(&error)) return "RuntimeError";
    return "Error";
}

std::string first_code_points(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    // next_code_point moves pos past one whole character, so the cut does not split a UTF-8
    // sequence: two code points of "aéb" give 3 bytes. A shorter text is returned whole.
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) next_code_point(text, pos);
    return std::string(text.substr(0, pos));
}

// The running system as Python's sys.platform names it.
std::string platform_identifier() {
    const std::string_view name = platform::platform_name();
    return std::string(name.empty() ? "linux" : name);
}

bool has_edid(const Json& display) {
    const Json* hex = find_member(display, "edid_hex");
    return hex != nullptr && !hex->is_null();
}

// A display record as a last-known copy: its state is unknown now.
void mark_cached(Json& display) {
    set_member(display, "provenance", "cached");
    set_member(display, "status", "unknown");
    set_member(display, "edid_provenance", has_edid(display) ? Json("cached") : Json(nullptr));
}

// Has to run before captured_at is overwritten, and acts once per chain of copies: displays read
// at 10:00 keep that time through capture refreshes at 10:05 and 10:10.
void keep_display_sample_time(Json& row) {
    if (!has_member(row, "display_sampled_at")) set_member(row, "display_sampled_at", *find_member(row, "captured_at"));
}

// Runs `work` on a thread of its own and waits until it ends, or until close
// stops waiting; then the thread is left behind (util/left_behind.h) to
// finish alone with what it owns (its copies of the shared pointers in
// `work`, and `calls`), and the caller gets ApplicationClosed. So a
// collector stuck in a read cannot hold up shutdown, and nothing it touches
// is freed under it.
template <typename Result>
Result run_outside(const std::shared_ptr<OutsideCalls>& calls, const char* name, std::function<Result()> work) {
    // Held by shared pointer because the worker may outlive the waiting caller; its fields are
    // written under calls->mutex.
    struct Call {
        bool done = false;
        std::optional<Result> result;
        std::exception_ptr error;
    };
    auto call = std::make_shared<Call>();
    {
        std::lock_guard guard(calls->mutex);
        if (calls->abandoned) throw ApplicationClosed("The local core is stopping.");
        ++calls->running;
    }
    std::thread worker;
    try {
        // Captures by value what the thread may use after the caller has left. `name` is copied as
        // a pointer, so it must be a string literal or live as long as the thread.
        worker = std::thread([calls, call, name, work = std::move(work)]() mutable {
            platform::name_this_thread(name);
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                result = work();
            } catch (...) {
                error = std::current_exception();
            }
            // Comes before the lock and before `done`: the share is released outside the mutex,
            // and a caller that sees the call finished knows this copy is gone.
            work = nullptr;  // drops the thread's share of the collector or monitor
            std::lock_guard guard(calls->mutex);
            call->result = std::move(result);
            call->error = error;
            call->done = true;
            --calls->running;
            calls->changed.notify_all();
        });
    } catch (const std::system_error& error) {
        {
            std::lock_guard guard(calls->mutex);
            --calls->running;
        }
        // Not an operating-system error of the user's choosing: no thread to run on.
        throw std::runtime_error(std::string("Cannot start a worker thread: ") + error.what());
    }
    std::unique_lock guard(calls->mutex);
    // The condition is tested before sleeping, so a worker that finished early is not missed. If
    // the call is both done and abandoned, its result is still delivered.
    calls->changed.wait(guard, [&] { return call->done || calls->abandoned; });
    if (!call->done) {
        guard.unlock();
        // The thread must be handed over before the throw: destroying a joinable std::thread calls
        // std::terminate.
        leave_behind(worker);
        throw ApplicationClosed("The local core is stopping.");
    }
    guard.unlock();
    worker.join();
    if (call->error) std::rethrow_exception(call->error);
    return std::move(*call->result);
}

}  // namespace

Json Application::_collector_snapshot() {
    std::shared_ptr<Collector> collector = collector_;
    return run_outside<Json>(outside_, "corvane-collect", [collector] { return collector->collect(); });
}

bool Application::_capture_sample(bool force) {
    std::shared_ptr<CaptureMonitor> capture = capture_;
    return run_outside<bool>(outside_, "corvane-capture",
                             [capture, settings = config_.capture, force] { return capture->sample(settings, force); });
}

void Application::_set_watcher(bool active, std::string detail) {
    _view_changed();
    watcher_active_ = active;
    watcher_detail_ = std::move(detail);
}

std::string Application::_poll_text() const { return value_text(config_.collection.poll_seconds.json()); }

void Application::_watch() {
    if (mode_ != Mode::live || !monitoring_ || !collector_) {
        _set_watcher(false, "Collectors paused; only explicit replay or refresh actions run.");
        return;
    }
    try {
        // The callback just sets two events and takes no lock, so it can fire while a collection
        // holds lock_. A refusal or an exception here leaves polling to find the changes.
        if (collector_->start_watching([this] { _display_changed(); })) {
            _set_watcher(true, "OS display events with debounced collection; " + _poll_text() +
                                   " second fallback polling. Transient changes between samples can be missed.");
        } else {
            _set_watcher(false, "OS event watcher unavailable; " + _poll_text() +
                                    " second fallback polling. Transient changes between samples can be missed.");
        }
    } catch (const std::exception& error) {
        _set_watcher(false, std::string("Watcher failed: ") + error.what() + ". Polling fallback enabled.");
    }
}

void Application::_stop_watch() {
    if (collector_) collector_->stop_watching();
    _set_watcher(false, "OS collectors paused.");
}

void Application::_display_changed() {
    // The flag is set before the wakeup: the other way round, _loop could wake, see no display
    // event and leave it for a later round.
    display_wakeup_.set();
    wakeup_.set();
}

// A collector failure does not reach the caller but is told as a row: the last live one marked as
// cached, or a bare row with no displays if there is none. ApplicationClosed and errors from the
// later steps do pass through, and then snapshot_ is not replaced.
void Application::_collect(bool force_capture) {
    const ViewChange view_change{*this};
    const double started = _now();
    if (!collector_) collector_ = collector_factory_();

    Json row;
    try {
        row = normalize_snapshot(_collector_snapshot());
        set_member(row, "display_sampled_at", *find_member(row, "captured_at"));
    } catch (const ApplicationClosed&) {
        throw;  // the core is closing: no row for this collection
    } catch (const std::exception& error) {
        const std::string kind = error_kind(error);
        if (snapshot_ && get_text(*snapshot_, "source") == std::string_view("live")) {
            row = *snapshot_;
            keep_display_sample_time(row);
            // Replaces the list, so a run of failures does not pile up messages.
            set_member(row, "errors",
                       Json::array({"Collection failed: " + kind + ": " + error.what() +
                                    ". Last known records retained; freshness unknown."}));
            for (Json& display : *find_member(row, "displays")) mark_cached(display);
            for (Json& coverage : *find_member(row, "coverage")) {
                const std::string old(get_text(coverage, "detail").value_or(""));
                set_member(coverage, "status", "unavailable");
                set_member(coverage, "detail",
                           "Collector failed. Last known coverage: " + first_code_points(old, COVERAGE_DETAIL_KEPT));
            }
            for (Json& observation : *find_member(row, "observations")) {
                set_member(observation, "status", "unavailable");
                set_member(observation, "evidence", "Collector failed; no current observation.");
                set_member(observation, "confidence", "low");
            }
        } else {
            Json raw = Json::object();
            append_member(raw, "id", uuid4());
            append_member(raw, "captured_at", now());
            append_member(raw, "platform", platform_identifier());
            append_member(raw, "source", "live");
            append_member(raw, "displays", Json::array());
            append_member(raw, "errors", Json::array({"Collector failed: " + kind + ": " + error.what()}));
            row = normalize_snapshot(raw);
        }
        set_member(row, "display_inventory_complete", false);
        set_member(row, "id", uuid4());
        set_member(row, "captured_at", now());
    }

    const bool live_previous = snapshot_ && get_text(*snapshot_, "source") == std::string_view("live");
    const Json* previous = live_previous ? &*snapshot_ : nullptr;

    // For a collection that succeeded but was incomplete. If A and B were known and just A was
    // read, B is added as a cached copy; in a complete row B's absence stands. After a failure
    // nothing is added, since the retained row already has the old displays.
    if (previous != nullptr && !find_member(row, "display_inventory_complete")->get<bool>()) {
        Json& displays = *find_member(row, "displays");
        std::vector<std::string> present;
        for (const Json& display : displays) present.push_back(text_of(display, "id"));
        for (const Json& old : *find_member(*previous, "displays")) {
            if (std::find(present.begin(), present.end(), text_of(old, "id")) != present.end()) continue;
            Json carried = old;
            mark_cached(carried);
            displays.push_back(std::move(carried));
        }
    }

    _capture_sample(force_capture);
    last_capture_sample_ = _now();
    capture_->apply(row);
    row = normalize_snapshot(row);
    _save_live_row(std::move(row), previous);
    collection_ms_ = (_now() - started) * 1000.0;
    // Taken at the end, so the interval runs between collections: one that starts at 100 and lasts
    // 4 s with a 30 s poll is followed at 134.
    last_collection_ = _now();
}

// Stores the row or, if it repeats the newest stored one, takes over that one's id. `previous` may
// point into snapshot_, so snapshot_ has to be replaced last.
void Application::_save_live_row(Json row, const Json* previous, bool displays_read) {
    auto [id, inserted] = storage_->save(row, true);
    // A newest row that no longer reads is no duplicate: this one is stored beside it.
    if (!inserted && !_readable(id)) std::tie(id, inserted) = storage_->save(row, false);
    const bool complete = find_member(row, "display_inventory_complete")->get<bool>();
    if (!baseline_ || get_text(*baseline_, "source") != std::string_view("live")) {
        // An incomplete row is not proposed as baseline; a complete one is read back so that the
        // stored form is used.
        const std::optional<Json> stored = complete ? storage_->load(id) : std::nullopt;
        _baseline_for_mode(stored ? &*stored : nullptr);
    }
    if (inserted) {
        add_events(*storage_, live_row_events(previous, row, complete, displays_read), id, mode_text(Mode::live),
                   text_of(row, "captured_at"));
        _prune(id);
    } else {
        ++deduplicated_;
        // With the stored row's id, snapshot_ keeps naming a row in the store, while its
        // captured_at is that of the newer reading.
        set_member(row, "id", id);
    }
    snapshot_ = std::move(row);
}

// Updates capture data alone, leaving the displays as last read. Returns true when the sample
// changed and a row went to _save_live_row; false also covers a sample that merely moved
// captured_at forward.
bool Application::_capture_refresh(bool force) {
    const ViewChange view_change{*this};
    if (mode_ != Mode::live || !snapshot_ || get_text(*snapshot_, "source") != std::string_view("live")) return false;
    const bool changed = _capture_sample(force);
    last_capture_sample_ = _now();
    const Json capture_state = capture_->state();
    const auto sampled_at = get_text(capture_state, "last_sample_at");
    if (!changed) {
        // Compared as text, which is right as long as both stamps share one format whose text
        // order is time order. The copy keeps its id, since no row is stored for it.
        if (sampled_at && *sampled_at > text_of(*snapshot_, "captured_at")) {
            Json moved = *snapshot_;
            keep_display_sample_time(moved);
            set_member(moved, "captured_at", std::string(*sampled_at));
            snapshot_ = std::move(moved);
        }
        return false;
    }
    const Json previous = *snapshot_;
    Json row = previous;
    keep_display_sample_time(row);
    set_member(row, "id", uuid4());
    set_member(row, "captured_at", now());
    capture_->apply(row);
    _save_live_row(normalize_snapshot(row), &previous, false);
    return true;
}

bool Application::_monitor_once(bool display_event) {
    if (mode_ != Mode::live || !monitoring_) return false;
    const ViewChange view_change{*this};
    const double tick = _now();
    // A full collection comes first because it samples capture as well; a capture refresh due at
    // the same tick is then already done.
    if (display_event || tick - last_collection_ >= config_.collection.poll_seconds.value) {
        _collect(false);
        return true;
    }
    if (config_.capture.enabled && tick - last_capture_sample_ >= config_.capture.poll_seconds.value)
        return _capture_refresh(false);
    return false;
}

void Application::start() {
    {
        std::lock_guard guard(lock_);
        _watch();
    }
    thread_ = std::thread([this] {
        platform::name_this_thread("corvane-monitor");
        _loop();
    });
}

void Application::_loop() {
    while (!stop_event_.is_set()) {
        double timeout = -1.0;
        {
            std::lock_guard guard(lock_);
            if (!closed_ && mode_ == Mode::live && monitoring_) {
                // The earlier deadline wins. Last collection at 100 with a 30 s poll gives 130,
                // last sample at 120 with a 5 s poll gives 125; at 121 the wait is 4 s. While
                // paused the timeout stays at -1, with no deadline.
                double deadline = last_collection_ + config_.collection.poll_seconds.value;
                if (config_.capture.enabled)
                    deadline = std::min(deadline, last_capture_sample_ + config_.capture.poll_seconds.value);
                timeout = std::max(0.0, deadline - _now());
            }
        }
        wakeup_.wait_and_clear(timeout);
        if (stop_event_.is_set()) break;
        const bool display_event = display_wakeup_.take();
        if (display_event) {
            // Waits until 2 s after the last collection, but at least 0.35 s: 0.5 s after it the
            // wait is 1.5 s, 10 s after it 0.35 s. lock_ is free meanwhile. Events arriving now
            // set the flag again and bring a further collection.
            const double debounce = std::max(0.35, 2.0 - (_now() - last_collection_));
            if (stop_event_.wait(debounce)) break;
        }
        std::lock_guard guard(lock_);
        // The state may have changed during the unlocked waits, so closing is tested again here,
        // and mode and pause in _monitor_once.
        if (_refusing()) break;
        try {
            if (_monitor_once(display_event)) _notify();
        } catch (const std::exception&) {
            // A failing store or an oversized merged row ends this cycle only;
            // the next one waits a full interval instead of retrying at once.
            last_collection_ = _now();
            last_capture_sample_ = _now();
        }
    }
    loop_finished_.set();
}

}  // namespace corvane
