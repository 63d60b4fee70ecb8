/*
 * Exercises Storage, the SQLite-backed history of snapshots, settings and events, against real
 * database files in a temporary directory. The storage tests drive its public calls and check the
 * outcome through those same calls or through Raw, a second connection that reads the tables or
 * alters them behind the store; the fingerprint tests need no file. Snapshots come from
 * demo_fixtures() or snapshot_with() and are normalised first, so a loaded snapshot can be
 * compared with the one saved. The prune tests keep one open store in their fixture and depend on
 * the order in which rows were saved. Two tests fork a child, one to drop privileges and one to be
 * killed while writing, and learn through a pipe what it did.
 */
#include "storage.h"

#include <signal.h>
// The durability and permission tests fork and drop privileges: POSIX only.
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <optional>
#include <type_traits>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "demo.h"
#include "models.h"
#include "platform/files.h"
#include "platform/system.h"
#include "support/paths.h"
#include "util/digest.h"
#include "util/errors.h"
#include "util/json_text.h"
#include "util/sqlite.h"
#include "util/timestamp.h"

namespace corvane {
namespace {

bool on_windows() { return platform::running_os() == platform::Os::windows; }

namespace fs = std::filesystem;
using test::TempDir;

// Builds a fresh normalised list on each call, so a test may change its copy. Normalising first
// matters because the round-trip tests expect load() to return exactly what was saved.
std::vector<Json> demo_fixtures() {
    std::vector<Json> result;
    const Json session = demo_session();
    for (const Json& raw : session.at("snapshots")) result.push_back(normalize_snapshot(raw));
    return result;
}

// The snapshot is taken by value, so the caller's object keeps its own id.
Json with_id(Json snapshot, const std::string& id) {
    set_member(snapshot, "id", id);
    return snapshot;
}

// A small normalised snapshot; `edids` holds one entry per display (nullopt: no EDID).
Json snapshot_with(const std::string& id, const std::vector<std::optional<std::string>>& edids,
                   const std::string& platform = "test") {
    // Display ids count up from d0. A nullopt entry leaves edid_hex out altogether, while an empty
    // string writes it as "", and the tests treat these as two different cases.
    Json displays = Json::array();
    int n = 0;
    for (const auto& edid : edids) {
        Json display = {{"id", "d" + std::to_string(n++)}, {"name", "Panel"}};
        if (edid) display["edid_hex"] = *edid;
        displays.push_back(display);
    }
    // The capture time is the same for each snapshot built here, so the newest-first order that
    // tests expect cannot come from captured_at; it follows the order of saving.
    return normalize_snapshot(Json{{"id", id}, {"captured_at", "2026-10-27T09:00:00Z"}, {"platform", platform},
                                   {"displays", displays}});
}

// The same product gives the same bytes and so one shared blob; different products give different
// blobs. For example, 7 passes 7, 1007 and "Panel 7" to make_edid.
std::string edid_hex(std::uint32_t product) {
    return hex_encode(make_edid("JXQ", product, 1000 + product, "Panel " + std::to_string(product)));
}

// The defaults lie far above what the prune tests store, so limits(2) lets only the snapshot count
// take effect and limits(1000, 10) only the event count.
RetentionSettings limits(std::int64_t max_snapshots = 1000, std::int64_t max_events = 5000,
                         std::int64_t retention_days = 30) {
    RetentionSettings settings;
    settings.retention_days = {static_cast<double>(retention_days)};
    settings.max_snapshots = {static_cast<double>(max_snapshots)};
    settings.max_events = {static_cast<double>(max_events)};
    return settings;
}

// Keeps the row order, so comparing the result with a list checks the sorting as well as the
// contents.
std::vector<std::string> ids_of(const Json& rows) {
    std::vector<std::string> ids;
    for (const Json& row : rows) ids.push_back(row.at("id").get<std::string>());
    return ids;
}

// Lists members in the order the object iterates them. Tests compare this with orders that are not
// alphabetical, so they also pin the order in which members are written.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// A second, raw connection to look at and tamper with the file.
struct Raw {
    explicit Raw(const fs::path& path) : db(path.string()) {}
    // Returns the first column of the first row. The marker for an empty result differs from the
    // values tests expect, so a missing row shows up as a failed comparison.
    std::string text(const std::string& sql) {
        auto statement = db.prepare(sql);
        return statement.step() ? std::string(statement.column_text(0)) : std::string("(no row)");
    }
    // Gives -1 when there is no row, which a count(*) or a length cannot return.
    std::int64_t number(const std::string& sql) {
        auto statement = db.prepare(sql);
        return statement.step() ? statement.column_int(0) : -1;
    }
    sqlite::Connection db;
};

// Reads in binary mode so that before and after comparisons see the exact bytes, with no
// line-ending translation.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// GoogleTest builds a new fixture object for each test, so each starts with its own directory. The
// "data" folder in db_path() does not exist at first: Storage has to create it, and a test that
// writes the file before opening a store must create the folder itself.
class StorageTest : public ::testing::Test {
protected:
    fs::path db_path() const { return dir.path() / "data" / "history.sqlite3"; }
    TempDir dir;
};

// ---- opening ----

TEST_F(StorageTest, OpeningCreatesDirectorySchemaAndOwnerOnlyFiles) {
    Storage store(db_path());
    store.set_setting("config", Json::object());  // makes sure the log files exist
    Raw raw(db_path());
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.number("PRAGMA auto_vacuum"), 2);  // incremental
    // The inner query sorts the names before group_concat joins them, which makes the text
    // comparable. The NOT LIKE filter leaves out the tables and indexes SQLite creates for itself.
    EXPECT_EQ(raw.text("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                       "WHERE type IN ('table','index') AND name NOT LIKE 'sqlite_%' ORDER BY name)"),
              "blobs,events,settings,snapshot_saved,snapshots");
    EXPECT_EQ(raw.text("SELECT group_concat(name, ',') FROM pragma_table_info('snapshots')"),
              "id,captured_at,saved_at,fingerprint,source,display_count,body");
    EXPECT_EQ(raw.text("SELECT group_concat(name, ',') FROM pragma_table_info('events')"),
              "id,created_at,body,saved_at");
    EXPECT_EQ(raw.text("SELECT group_concat(name, ',') FROM pragma_index_info('snapshot_saved')"), "saved_at");

    if (on_windows()) {
        // Windows has no modes: the folder's access list lets only the
        // owner in, and the files are reached only through it.
        EXPECT_TRUE(platform::access_limited_to_owner(db_path().parent_path()));
        // The log files are checked by name because SQLite keeps them beside the database: "-wal"
        // for the write-ahead log and "-shm" for its shared index.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            EXPECT_TRUE(fs::exists(db_path().string() + suffix)) << suffix;
        }
        return;
    }
    // The mask keeps the nine permission bits and drops set-id and sticky bits, which this test
    // does not look at.
    auto mode = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777u; };
    EXPECT_EQ(mode(db_path().parent_path()), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const fs::path file = db_path().string() + suffix;
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(mode(file), 0600u) << file;
    }
}

