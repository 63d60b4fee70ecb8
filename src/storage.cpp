/*
 * Stores display snapshots, events and settings in one SQLite database behind a single connection
 * guarded by lock_. Saving a snapshot moves the EDID bytes out of its body into a table keyed by
 * their SHA-256, and loading puts them back as hex, so equal EDIDs share one row. Writes run in a
 * transaction that takes effect only when commit is reached; an exception or an early return
 * before that leaves the tables as they were. Pruning deletes by age, then by count, then drops
 * EDID rows that no stored body names. The internal helpers with a leading underscore take no lock
 * themselves and rely on their caller for it.
 */
#include "storage.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <unordered_set>

#include "models.h"
#include "platform/files.h"
#include "util/digest.h"
#include "util/encoding.h"
#include "util/errors.h"
#include "util/json_text.h"
#include "util/sqlite.h"

#include <sqlite3.h>
#include "util/timestamp.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// auto_vacuum only takes effect while the file is still empty: switching to
// WAL first would write the header and leave auto-vacuum off for good. A
// database made before keeps the mode it has.
constexpr const char* SCHEMA = R"sql(
PRAGMA auto_vacuum=INCREMENTAL;
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS blobs (
  sha TEXT PRIMARY KEY,
  data BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS snapshots (
  id TEXT PRIMARY KEY,
  captured_at TEXT NOT NULL,
  saved_at TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  source TEXT NOT NULL,
  display_count INTEGER NOT NULL,
  body TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS snapshot_saved ON snapshots(saved_at);
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY,
  created_at TEXT NOT NULL,
  body TEXT NOT NULL,
  saved_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

// In WAL mode a commit is durable once it reaches the log; the log is synced
// at checkpoints. Committed transactions survive a crash of the process (the
// kernel holds the written pages); only a power loss may lose the newest ones.
constexpr const char* CONNECTION_SETTINGS = "PRAGMA synchronous=NORMAL;";

// Another process holding the write lock is waited for this long.
constexpr int BUSY_TIMEOUT_MS = 5000;

// The product is 86,400,000,000, beyond 32 bits, hence the LL factors. prune multiplies it by a
// possibly fractional number of days.
constexpr std::int64_t MICROS_PER_DAY = 86400LL * 1000000LL;

// Returns a reference into the snapshot, so the snapshot must outlive the result. Only presence
// and type are checked: an empty text passes.
const std::string& required_text(const Json& snapshot, std::string_view key) {
    const Json* member = find_member(snapshot, key);
    if (!member || !member->is_string())
        throw std::invalid_argument("Snapshot to store lacks the text member " + std::string(key));
    return member->get_ref<const std::string&>();
}

// As with required_text, the result refers into the snapshot. An empty list passes.
const Json& required_list(const Json& snapshot, std::string_view key) {
    const Json* member = find_member(snapshot, key);
    if (!member || !member->is_array())
        throw std::invalid_argument("Snapshot lacks the list member " + std::string(key));
    return *member;
}

// Display records without their decoded EDID tree; other members unchanged.
Json without_edid_tree(const Json& display) {
    // A display that is no object is passed on as it is, so malformed entries still count in the
    // fingerprint. The edid_hex member stays too, which keeps the hash dependent on the raw bytes.
    if (!display.is_object()) return display;
    Json copy = Json::object();
    for (auto it = display.begin(); it != display.end(); ++it)
        if (it.key() != "edid") append_member(copy, it.key(), it.value());
    return copy;
}

// A missing or non-text id yields an empty view, so such records sort first. The view points into
// the record and must not outlive it.
std::string_view sort_id(const Json& record) {
    const Json* id = find_member(record, "id");
    return id && id->is_string() ? std::string_view(id->get_ref<const std::string&>()) : std::string_view();
}

// Stable, so records with equal or missing ids keep the order they came in; for those, input order
// still affects the fingerprint.
void sort_by_id(Json& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Json& a, const Json& b) { return sort_id(a) < sort_id(b); });
}

