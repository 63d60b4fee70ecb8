/*
 * Checks session import and export through Application, each test with a history file in its own
 * temporary folder. An import takes a JSON body with an encoding and a content text, and the view
 * it returns shows the resulting replay position, baseline and events. Live rows come from a
 * FakeCollector whose Script the test shares with the core, so once a core has used it the tests
 * change it under its mutex. Where a history file is opened more than once, the earlier
 * Application or Storage is closed or leaves scope before the next one opens it.
 */
#include <gtest/gtest.h>

#include "app.h"
#include "demo.h"
#include "models.h"
#include "storage.h"
#include "support/core_fakes.h"
#include "support/paths.h"
#include "util/encoding.h"
#include "util/errors.h"
#include "util/json_text.h"

namespace corvane {
namespace {

// Gives the outcome of an import as one text, so that refusals and successes fit the same table.
// Only ValueError is turned into text; an exception of another type escapes and fails the test.
std::string import_error(Application& app, const Json& body) {
    try {
        app.import_data(body);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "(imported)";
}

Json hex_body(std::string content) { return Json{{"encoding", "hex"}, {"content", std::move(content)}}; }

TEST(ApplicationImport, MessagesAndEncodings) {
    test::TempDir dir;
    Application app(dir.path() / "h.sqlite3");
    const std::string edid = hex_encode(make_edid());
    std::string spaced;
    // Each step takes the two digits of one byte. The remainder is 30 at every sixteenth byte (i =
    // 30, 62, ...), so the text has lines of 16 bytes, with spaces between the others.
    for (std::size_t i = 0; i < edid.size(); i += 2) spaced += edid.substr(i, 2) + (i % 32 == 30 ? "\n" : " ");
    const Bytes bytes = make_edid();
    const std::string b64 = base64_encode(bytes);
    // The cases run in order against one core, so the imports at the end also show that earlier
    // refusals leave it usable. Some pairs mark a boundary: 32768 bytes of hex are accepted and
    // 32769 refused, and whitespace may separate whole bytes, as in spaced, but not the two digits
    // of one, as in "0 0". Base64 with a line break inside is refused.
    const std::pair<Json, const char*> cases[] = {
        {Json::array(), "Import requires text content and an encoding"},
        {Json{{"encoding", "hex"}}, "Import requires text content and an encoding"},
        {Json{{"encoding", "hex"}, {"content", 5}}, "Import requires text content and an encoding"},
        {Json{{"encoding", "xml"}, {"content", "x"}}, "Encoding must be json, hex, or base64"},
        {Json{{"content", "x"}}, "Encoding must be json, hex, or base64"},
        {hex_body("0"), "Invalid EDID encoding"},
        {hex_body("0 0"), "Invalid EDID encoding"},
        {hex_body(std::string(32769 * 2, 'a')), "EDID exceeds 32 KiB"},
        {Json{{"encoding", "base64"}, {"content", b64.substr(0, 40) + "\n" + b64.substr(40)}}, "Invalid EDID encoding"},
        {Json{{"encoding", "json"}, {"content", "{\"displays\": 3}"}}, "Snapshot needs at most 64 display records"},
        {Json{{"encoding", "json"}, {"content", "{\"a\": 1}"}},
         "Expected a Corvane session with format corvane-session and version 1"},
        {Json{{"encoding", "json"}, {"content", "{"}}, "Invalid JSON: syntax error at line 1 column 2"},
        {hex_body(spaced), "(imported)"},
        {hex_body(std::string(32768 * 2, 'a')), "(imported)"},
        {Json{{"encoding", "base64"}, {"content", b64}}, "(imported)"},
    };
    // The body is cut to 120 characters in the failure message, because the largest cases hold
    // over 65000 digits.
    for (const auto& [body, message] : cases) EXPECT_EQ(import_error(app, body), message) << json_text(body).substr(0, 120);
}

TEST(ApplicationImport, RawEdidBecomesOneImportedDisplay) {
    test::TempDir dir;
    Application app(dir.path() / "h.sqlite3");
    Json body = hex_body("");
    // Longer than a display name may be: of these 300 characters the first 200 are kept.
    body["filename"] = std::string(300, 'n');
    const Json view = app.import_data(body);
    EXPECT_EQ(view.at("mode"), "import");
    EXPECT_EQ(view.at("monitoring"), false);
    const Json& display = view.at("snapshot").at("displays").at(0);
    EXPECT_EQ(display.at("id"), "imported-profile");
    EXPECT_EQ(display.at("name"), std::string(200, 'n'));
    EXPECT_EQ(display.at("edid_hex"), "");
    EXPECT_EQ(display.at("edid").at("valid"), false);
    EXPECT_EQ(display.at("provenance"), "imported");
    EXPECT_TRUE(view.at("snapshot").at("id").get<std::string>().starts_with("import-"));
    // The import has a single row, so that row is both the current snapshot and the baseline.
    EXPECT_EQ(view.at("baseline").at("id"), view.at("snapshot").at("id"));
    ASSERT_EQ(view.at("events").size(), 1u);
    EXPECT_EQ(view.at("events")[0].at("kind"), "session_import");
    EXPECT_EQ(view.at("events")[0].at("title"), "Session imported");
}

TEST(ApplicationImport, SessionBaselineMapsToTheNewIds) {
    test::TempDir dir;
    Application app(dir.path() / "h.sqlite3");
    Json session = demo_session();
    // The third demo row, deliberately not the first. A baseline that was not mapped to its new id
    // would then differ visibly from the fallback to the first row.
    session["baseline_id"] = "demo-2";
    const Json view = app.import_data(Json{{"encoding", "json"}, {"content", json_text(session)}});
    EXPECT_EQ(view.at("replay"), Json::parse(R"({"index": 0, "total": 6})"));
    const std::string baseline = view.at("baseline").at("id").get<std::string>();
    EXPECT_TRUE(baseline.starts_with("import-"));
    // Imported rows get new ids, so the capture time identifies the row: 09:03 is the chosen
    // baseline, while the replay starts at the first row, 09:00.
    EXPECT_EQ(view.at("baseline").at("captured_at"), "2026-10-27T09:03:00.000+00:00");
    EXPECT_EQ(view.at("snapshot").at("captured_at"), "2026-10-27T09:00:00.000+00:00");
    Storage& store = ApplicationTestAccess(app).storage();
    EXPECT_EQ(store.get_setting("baseline_id"), Json(baseline));
    EXPECT_EQ(store.get_setting("baseline_import_id"), Json(baseline));

    // A baseline that names no row falls back to the first row; a second import
    // of the same document stores a second set of rows.
    session["baseline_id"] = "elsewhere";
    const Json again = app.import_data(Json{{"encoding", "json"}, {"content", json_text(session)}});
    EXPECT_EQ(again.at("baseline").at("id"), again.at("snapshot").at("id"));
    // Six demo rows from the start of the core, plus six for each of the two imports.
    EXPECT_EQ(again.at("resources").at("snapshots"), 18);

    // A bare snapshot is a session of one row.
    const Json bare = app.import_data(
        Json{{"encoding", "json"}, {"content", json_text(demo_session().at("snapshots").at(1))}});
    EXPECT_EQ(bare.at("replay").at("total"), 1);
    EXPECT_EQ(bare.at("snapshot").at("source"), "import");
}

TEST(ApplicationImport, ImportsKeepLiveHistoryAndEveryRowTheyStore) {
    test::TempDir dir;
    const std::filesystem::path path = dir.path() / "h.sqlite3";
    auto script = std::make_shared<FakeCollector::Script>();
    const auto set_next = [&](int refresh_hz) {
        std::lock_guard guard(script->mutex);
        script->next = live_raw({live_display("linux:card0-DP-1", refresh_hz)});
    };
    // Set before the core is built, because building it in live mode already collects a row. That
    // 60 Hz row and the three collected at 75, 90 and 120 Hz make the four live rows counted
    // below.
    set_next(60);
    {
        // Four live rows, then the six demo rows.
        ApplicationOptions options;
        options.collector_factory = [script] { return std::make_unique<FakeCollector>(script); };
        options.capture_probe = std::make_shared<FakeProbe>();
        Application live(path, Mode::live, options);
        for (const int hz : {75, 90, 120}) {
            set_next(hz);
            live.action(Json::parse(R"({"action": "collect"})"));
        }
    }
    // The live core has left its scope, so this one opens the same file alone. It starts in the
    // default mode, which adds the six demo rows.
    Application app(path);
    Storage& store = ApplicationTestAccess(app).storage();
    // Asks for far more rows than the history holds, so the count covers all that is stored. The
    // prefix of the capture time separates one import's rows from those of earlier rounds.
    const auto count = [&](std::string_view source, std::string_view captured_prefix = "") {
        int n = 0;
        for (const Json& row : store.history(100000)) {
            if (row.at("source") == source && row.at("captured_at").get<std::string>().starts_with(captured_prefix)) ++n;
        }
        return n;
    };
    ASSERT_EQ(count("live"), 4);
    ASSERT_EQ(count("demo"), 6);

    // Sessions of 1000 rows at the default limit of 1000; each import's rows
    // carry a year of their own.
    for (int round = 0; round < 3; ++round) {
        // The rounds use 2031, 2032 and 2033. The ids s0 to s999 repeat in each round, so the year
        // is what tells the imports apart once they are stored.
        const std::string year = std::to_string(2031 + round);
        Json rows = Json::array();
        for (int i = 0; i < 1000; ++i)
            rows.push_back({{"id", "s" + std::to_string(i)},
                            {"captured_at", year + "-01-01T00:00:00+00:00"},
                            {"platform", "test"},
                            {"displays", Json::array()}});
        const Json session = {{"format", "corvane-session"}, {"version", 1}, {"snapshots", rows}};
        const Json view = app.import_data(Json{{"encoding", "json"}, {"content", json_text(session)}});
        SCOPED_TRACE("import " + std::to_string(round + 1));
        EXPECT_EQ(view.at("replay").at("total"), 1000);
        EXPECT_EQ(count("import", year), 1000);  // every row of the import just made
        EXPECT_EQ(count("live"), 4);
        EXPECT_EQ(count("demo"), 6);
        // Bounded: the limit, plus the latest import counted apart.
        EXPECT_LE(store.history(100000).size(), 2000u);
    }
}

TEST(ApplicationExport, DemoExportRoundTrips) {
    test::TempDir dir;
    Application app(dir.path() / "h.sqlite3");
    // Moves the replay off its first row. The export must still list all six rows from demo-0 on
    // and keep demo-0 as the baseline, so the replay position has no influence on it.
    app.action(Json::parse(R"({"action": "replay", "index": 1})"));
    const Json exported = app.export_session();
    std::vector<std::string> keys;
    // Compares the order of the keys as well as their names. The expected order is not
    // alphabetical, so it depends on Json keeping keys as they were inserted.
    for (const auto& item : exported.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "exported_at", "baseline_id",
                                              "omitted_snapshot_count", "snapshots"}));
    EXPECT_EQ(exported.at("baseline_id"), "demo-0");
    EXPECT_EQ(exported.at("omitted_snapshot_count"), 0);
    ASSERT_EQ(exported.at("snapshots").size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const Json& row = exported.at("snapshots")[i];
        EXPECT_EQ(row.at("id"), "demo-" + std::to_string(i));
        // Only the raw profile is exported. The decoded edid can be left out because an import
        // builds it again from edid_hex.
        for (const Json& d : row.at("displays")) {
            EXPECT_FALSE(d.contains("edid"));
            EXPECT_TRUE(d.contains("edid_hex"));
        }
    }