TEST_F(StorageTest, AnExistingFolderKeepsItsMode) {
    if (on_windows()) GTEST_SKIP() << "POSIX file modes; Windows keeps an existing folder's access list as it is";
    // A shared folder such as /tmp, and an ordinary one: neither is tightened
    // for everyone else; the database files are owner-only in both.
    for (const unsigned folder_mode : {01777u, 0755u}) {
        TempDir parent;
        const fs::path folder = parent.path() / "folder";
        fs::create_directory(folder);
        // The mode is set in a separate step with replace because create_directory applies the
        // process umask, which could turn 01777 into something narrower.
        fs::permissions(folder, static_cast<fs::perms>(folder_mode), fs::perm_options::replace);
        const fs::path path = folder / "history.sqlite3";
        {
            Storage store(path);
            store.set_setting("config", Json::object());  // makes sure the log files exist
            // The wider mask 07777 includes the sticky bit, so a store that turned 01777 into 0777
            // would fail here.
            EXPECT_EQ(static_cast<unsigned>(fs::status(folder).permissions()) & 07777u, folder_mode);
            for (const char* suffix : {"", "-wal", "-shm"}) {
                const fs::path file = path.string() + suffix;
                ASSERT_TRUE(fs::exists(file)) << file;
                EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions()) & 0777u, 0600u) << file;
            }
        }
        // Checked again after the store has closed, since closing also touches files in the
        // folder.
        EXPECT_EQ(static_cast<unsigned>(fs::status(folder).permissions()) & 07777u, folder_mode);
    }
}

TEST_F(StorageTest, ReopeningKeepsEverything) {
    const Json snapshot = demo_fixtures()[0];
    {
        // The inner scope destroys this store before the next one opens, so the later reads come
        // from the file and not from the first object's memory.
        Storage store(db_path());
        store.save(snapshot);
        store.set_setting("baseline_id", "demo-0");
        store.add_events(Json::array({{{"kind", "a"}}}));
    }
    Storage store(db_path());
    EXPECT_TRUE(json_equal(*store.load("demo-0"), snapshot));
    EXPECT_EQ(store.get_setting("baseline_id"), Json("demo-0"));
    EXPECT_EQ(store.events().size(), 1u);
}

TEST_F(StorageTest, MigratesEventsTableWithoutSavedAt) {
    // SQLite creates a missing file but not a missing folder, and here the raw connection opens
    // before any Storage has run.
    fs::create_directories(db_path().parent_path());
    {
        Raw raw(db_path());
        // An events table with three columns and two rows, the state that opening a Storage has to
        // upgrade in place.
        raw.db.exec(
            "CREATE TABLE events (id INTEGER PRIMARY KEY, created_at TEXT NOT NULL, body TEXT NOT NULL);"
            "INSERT INTO events(created_at, body) VALUES ('2025-01-01T00:00:00.000+00:00', '{\"kind\": \"old\"}');"
            "INSERT INTO events(created_at, body) VALUES ('2025-01-02T00:00:00.000+00:00', '{\"kind\": \"older\"}');");
    }
    // These two readings bracket the upgrade. The checks below compare them with saved_at as plain
    // strings, which relies on the timestamp text sorting in time order.
    const std::string before = now();
    Storage store(db_path());
    const std::string after = now();

    Raw raw(db_path());
    EXPECT_EQ(raw.text("SELECT group_concat(name, ',') FROM pragma_table_info('events')"),
              "id,created_at,body,saved_at");
    EXPECT_EQ(raw.number("SELECT count(*) FROM events WHERE saved_at IS NULL"), 0);
    // Both old rows get one common saved_at, the time of the upgrade, and not their own created_at
    // from 2025.
    EXPECT_EQ(raw.number("SELECT count(DISTINCT saved_at) FROM events"), 1);
    const std::string saved_at = raw.text("SELECT saved_at FROM events LIMIT 1");
    EXPECT_LE(before, saved_at);
    EXPECT_LE(saved_at, after);
    // The old rows read back as before, and new events get their own time.
    const Json events = store.events();
    // Events come back by row, newest first, so events[1] is the row inserted first, whose kind is
    // "old".
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].at("kind"), "old");
    EXPECT_EQ(events[1].at("created_at"), "2025-01-01T00:00:00.000+00:00");
    // The pause makes the new event's timestamp text differ from the upgrade time; without it both
    // could fall in the same millisecond and the count below would stay at 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    store.add_events(Json::array({{{"kind", "new"}}}));
    EXPECT_EQ(raw.number("SELECT count(DISTINCT saved_at) FROM events"), 2);
}

// ---- fingerprint ----

TEST(Fingerprint, IsTheDigestOfTheCanonicalText) {
    // The input breaks each sorting rule once: display b stands before a, observation z before m,
    // and two observations share the id m so that their relative order can be seen. It also
    // carries the members the digest must leave out.
    const Json snapshot = Json::parse(R"({
        "id": "s1", "captured_at": "2026-01-01T00:00:00.000+00:00", "platform": "p", "source": "live",
        "display_inventory_complete": true,
        "displays": [{"id": "b", "edid_hex": "00ff", "edid": {"big": "tree"}, "settings": {"width": 60.0}},
                     {"id": "a", "name": "\u00e9"}],
        "observations": [{"id": "z", "kind": "k"}, {"id": "m", "kind": "first"}, {"id": "m", "kind": "second"}],
        "coverage": [], "errors": [], "display_sampled_at": "2026-01-01T00:00:00.000+00:00"})");
    const std::string canonical =
        R"({"coverage":[],"display_inventory_complete":true,"displays":[{"id":"a","name":"\u00e9"},)"
        R"({"edid_hex":"00ff","id":"b","settings":{"width":60.0}}],"errors":[],)"
        R"("observations":[{"id":"m","kind":"first"},{"id":"m","kind":"second"},{"id":"z","kind":"k"}],)"
        R"("platform":"p","source":"live"})";
    EXPECT_EQ(fingerprint(snapshot), sha256_hex(canonical));
}