// The cutoff of age-based retention: ISO 8601 UTC with microseconds (left
// out when zero), the same shape of text as the saved_at column up to the
// fraction, so text order is time order.
std::string cutoff_text(UtcMicros micros) {
    // The first 19 characters are date and time down to the seconds, as in 2024-01-31T12:00:05;
    // fraction and offset are appended anew below.
    std::string text = canonical_timestamp(micros).substr(0, 19);
    std::int64_t fraction = micros % 1000000;
    // In C++ the remainder takes the sign of the dividend: one microsecond before 1970 gives -1,
    // which becomes 999999.
    if (fraction < 0) fraction += 1000000;
    // Leaving out a zero fraction does not upset text order: '+' sorts before '.', so
    // 12:00:05+00:00 comes before 12:00:05.000001+00:00.
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        text += '.';
        // Left-padded to six digits: a fraction of 5000 has four digits, gets two zeros and reads
        // .005000. The fraction is below 1000000, so the subtraction cannot wrap.
        text.append(6 - digits.size(), '0');
        text += digits;
    }
    text += "+00:00";
    return text;
}

// Builds the placeholders of an SQL list: 3 gives ?,?,? and 0 gives an empty text, which callers
// must not put into an IN list.
std::string marks(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ",?";
    return text;
}

}  // namespace

// Hashes what a snapshot says about the displays rather than when it was taken. save compares the
// result with that of the newest row to recognise an unchanged state.
std::string fingerprint(const Json& snapshot) {
    const Json& displays = required_list(snapshot, "displays");
    // Called only for its check: a snapshot without an observations list is refused here instead
    // of being hashed.
    required_list(snapshot, "observations");
    Json copy = Json::object();
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
        const std::string& key = it.key();
        // These three members identify the capture, not the state. If they were hashed, two
        // captures of the same setup would differ and deduplication would not find a match.
        if (key == "id" || key == "captured_at" || key == "display_sampled_at") continue;
        if (key == "displays") {
            Json list = Json::array();
            for (const Json& display : displays) list.push_back(without_edid_tree(display));
            sort_by_id(list);
            append_member(copy, key, std::move(list));
        } else if (key == "observations") {
            // A copy, because sorting works in place and the caller's snapshot must stay
            // unchanged.
            Json list = it.value();
            sort_by_id(list);
            append_member(copy, key, std::move(list));
        } else {
            append_member(copy, key, it.value());
        }
    }
    // The sorted form keeps the order of object members out of the hash; list order was settled
    // above by id.
    return sha256_hex(json_text(copy, JSON_COMPACT_SORTED));
}

// ---- opening and closing ----

Storage::Storage(const fs::path& path) : path_(path) {
    // For data/app/history.db the directory is data/app and its parent data: the parent is made
    // with ordinary permissions, the directory itself as a private one. A bare file name has no
    // directory and skips both steps.
    const fs::path directory = path_.parent_path();
    if (!directory.empty()) {
        // Failures propagate with the path in the message.
        if (const fs::path parent = directory.parent_path(); !parent.empty() && parent != directory)
            fs::create_directories(parent);
        // Only a folder made here becomes owner-only; an existing one may be
        // shared (like /tmp) and keeps its mode.
        platform::create_private_directory(directory);
    }
    // If this throws, the constructor fails and the destructor does not run, which is why _open
    // closes the connection itself before rethrowing.
    _open();
}

// Destructors are noexcept by default, so an exception leaving this one would end the process
// through std::terminate.
Storage::~Storage() {
    try {
        close();
    } catch (...) {
        // Nothing to report from a destructor; the connection is gone either way.
    }
}

