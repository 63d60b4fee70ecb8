// The dashboard's actions: a table from each action's name to its handler,
// and one parse function per kind of body, which reads the body's members
// into a small struct and refuses a bad one with the message the page shows.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app.h"
#include "collectors/capture.h"
#include "config.h"
#include "models.h"
#include "preferences.h"
#include "storage.h"
#include "util/errors.h"
#include "util/value_text.h"

namespace corvane {

namespace {

constexpr const char* CLOSED_ACTION = "The local core is stopping.";
constexpr const char* NOT_STORED = "Snapshot not found in retained history";

// {"action": "baseline"} pins the current snapshot; with "snapshot_id" a
// stored snapshot becomes the baseline again (the dashboard's undo of a pin).
struct BaselineBody {
    // Says that the key was present, which decides between the two kinds of pin. A body with
    // "snapshot_id": null therefore sets it and is refused as not found, instead of pinning the
    // current snapshot.
    bool stored = false;
    std::optional<std::string> snapshot_id;  // nullopt when given but not text
};

BaselineBody parse_baseline_body(const Json& body) {
    BaselineBody parsed;
    if (const Json* id = find_member(body, "snapshot_id"); id != nullptr) {
        parsed.stored = true;
        if (id->is_string()) parsed.snapshot_id = id->get<std::string>();
    }
    return parsed;
}

struct ModeBody {
    Mode target;
};

ModeBody parse_mode_body(const Json& body) {
    const auto text = get_text(body, "mode");
    const std::optional<Mode> target = text ? mode_from_text(*text) : std::nullopt;
    // A missing or unrecognised mode arrives here as nullopt, which is unequal to both demo and
    // live, so this one test refuses it along with any other Mode, and the dereference below has a
    // value.
    if (target != Mode::demo && target != Mode::live) throw ValueError("Mode must be live or demo");
    return {*target};
}

struct ReplayBody {
    std::size_t index;
};

// `rows`: the replayed session's length; the index must fall inside it.
ReplayBody parse_replay_body(const Json& body, std::size_t rows) {
    const Json* index = find_member(body, "index");
    if (index != nullptr && index->is_number_integer()) {
        // The sign is handled per number kind so that nothing wraps before the comparison. With 3
        // rows, 2 passes, while 3, -1 and 18446744073709551615 are refused; 2.0 has already been
        // turned away as a float. With no rows, no index passes.
        const bool inside = index->is_number_unsigned()
                                ? index->get<std::uint64_t>() < rows
                                : index->get<std::int64_t>() >= 0 &&
                                      static_cast<std::uint64_t>(index->get<std::int64_t>()) < rows;
        if (inside) return {static_cast<std::size_t>(index->get<std::int64_t>())};
    }
    throw ValueError("Replay index is outside this session");
}

struct LoadSnapshotBody {
    std::optional<std::string> snapshot_id;  // empty when absent; nullopt when not text
};

LoadSnapshotBody parse_load_snapshot_body(const Json& body) {
    const Json* id = find_member(body, "snapshot_id");
    if (id == nullptr) return {std::string()};
    if (!id->is_string()) return {std::nullopt};
    return {id->get<std::string>()};
}

struct PreferencesBody {
    Json preferences;  // validated, laid over the current choices
};

PreferencesBody parse_preferences_body(const Json& body, const Json& current) {
    const Json* preferences = find_member(body, "preferences");
    // validate_preferences takes the current choices by pointer, so they need a named object that
    // lives through the call. A null `current` is passed as an empty object.
    const Json previous = current.is_null() ? Json::object() : current;
    return {validate_preferences(preferences != nullptr ? *preferences : Json(nullptr), &previous)};
}

struct ConfigBody {
    Config config;  // validated, laid over the current configuration
};

ConfigBody parse_config_body(const Json& body, const Config& current) {
    const Json* values = find_member(body, "config");
    return {validate_config(values != nullptr ? *values : Json(nullptr), &current)};
}

}  // namespace

Application::ActionHandler Application::_action_handler(std::string_view name) noexcept {
    struct Named {
        std::string_view name;
        ActionHandler run;
    };
    // A new action needs a row here and a handler taking the body. Names match exactly, case
    // included, and a miss gives nullptr, which action() turns into "Unknown action".
    static constexpr Named ACTIONS[] = {
        {"collect", &Application::_action_collect},
        {"capture_refresh", &Application::_action_capture_refresh},
        {"pause", &Application::_action_pause},
        {"resume", &Application::_action_resume},
        {"baseline", &Application::_action_baseline},
        {"mode", &Application::_action_mode},
        {"replay", &Application::_action_replay},
        {"load_snapshot", &Application::_action_load_snapshot},
        {"interface_preferences", &Application::_action_interface_preferences},
        {"config", &Application::_action_config},
    };
    for (const Named& action : ACTIONS)
        if (action.name == name) return action.run;
    return nullptr;
}

Json Application::action(const Json& body) {
    if (!body.is_object()) throw ValueError("Action must be an object");
    const std::optional<std::string_view> name = get_text(body, "action");
    {
        // One lock spans the closing test, the handler and the notification, so handlers run with
        // lock_ already held. A handler that throws skips _notify(), and the block releases the
        // lock before state() runs.
        std::lock_guard guard(lock_);
        const ViewChange view_change{*this};
        if (_refusing()) throw ApplicationClosed(CLOSED_ACTION);
        const ActionHandler run = name ? _action_handler(*name) : nullptr;
        if (run == nullptr) throw ValueError("Unknown action");
        (this->*run)(body);
        _notify();
    }
    return state();
}

Json Application::_stored_snapshot(const std::optional<std::string>& id) {
    std::optional<Json> loaded = id ? storage_->load(*id) : std::nullopt;
    // A non-text id and an id the store does not return get the same message. Callers assign after
    // this returns, so a refusal leaves their baseline or snapshot as it was.
    if (!loaded) throw ValueError(NOT_STORED);
    return std::move(*loaded);
}

void Application::_action_collect(const Json&) {
    if (mode_ == Mode::live) _collect(true);
    else if (!replay_rows_.empty()) snapshot_ = _replay_row(replay_index_);
}

void Application::_action_capture_refresh(const Json&) {
    if (mode_ != Mode::live)
        throw ValueError("Capture metadata refresh requires Live mode; demo and imported evidence do not "
                         "query this computer");
    _capture_refresh(true);
}

void Application::_action_pause(const Json&) {
    monitoring_ = false;
    _stop_watch();
    // Wakes _loop to work out its wait again; with monitoring_ false it finds no deadline, so a
    // poll that was already timed does not run.
    wakeup_.set();
}

void Application::_action_resume(const Json&) {
    if (mode_ != Mode::live) throw ValueError("Choose Live mode to resume OS monitoring");
    monitoring_ = true;
    // monitoring_ has to be true by now, because _watch() starts no watcher while it is false.
    _watch();
    wakeup_.set();
}

void Application::_action_baseline(const Json& body) {
    const BaselineBody parsed = parse_baseline_body(body);
    if (parsed.stored) {
        baseline_ = _stored_snapshot(parsed.snapshot_id);
        _write_baseline_settings(text_of(*baseline_, "id"));
    } else {
        const std::string id = storage_->save(*snapshot_, false).first;
        baseline_ = storage_->load(id);
        _write_baseline_settings(id);
    }
}

void Application::_action_mode(const Json& body) {
    const ModeBody parsed = parse_mode_body(body);
    _stop_watch();
    // An empty baseline makes the first live row saved by _collect pick one through
    // _baseline_for_mode; keeping a live one would skip that choice.
    baseline_.reset();
    if (parsed.target == Mode::demo) {
        _load_demo();
    } else {
        _enter_live();
    }
    wakeup_.set();
}

void Application::_enter_live() {
    // The mode comes first, since _watch() tests it, and the replay rows go because
    // export_session() takes an empty list to mean a live session.
    mode_ = Mode::live;
    monitoring_ = true;
    replay_rows_.clear();
    replay_index_ = 0;
    // Watching first, as at construction: the row reports the event
    // coverage that holds from now on.
    if (!collector_) collector_ = collector_factory_();
    _watch();
    _collect(true);
}

void Application::_action_replay(const Json& body) {
    replay_index_ = parse_replay_body(body, replay_rows_.size()).index;
    snapshot_ = _replay_row(replay_index_);
}

void Application::_action_load_snapshot(const Json& body) {
    // Loaded before anything is touched: an unknown id throws here with the watcher, mode and
    // baseline unchanged.
    Json loaded = _stored_snapshot(parse_load_snapshot_body(body).snapshot_id);
    _stop_watch();
    capture_->close();
    mode_ = Mode::import;
    monitoring_ = false;
    replay_rows_.assign(1, loaded);
    drop_edid_trees(replay_rows_.front());
    replay_index_ = 0;
    snapshot_ = loaded;
    baseline_ = std::move(loaded);
    _write_baseline_settings(text_of(*baseline_, "id"));
    wakeup_.set();
}

void Application::_action_interface_preferences(const Json& body) {
    PreferencesBody parsed = parse_preferences_body(body, interface_preferences_);
    // Stored first, then adopted: if the store throws, memory keeps the old choices.
    storage_->set_setting("interface_preferences", parsed.preferences);
    interface_preferences_ = std::move(parsed.preferences);
}

void Application::_action_config(const Json& body) {
    ConfigBody parsed = parse_config_body(body, config_);
    storage_->set_setting("config", config_json(parsed.config));
    const bool capture_changed = !(parsed.config.capture == config_.capture);
    config_ = std::move(parsed.config);
    _prune(snapshot_ ? text_of(*snapshot_, "id") : std::string());
    const bool live = mode_ == Mode::live;
    if (live && monitoring_) {
        // Just the text is renewed, because it quotes the poll interval; the active flag is passed
        // back as it was and the watcher is not restarted.
        _set_watcher(watcher_active_,
                     watcher_active_ ? "OS events and " + _poll_text() +
                                           " second polling fallback. Transient changes may be missed."
                                     : _poll_text() + " second polling fallback. Transient changes may be missed.");
    }
    // While paused, a changed capture setting is acted on now only if capture is switched off.
    if (live && capture_changed && (monitoring_ || !config_.capture.enabled)) _capture_refresh(true);
    // The wait already running was timed with the old interval. If the last collection was 40 s
    // ago and the interval drops from 60 to 30, the woken loop is 10 s past its deadline and
    // collects now.
    wakeup_.set();
}

}  // namespace corvane