TEST(Fingerprint, IgnoresIdentityTimesOrderAndEdidTreeOnly) {
    const Json base = demo_fixtures()[2];
    const std::string print = fingerprint(base);
    EXPECT_EQ(print.size(), 64u);

    Json moved = base;
    moved["id"] = "other";
    moved["captured_at"] = "2030-01-01T00:00:00.000+00:00";
    moved["display_sampled_at"] = "2030-01-01T00:00:00.000+00:00";
    // Reversing the lists must not matter, because the digest is taken over lists sorted by id.
    std::reverse(moved["displays"].begin(), moved["displays"].end());
    std::reverse(moved["observations"].begin(), moved["observations"].end());
    // Only the decoded tree is cleared. The edid_hex text stays, since it is part of the digest.
    for (Json& display : moved["displays"]) display["edid"] = nullptr;
    EXPECT_EQ(fingerprint(moved), print);

    // Equal as numbers, but written as 60 and 60.0, so the canonical texts and their digests
    // differ. A value that changes its number type counts as a change.
    Json integral = Json::parse(R"({"displays": [{"id": "d", "settings": {"width": 60}}], "observations": []})");
    Json real = Json::parse(R"({"displays": [{"id": "d", "settings": {"width": 60.0}}], "observations": []})");
    EXPECT_NE(fingerprint(integral), fingerprint(real));

    Json changed = base;
    changed["platform"] = "elsewhere";
    EXPECT_NE(fingerprint(changed), print);
    EXPECT_EQ(json_text(base), json_text(demo_fixtures()[2]));  // the input is untouched
}

// ---- saving and loading ----

TEST_F(StorageTest, DemoFixturesRoundTripAndBodiesHoldOnlyDigests) {
    Storage store(db_path());
    const std::vector<Json> fixtures = demo_fixtures();
    for (const Json& snapshot : fixtures) {
        const Json before = snapshot;
        // save() returns the id under which the content is stored and whether a new row was
        // written. Deduplication is off so that each fixture gets its own row whatever its
        // neighbour holds.
        EXPECT_EQ(store.save(snapshot, false), std::make_pair(snapshot.at("id").get<std::string>(), true));
        EXPECT_EQ(json_text(snapshot), json_text(before));  // the caller's snapshot is not changed
    }
    for (const Json& snapshot : fixtures) {
        const std::string id = snapshot.at("id").get<std::string>();
        const auto loaded = store.load(id);
        ASSERT_TRUE(loaded) << id;
        EXPECT_TRUE(json_equal(*loaded, snapshot)) << id;
        Json changed = *loaded;
        changed["platform"] = "changed";
        EXPECT_TRUE(json_equal(*store.load(id), snapshot));  // every call builds a new tree
    }

    Raw raw(db_path());
    const Json body = Json::parse(raw.text("SELECT body FROM snapshots WHERE id='demo-0'"));
    // Parsing the stored text and writing it again compactly must give the same characters, which
    // shows the body is kept in that form with its member order intact.
    EXPECT_EQ(raw.text("SELECT body FROM snapshots WHERE id='demo-0'"), json_text(body, JSON_COMPACT));
    const Json& first = fixtures[0].at("displays")[0];
    const Json& stored = body.at("displays")[0];
    // In the stored body the decoded tree and the hex text give way to one digest, appended as the
    // last member, while the bytes themselves sit in the blobs table.
    EXPECT_FALSE(stored.contains("edid"));
    EXPECT_FALSE(stored.contains("edid_hex"));
    EXPECT_EQ(keys_of(stored).back(), "edid_sha256");
    // The digest covers the decoded bytes, not the hex characters, so upper and lower case hex
    // would lead to the same blob.
    EXPECT_EQ(stored.at("edid_sha256"), sha256_hex(*hex_decode(first.at("edid_hex").get<std::string>())));
    // SQLite's hex() writes upper case, so the fixture's text is raised to match. The cast to
    // unsigned char is needed because toupper is undefined for negative values.
    EXPECT_EQ(raw.text("SELECT hex(data) FROM blobs WHERE sha='" + stored.at("edid_sha256").get<std::string>() + "'"),
              [&] {
                  std::string upper = first.at("edid_hex").get<std::string>();
                  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                  return upper;
              }());
    EXPECT_EQ(raw.text("SELECT group_concat(fingerprint) FROM snapshots WHERE id='demo-3'"),
              fingerprint(fixtures[3]));
    EXPECT_EQ(raw.number("SELECT display_count FROM snapshots WHERE id='demo-0'"),
              static_cast<std::int64_t>(fixtures[0].at("displays").size()));
    // An unknown id gives an empty optional and no exception.
    EXPECT_FALSE(store.load("no-such-id"));
}

TEST_F(StorageTest, StoredIdWinsWhateverTheContentOrDeduplication) {
    Storage store(db_path());
    const Json first = snapshot_with("same", {edid_hex(1)});
    store.save(first);
    for (bool deduplicate : {true, false}) {
        // Everything but the id differs from the first snapshot, yet save() reports the existing
        // id with false and drops the new content. A stored snapshot is therefore not overwritten
        // by a later save with the same id.
        const Json other = snapshot_with("same", {std::nullopt, std::nullopt}, "changed");
        EXPECT_EQ(store.save(other, deduplicate), std::make_pair(std::string("same"), false));
    }
    EXPECT_TRUE(json_equal(*store.load("same"), first));
    EXPECT_EQ(store.metrics().at("snapshots"), 1);
}

TEST_F(StorageTest, DeduplicatesOnlyAgainstTheNewestRow) {
    Storage store(db_path());
    const Json a = snapshot_with("a", {edid_hex(1)});
    const Json b = snapshot_with("b", {edid_hex(2)});
    EXPECT_EQ(store.save(a), std::make_pair(std::string("a"), true));
    // Same content as the newest row, other id and time: not stored.
    Json a_again = with_id(a, "a2");
    a_again["captured_at"] = "2027-01-01T00:00:00.000+00:00";
    a_again["display_sampled_at"] = "2027-01-01T00:00:00.000+00:00";
    // The id returned is "a", the row that already holds this content, and not "a2", which was not
    // stored. A caller must go on with the returned id.
    EXPECT_EQ(store.save(a_again), std::make_pair(std::string("a"), false));
    EXPECT_EQ(store.save(b), std::make_pair(std::string("b"), true));
    // Equal to an older row but not to the newest: stored again.
    EXPECT_EQ(store.save(a_again), std::make_pair(std::string("a2"), true));
    // Without deduplication an equal snapshot is stored.
    EXPECT_EQ(store.save(with_id(a, "a3"), false), std::make_pair(std::string("a3"), true));
    EXPECT_EQ(ids_of(store.history()), (std::vector<std::string>{"a3", "a2", "b", "a"}));
}