// The order of steps matters: the read-only check gives a clear message before anything is
// written, and permissions are set once before the log files appear and once after.
void Storage::_open() {
    connection_ = std::make_unique<sqlite::Connection>(path_.string());
    sqlite::Connection& db = *connection_;
    try {
        if (db.is_readonly())
            throw sqlite::Error("History database " + path_.string() + " is read-only; it must be writable",
                                SQLITE_READONLY);
        // Tightened before SQLite creates the log files, which take the
        // database file's permissions.
        _restrict_permissions();
        // Set ahead of the first statements, so that they too wait for a lock held by another
        // process instead of failing at once.
        db.set_busy_timeout(BUSY_TIMEOUT_MS);
        // SQLite does not store the synchronous mode in the file; it has to be set on each new
        // connection.
        db.exec(CONNECTION_SETTINGS);
        // Runs on every open. IF NOT EXISTS leaves existing tables alone, which also means that a
        // column added to SCHEMA does not reach them; that takes a migration like the one below.
        db.exec(SCHEMA);

        // Adding the column and filling it must succeed together. If only the first step lasted,
        // the next open would find the column and skip the fill, and events with a NULL saved_at
        // would never compare as older than the cutoff in prune.
        sqlite::Transaction transaction(db);
        bool has_saved_at = false;
        {
            // Column 1 of table_info is the column's name. The block ends this statement before
            // the table is altered.
            sqlite::Statement columns = db.prepare("PRAGMA table_info(events)");
            while (columns.step())
                if (columns.column_text(1) == "saved_at") has_saved_at = true;
        }
        // The column is added without NOT NULL because SQLite refuses a NOT NULL column that has
        // no default. Upgraded databases therefore have a looser events table than new ones.
        if (!has_saved_at) {
            // Events stored before this column existed count as saved now.
            db.exec("ALTER TABLE events ADD COLUMN saved_at TEXT");
            db.prepare("UPDATE events SET saved_at=?").bind(1, now()).run();
        }
        transaction.commit();
    } catch (...) {
        // The transaction object was destroyed when the try block was left, so it is already
        // finished when the connection closes.
        db.close();
        throw;
    }
    // The second pass covers the -wal and -shm files, which may only have come into being while
    // the schema was applied.
    _restrict_permissions();
}

void Storage::_restrict_permissions() const noexcept {
    // Best effort: a file system without POSIX modes is no reason to fail.
    const std::string base = path_.string();
    // The empty suffix stands for the database file itself. Each file that exists ends up readable
    // and writable by its owner alone, where the file system supports it.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        // The error_code overloads report a failure instead of throwing; it is dropped and the
        // loop goes on to the next file.
        std::error_code ignored;
        const fs::path file(base + suffix);
        if (fs::exists(file, ignored))
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                            ignored);
    }
}

// The gate for the operations that follow opening: once close has run, they fail here with a
// runtime_error instead of using a closed handle.
sqlite::Connection& Storage::_connection() {
    if (!connection_ || !connection_->is_open())
        throw std::runtime_error("History database " + path_.string() + " is closed");
    return *connection_;
}

// Takes the lock, so it waits until an operation on another thread has finished with the
// connection.
void Storage::close() {
    std::lock_guard guard(lock_);
    if (connection_) connection_->close();  // the object stays, so open guards unwind safely
}

// Holds the lock for the whole life of the object. Members are initialised in the order the class
// declares them, so lock_ has to be declared ahead of transaction_ for the connection to be
// reached under the lock.
Storage::Transaction::Transaction(Storage& storage)
    : lock_(storage.lock_), transaction_(std::make_unique<sqlite::Transaction>(storage._connection())) {}

// Members are destroyed after this body, so the reset ends the SQL transaction while the lock is
// still held. Otherwise another thread could get at the connection with this transaction still
// open.
Storage::Transaction::~Transaction() { transaction_.reset(); }

void Storage::Transaction::commit() { transaction_->commit(); }

// ---- settings ----

std::optional<Json> Storage::get_setting(const std::string& key, std::optional<Json> fallback) {
    std::lock_guard guard(lock_);
    auto read = _connection().cached("SELECT value FROM settings WHERE key=?");
    read->bind(1, key);
    // The fallback is for an absent key only; a stored JSON null comes back as a null value.
    if (!read->step()) return fallback;
    return read_json(read->column_text(0));
}

void Storage::set_setting(const std::string& key, const Json& value) {
    // Serialised before the lock and the transaction, so a value that cannot be written as JSON
    // fails without touching the database.
    const std::string text = json_text(value);
    std::lock_guard guard(lock_);
    sqlite::Connection& db = _connection();
    sqlite::Transaction transaction(db);
    db.cached("INSERT OR REPLACE INTO settings VALUES (?,?)")->bind(1, key).bind(2, text).run();
    transaction.commit();
}

// ---- snapshots ----

