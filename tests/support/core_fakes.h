// Fakes that let tests drive the application core in live mode: a collector
// that returns scripted snapshots or fails, a capture probe with scripted
// process names, a controllable monotonic clock, and access to the core's
// internal operations.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "app.h"
#include "collectors/base.h"
#include "collectors/capture_platforms.h"
#include "util/digest.h"
#include "util/json.h"

namespace corvane {

class FakeCollector : public Collector {
public:
    struct Script {
        std::mutex mutex;
        Json next;                       // the raw snapshot collect() returns (a copy each time)
        std::string failure;             // when not empty, collect() throws a runtime error with it
        int collections = 0;
        bool watcher_available = true;
        // Like the platform collectors, report connection events as
        // "available" while watching and "partial" otherwise.
        bool reports_watching = false;
        std::function<void()> callback;  // the core's display-event callback, once watching
    };

    explicit FakeCollector(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    Json collect() override {
        std::lock_guard guard(script_->mutex);
        ++script_->collections;
        if (!script_->failure.empty()) throw std::runtime_error(script_->failure);
        Json raw = script_->next;
        // Every collection is a new snapshot, as with the platform collectors.
        set_member(raw, "id", uuid4());
        set_member(raw, "captured_at", utc_timestamp_micros());
        if (script_->reports_watching)
            find_member(raw, "coverage")
                ->push_back({{"feature", "Connection events"},
                             {"status", watching() ? "available" : "partial"},
                             {"detail", "Fake watcher."}});
        return raw;
    }

    bool start_watching(std::function<void()> callback) override {
        std::lock_guard guard(script_->mutex);
        if (!script_->watcher_available) return false;
        script_->callback = std::move(callback);
        watching_ = true;
        return true;
    }

    void stop_watching() override { watching_ = false; }

private:
    std::shared_ptr<Script> script_;
};

class FakeProbe : public Probe {
public:
    std::vector<std::filesystem::path> screenshot_directories() override { return {}; }
    // Configured folders are read from disk.
    FolderStamp folder_stamp(const std::filesystem::path& folder) override { return detail::folder_stamp(folder); }
    FolderListing list_folder(const std::filesystem::path& folder, std::size_t limit,
                              const WantedName& wanted) override {
        return detail::list_folder(folder, limit, wanted);
    }
    ProcessNames process_names() override {
        std::lock_guard guard(mutex);
        ++process_calls;
        return ProcessNames{names, true, 0};
    }
    ClipboardState clipboard() override { return {}; }
    bool screenshot_tag(const std::filesystem::path&) override { return false; }

    void set_names(std::set<std::string> value) {
        std::lock_guard guard(mutex);
        names = std::move(value);
    }
    int calls() {
        std::lock_guard guard(mutex);
        return process_calls;
    }

private:
    std::mutex mutex;
    std::set<std::string> names;
    int process_calls = 0;
};

struct FakeClock {
    std::shared_ptr<std::atomic<double>> seconds = std::make_shared<std::atomic<double>>(1000.0);
    std::function<double()> function() const {
        auto value = seconds;
        return [value] { return value->load(); };
    }
    void advance(double by) { *seconds = seconds->load() + by; }
};

// A raw live snapshot of the given displays, as a collector would return it.
Json live_raw(const std::vector<Json>& displays, bool complete = true);
// A connected display record with the built-in demo panel's EDID unless told otherwise.
Json live_display(const std::string& id, int refresh_hz = 60, bool with_edid = true);

class ApplicationTestAccess {
public:
    explicit ApplicationTestAccess(Application& app) : app_(app) {}
    bool monitor_once(bool display_event) {
        std::lock_guard guard(app_.lock_);
        return app_._monitor_once(display_event);
    }
    bool capture_refresh(bool force) {
        std::lock_guard guard(app_.lock_);
        return app_._capture_refresh(force);
    }
    double last_collection() const { return app_.last_collection_; }
    Storage& storage() { return *app_.storage_; }

private:
    Application& app_;
};

}  // namespace corvane