TEST_F(StorageTest, EdidBlobsAreSharedAndEmptyOrMissingEdidSurvive) {
    Storage store(db_path());
    const std::string shared = edid_hex(7);
    // Four displays cover the cases: two with the same EDID, one with none, and one whose EDID is
    // present but empty.
    store.save(snapshot_with("one", {shared, shared, std::nullopt, std::string()}));
    store.save(snapshot_with("two", {shared}), false);
    EXPECT_EQ(store.metrics().at("edid_blobs"), 2);  // the shared EDID and the empty byte string

    Raw raw(db_path());
    // The empty EDID has a real row holding a blob of length 0. If it were bound as NULL, length()
    // and typeof() would both answer differently.
    EXPECT_EQ(raw.number("SELECT length(data) FROM blobs WHERE sha='" + sha256_hex(std::string_view()) + "'"), 0);
    EXPECT_EQ(raw.text("SELECT typeof(data) FROM blobs WHERE sha='" + sha256_hex(std::string_view()) + "'"), "blob");

    const Json loaded = *store.load("one");
    EXPECT_EQ(loaded.at("displays")[0].at("edid_hex"), shared);
    EXPECT_EQ(loaded.at("displays")[1].at("edid_hex"), shared);
    // A display without an EDID reads back as null in both members, while an empty one reads back
    // as "" with an object for its tree.
    EXPECT_TRUE(loaded.at("displays")[2].at("edid_hex").is_null());
    EXPECT_TRUE(loaded.at("displays")[2].at("edid").is_null());
    EXPECT_EQ(loaded.at("displays")[3].at("edid_hex"), "");
    EXPECT_TRUE(loaded.at("displays")[3].at("edid").is_object());
    const Json body = Json::parse(raw.text("SELECT body FROM snapshots WHERE id='one'"));
    // The body keeps the two cases apart as well: a null digest means there was no EDID, whereas
    // an empty one has a digest that leads to its blob.
    EXPECT_TRUE(body.at("displays")[2].at("edid_sha256").is_null());
}

TEST_F(StorageTest, MissingBlobLoadsWithoutEdid) {
    Storage store(db_path());
    store.save(snapshot_with("s", {edid_hex(3)}));
    // The temporary Raw closes its connection at the end of this statement. The body still names
    // its digest, but no blob answers to it, and load() then treats the display as having no EDID.
    Raw(db_path()).db.exec("DELETE FROM blobs");
    const Json loaded = *store.load("s");
    EXPECT_TRUE(loaded.at("displays")[0].at("edid_hex").is_null());
    EXPECT_TRUE(loaded.at("displays")[0].at("edid").is_null());
}