std::pair<std::string, bool> Storage::save(const Json& snapshot, bool deduplicate) {
    // The result pairs a snapshot id with whether this call wrote a row. The checks up to the lock
    // throw for missing members before the database is involved.
    const std::string print = fingerprint(snapshot);
    const std::string& id = required_text(snapshot, "id");
    const std::string& captured_at = required_text(snapshot, "captured_at");
    const std::string& source = required_text(snapshot, "source");
    const Json& displays = required_list(snapshot, "displays");

    std::lock_guard guard(lock_);
    sqlite::Connection& db = _connection();
    // The two early returns below leave without a commit; nothing has been written at that point.
    sqlite::Transaction transaction(db);
    {
        // An id already stored wins even if the new content differs, and regardless of
        // deduplicate.
        auto existing = db.cached("SELECT id FROM snapshots WHERE id=?");
        existing->bind(1, id);
        if (existing->step()) return {id, false};  // the stored row stays as it is
    }
    {
        // Only the row stored last is compared, by rowid and not by captured_at. States A, A, B, A
        // therefore give three rows: the second A is dropped, the last one is kept because B lies
        // between. The caller gets the id of the older row and has to use that one.
        auto newest = db.cached("SELECT id,fingerprint FROM snapshots ORDER BY rowid DESC LIMIT 1");
        if (newest->step() && deduplicate && newest->column_text(1) == print)
            return {std::string(newest->column_text(0)), false};
    }

    // The stored body keeps only each EDID's digest; the bytes go to blobs once.
    Json body = Json::object();
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
        if (it.key() != "displays") {
            append_member(body, it.key(), it.value());
            continue;
        }
        Json list = Json::array();
        for (const Json& display : displays) {
            // An entry that is no object is stored as it is; load skips such entries in the same
            // way.
            if (!display.is_object()) {
                list.push_back(display);
                continue;
            }
            Json record = Json::object();
            const Json* hex = nullptr;
            for (auto member = display.begin(); member != display.end(); ++member) {
                const std::string& key = member.key();
                if (key == "edid_hex") hex = &member.value();
                // A digest supplied by the caller is dropped as well. It is computed below from
                // the bytes themselves, so the body cannot name a blob that does not match.
                if (key == "edid" || key == "edid_hex" || key == "edid_sha256") continue;
                append_member(record, key, member.value());
            }
            Json digest = nullptr;
            // An absent or null edid_hex is stored as a null digest. A value of another type, or
            // text that does not decode, throws, and the blobs inserted for earlier displays are
            // undone with the transaction.
            if (hex && !hex->is_null()) {
                std::optional<Bytes> bytes;
                if (hex->is_string()) bytes = hex_decode(hex->get_ref<const std::string&>());
                if (!bytes) throw ValueError("EDID must contain hexadecimal bytes");
                std::string sha = sha256_hex(*bytes);
                // The digest is the primary key, so a monitor seen in a hundred snapshots has its
                // EDID stored once and the later inserts are ignored.
                db.cached("INSERT OR IGNORE INTO blobs VALUES (?,?)")
                    ->bind(1, sha)
                    .bind_blob(2, bytes->data(), bytes->size())
                    .run();
                digest = std::move(sha);
            }
            append_member(record, "edid_sha256", std::move(digest));
            list.push_back(std::move(record));
        }
        append_member(body, "displays", std::move(list));
    }

    // The third value, saved_at, is the time of storing and not of capture. prune goes by it, so a
    // year-old capture imported today has its full retention period ahead.
    db.cached("INSERT OR IGNORE INTO snapshots VALUES (?,?,?,?,?,?,?)")
        ->bind(1, id)
        .bind(2, captured_at)
        .bind(3, now())
        .bind(4, print)
        .bind(5, source)
        .bind(6, static_cast<std::int64_t>(displays.size()))
        .bind(7, json_text(body, JSON_COMPACT))
        .run();
    transaction.commit();
    return {id, true};
}

// The reverse of save: each stored digest is exchanged for the hex text of its blob. An unknown id
// gives nullopt.
std::optional<Json> Storage::load(const std::string& snapshot_id) {
    Json body;
    {
        // The lock covers only the database reads; the normalising at the end works on a local
        // copy without holding up other threads.
        std::lock_guard guard(lock_);
        sqlite::Connection& db = _connection();
        {
            auto read = db.cached("SELECT body FROM snapshots WHERE id=?");
            read->bind(1, snapshot_id);
            if (!read->step()) return std::nullopt;
            body = read_json(read->column_text(0));
        }
        if (Json* displays = find_member(body, "displays"); displays && displays->is_array()) {
            for (Json& display : *displays) {
                if (!display.is_object()) continue;
                // Stays null when the display has no digest or when the blob is not found; a lost
                // blob does not make the load fail.
                Json hex = nullptr;
                if (const Json* digest = find_member(display, "edid_sha256")) {
                    if (digest->is_string() && !digest->get_ref<const std::string&>().empty()) {
                        auto blob = db.cached("SELECT data FROM blobs WHERE sha=?");
                        blob->bind(1, digest->get_ref<const std::string&>());
                        if (blob->step()) hex = hex_encode(blob->column_blob(0));
                    }
                    // digest points into this display, so it must not be used after the member is
                    // erased.
                    erase_member(display, "edid_sha256");
                }
                set_member(display, "edid_hex", std::move(hex));
            }
        }
    }
    // Validated again: a body changed behind our back fails here with the
    // normaliser's value error instead of reaching the analysis.
    return normalize_snapshot(body);
}

