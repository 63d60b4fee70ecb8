// The local history: snapshots, timeline events and settings in one SQLite
// database, with raw EDID bytes kept once per distinct digest. Every write is
// one transaction; bodies read back are normalised again before anyone sees them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "config.h"
#include "util/json.h"

namespace corvane {

namespace sqlite {
class Connection;
class Transaction;
}  // namespace sqlite

// The setting naming the first row of the most recent import. That import's
// rows (source "import", stored from that row on) are counted apart from
// `max_snapshots`, so an import never prunes what it has just stored; other
// imported rows go before live and demo rows when the store is over its count.
inline constexpr const char* LATEST_IMPORT_SETTING = "latest_import_id";

// SHA-256 (lowercase hex) over the snapshot without its ids and times and
// decoded EDID trees, displays and observations sorted by id, written as
// compact JSON with sorted keys. Needs a snapshot holding both lists.
std::string fingerprint(const Json& snapshot);

class Storage {
public:
    // Opens or creates the database at `path`, creating its directory.
    // Throws std::runtime_error (std::filesystem::filesystem_error for the
    // directory, sqlite::Error for the database) when either cannot be used.
    explicit Storage(const std::filesystem::path& path);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    std::optional<Json> get_setting(const std::string& key, std::optional<Json> fallback = std::nullopt);
    void set_setting(const std::string& key, const Json& value);

    // Stores a normalised snapshot. Returns the id that now holds it and
    // whether a row was inserted (false: the id was stored already, or the
    // snapshot equals the newest row and `deduplicate` is set).
    std::pair<std::string, bool> save(const Json& snapshot, bool deduplicate = true);
    std::optional<Json> load(const std::string& snapshot_id);
    // Newest first: objects of id, captured_at, source, display_count.
    Json history(std::int64_t limit = 100);
    // Newest first, for choosing snapshots by what they hold: history's
    // members, then `names` (the displays' names, in record order) and
    // `simulated` (the row comes from the demo fixtures: its platform, or
    // any display's provenance before an import, is "demo").
    Json catalog(std::int64_t limit);
    // Newest first, for charts over time: history's members, then
    // `display_inventory_complete`, `observations` (each one's `kind` and
    // `status` only) and `displays` (each one's `id`, `name`, `status` and
    // `settings`), read without building the stored bodies.
    Json trends(std::int64_t limit);

    // Stores each event (an object) in order; `timestamp` (else the storing
    // time) becomes each row's created_at.
    void add_events(const Json& events, const std::optional<std::string>& timestamp = std::nullopt);
    // Newest first: each stored event followed by its row's id and created_at.
    Json events(std::int64_t limit = 150);
    // Whether any stored event names `snapshot_id` as its snapshot.
    bool has_events(const std::string& snapshot_id);

    // Applies the age limit in days and the two count limits. Baseline settings and `current_id` pin their snapshots.
    // Over the count, imported rows go first (oldest first), then the oldest
    // live and demo rows; the latest import's rows are not counted (see
    // LATEST_IMPORT_SETTING).
    void prune(const RetentionSettings& settings, const std::optional<std::string>& current_id = std::nullopt);

    // {"snapshots", "edid_blobs", "storage_bytes"}
    Json metrics();

    // Closes the database; every later call throws std::runtime_error.
    void close();

    const std::filesystem::path& path() const noexcept { return path_; }

    // Groups several writes into one transaction. Calls made while the guard
    // is alive join it (each still undoes its own part if it fails); nothing
    // is kept unless commit() is called. The guard holds the store's lock, so
    // other threads wait until it ends; use it on one thread only.
    class Transaction {
    public:
        explicit Transaction(Storage& storage);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        std::unique_lock<std::recursive_mutex> lock_;
        std::unique_ptr<sqlite::Transaction> transaction_;
    };

    // Runs fn() inside one Transaction: committed when fn returns, rolled
    // back when it throws.
    template <typename Fn>
    auto transaction(Fn&& fn) {
        Transaction guard(*this);
        if constexpr (std::is_void_v<std::invoke_result_t<Fn&>>) {
            fn();
            guard.commit();
        } else {
            auto result = fn();
            guard.commit();
            return result;
        }
    }

private:
    sqlite::Connection& _connection();
    void _open();
    void _restrict_permissions() const noexcept;
    std::vector<std::string> _pins(const std::optional<std::string>& current_id);
    std::optional<std::int64_t> _latest_import_row();
    void _delete_orphan_blobs();

    std::filesystem::path path_;
    std::recursive_mutex lock_;
    std::unique_ptr<sqlite::Connection> connection_;
};

}  // namespace corvane