TEST_F(StorageTest, StoredBodyThatFailsNormalisationFailsLoadWithTheValueError) {
    struct Case {
        std::string sql;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"UPDATE snapshots SET body=json_set(body, '$.displays[0].status', 'active')", "Invalid connection status"},
        {"UPDATE snapshots SET body=json_set(body, '$.source', 'elsewhere')", "Unknown snapshot source"},
        {"UPDATE snapshots SET body=json_remove(body, '$.displays')", "Snapshot needs at most 64 display records"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own database, in case0, case1 and case2, because the SQL damages the
        // row for good.
        const fs::path path = dir.path() / ("case" + std::to_string(n++)) / "history.sqlite3";
        Storage store(path);
        store.save(snapshot_with("s", {edid_hex(3)}));
        Raw(path).db.exec(c.sql);
        try {
            // load() normalises the stored body again, so the damage surfaces here. The message
            // must be the validation text alone, with no storage prefix.
            store.load("s");
            ADD_FAILURE() << "no error for " << c.sql;
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(StorageTest, HistoryIsNewestFirstWithFourMembers) {
    Storage store(db_path());
    for (const Json& snapshot : demo_fixtures()) store.save(snapshot, false);
    // With six fixtures stored in the order demo-0 to demo-5, a limit of 3 gives 5, 4 and 3.
    const Json rows = store.history(3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(ids_of(rows), (std::vector<std::string>{"demo-5", "demo-4", "demo-3"}));
    EXPECT_EQ(keys_of(rows[0]), (std::vector<std::string>{"id", "captured_at", "source", "display_count"}));
    EXPECT_EQ(rows[0].at("source"), "demo");
    EXPECT_TRUE(rows[0].at("display_count").is_number_integer());
    // Without an argument the limit is at least six, so nothing is cut off here.
    EXPECT_EQ(store.history().size(), 6u);
}

// The catalog adds what a reader picks a snapshot by: the displays' names
// and whether the evidence is the demo's, also after an export was imported
// again (platform kept) or its displays were renamed into another record.
TEST_F(StorageTest, CatalogNamesTheDisplaysAndMarksDemoEvidence) {
    struct Case {
        const char* id;
        const char* platform;
        const char* provenance;
        std::optional<std::string> original;  // metadata.original_provenance
        bool simulated;
    };
    // The last two "linux" cases show what decides the flag. "moved" and "imported-live" are both
    // imported on the same platform and differ in original_provenance alone: "demo" gives true,
    // "os" gives false. "moved" also shows that the platform name is not needed for a true result.
    const std::vector<Case> cases = {
        {"demo-row", "demo", "demo", std::nullopt, true},
        {"reimported", "demo", "imported", "demo", true},
        {"moved", "linux", "imported", "demo", true},
        {"observed", "linux", "os", std::nullopt, false},
        {"imported-live", "linux", "imported", "os", false},
    };
    Storage store(db_path());
    for (const Case& c : cases) {
        Json row = demo_fixtures().front();
        set_member(row, "id", c.id);
        set_member(row, "platform", c.platform);
        for (Json& display : row.at("displays")) {
            set_member(display, "provenance", c.provenance);
            // The metadata object is replaced as a whole, so nothing the fixture already held
            // there can influence the flag.
            Json metadata = Json::object();
            if (c.original) append_member(metadata, "original_provenance", *c.original);
            set_member(display, "metadata", std::move(metadata));
        }
        store.save(row, false);
    }
    const Json rows = store.catalog(100);
    ASSERT_EQ(rows.size(), cases.size());
    std::vector<std::string> names;
    // A named copy keeps the displays alive during the loop. Looping directly over a member of the
    // temporary vector would, before C++23, read destroyed data.
    const Json first = demo_fixtures().front();
    for (const Json& display : first.at("displays")) names.push_back(display.at("name").get<std::string>());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Rows come newest first and cases were saved in list order, so the index runs backwards:
        // with five cases, row 0 belongs to cases[4], "imported-live".
        const Case& c = cases[cases.size() - 1 - i];  // newest first
        const Json& row = rows[i];
        SCOPED_TRACE(c.id);
        EXPECT_EQ(keys_of(row), (std::vector<std::string>{"id", "captured_at", "source", "display_count", "names",
                                                          "simulated"}));
        EXPECT_EQ(row.at("id"), c.id);
        EXPECT_EQ(row.at("names"), Json(names));
        EXPECT_EQ(row.at("simulated"), c.simulated);
    }
    EXPECT_EQ(store.catalog(2).size(), 2u);
}

// ---- settings and events ----

TEST_F(StorageTest, SettingsStoreJsonTextAndReplace) {
    Storage store(db_path());
    // A missing key gives an empty optional, or the fallback when one is passed.
    EXPECT_FALSE(store.get_setting("config"));
    EXPECT_EQ(store.get_setting("config", Json(5)), Json(5));
    const Json value = Json::parse(R"({"poll_seconds": 60.0, "b": [1, true, null], "a": "\u00e9"})");
    store.set_setting("config", value);
    // A stored null is not the same as a missing key: the read below returns an optional that
    // holds a JSON null.
    store.set_setting("baseline_id", nullptr);
    // Comparing the texts instead of the values also catches a lost 60.0 or a changed member
    // order.
    EXPECT_EQ(json_text(*store.get_setting("config")), json_text(value));
    EXPECT_TRUE(store.get_setting("baseline_id")->is_null());
    EXPECT_EQ(Raw(db_path()).text("SELECT value FROM settings WHERE key='config'"),
              R"({"poll_seconds": 60.0, "b": [1, true, null], "a": "\u00e9"})");
    // Setting a key again replaces the whole value; the old members are not merged into the empty
    // object.
    store.set_setting("config", Json::object());
    EXPECT_EQ(*store.get_setting("config"), Json::object());
}

TEST_F(StorageTest, EventsComeBackNewestFirstWithRowIdAndTime) {
    Storage store(db_path());
    // The first event brings its own "id" member, to show which id a reader gets. The time
    // argument applies to both events of the call.
    store.add_events(Json::parse(R"([{"kind": "first", "id": "body-id", "title": "t"}, {"kind": "second"}])"),
                     "2026-10-27T09:00:00.000+00:00");
    const std::string before = now();
    store.add_events(Json::parse(R"([{"kind": "third"}])"), std::string());  // empty: the storing time
    // An empty list is accepted and adds no row, as the count of three below confirms.
    store.add_events(Json::array());

    const Json events = store.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].at("kind"), "third");
    EXPECT_LE(before, events[0].at("created_at").get<std::string>());
    // The row id takes the place of the event's own id, in the same position, and created_at is
    // appended at the end.
    EXPECT_EQ(json_text(events[2]),
              R"({"kind": "first", "id": 1, "title": "t", "created_at": "2026-10-27T09:00:00.000+00:00"})");
    EXPECT_EQ(json_text(events[1]), R"({"kind": "second", "id": 2, "created_at": "2026-10-27T09:00:00.000+00:00"})");
    for (const Json& event : events) EXPECT_FALSE(event.contains("saved_at"));
    EXPECT_EQ(store.events(1).size(), 1u);
    // The stored body still has "body-id": the row id and the time are put in when events are
    // read, not when they are written.
    EXPECT_EQ(Raw(db_path()).text("SELECT body FROM events WHERE id=1"),
              R"({"kind": "first", "id": "body-id", "title": "t"})");
}

TEST_F(StorageTest, HasEventsLooksForTheSnapshotIdOnly) {
    Storage store(db_path());
    // The second id appears only in a title and the second event has a null snapshot_id, so a
    // search through the whole body text, or a null taken for an empty id, would give a wrong hit
    // below.
    store.add_events(Json::parse(R"([{"kind": "a", "snapshot_id": "demo-1", "title": "demo-2"},
                                     {"kind": "b", "snapshot_id": null}])"));
    EXPECT_TRUE(store.has_events("demo-1"));
    EXPECT_FALSE(store.has_events("demo-2"));  // only in another member
    // A prefix of a stored id does not match; ids are compared whole.
    EXPECT_FALSE(store.has_events("demo"));
    EXPECT_FALSE(store.has_events(""));
}

// ---- every write is one transaction ----

TEST_F(StorageTest, FailingWritesLeaveNothingBehind) {
    Storage store(db_path());
    // The first display's blob is written before the second display fails.
    Json bad = snapshot_with("bad", {edid_hex(1), edid_hex(2)});
    // The text is broken after normalising, so save() itself has to decode "zz" and fail there.
    bad["displays"][1]["edid_hex"] = "zz";
    EXPECT_THROW(store.save(bad), ValueError);
    // A NaN in the third event fails after two rows were written.
    Json events = Json::array({{{"kind", "a"}}, {{"kind", "b"}}, {{"kind", "c"}, {"value", NAN}}});
    // NaN has no JSON form, so writing the body text throws, and the two rows already inserted by
    // this call must go as well.
    EXPECT_THROW(store.add_events(events), ValueError);
    EXPECT_THROW(store.set_setting("x", Json(NAN)), ValueError);

    Raw raw(db_path());
    EXPECT_EQ(raw.number("SELECT count(*) FROM blobs"), 0);
    EXPECT_EQ(raw.number("SELECT count(*) FROM snapshots"), 0);
    EXPECT_EQ(raw.number("SELECT count(*) FROM events"), 0);
    EXPECT_EQ(raw.number("SELECT count(*) FROM settings"), 0);
    // The store is usable afterwards.
    EXPECT_TRUE(store.save(snapshot_with("good", {edid_hex(1)})).second);
}

TEST_F(StorageTest, TransactionGroupsWritesAndNestedFailuresUndoOnlyTheirPart) {
    Storage store(db_path());
    {
        // Destroying a Transaction without commit() rolls it back, including the writes of save()
        // and add_events(), which join the open transaction and do not commit on their own.
        Storage::Transaction transaction(store);
        store.save(snapshot_with("dropped", {edid_hex(1)}));
        store.add_events(Json::array({{{"kind", "dropped"}}}));
    }  // no commit: all gone
    EXPECT_EQ(store.metrics().at("snapshots"), 0);
    EXPECT_EQ(store.metrics().at("edid_blobs"), 0);
    EXPECT_TRUE(store.events().empty());

    // transaction() commits when the callback returns and hands its value back, here 3.
    const int count = store.transaction([&] {
        store.save(snapshot_with("kept-1", {edid_hex(1)}));
        Json bad = snapshot_with("bad", {edid_hex(2), edid_hex(3)});
        bad["displays"][1]["edid_hex"] = "zz";
        EXPECT_THROW(store.save(bad), ValueError);  // undoes its own blob only
        store.save(snapshot_with("kept-2", {edid_hex(4)}));
        store.add_events(Json::array({{{"kind", "kept"}}}));
        return 3;
    });
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ids_of(store.history()), (std::vector<std::string>{"kept-2", "kept-1"}));
    // The blobs of products 1 and 4 remain. Product 2 was written by the failed save and undone
    // with it, although the surrounding transaction went on and committed.
    EXPECT_EQ(store.metrics().at("edid_blobs"), 2);
    EXPECT_EQ(store.events().size(), 1u);

    // An exception that leaves the callback rolls everything back and reaches the caller
    // unchanged.
    EXPECT_THROW(store.transaction([&] {
        store.save(snapshot_with("gone", {}));
        throw std::runtime_error("caller failed");
    }),
                 std::runtime_error);
    EXPECT_FALSE(store.load("gone"));
}