namespace {

// The first four columns of a history listing: id, captured_at, source, display_count.
Json history_row(sqlite::Statement& rows) {
    // Column text is copied into strings because SQLite keeps it only until the statement moves
    // on. Queries that use this helper must select these four columns first and in this order.
    Json row = Json::object();
    append_member(row, "id", std::string(rows.column_text(0)));
    append_member(row, "captured_at", std::string(rows.column_text(1)));
    append_member(row, "source", std::string(rows.column_text(2)));
    append_member(row, "display_count", rows.column_int(3));
    return row;
}

}  // namespace

// Newest stored first, by rowid. In SQLite a limit of 0 gives an empty list and a negative one
// means no limit; the same holds for the other listings.
Json Storage::history(std::int64_t limit) {
    std::lock_guard guard(lock_);
    auto rows = _connection().cached(
        "SELECT id,captured_at,source,display_count FROM snapshots ORDER BY rowid DESC LIMIT ?");
    rows->bind(1, limit);
    Json result = Json::array();
    while (rows->step()) result.push_back(history_row(*rows));
    return result;
}

Json Storage::catalog(std::int64_t limit) {
    std::lock_guard guard(lock_);
    // Read inside SQLite: the names and the demo mark without building each
    // stored body as a tree here.
    auto rows = _connection().cached(
        "SELECT id,captured_at,source,display_count,"
        "(SELECT json_group_array(json_extract(d.value,'$.name')) FROM json_each(body,'$.displays') d),"
        "json_extract(body,'$.platform')='demo' OR EXISTS(SELECT 1 FROM json_each(body,'$.displays') d WHERE "
        "json_extract(d.value,'$.provenance')='demo' OR json_extract(d.value,'$.metadata.original_provenance')='demo')"
        " FROM snapshots ORDER BY rowid DESC LIMIT ?");
    rows->bind(1, limit);
    Json result = Json::array();
    while (rows->step()) {
        Json row = history_row(*rows);
        Json names = Json::array();
        // A display without a name appears as null in the SQL array and is left out here, so names
        // can be shorter than display_count: two displays, one unnamed, give a count of 2 and one
        // name.
        for (const Json& name : read_json(rows->column_text(4)))
            if (name.is_string()) names.push_back(name);
        append_member(row, "names", std::move(names));
        // With no platform in the body the SQL expression can be NULL rather than 0; SQLite reads
        // NULL as the integer 0, so the mark is then false.
        append_member(row, "simulated", rows->column_int(5) != 0);
        result.push_back(std::move(row));
    }
    return result;
}

Json Storage::trends(std::int64_t limit) {
    std::lock_guard guard(lock_);
    // SQLite picks out just the members needed, so full bodies are not parsed here. The json()
    // around settings makes the value nest as an object instead of a quoted string, and coalesce
    // supplies {} where a display has none.
    auto rows = _connection().cached(
        "SELECT id,captured_at,source,display_count,"
        "json_extract(body,'$.display_inventory_complete'),"
        "(SELECT json_group_array(json_object('kind',json_extract(o.value,'$.kind'),"
        "'status',json_extract(o.value,'$.status'))) FROM json_each(body,'$.observations') o),"
        "(SELECT json_group_array(json_object('id',json_extract(d.value,'$.id'),'name',json_extract(d.value,'$.name'),"
        "'status',json_extract(d.value,'$.status'),'settings',json(coalesce(json_extract(d.value,'$.settings'),'{}'))))"
        " FROM json_each(body,'$.displays') d)"
        " FROM snapshots ORDER BY rowid DESC LIMIT ?");
    rows->bind(1, limit);
    Json result = Json::array();
    while (rows->step()) {
        Json row = history_row(*rows);
        // Three outcomes: null when the body lacks the member or holds null, otherwise true or
        // false.
        append_member(row, "display_inventory_complete", rows->column_is_null(4) ? Json(nullptr) : Json(rows->column_int(4) != 0));
        append_member(row, "observations", read_json(rows->column_text(5)));
        append_member(row, "displays", read_json(rows->column_text(6)));
        result.push_back(std::move(row));
    }
    return result;
}