    // Importing the export keeps every snapshot's content apart from ids and provenance.
    test::TempDir other;
    Application second(other.path() / "h.sqlite3");
    const Json view = second.import_data(Json{{"encoding", "json"}, {"content", json_text(exported, JSON_COMPACT)}});
    EXPECT_EQ(view.at("replay").at("total"), 6);
    const Json reexported = second.export_session();
    for (std::size_t i = 0; i < 6; ++i) {
        // Both sides go through the same normalisation, so what still differs is content that the
        // round trip changed. The ids are then made equal, since the import gave every row a new
        // one.
        Json a = normalize_snapshot(exported.at("snapshots")[i], true);
        Json b = normalize_snapshot(reexported.at("snapshots")[i], true);
        a["id"] = b["id"] = "same";
        EXPECT_EQ(json_text(a), json_text(b)) << i;
    }
}

TEST(ApplicationExport, BudgetSkipsOversizedCandidatesAndLiveSkipsOtherSources) {
    test::TempDir dir;
    auto script = std::make_shared<FakeCollector::Script>();
    // No lock is needed yet, as no core has been built that could read the script.
    script->next = live_raw({live_display("linux:card0-DP-1")});
    ApplicationOptions options;
    options.collector_factory = [script] { return std::make_unique<FakeCollector>(script); };
    options.capture_probe = std::make_shared<FakeProbe>();
    std::string first_id;
    {
        Application app(dir.path() / "h.sqlite3", Mode::live, options);  // live row 1
        first_id = app.state().at("snapshot").at("id").get<std::string>();
        // An oversized live row: a 3 MiB text in display metadata cannot be
        // normalised, so grow the row through many displays of long notes instead.
        Json big = live_raw({});
        // 60 notes of 30000 characters give 1.8 million characters before the other fields are
        // added. The 60 displays also stay below the limit of 64 display records in a snapshot.
        for (int i = 0; i < 60; ++i) {
            Json d = live_display("linux:big-" + std::to_string(i));
            d["metadata"]["note"] = std::string(30000, 'x');
            big["displays"].push_back(d);
        }
        {
            std::lock_guard guard(script->mutex);
            script->next = big;
        }
        app.action(Json::parse(R"({"action": "collect"})"));  // live row 2, about 1.9 MB
        app.action(Json::parse(R"({"action": "mode", "mode": "demo"})"));  // demo rows in the history
        // Releases the history file before a Storage opens it directly below.
        app.close();
    }
    {
        // Three more big rows so that together they overflow the budget.
        Storage store(dir.path() / "h.sqlite3");
        // The six demo rows were stored last, so with the newest row first they take indexes 0 to
        // 5 and the big live row is at 6. The two assertions below stop the test if that order
        // ever changes, before a wrong row is copied.
        const Json row = *store.load(store.history(100)[6].at("id").get<std::string>());
        ASSERT_EQ(row.at("source"), "live");
        ASSERT_EQ(row.at("displays").size(), 60u);
        // Four copies and the original make five rows of about 1.9 MB, some 9.5 MB together, which
        // is more than the 8380416 allowed below. Each copy needs an id of its own to be a
        // separate row.
        for (int i = 0; i < 4; ++i) {
            Json copy = row;
            copy["id"] = "big-copy-" + std::to_string(i);
            copy["errors"] = Json::array({"copy " + std::to_string(i)});
            store.save(copy, false);
        }
        store.close();
    }
    {
        std::lock_guard guard(script->mutex);
        // Back to a small row before the next core is built, since that core collects at once and
        // this becomes the seventh live row.
        script->next = live_raw({live_display("linux:card0-DP-1")});
    }
    Application app(dir.path() / "h.sqlite3", Mode::live, options);
    const Json exported = app.export_session();
    std::size_t total = 0;
    bool has_first = false;
    for (const Json& row : exported.at("snapshots")) {
        EXPECT_EQ(row.at("source"), "live");
        // Adds up the rows alone; the fields around them in the export are not part of this sum.
        total += json_text_length(row);
        if (row.at("id") == first_id) has_first = true;
    }
    EXPECT_LE(total, 8380416u);
    // Seven live rows are stored (two from the first run, four copies, one now);
    // the six demo rows are skipped without being counted.
    const int live_rows = 7;
    // Five big rows cannot all fit, so at least one is left out. If four of them fit beside the
    // two small rows, six are exported and the count is 7 - 6 = 1. Counting the six skipped demo
    // rows as well would give 7 and fail the next check.
    EXPECT_GE(exported.at("omitted_snapshot_count").get<int>(), 1);
    EXPECT_EQ(exported.at("omitted_snapshot_count").get<int>(),
              live_rows - static_cast<int>(exported.at("snapshots").size()));
    // Later, smaller rows still fit after an oversized one was left out.
    EXPECT_TRUE(has_first);
}

TEST(ApplicationExport, CurrentRowLeftOutIsCountedOnceThoughAlsoAReplayRow) {
    // A 32 KiB EDID of 255 unknown extension blocks: its decoded tree carries
    // every block as text, so each row measures about twice its raw size.
    Bytes edid = make_edid();
    // Byte 126 of an EDID base block holds the number of extension blocks that follow.
    edid[126] = 255;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 127; ++i) sum += edid[i];
    // Changing byte 126 breaks the checksum, so it is computed again to bring the 128 bytes to a
    // multiple of 256. A sum of 1000 leaves 232 and gives 24, for a total of 1024. The outer
    // remainder turns 256 into 0 when the sum is already a multiple.
    edid[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    // 255 extensions and the base block, 128 bytes each, make 32768 bytes, exactly the largest
    // EDID that an import accepts.
    for (int block = 1; block < 256; ++block) {
        Bytes extension(128, static_cast<std::uint8_t>(block));
        extension[0] = 0xF0;
        edid.insert(edid.end(), extension.begin(), extension.end());
    }
    const std::string hex = hex_encode(edid);
    Json session = demo_session();
    Json rows = Json::array();
    for (int r = 0; r < 2; ++r) {
        Json row = session.at("snapshots").at(r);
        row["displays"] = Json::array();
        // Each display carries 65536 hex digits, so a row holds 1966080 characters of raw profile
        // before any decoded text is added.
        for (int i = 0; i < 30; ++i) row["displays"].push_back({{"id", "d" + std::to_string(i)}, {"edid_hex", hex}});
        rows.push_back(std::move(row));
    }
    session["snapshots"] = rows;
    session["baseline_id"] = rows[1].at("id");  // the second row is the baseline, the first is current

    test::TempDir dir;
    Application app(dir.path() / "h.sqlite3");
    const Json view = app.import_data(Json{{"encoding", "json"}, {"content", json_text(session)}});
    const std::size_t current = json_text_length(view.at("snapshot"));
    // The baseline is measured on its stored row, looked up by the id that the view reports.
    const std::size_t baseline =
        json_text_length(*ApplicationTestAccess(app).storage().load(view.at("baseline").at("id").get<std::string>()));
    // These two assertions check the setup, not the export: the baseline must fit alone, and the
    // two rows together must not. If the decoded form changes size, they fail here instead of
    // letting the test pass without testing the limit.
    ASSERT_LE(baseline, 8380416u);
    ASSERT_GT(baseline + current, 8380416u);  // the current row does not fit beside the baseline

    const Json exported = app.export_session();
    // The baseline takes its place first, which leaves no room for the current row. That row is
    // also one of the replay rows, so an omitted count of 2 would mean it was counted once in each
    // role.
    ASSERT_EQ(exported.at("snapshots").size(), 1u);
    EXPECT_EQ(exported.at("snapshots")[0].at("id"), view.at("baseline").at("id"));
    EXPECT_EQ(exported.at("omitted_snapshot_count"), 1);
}

}  // namespace
}  // namespace corvane