TEST_F(StorageTest, OtherThreadsWaitForAnOpenTransaction) {
    Storage store(db_path());
    std::atomic<bool> saved{false};
    // Declared outside the block because it must be joined after the transaction has ended.
    // Joining inside would hang, as the thread waits for the transaction and the transaction would
    // wait for the join.
    std::thread other;
    {
        Storage::Transaction transaction(store);
        store.save(snapshot_with("first", {}));
        other = std::thread([&] {
            // This snapshot has the same content as "first", so with deduplication on it would not
            // get a row and the final check would fail.
            store.save(snapshot_with("second", {}), false);
            saved = true;
        });
        // Gives the other thread time to reach save(). If it starts late the check below still
        // passes, so a slow machine cannot cause a false failure.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(saved.load());
        transaction.commit();
    }
    other.join();
    EXPECT_EQ(ids_of(store.history()), (std::vector<std::string>{"second", "first"}));
}

TEST_F(StorageTest, ConcurrentCallsFromManyThreads) {
    Storage store(db_path());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
                // Since i % 3 yields products 0, 1 and 2, the 100 snapshots share three blobs.
                // Deduplication is off because threads often save equal content one after the
                // other, and those rows must count too.
                store.save(snapshot_with(id, {edid_hex(static_cast<std::uint32_t>(i % 3))}), false);
                store.add_events(Json::array({{{"id", id}}}));
                store.history(10);
                store.load(id);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Four threads with 25 rounds each and ids such as "t2-17" make 100 distinct snapshots and as
    // many events.
    EXPECT_EQ(store.metrics().at("snapshots"), 100);
    EXPECT_EQ(store.metrics().at("edid_blobs"), 3);
    EXPECT_EQ(store.events(1000).size(), 100u);
}

// ---- pruning ----

class PruneTest : public StorageTest {
protected:
    void SetUp() override { store = std::make_unique<Storage>(db_path()); }
    // The snapshots differ only in their id, so deduplication must be off; otherwise the second
    // would be taken for the first and not be stored.
    void save_all(const std::vector<std::string>& ids) {
        for (const std::string& id : ids) store->save(snapshot_with(id, {edid_hex(1)}), false);
    }
    std::vector<std::string> stored() { return ids_of(store->history(100000)); }
    // Moves saved_at back to the year 2000 through a separate connection, beyond any retention
    // period used here. The condition is pasted into the SQL, so "1" selects every row of the
    // table.
    void age(const std::string& table, const std::string& where) {
        Raw(db_path()).db.exec("UPDATE " + table + " SET saved_at='2000-01-01T00:00:00.000+00:00' WHERE " + where);
    }
    // As a member of the derived class it is destroyed before the fixture's directory, so the
    // database closes while its folder still exists.
    std::unique_ptr<Storage> store;
};

TEST_F(PruneTest, KeepsTheNewestRowsWithoutPins) {
    save_all({"a", "b", "c", "d", "e"});
    // The rows were saved moments ago, so the 30-day period removes nothing and the count alone
    // decides.
    store->prune(limits(2));
    EXPECT_EQ(stored(), (std::vector<std::string>{"e", "d"}));
}

TEST_F(PruneTest, PinsSurviveAnyCountAndAge) {
    save_all({"p1", "x1", "p2", "x2", "p3", "x3", "cur", "x4", "x5"});
    store->set_setting("baseline_id", "p1");
    store->set_setting("baseline_demo_id", "p2");
    store->set_setting("BASELINE_LIVE_ID", "p3");  // LIKE ignores ASCII case
    age("snapshots", "1");                          // everything is older than the retention period
    // The second argument pins "cur" for this call in addition to the three baseline settings.
    // Four rows stay although the limit is 2 and all are too old: pins override both rules, and no
    // unpinned row finds room beside them.
    store->prune(limits(2, 5000, 1), "cur");
    EXPECT_EQ(stored(), (std::vector<std::string>{"cur", "p3", "p2", "p1"}));
}

TEST_F(PruneTest, PinsCountOnlyWhenStoredAndOnlyOnce) {
    save_all({"a", "b", "c", "d", "e", "f"});
    store->set_setting("baseline_id", "a");
    store->set_setting("baseline_demo_id", "a");        // the same snapshot twice
    store->set_setting("baseline_live_id", "deleted");  // names nothing stored
    store->set_setting("baseline_import_id", "");       // empty pins nothing
    store->set_setting("baseline_x_id", nullptr);
    store->set_setting("baselines", "b");  // not a baseline key
    // The one valid pin, "a", takes one of the three places, and "f" and "e" fill the others. Had
    // "a" counted twice, or "deleted" counted at all, "e" would be gone. The empty id passed here
    // pins nothing either.
    store->prune(limits(3), "");
    EXPECT_EQ(stored(), (std::vector<std::string>{"f", "e", "a"}));
}

TEST_F(PruneTest, OldRowsGoByAgeAndNewOnesStay) {
    save_all({"old1", "new1", "old2", "new2"});
    // The old rows are mixed in between the new ones, so the result shows that each row's own
    // saved_at decides, not its position.
    age("snapshots", "id LIKE 'old%'");
    store->prune(limits(1000, 5000, 30));
    EXPECT_EQ(stored(), (std::vector<std::string>{"new2", "new1"}));
}

TEST_F(PruneTest, EventsGoByCountAndAgeAndAreNotPinned) {
    Json events = Json::array();
    // Each event refers to the snapshot that is pinned below, to show that the pin does not extend
    // to its events.
    for (int i = 0; i < 25; ++i) events.push_back({{"n", i}, {"snapshot_id", "pinned"}});
    store->add_events(events);
    save_all({"pinned"});
    store->set_setting("baseline_id", "pinned");
    // Row ids run from 1 to 25, so keeping ten leaves 16 to 25.
    store->prune(limits(1000, 10));
    std::vector<std::int64_t> ids;
    for (const Json& event : store->events(100)) ids.push_back(event.at("id").get<std::int64_t>());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{25, 24, 23, 22, 21, 20, 19, 18, 17, 16}));
    // The five newest by id become the oldest by saved_at. They go although the count is within
    // its limit, which shows that age is judged apart from the count.
    age("events", "id > 20");
    store->prune(limits(1000, 10));
    EXPECT_EQ(store->events(100).size(), 5u);  // 16 to 20
}

TEST_F(PruneTest, BlobsGoWithTheirLastSnapshot) {
    const std::string shared = edid_hex(1);
    const std::string lone = edid_hex(2);
    store->save(snapshot_with("a", {shared, lone}));
    store->save(snapshot_with("b", {shared}));
    store->save(snapshot_with("c", {std::nullopt}));
    EXPECT_EQ(store->metrics().at("edid_blobs"), 2);
    store->prune(limits(2));  // "a" goes, and the blob only it used
    EXPECT_EQ(store->metrics().at("edid_blobs"), 1);
    EXPECT_EQ(store->load("b")->at("displays")[0].at("edid_hex"), shared);
    // Its content equals that of "c", the newest row, so deduplication has to be off for it to be
    // stored.
    store->save(snapshot_with("d", {std::nullopt}), false);
    // The limit of 2 keeps "d" and "c", neither with an EDID. "b" was the last snapshot using the
    // shared blob, so that blob goes too.
    store->prune(limits(2));
    EXPECT_EQ(store->metrics().at("edid_blobs"), 0);
    EXPECT_EQ(store->metrics().at("snapshots"), 2);
}