// ---- events ----

void Storage::add_events(const Json& events, const std::optional<std::string>& timestamp) {
    if (!events.is_array()) throw std::invalid_argument("Events to store must be a list");
    // An empty timestamp counts as none. A given one becomes the created_at of the whole batch,
    // while saved_at comes from the clock, so back-dated events are not pruned early.
    const bool given = timestamp && !timestamp->empty();
    std::lock_guard guard(lock_);
    sqlite::Connection& db = _connection();
    sqlite::Transaction transaction(db);
    for (const Json& event : events) {
        const std::string body = json_text(event);  // a NaN raises here and undoes the whole call
        const std::string saved_at = now();
        db.cached("INSERT INTO events(created_at,body,saved_at) VALUES (?,?,?)")
            ->bind(1, given ? *timestamp : saved_at)
            .bind(2, body)
            .bind(3, saved_at)
            .run();
    }
    transaction.commit();
}

Json Storage::events(std::int64_t limit) {
    std::lock_guard guard(lock_);
    auto rows = _connection().cached("SELECT id,created_at,body FROM events ORDER BY id DESC LIMIT ?");
    rows->bind(1, limit);
    Json result = Json::array();
    while (rows->step()) {
        Json event = read_json(rows->column_text(2));
        // A single stored body that is no object fails the whole listing; the message carries its
        // id so that the row can be found.
        if (!event.is_object())
            throw std::runtime_error("History database " + path_.string() + ": stored event " +
                                     std::to_string(rows->column_int(0)) + " is not an object");
        set_member(event, "id", rows->column_int(0));
        // SCHEMA declares this column NOT NULL, but a table that already existed keeps its own
        // definition, so a NULL is still handled.
        set_member(event, "created_at",
                   rows->column_is_null(1) ? Json(nullptr) : Json(std::string(rows->column_text(1))));
        result.push_back(std::move(event));
    }
    return result;
}

bool Storage::has_events(const std::string& snapshot_id) {
    std::lock_guard guard(lock_);
    // A scan of at most max_events bodies; no index is kept for this rare question.
    auto rows = _connection().cached("SELECT 1 FROM events WHERE json_extract(body,'$.snapshot_id')=? LIMIT 1");
    // An event whose body has no snapshot_id yields NULL in the query, which equals nothing, so it
    // does not count.
    rows->bind(1, snapshot_id);
    return rows->step();
}

// ---- retention ----

std::vector<std::string> Storage::_pins(const std::optional<std::string>& current_id) {
    // Collects the ids of stored snapshots that prune must spare: the baselines named in settings
    // and the current snapshot, if given.
    sqlite::Connection& db = _connection();
    std::vector<std::string> candidates;
    {
        // "_" and "%" are LIKE wildcards: this selects baseline_id and every
        // baseline_<mode>_id key.
        auto rows = db.cached("SELECT value FROM settings WHERE key=? OR key LIKE ?");
        // The pattern needs at least two characters between "baseline" and "id", one for each "_".
        // baseline_home_id matches, but plain baseline_id has only one, hence the separate
        // equality test.
        rows->bind(1, std::string_view("baseline_id")).bind(2, std::string_view("baseline_%_id"));
        while (rows->step()) {
            Json value = read_json(rows->column_text(0));
            // Only text can name a snapshot; other truthy values match nothing.
            if (truthy(value) && value.is_string()) candidates.push_back(value.get<std::string>());
        }
    }
    if (current_id && !current_id->empty()) candidates.push_back(*current_id);

    // Counted once each and only when stored, so neither a repeated baseline
    // nor a missing one reduces how many other snapshots are kept.
    std::vector<std::string> pins;
    for (std::string& candidate : candidates) {
        if (std::find(pins.begin(), pins.end(), candidate) != pins.end()) continue;
        auto stored = db.cached("SELECT 1 FROM snapshots WHERE id=?");
        stored->bind(1, candidate);
        if (stored->step()) pins.push_back(std::move(candidate));
    }
    return pins;
}