TEST_F(PruneTest, TheLatestImportIsCountedApartAndOlderImportsGoFirst) {
    // Live rows, an older import, another live row, then the latest import
    // (marked by its first row), oldest first.
    save_all({"l1", "l2", "l3"});
    const auto save_imported = [&](const std::vector<std::string>& ids) {
        // Passing true to normalize_snapshot makes the row an imported one, which is the only
        // difference from what save_all() stores.
        for (const std::string& id : ids) store->save(normalize_snapshot(snapshot_with(id, {edid_hex(1)}), true), false);
    };
    save_imported({"o1", "o2"});
    save_all({"l4"});
    save_imported({"n1", "n2", "n3", "n4"});
    // The setting holds the id of the import's first row; the imported rows from there on, n1 to
    // n4, form the latest import.
    store->set_setting(LATEST_IMPORT_SETTING, "n1");
    const std::vector<std::string> latest = {"n4", "n3", "n2", "n1"};

    struct Case {
        std::int64_t max_snapshots;
        std::vector<std::string> others;  // what stays besides the latest import, newest first
    };
    // Ten rows are stored, four of them in the latest import, and the limit applies to the other
    // six. With a limit of 5 the row to go is o1, although l1 is older, because older imports go
    // before live rows.
    const Case cases[] = {
        {7, {"l4", "o2", "o1", "l3", "l2", "l1"}},  // under the limit: nothing goes
        {5, {"l4", "o2", "l3", "l2", "l1"}},        // the oldest imported row goes first
        {4, {"l4", "l3", "l2", "l1"}},              // then every older import, before any live row
        {2, {"l4", "l3"}},                          // the latest import stays whole, though over the limit
    };
    // The cases run on one store and each starts from what the last one left, so their limits have
    // to fall from case to case.
    for (const Case& c : cases) {
        store->prune(limits(c.max_snapshots));
        std::vector<std::string> expected = latest;
        expected.insert(expected.end(), c.others.begin(), c.others.end());
        EXPECT_EQ(stored(), expected) << "max_snapshots " << c.max_snapshots;
    }

    // A pin inside the latest import does not reduce what else is kept; one
    // outside it does. Without the marker the import is counted like any row.
    store->set_setting("baseline_import_id", "n2");
    store->set_setting("baseline_live_id", "l3");
    // Outside the latest import the limit of 2 is used by the pinned l3 and by l4. If the pin on
    // n2 took a place as well, l4 would have been removed.
    store->prune(limits(2));
    EXPECT_EQ(stored(), (std::vector<std::string>{"n4", "n3", "n2", "n1", "l4", "l3"}));
    store->set_setting(LATEST_IMPORT_SETTING, nullptr);
    // With the marker cleared, n1, n3 and n4 are ordinary older imports and go first, although
    // they are newer than l4. The pins n2 and l3 stay and l4 fills the third place.
    store->prune(limits(3));
    EXPECT_EQ(stored(), (std::vector<std::string>{"n2", "l4", "l3"}));
}

TEST_F(PruneTest, NeedsTheRetentionKeys) {
    // Pruning takes the three limits together; a configuration object, which
    // may lack some of them, is not accepted at all.
    static_assert(!std::is_invocable_v<decltype(&Storage::prune), Storage&, const Json&,
                                       const std::optional<std::string>&>);
    // Nor may a Json turn into the settings implicitly, which would let a configuration object in
    // by another way.
    static_assert(!std::is_convertible_v<Json, RetentionSettings>);
    save_all({"a", "b", "c"});
    store->prune(limits(2));
    EXPECT_EQ(stored(), (std::vector<std::string>{"c", "b"}));
}

// ---- metrics and closing ----

TEST_F(StorageTest, StorageBytesCountsTheLogFiles) {
    Storage store(db_path());
    for (const Json& snapshot : demo_fixtures()) store.save(snapshot, false);
    // Neither this file nor the directory below, whose name begins like the database's, may add to
    // the byte count.
    std::ofstream(db_path().parent_path() / "unrelated.txt") << "not counted";
    fs::create_directory(db_path().string() + "-dir");  // not a regular file

    std::int64_t expected = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const fs::path file = db_path().string() + suffix;
        ASSERT_TRUE(fs::exists(file)) << file;
        expected += static_cast<std::int64_t>(fs::file_size(file));
    }
    // The log must hold something, or a count that left it out could still come close to the
    // expected sum.
    EXPECT_GT(fs::file_size(db_path().string() + "-wal"), 0u);
    const Json metrics = store.metrics();
    EXPECT_EQ(keys_of(metrics), (std::vector<std::string>{"snapshots", "edid_blobs", "storage_bytes"}));
    EXPECT_EQ(metrics.at("snapshots"), 6);
    // The sizes were read just before metrics() ran, so this also requires that metrics() does not
    // make the files grow.
    EXPECT_EQ(metrics.at("storage_bytes"), expected);
    EXPECT_GT(expected, static_cast<std::int64_t>(fs::file_size(db_path())));
}

TEST_F(StorageTest, NothingFollowsClose) {
    Storage store(db_path());
    store.close();
    // A second close must be harmless, so that an owner may close early and still let the
    // destructor run.
    store.close();
    EXPECT_THROW(store.history(), std::runtime_error);
    EXPECT_THROW(store.save(snapshot_with("s", {})), std::runtime_error);
    // The braces matter: written with parentheses, this statement would declare a new variable
    // called store and not open a transaction on the existing one.
    EXPECT_THROW(Storage::Transaction{store}, std::runtime_error);
}

// ---- bad input ----

std::string error_of(const std::function<void()>& fn) {
    // Turns the outcome into text, so a test can search it and a forked child can send it through
    // a pipe. The ValueError handler stands first to keep its prefix whatever that type derives
    // from. Other exception types pass through.
    try {
        fn();
    } catch (const ValueError& e) {
        return std::string("ValueError: ") + e.what();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST_F(StorageTest, DirectoryThatCannotBeCreated) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the store opens.
    std::ofstream(dir.path() / "blocker") << "a file where a directory should be";
    // The path runs through a regular file, so creating the folders must fail, and the error has
    // to name the component in the way.
    const fs::path path = dir.path() / "blocker" / "data" / "history.sqlite3";
    const std::string message = error_of([&] { Storage store(path); });
    EXPECT_NE(message.find("blocker"), std::string::npos) << message;
    EXPECT_NE(message, "(no error)");
    EXPECT_EQ(file_bytes(dir.path() / "blocker"), "a file where a directory should be");
}

TEST_F(StorageTest, FileThatIsNotADatabase) {
    fs::create_directories(db_path().parent_path());
    const std::string junk(4096, 'x');
    std::ofstream(db_path(), std::ios::binary) << junk;
    const std::string message = error_of([&] { Storage store(db_path()); });
    EXPECT_NE(message.find("history.sqlite3"), std::string::npos) << message;
    // This is SQLite's own wording, so the message must carry the library's text as well as the
    // file name.
    EXPECT_NE(message.find("file is not a database"), std::string::npos) << message;
    // Opening must not overwrite or truncate a file it cannot read as a database.
    EXPECT_EQ(file_bytes(db_path()), junk);
}

#ifndef _WIN32
// Runs fn in a child process under an unprivileged user (root ignores file
// modes) and returns what it wrote.
std::string run_unprivileged(const std::function<std::string()>& fn) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string out;
        // The group is changed before the user, because after setuid the process would no longer
        // have the right to change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            out = "(cannot drop privileges)";
        } else {
            // No exception may leave the child, or it would unwind into the test runner and carry
            // on as a second copy of it.
            try {
                out = fn();
            } catch (...) {
                out = "(unexpected exception)";
            }
        }
        (void)!write(fds[1], out.data(), out.size());
        // _exit ends the child without running exit handlers or flushing stdio buffers inherited
        // from the parent, which would otherwise print pending output twice.
        _exit(0);
    }
    // The parent has to close its copy of the write end, or the read loop below would never see
    // the end of the data.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}
#endif

TEST_F(StorageTest, ReadOnlyDatabase) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a forked child under another user and POSIX file modes";
#else
    {
        Storage store(db_path());
        store.save(snapshot_with("kept", {edid_hex(1)}));
    }  // closing checkpoints the log into the file and removes it
    ASSERT_FALSE(fs::exists(db_path().string() + "-wal"));
    const std::string before = file_bytes(db_path());
    // Both folders are opened to everyone so that the other user can reach the file and create
    // files beside it. That leaves the mode of the database file as the only obstacle.
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
    fs::permissions(db_path().parent_path(), fs::perms::all, fs::perm_options::replace);
    fs::permissions(db_path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);

    // The error text is made inside the child and comes back through the pipe, since an exception
    // cannot cross from one process to the other.
    const std::string message = run_unprivileged([&] { return error_of([&] { Storage store(db_path()); }); });
    EXPECT_NE(message.find("history.sqlite3"), std::string::npos) << message;
    EXPECT_NE(message.find("read-only"), std::string::npos) << message;
    EXPECT_EQ(file_bytes(db_path()), before);
#endif
}

// ---- durability ----

// A child saves snapshots and events without pause and reports each call
// after it returned; it is killed mid-run. Every reported row must be there.
TEST_F(StorageTest, CommittedWritesSurviveSigkill) {
#ifdef _WIN32
    GTEST_SKIP() << "kills a forked writer with SIGKILL: POSIX only";
#else
    const std::vector<Json> fixtures = demo_fixtures();
    std::set<std::string> saved;
    std::set<std::int64_t> events;
    // The number the next round starts from, one past the highest event number reported so far.
    int sequence = 0;
    for (int round = 0; round < 3; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            try {
                Storage store(db_path());
                // The loop has no end of its own: the child runs until it is killed or a call
                // fails.
                for (int i = sequence;; ++i) {
                    // The round is part of the id because a killed child may have stored an i it
                    // did not report, and the next round can use that number again.
                    const std::string id = "r" + std::to_string(round) + "-" + std::to_string(i);
                    store.save(with_id(fixtures[static_cast<std::size_t>(i) % fixtures.size()], id), false);
                    const std::string saved_line = "S " + id + "\n";
                    // Written straight to the pipe and only after save() has returned, so a line
                    // that reaches the parent stands for a finished call.
                    if (write(fds[1], saved_line.data(), saved_line.size()) < 0) _exit(3);
                    // Both events go in with one call and get numbers that cannot collide: i = 4
                    // gives 4 and -5, and i = 0 gives 0 and -1.
                    store.add_events(Json::array({{{"n", i}, {"kind", "first"}}, {{"n", -i - 1}, {"kind", "second"}}}));
                    const std::string event_line = "E " + std::to_string(i) + "\n";
                    if (write(fds[1], event_line.data(), event_line.size()) < 0) _exit(3);
                }
            } catch (...) {
                (void)!write(fds[1], "X\n", 2);
            }
            // Reached only after an exception. The normal exit status then fails the check for
            // death by signal.
            _exit(2);
        }
        // Without this the parent would hold the pipe open itself and fgets would not reach the
        // end after the child's death.
        close(fds[1]);
        FILE* in = fdopen(fds[0], "r");
        char line[256];
        int reports = 0;
        // The three rounds stop after 150, 247 and 344 reports, so the kills fall at different
        // points of the run.
        const int kill_after = 150 + round * 97;
        bool killed = false;
        // Reading goes on after the kill until the pipe is empty, because lines still in it report
        // calls that had returned.
        while (fgets(line, sizeof line, in)) {
            std::string text(line);
            ASSERT_NE(text, "X\n") << "the child failed";
            // Cuts off the two leading characters and the newline: "S r0-12\n" has 8 characters,
            // and the 5 from position 2 are "r0-12".
            if (text.rfind("S ", 0) == 0) saved.insert(text.substr(2, text.size() - 3));
            if (text.rfind("E ", 0) == 0) {
                const int n = std::stoi(text.substr(2));
                events.insert(n);
                events.insert(-n - 1);
                sequence = std::max(sequence, n + 1);
            }
            if (++reports == kill_after && !killed) {
                // SIGKILL cannot be caught, so the child closes nothing and the log stays as it
                // was. This covers the death of the process, not a loss of power.
                kill(pid, SIGKILL);
                killed = true;
            }
        }
        fclose(in);
        int status = 0;
        waitpid(pid, &status, 0);
        // Makes sure the child was still writing when it was stopped and had not ended by itself.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }

    // Opened in the parent only after the last child is gone, so this open has to recover what the
    // killed writer left in the log.
    Storage store(db_path());
    Raw raw(db_path());
    EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
    std::set<std::string> stored;
    for (const Json& row : store.history(1000000)) stored.insert(row.at("id").get<std::string>());
    // The check goes one way only. A child can die between the commit and its report, so the store
    // may hold rows that were not reported.
    for (const std::string& id : saved) EXPECT_TRUE(stored.count(id)) << id;
    std::set<std::int64_t> stored_events;
    for (const Json& event : store.events(1000000)) stored_events.insert(event.at("n").get<std::int64_t>());
    for (std::int64_t n : events) EXPECT_TRUE(stored_events.count(n)) << n;
    // Guards against a run that proves little. Saves and events are reported in turn, so the kill
    // points alone account for at least 75, 124 and 172 saves.
    EXPECT_GE(saved.size(), 200u);
    // Every stored row is whole: it loads and normalises.
    for (const std::string& id : stored) ASSERT_TRUE(store.load(id)) << id;
#endif
}

}  // namespace
}  // namespace corvane