// Gives the rowid at which the latest import starts. prune treats this row and all import rows
// after it as that import, so the setting has to name its first stored row. A missing setting, a
// value that is no text, or an id that is not a stored import gives nullopt.
std::optional<std::int64_t> Storage::_latest_import_row() {
    sqlite::Connection& db = _connection();
    std::string id;
    {
        auto setting = db.cached("SELECT value FROM settings WHERE key=?");
        setting->bind(1, std::string_view(LATEST_IMPORT_SETTING));
        if (!setting->step()) return std::nullopt;
        try {
            const Json value = read_json(setting->column_text(0));
            if (!value.is_string()) return std::nullopt;
            id = value.get<std::string>();
        } catch (const ValueError&) {
            return std::nullopt;  // an unreadable marker protects nothing
        }
    }
    auto row = db.cached("SELECT rowid FROM snapshots WHERE id=? AND source='import'");
    row->bind(1, id);
    if (!row->step()) return std::nullopt;
    return row->column_int(0);
}

// Marks the digests named by the remaining bodies, then deletes the other blobs. It has to run
// after the snapshot deletions and inside their transaction. A body that cannot be parsed throws
// and undoes the whole prune, rather than letting its blobs pass for unused.
void Storage::_delete_orphan_blobs() {
    sqlite::Connection& db = _connection();
    std::unordered_set<std::string> used;
    {
        auto bodies = db.cached("SELECT body FROM snapshots");
        while (bodies->step()) {
            const Json body = read_json(bodies->column_text(0));
            const Json* displays = find_member(body, "displays");
            if (!displays || !displays->is_array()) continue;
            for (const Json& display : *displays) {
                const Json* digest = find_member(display, "edid_sha256");
                if (digest && digest->is_string() && !digest->get_ref<const std::string&>().empty())
                    used.insert(digest->get<std::string>());
            }
        }
    }
    // Gathered first and deleted afterwards, so the table is not changed while a statement is
    // still walking it.
    std::vector<std::string> orphans;
    {
        auto blobs = db.cached("SELECT sha FROM blobs");
        while (blobs->step()) {
            std::string sha(blobs->column_text(0));
            if (!used.count(sha)) orphans.push_back(std::move(sha));
        }
    }
    for (const std::string& sha : orphans) db.cached("DELETE FROM blobs WHERE sha=?")->bind(1, sha).run();
}

void Storage::prune(const RetentionSettings& settings, const std::optional<std::string>& current_id) {
    const double retention_days = settings.retention_days.value;
    const auto max_snapshots = static_cast<std::int64_t>(settings.max_snapshots.value);
    const auto max_events = static_cast<std::int64_t>(settings.max_events.value);
    // Days may be fractional: 1.5 days are 129,600,000,000 microseconds, taken off the current
    // time.
    const std::string cutoff =
        cutoff_text(now_micros() - static_cast<std::int64_t>(retention_days * static_cast<double>(MICROS_PER_DAY)));

    std::lock_guard guard(lock_);
    sqlite::Connection& db = _connection();
    {
        sqlite::Transaction transaction(db);
        const std::vector<std::string> pins = _pins(current_id);
        // Never an empty list: "NOT IN ()" is no valid SQL.
        const std::vector<std::string> pin_list = pins.empty() ? std::vector<std::string>{""} : pins;
        const std::string pin_marks = marks(pin_list.size());
        int index = 1;

        {
            auto by_age = db.cached("DELETE FROM snapshots WHERE saved_at<? AND id NOT IN (" + pin_marks + ")");
            // Parameter 1 is the cutoff and the pins follow from 2. The comparison is strict, so a
            // row saved exactly at the cutoff stays. Only pins are exempt here; the latest import
            // is spared from the count limit below but not from age.
            by_age->bind(index = 1, cutoff);
            for (const std::string& pin : pin_list) by_age->bind(++index, pin);
            by_age->run();
        }
        {
            // The latest import stays whole: its rows count neither against
            // the limit nor as candidates, even when it alone exceeds it.
            const std::optional<std::int64_t> latest_import = _latest_import_row();
            // Without a latest import the condition is the constant 0, so NOT 0 lets all rows
            // through. That text has no placeholder, which is why the matching binds below are
            // conditional.
            const std::string apart = latest_import ? "(source='import' AND rowid>=?)" : "0";
            std::int64_t counted_pins = 0;
            for (const std::string& pin : pins) {
                if (!latest_import) {
                    ++counted_pins;
                    continue;
                }
                // A pin inside the latest import already lies outside the limit; counting it would
                // take a place from another snapshot.
                auto counted = db.cached("SELECT 1 FROM snapshots WHERE id=? AND NOT " + apart);
                counted->bind(1, pin).bind(2, *latest_import);
                if (counted->step()) ++counted_pins;
            }
            // With a limit of 50 and three pins, one of them in the latest import, 48 places
            // remain. The floor of 0 matters because SQLite takes a negative LIMIT as no limit: a
            // limit of 1 with two counted pins would otherwise delete nothing. With 3 places, two
            // live rows and four older imports, both live rows and the newest import stay.
            const std::int64_t keep = std::max<std::int64_t>(0, max_snapshots - counted_pins);
            // Of the other unpinned rows the keep newest live and demo rows
            // stay first, then the newest imported ones: older imports are
            // given up before any live history.
            auto by_count = db.cached("DELETE FROM snapshots WHERE id NOT IN (" + pin_marks + ") AND NOT " + apart +
                                      " AND id NOT IN (SELECT id FROM snapshots WHERE id NOT IN (" + pin_marks +
                                      ") AND NOT " + apart + " ORDER BY source='import', rowid DESC LIMIT ?)");
            // The binds must follow the placeholders from left to right, and the pins and the
            // import row occur twice. Two pins and a latest import take 1-2, 3, 4-5 and 6, with
            // keep as 7; without an import, keep is 5.
            index = 0;
            for (const std::string& pin : pin_list) by_count->bind(++index, pin);
            if (latest_import) by_count->bind(++index, *latest_import);
            for (const std::string& pin : pin_list) by_count->bind(++index, pin);
            if (latest_import) by_count->bind(++index, *latest_import);
            by_count->bind(++index, keep);
            by_count->run();
        }
        db.cached("DELETE FROM events WHERE saved_at<?")->bind(1, cutoff).run();
        // Applied to what the age limit left, newest ids first. A limit of 0 empties the table.
        db.cached("DELETE FROM events WHERE id NOT IN (SELECT id FROM events ORDER BY id DESC LIMIT ?)")
            ->bind(1, max_events)
            .run();
        _delete_orphan_blobs();
        transaction.commit();
    }
    // Keep the files small without a full vacuum: move what readers allow
    // out of the log, then give back up to 128 free pages.
    db.exec("PRAGMA wal_checkpoint(PASSIVE)");
    db.cached("PRAGMA incremental_vacuum(128)")->run();
}

// ---- metrics ----

Json Storage::metrics() {
    std::int64_t snapshots = 0;
    std::int64_t blobs = 0;
    {
        // Only the counts are read under the lock. The file sizes are taken afterwards, so they
        // can reflect a later moment.
        std::lock_guard guard(lock_);
        sqlite::Connection& db = _connection();
        {
            auto count = db.cached("SELECT count(*) FROM snapshots");
            if (count->step()) snapshots = count->column_int(0);
        }
        auto count = db.cached("SELECT count(*) FROM blobs");
        if (count->step()) blobs = count->column_int(0);
    }
    // The database and its -wal and -shm files (and anything else so named).
    std::int64_t bytes = 0;
    // A bare file name has an empty parent path, which stands for the working directory.
    const fs::path directory = path_.parent_path().empty() ? fs::path(".") : path_.parent_path();
    const std::string name = path_.filename().string();
    std::error_code error;
    // A directory that cannot be read ends the loop without an exception, and the size is whatever
    // was summed up to then.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        // Kept apart from the loop's own error, so a file that vanishes in the middle of the scan
        // is skipped and does not end it.
        std::error_code entry_error;
        if (!it->is_regular_file(entry_error) || entry_error) continue;
        // Searching backwards from position 0 tests for a prefix: for history.db, history.db-wal
        // counts and old-history.db does not.
        if (it->path().filename().string().rfind(name, 0) != 0) continue;
        const auto size = it->file_size(entry_error);
        if (!entry_error) bytes += static_cast<std::int64_t>(size);
    }
    Json result = Json::object();
    append_member(result, "snapshots", snapshots);
    append_member(result, "edid_blobs", blobs);
    append_member(result, "storage_bytes", bytes);
    return result;
}

}  // namespace corvane
