// Snapshot comparison and timeline events. Expectations for the demo session
// were worked out by hand from the fixture definitions, not recorded from a run.
#include "analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "demo.h"
#include "edid.h"
#include "models.h"
#include "support/listed_changes.h"
#include "util/byte_changes.h"
#include "util/json_text.h"
#include "util/value_text.h"

namespace corvane {
namespace {

using analysis_detail::Field;

// Reads a fixture without normalising it, so members left out stay missing when the record reaches
// compare_snapshots. Tests that need the normaliser's defaults wrap the result in
// normalize_snapshot themselves.
Json parse(std::string_view text) { return read_json(text); }

std::vector<Json> demo_snapshots() {
    // The session needs a name of its own: at() returns a reference into it, and before C++23 a
    // loop over demo_session().at(...) would read a destroyed temporary. The order of the
    // snapshots is kept, so index i in the tests below is the step labelled demo-i.
    const Json session = demo_session();
    std::vector<Json> snapshots;
    for (const Json& raw : session.at("snapshots")) snapshots.push_back(normalize_snapshot(raw));
    return snapshots;
}

// The hand-written side of one event. It leaves out the detail text, for which expect_events
// checks just the key; EventDetailsPerKind compares the wording. Evidence lines are compared in
// order and as whole strings.
struct ExpectedEvent {
    std::string kind;
    std::string title;
    std::string display_id;  // empty: null (observation events)
    std::vector<std::string> evidence;
};

// Brace lists fill these in declaration order, so {2, 0, 0, 256} reads as two added, none removed,
// none changed and 256 byte changes. Swapping members would silently change what the expectations
// mean.
struct ExpectedSummary {
    long long added, removed, changed, byte_changes;
};

std::vector<std::string> texts(const Json& list) {
    std::vector<std::string> out;
    for (const Json& item : list) out.push_back(item.get<std::string>());
    return out;
}

void expect_events(const Json& events, const std::vector<ExpectedEvent>& expected, const std::string& label) {
    // The size is asserted because the loop indexes both lists with the same counter. A fatal
    // failure leaves just this helper; the calling test goes on with its next statement.
    ASSERT_EQ(events.size(), expected.size()) << label << ": " << json_text(events, JSON_INDENTED);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Json& event = events.at(i);
        const ExpectedEvent& want = expected[i];
        SCOPED_TRACE(label + " event " + std::to_string(i));
        std::vector<std::string> keys;
        // The keys are gathered in iteration order and compared as a list, so a missing, extra or
        // reordered member fails, not merely a wrong value.
        for (const auto& [key, value] : event.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"kind", "title", "detail", "display_id", "evidence"}));
        EXPECT_EQ(event.at("kind"), want.kind);
        EXPECT_EQ(event.at("title"), want.title);
        if (want.display_id.empty()) EXPECT_TRUE(event.at("display_id").is_null());
        else EXPECT_EQ(event.at("display_id"), want.display_id);
        EXPECT_EQ(texts(event.at("evidence")), want.evidence);
    }
}

// Compares the written text and not the four numbers one by one, which also fixes the member order
// and shows that no further member has joined the summary.
void expect_summary(const Json& result, const ExpectedSummary& want) {
    EXPECT_EQ(json_text(result.at("summary")),
              "{\"added\": " + std::to_string(want.added) + ", \"removed\": " + std::to_string(want.removed) +
                  ", \"changed\": " + std::to_string(want.changed) +
                  ", \"byte_changes\": " + std::to_string(want.byte_changes) + "}");
}

constexpr const char* SYNTHETIC_CAPTURE = "source: Synthetic capture-metadata fixture";

// ---------------------------------------------------------------------------
// The demo session, each snapshot against the one before (the first against none).

TEST(CompareDemo, EachFixtureAgainstThePreviousOne) {
    const std::vector<Json> demo = demo_snapshots();
    // Each snapshot is paired with one entry of steps, so a session of another length must stop
    // the test before the loop indexes past that array.
    ASSERT_EQ(demo.size(), 6u);
    // Evidence for a settings change quotes the whole object on both sides, with its members
    // sorted by name and whole numbers written without a decimal point. Here just refresh_hz
    // differs, 60 against 30.
    const std::string dp1_settings_60 =
        R"({"height": 2160, "refresh_hz": 60, "rotation": 0, "scale": 1, "width": 3840})";
    const std::string dp1_settings_30 =
        R"({"height": 2160, "refresh_hz": 30, "rotation": 0, "scale": 1, "width": 3840})";

    struct Step {
        ExpectedSummary summary;
        std::vector<ExpectedEvent> events;
    };
    // Byte changes count the EDID bytes of added and removed records as well as differing ones.
    // The 256 of demo-0 is therefore both new panels together, demo-2 counts the 128 bytes of the
    // new virtual display, and demo-5 counts 128 again on its removal, while the external panel's
    // bytes add nothing there. Events of one step come display by display in id order, with the
    // observations last.
    const Step steps[] = {
        // demo-0 against no baseline: both panels appear connected.
        {{2, 0, 0, 256},
         {{"connection", "DELL U2723QE connected", "demo-dp1",
           {"status: absent \u2192 connected", "source: Synthetic fixture"}},
          {"connection", "Studio Panel connected", "demo-internal",
           {"status: absent \u2192 connected", "source: Synthetic fixture"}}}},
        // demo-1: the external panel's refresh drops; a screenshot artifact appears.
        {{0, 0, 1, 0},
         {{"settings_change", "DELL U2723QE settings changed", "demo-dp1",
           {"settings: " + dp1_settings_60 + " \u2192 " + dp1_settings_30}},
          {"observation", "Screenshot artifact: indicator", "",
           {"Simulated new screenshot-like image artifact. A copied or edited image could produce the same "
            "metadata; no screen contents were captured.",
            SYNTHETIC_CAPTURE}}}},
        // demo-2: the virtual display is new, so it is a connection and no virtual_display event.
        {{1, 0, 0, 128},
         {{"connection", "Virtual workspace connected", "demo-virtual",
           {"status: absent \u2192 connected", "source: Synthetic fixture"}},
          {"observation", "Recording process: indicator", "",
           {"Simulated recording-capable executable basename: obs. App presence does not establish active "
            "recording.",
            SYNTHETIC_CAPTURE}}}},
        // demo-3: one flipped bit in the external panel's name text.
        {{0, 0, 1, 1},
         {{"profile_update", "DELL U2723QE profile updated", "demo-dp1", {"1 differing byte offsets"}},
          {"observation", "Sharing process: indicator", "",
           {"Simulated sharing-capable executable basename: zoom. App presence does not establish active "
            "sharing.",
            SYNTHETIC_CAPTURE}}}},
        // demo-4: the virtual display mirrors the built-in one and takes its bounds.
        {{0, 0, 1, 0},
         {{"topology_change", "Virtual workspace layout changed", "demo-virtual",
           {"bounds.height: 1080 \u2192 1600", "bounds.width: 1920 \u2192 2560", "bounds.x: 6400 \u2192 0",
            "mirrors: None \u2192 demo-internal"}},
          {"observation", "Mirroring: confirmed", "",
           {"Synthetic mirror relation: demo-virtual \u2192 demo-internal.", "source: demo"}}}},
        // demo-5: the external panel is a disconnected cached record without bounds; the virtual display is gone.
        {{0, 1, 1, 128},
         {{"disconnection", "DELL U2723QE no longer reported connected", "demo-dp1",
           {"status: connected \u2192 disconnected"}},
          {"topology_change", "DELL U2723QE layout changed", "demo-dp1",
           {"bounds.height: 2160 \u2192 None", "bounds.width: 3840 \u2192 None", "bounds.x: 2560 \u2192 None",
            "bounds.y: 0 \u2192 None"}},
          {"disconnection", "Virtual workspace no longer reported connected", "demo-virtual",
           {"status: connected \u2192 absent"}},
          {"observation", "Screenshot artifact: not_observed", "",
           {"No matching signal in this final synthetic frame. Capture outside these simulated checks remains "
            "unknown.",
            SYNTHETIC_CAPTURE}},
          {"observation", "Recording process: not_observed", "",
           {"No matching signal in this final synthetic frame. Capture outside these simulated checks remains "
            "unknown.",
            SYNTHETIC_CAPTURE}},
          {"observation", "Sharing process: not_observed", "",
           {"No matching signal in this final synthetic frame. Capture outside these simulated checks remains "
            "unknown.",
            SYNTHETIC_CAPTURE}},
          {"observation", "Mirroring: not_observed", "",
           {"No mirror relation in this synthetic topology.", "source: demo"}}}},
    };

    for (std::size_t i = 0; i < demo.size(); ++i) {
        const std::string label = "demo-" + std::to_string(i);
        SCOPED_TRACE(label);
        const Json result = compare_snapshots(i == 0 ? nullptr : &demo[i - 1], demo[i]);
        expect_summary(result, steps[i].summary);
        expect_events(result.at("events"), steps[i].events, label);
    }
}

TEST(CompareDemo, DisplayComparisonsOfTheLastStep) {
    const std::vector<Json> demo = demo_snapshots();
    const Json result = compare_snapshots(demo[4], demo[5]);
    const Json& displays = result.at("displays");
    // The result has a row for each id found on either side, unchanged and removed ones included:
    // demo-5 no longer has the virtual display, yet it is listed. The assertion guards the fixed
    // indexes below.
    ASSERT_EQ(displays.size(), 3u);
    // Code-point order of the ids.
    EXPECT_EQ(displays[0].at("id"), "demo-dp1");
    EXPECT_EQ(displays[1].at("id"), "demo-internal");
    EXPECT_EQ(displays[2].at("id"), "demo-virtual");
    EXPECT_EQ(displays[1].at("status"), "unchanged");
    EXPECT_TRUE(displays[1].at("fields").empty());
    EXPECT_TRUE(ByteChanges(displays[1].at("bytes")).empty());

    // Null bounds against an object: the object's leaves change, the lone
    // "bounds" path (missing on one side, null on the other) does not.
    EXPECT_EQ(json_text(displays[0].at("fields")),
              R"([{"path": "bounds.height", "before": 2160, "after": null}, )"
              R"({"path": "bounds.width", "before": 3840, "after": null}, )"
              R"({"path": "bounds.x", "before": 2560, "after": null}, )"
              R"({"path": "bounds.y", "before": 0, "after": null}, )"
              R"({"path": "edid_provenance", "before": "demo", "after": "cached"}, )"
              R"({"path": "provenance", "before": "demo", "after": "cached"}, )"
              R"({"path": "status", "before": "connected", "after": "disconnected"}])");

    // The removed record keeps its name and lists all its bytes with after null.
    EXPECT_EQ(displays[2].at("name"), "Virtual workspace");
    EXPECT_EQ(displays[2].at("status"), "removed");
    const ByteChanges bytes(displays[2].at("bytes"));
    ASSERT_EQ(bytes.size(), 128u);
    EXPECT_EQ(bytes[0], (ByteChange{0, 0, std::nullopt}));
    // In the EDID layout the last byte of a 128-byte block is its checksum, so the expected 26
    // depends on the other 127 bytes of the virtual display's fixture and must be worked out again
    // when they change.
    EXPECT_EQ(bytes[127], (ByteChange{127, 26, std::nullopt}));
}

TEST(CompareDemo, DamagedByteIsListedWithBothValues) {
    const std::vector<Json> demo = demo_snapshots();
    // Byte 80 goes from 76, the letter L, to 77, the letter M, a change of the lowest bit. Decoded
    // again, the name in the profile turns from DELL to DELM, while the record's own name is not
    // among the changed fields. This agrees with the demo-3 event title above, which still says
    // DELL.
    const Json result = compare_snapshots(demo[2], demo[3]);
    const Json& dp1 = result.at("displays").at(0);
    EXPECT_EQ(json_text(dp1.at("bytes")), R"([{"offset": 80, "before": 76, "after": 77}])");
    EXPECT_EQ(json_text(dp1.at("fields")),
              R"([{"path": "identity.name", "before": "DELL U2723QE", "after": "DELM U2723QE"}])");
}

// ---------------------------------------------------------------------------
// Byte changes as written

struct WrittenBytesCase {
    // One before and after pair for a single display with id d. A null record pointer means that
    // side's snapshot has an empty display list, which gives the added and removed cases.
    const char* name;
    const char* before;  // the display record, or nullptr for none
    const char* after;
    long long byte_changes;
    const char* bytes;  // the display's "bytes" as written
};

TEST(Compare, WrittenTextKeepsTheListOfByteObjects) {
    // Bytes are compared offset by offset up to the longer side. In the shorter case, 00 ff 10
    // against 01, offset 0 goes from 0 to 1, and offsets 1 and 2 exist only before, so their after
    // is null: three changes. Text that is not hexadecimal reads as no bytes at all, so 0a0b
    // against zz loses two bytes, and yy against zz changes none.
    const WrittenBytesCase cases[] = {
        {"no change", R"({"id": "d", "edid_hex": "00ff10"})", R"({"id": "d", "edid_hex": "00ff10"})", 0, "[]"},
        {"some bytes", R"({"id": "d", "edid_hex": "00ff1020"})", R"({"id": "d", "edid_hex": "01ff1120"})", 2,
         R"([{"offset": 0, "before": 0, "after": 1}, {"offset": 2, "before": 16, "after": 17}])"},
        {"longer", R"({"id": "d", "edid_hex": "00ff"})", R"({"id": "d", "edid_hex": "00ff10"})", 1,
         R"([{"offset": 2, "before": null, "after": 16}])"},
        {"shorter", R"({"id": "d", "edid_hex": "00ff10"})", R"({"id": "d", "edid_hex": "01"})", 3,
         R"([{"offset": 0, "before": 0, "after": 1}, {"offset": 1, "before": 255, "after": null}, )"
         R"({"offset": 2, "before": 16, "after": null}])"},
        {"added", nullptr, R"({"id": "d", "edid_hex": "0a0b"})", 2,
         R"([{"offset": 0, "before": null, "after": 10}, {"offset": 1, "before": null, "after": 11}])"},
        {"removed", R"({"id": "d", "edid_hex": "0a"})", nullptr, 1, R"([{"offset": 0, "before": 10, "after": null}])"},
        {"not hexadecimal", R"({"id": "d", "edid_hex": "0a0b"})", R"({"id": "d", "edid_hex": "zz"})", 2,
         R"([{"offset": 0, "before": 10, "after": null}, {"offset": 1, "before": 11, "after": null}])"},
        {"neither hexadecimal", R"({"id": "d", "edid_hex": "yy"})", R"({"id": "d", "edid_hex": "zz"})", 0, "[]"},
        {"no raw text", R"({"id": "d", "name": "A"})", R"({"id": "d", "name": "B"})", 0, "[]"},
    };
    const JsonFormat formats[] = {JSON_DEFAULT, JSON_COMPACT, JSON_SORTED, JSON_COMPACT_SORTED, JSON_INDENTED};
    for (const WrittenBytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto snapshot = [](const char* record) {
            Json displays = Json::array();
            if (record != nullptr) displays.push_back(parse(record));
            Json out = Json::object();
            out["displays"] = std::move(displays);
            return out;
        };
        const Json before = snapshot(c.before);
        const Json after = snapshot(c.after);
        const Json result = compare_snapshots(before, after);
        EXPECT_EQ(result.at("summary").at("byte_changes"), c.byte_changes);
        const Json& display = result.at("displays").at(0);
        EXPECT_EQ(json_text(display.at("bytes")), c.bytes);
        EXPECT_EQ(ByteChanges(display.at("bytes")).size(), static_cast<std::size_t>(c.byte_changes));

        // The whole result, written in every form, as it would be with the plain list.
        const auto raw = [](const Json& side) {
            return side.at("displays").empty() ? Bytes{} : analysis_detail::raw_bytes(side.at("displays")[0]);
        };
        // A copy of the result in which only bytes is replaced, by the list from
        // test::listed_changes. A difference between the texts below then comes from how the byte
        // list is written, since everything else is the same.
        Json listed = result;
        listed["displays"][0]["bytes"] = test::listed_changes(raw(before), raw(after));
        // The reference list is held against the hand-written text too; without this, a mistake
        // shared by both lists would pass the comparison that follows.
        EXPECT_EQ(json_text(listed["displays"][0]["bytes"]), c.bytes);
        for (const JsonFormat& format : formats) {
            EXPECT_EQ(json_text(result, format), json_text(listed, format));
            // json_text_length must equal the number of bytes the same format writes, so it is
            // measured against the reference text.
            EXPECT_EQ(json_text_length(result, format), json_text(listed, format).size());
        }
    }
}

// ---------------------------------------------------------------------------
// Edge cases

TEST(Compare, SnapshotAgainstItselfHasNoDifferences) {
    for (const Json& snapshot : demo_snapshots()) {
        // The same object is both baseline and current. Snapshots with positive observations are
        // among them, so this also shows that a standing indicator makes no event when nothing
        // about it has changed.
        const Json result = compare_snapshots(snapshot, snapshot);
        expect_summary(result, {0, 0, 0, 0});
        EXPECT_TRUE(result.at("events").empty());
        for (const Json& display : result.at("displays")) {
            EXPECT_EQ(display.at("status"), "unchanged");
            EXPECT_TRUE(display.at("fields").empty());
            EXPECT_TRUE(ByteChanges(display.at("bytes")).empty());
        }
    }
}

TEST(Compare, WholeResultForASettingsChange) {
    // Raw records: missing members read as null, no EDID gives empty identity and capabilities.
    const Json before = parse(R"({"displays": [{"id": "a", "status": "connected", "settings": {}}]})");
    // The members arrive as width, height, refresh_hz and come out sorted in both the field paths
    // and the evidence. The 60.0 keeps its decimal point, so the number form of the input survives
    // into the text.
    const Json after = parse(
        R"({"displays": [{"id": "a", "status": "connected", "settings": {"width": 1920, "height": 1080, "refresh_hz": 60.0}}]})");
    // An empty object is a leaf of its own, while an object with members is replaced by its
    // members' paths. Going from {} to three members therefore gives four entries: settings itself
    // turns to null and each member appears from null. The record has no name, so name and title
    // fall back to the id a.
    EXPECT_EQ(json_text(compare_snapshots(before, after)),
              R"({"summary": {"added": 0, "removed": 0, "changed": 1, "byte_changes": 0}, )"
              R"("displays": [{"id": "a", "name": "a", "status": "changed", "fields": [)"
              R"({"path": "settings", "before": {}, "after": null}, )"
              R"({"path": "settings.height", "before": null, "after": 1080}, )"
              R"({"path": "settings.refresh_hz", "before": null, "after": 60.0}, )"
              R"({"path": "settings.width", "before": null, "after": 1920}], "bytes": []}], )"
              R"("events": [{"kind": "settings_change", "title": "a settings changed", )"
              R"("detail": "Reported active settings differ from the previous snapshot.", "display_id": "a", )"
              R"("evidence": ["settings: {} \u2192 {\"height\": 1080, \"refresh_hz\": 60.0, \"width\": 1920}"]}]})");
}

TEST(Compare, NoBaselineAddsEverythingAndConnectsOnlyLiveConnectedRecords) {
    // Normalising matters here: r has neither name nor provenance, and the expected title Unknown
    // display comes from the normaliser; a raw record without a name shows its id instead.
    const Json current = normalize_snapshot(parse(R"({
        "displays": [
            {"id": "p", "name": "Panel", "status": "connected", "source": "drm", "edid_hex": "00ff10"},
            {"id": "q", "name": "Cached", "status": "connected", "provenance": "cached"},
            {"id": "r", "status": "disconnected"}],
        "observations": [
            {"id": "o1", "kind": "screenshot_process", "status": "indicator", "evidence": "e1", "source": "ps"},
            {"id": "o2", "kind": "recording_process", "status": "not_observed"},
            {"id": "o3", "kind": "mirroring", "status": "confirmed", "evidence": "e3"}]})"));
    const Json result = compare_snapshots(nullptr, current);
    expect_summary(result, {3, 0, 0, 3});
    EXPECT_EQ(json_text(result.at("displays")[0].at("bytes")),
              R"([{"offset": 0, "before": null, "after": 0}, {"offset": 1, "before": null, "after": 255}, )"
              R"({"offset": 2, "before": null, "after": 16}])");
    // Being new is not enough for a connection event. p is connected and live, so it connects; q
    // is connected but cached and r is disconnected, so both are profile additions. Observation o2
    // has the status not_observed and makes no event without a baseline.
    expect_events(result.at("events"),
                  {{"connection", "Panel connected", "p", {"status: absent \u2192 connected", "source: drm"}},
                   {"profile_added", "Cached profile added", "q", {"provenance: cached"}},
                   {"profile_added", "Unknown display profile added", "r", {"provenance: live"}},
                   {"observation", "Screenshot process: indicator", "", {"e1", "source: ps"}},
                   // The five session kinds the normaliser adds are unavailable: no events.
                   {"observation", "Mirroring: confirmed", "", {"e3", "source: unknown"}}},
                  "no baseline");
}

TEST(Compare, ChangedIdIsOneRemovedAndOneAddedRecord) {
    const Json before = parse(R"({"displays": [{"id": "linux:card0-DP-1", "name": "Desk", "status": "connected"}]})");
    const Json after = parse(R"({"displays": [{"id": "linux:card1-DP-1", "name": "Desk", "status": "connected"}]})");
    // Records are matched by id alone. The equal name Desk does not join the two, so a connector
    // renumbered from card0 to card1 reads as one display leaving and another arriving, both
    // listed in id order.
    const Json result = compare_snapshots(before, after);
    expect_summary(result, {1, 1, 0, 0});
    EXPECT_EQ(result.at("displays")[0].at("status"), "removed");
    EXPECT_EQ(result.at("displays")[1].at("status"), "added");
    expect_events(result.at("events"),
                  {{"disconnection", "Desk no longer reported connected", "linux:card0-DP-1",
                    {"status: connected \u2192 absent"}},
                   {"connection", "Desk connected", "linux:card1-DP-1",
                    {"status: absent \u2192 connected", "source: unknown"}}},
                  "changed id");
}

TEST(Compare, IncompleteInventorySuppressesOnlyConnectionAndProfileInventoryEvents) {
    const Json before = parse(R"({"displays": [
        {"id": "a", "status": "connected", "settings": {"width": 1}, "virtual": null},
        {"id": "gone", "status": "connected"}]})");
    // The flag is tried on each side in turn, because one incomplete inventory is enough to make a
    // missing or new display uncertain. Both snapshots are built afresh in each round so that the
    // flag from the first does not remain in the second.
    for (const char* which : {"before", "after"}) {
        Json old_snapshot = before;
        Json new_snapshot = parse(R"({"displays": [
            {"id": "a", "status": "disconnected", "settings": {"width": 2}, "virtual": true},
            {"id": "new", "status": "connected"}],
            "observations": [{"kind": "clipboard_image", "status": "indicator"}]})");
        (std::string(which) == "before" ? old_snapshot : new_snapshot)["display_inventory_complete"] = false;
        const Json result = compare_snapshots(old_snapshot, new_snapshot);
        // The counts ignore the flag: gone is still removed, new still added and a still changed.
        // Only events are held back, a's own move from connected to disconnected among them.
        expect_summary(result, {1, 1, 1, 0});
        expect_events(result.at("events"),
                      {{"settings_change", "a settings changed", "a", {"settings: {\"width\": 1} \u2192 {\"width\": 2}"}},
                       {"virtual_display", "a reported virtual", "a", {"virtual: None \u2192 True"}},
                       {"observation", "Clipboard image: indicator", "",
                        {"No evidence supplied", "source: unknown"}}},
                      which);
    }
}

TEST(Compare, ConnectionEventsFollowConnectednessNotPresence) {
    // One display record before and after; a null after means the display has gone. There is a
    // record before in each case, which is why the loop tests just the second pointer.
    struct Case {
        const char* before;
        const char* after;
        std::vector<ExpectedEvent> events;
    };
    // A record counts as connected when its status says so and it is not cached. The first two
    // cases keep the status and change provenance, so the evidence reads connected on both sides
    // although an event is due.
    const Case cases[] = {
        // Cached to live while connected: a connection.
        {R"({"id": "d", "status": "connected", "provenance": "cached"})",
         R"({"id": "d", "status": "connected", "provenance": "live", "source": "drm"})",
         {{"connection", "d connected", "d", {"status: connected \u2192 connected", "source: drm"}}}},
        // Live to cached: a disconnection.
        {R"({"id": "d", "status": "connected", "provenance": "live"})",
         R"({"id": "d", "status": "connected", "provenance": "cached"})",
         {{"disconnection", "d no longer reported connected", "d", {"status: connected \u2192 connected"}}}},
        // Unknown to connected without an old status: "absent".
        {R"({"id": "d"})", R"({"id": "d", "status": "connected"})",
         {{"connection", "d connected", "d", {"status: absent \u2192 connected", "source: unknown"}}}},
        // A cached record that goes away is no disconnection but a removed profile.
        {R"({"id": "d", "status": "connected", "provenance": "cached"})", nullptr,
         {{"profile_removed", "d profile removed", "d", {"provenance: cached"}}}},
    };
    for (const Case& c : cases) {
        Json before = parse(R"({"displays": []})");
        Json after = parse(R"({"displays": []})");
        before["displays"].push_back(parse(c.before));
        if (c.after != nullptr) after["displays"].push_back(parse(c.after));
        expect_events(compare_snapshots(before, after).at("events"), c.events, c.before);
    }
}

TEST(Compare, ProfileUpdateCountsBytesAndNoticesNullAgainstEmptyText) {
    const Json before = normalize_snapshot(parse(R"({"displays": [{"id": "d", "name": "Panel"}]})"));
    const Json after = normalize_snapshot(parse(R"({"displays": [{"id": "d", "name": "Panel", "edid_hex": ""}]})"));
    const Json result = compare_snapshots(before, after);
    const Json& display = result.at("displays")[0];
    EXPECT_EQ(display.at("status"), "changed");
    EXPECT_TRUE(ByteChanges(display.at("bytes")).empty());
    // The decoded tree of no bytes has an empty identity and only an empty
    // extension list; edid_provenance appears with the raw text.
    EXPECT_EQ(json_text(display.at("fields")),
              R"([{"path": "capabilities", "before": {}, "after": null}, )"
              R"({"path": "capabilities.extensions", "before": null, "after": []}, )"
              R"({"path": "edid_provenance", "before": null, "after": "live"}])");
    // The event depends on the raw texts differing, not on the byte count, so it appears with a
    // count of 0. Raising it only for a positive count would hide a profile that went from none to
    // empty.
    expect_events(result.at("events"),
                  {{"profile_update", "Panel profile updated", "d", {"0 differing byte offsets"}}}, "empty EDID");
}

TEST(Compare, VirtualEventOnlyWhenTheFlagBecomesTrue) {
    struct Case {
        const char* before;
        const char* after;
        bool event;
    };
    // Only a change to true makes an event. The number 1 does not count as already true, so the
    // last case reports one, with evidence from 1 to True. Changes away from true, or from null to
    // false, alter the field without an event.
    const Case cases[] = {{"null", "true", true}, {"false", "true", true},  {"true", "false", false},
                          {"true", "null", false}, {"null", "false", false}, {"1", "true", true}};
    for (const Case& c : cases) {
        const Json before = parse(std::string(R"({"displays": [{"id": "v", "virtual": )") + c.before + "}]}");
        const Json after = parse(std::string(R"({"displays": [{"id": "v", "virtual": )") + c.after + "}]}");
        const Json result = compare_snapshots(before, after);
        // Each case changes the field virtual and nothing else, so exactly one field entry proves
        // that the comparison saw the change even where no event follows.
        ASSERT_EQ(result.at("displays")[0].at("fields").size(), 1u) << c.before << " " << c.after;
        const Json& events = result.at("events");
        if (c.event) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].at("kind"), "virtual_display");
            EXPECT_EQ(events[0].at("evidence")[0],
                      std::string("virtual: ") + value_text(parse(c.before)) + " \u2192 True");
        } else {
            EXPECT_TRUE(events.empty()) << c.before << " " << c.after;
        }
    }
}


TEST(Compare, LayoutEventListsOnlyLayoutPaths) {
    const Json before = parse(R"({"displays": [{"id": "d", "primary": false, "name": "Desk"}]})");
    const Json after = parse(R"({"displays": [{"id": "d", "primary": true, "name": "Desk 2"}]})");
    // Both primary and name change, but name is no layout path, so it stays out of the evidence
    // and merely shows in the title, which uses the new name.
    expect_events(compare_snapshots(before, after).at("events"),
                  {{"topology_change", "Desk 2 layout changed", "d", {"primary: False \u2192 True"}}}, "primary");

    // A list inside bounds is written in its literal form.
    const Json moved_before = parse(R"({"displays": [{"id": "d", "bounds": {"x": 0, "y": 0, "width": 1, "height": 1}}]})");
    // The incomplete inventory flag must not silence a layout event. The x bound moves from 0 to
    // -1920 and tags is new; the unchanged y, width and height are left out, and tags comes before
    // x in path order.
    const Json moved_after = parse(
        R"({"displays": [{"id": "d", "bounds": {"x": -1920, "y": 0, "width": 1, "height": 1, "tags": ["a"]}}], "display_inventory_complete": false})");
    expect_events(compare_snapshots(moved_before, moved_after).at("events"),
                  {{"topology_change", "d layout changed", "d",
                    {"bounds.tags: None \u2192 ['a']", "bounds.x: 0 \u2192 -1920"}}},
                  "bounds");
}

TEST(Compare, NumbersCompareByValue) {
    const Json before = parse(R"({"displays": [{"id": "d", "settings": {"refresh_hz": 60, "scale": 1}}]})");
    const Json after = parse(R"({"displays": [{"id": "d", "settings": {"scale": 1.0, "refresh_hz": 60.0}}]})");
    const Json result = compare_snapshots(before, after);
    EXPECT_EQ(result.at("displays")[0].at("status"), "unchanged");
    EXPECT_TRUE(result.at("events").empty());

    // Booleans are never numbers.
    const Json flag = parse(R"({"displays": [{"id": "d", "primary": 1}]})");
    const Json flag_true = parse(R"({"displays": [{"id": "d", "primary": true}]})");
    EXPECT_EQ(compare_snapshots(flag, flag_true).at("displays")[0].at("status"), "changed");
}

TEST(Compare, ObservationEventsByKey) {
    const Json before = parse(R"({"displays": [], "observations": [
        {"id": "activity:screenshot_artifact", "kind": "screenshot_artifact", "status": "unavailable", "evidence": "probe off"},
        {"id": "gone", "kind": "recording", "status": "indicator"},
        {"id": "", "kind": "mirroring", "status": "not_observed", "evidence": "x"},
        {"id": "dup", "kind": "a", "status": "indicator", "evidence": "first"},
        {"id": "dup", "kind": "a", "status": "indicator", "evidence": "second"}]})");
    // The dup rows stand in the opposite order to the baseline, which tells matching through the
    // index from matching by position: by position both rows would differ and give two events, not
    // one.
    const Json after = parse(R"({"displays": [], "observations": [
        {"id": "activity:screenshot_artifact", "kind": "screenshot_artifact", "status": "unavailable", "evidence": "probe failed", "source": "capture"},
        {"kind": "mirroring", "status": "not_observed", "evidence": "x"},
        {"id": "dup", "kind": "a", "status": "indicator", "evidence": "second"},
        {"id": "dup", "kind": "a", "status": "indicator", "evidence": "first"},
        {"id": "new", "status": "unavailable"},
        {"id": "new2"}]})");
    // Evidence changed while unavailable: an event. The mirroring row is keyed by
    // its kind on both sides and unchanged. The later "dup" wins in the index, so
    // only the current row that differs from it makes an event. A vanished
    // observation and new non-positive ones make none.
    expect_events(compare_snapshots(before, after).at("events"),
                  {{"observation", "Screenshot artifact: unavailable", "", {"probe failed", "source: capture"}},
                   {"observation", "A: indicator", "", {"first", "source: unknown"}}},
                  "observations");

    // A missing kind and status read "Observation" and "unavailable" in the title.
    const Json positive_then_unknown = parse(R"({"displays": [], "observations": [{"id": "z", "status": "indicator"}]})");
    const Json unknown_now = parse(R"({"displays": [], "observations": [{"id": "z"}]})");
    // The row was an indicator and now has no status. That is a change against the baseline, so an
    // event is due, although a new row without a status, such as new2 above, makes none.
    expect_events(compare_snapshots(positive_then_unknown, unknown_now).at("events"),
                  {{"observation", "Observation: unavailable", "", {"No evidence supplied", "source: unknown"}}},
                  "missing kind");
}

TEST(Compare, EmptyObservationIdIsKeyedByKind) {
    // Missing, null and empty ids all fall back to the kind, so the row is
    // found on the other side and its changed evidence makes an event.
    const char* ids[] = {"", R"("id": null, )", R"("id": "", )"};
    // Nine pairs of id forms, each expected to give exactly one event. If one form failed to fall
    // back to the kind, the current row would look new, and a new unavailable row makes no event,
    // so the count would drop to zero.
    for (const char* before_id : ids)
        for (const char* after_id : ids) {
            const Json before = parse(std::string(R"({"observations": [{)") + before_id +
                                      R"("kind": "recording", "status": "unavailable", "evidence": "old"}]})");
            const Json after = parse(std::string(R"({"observations": [{)") + after_id +
                                     R"("kind": "recording", "status": "unavailable", "evidence": "new"}]})");
            expect_events(compare_snapshots(before, after).at("events"),
                          {{"observation", "Recording: unavailable", "", {"new", "source: unknown"}}},
                          std::string("ids ") + before_id + "/" + after_id);
        }
}

TEST(Compare, DottedMemberNameCollidesWithNestedMember) {
    // "a" sorts before "a.b", so the top-level "a.b" is met later and wins.
    const Json before = parse(R"({"displays": [{"id": "d", "settings": {"a": {"b": 1}, "a.b": 2}}]})");
    // The member order is reversed and the nested value is 3 in place of 1, yet both sides settle
    // at 2, because the member named a.b overwrites the nested path on each. The result depends on
    // walking members in sorted order, not in the order written.
    const Json after = parse(R"({"displays": [{"id": "d", "settings": {"a.b": 2, "a": {"b": 3}}}]})");
    const Json result = compare_snapshots(before, after);
    EXPECT_EQ(result.at("displays")[0].at("status"), "unchanged");

    // A record with just id and settings still yields leaves for the other compared members, so
    // one that is missing on one side can be set against the other's value. The id is not among
    // the leaves.
    const analysis_detail::Fields fields = analysis_detail::fields_of(&before.at("displays")[0]);
    std::vector<std::string> paths;
    for (const Field& leaf : fields.leaves) paths.emplace_back(fields.path(leaf));
    EXPECT_EQ(paths, (std::vector<std::string>{"bounds", "capabilities", "connection", "edid_provenance", "identity",
                                               "mirrors", "name", "primary", "provenance", "settings.a.b", "status",
                                               "virtual"}));
    // Position 9 is settings.a.b in the list above, and one leaf remains for the shared path. The
    // index moves if a path sorting before it is added.
    EXPECT_EQ(json_text(*fields.leaves[9].value), "2");
}

TEST(Compare, LeavesOfADecodedProfile) {
    const Json snapshot = normalize_snapshot(demo_session().at("snapshots").at(0));
    // The leaves leave out the id and the raw EDID text; the text is compared through bytes
    // instead, while its decoded contents appear here under capabilities and identity. A new
    // decoded member must be added to the list below at its place in path order.
    const analysis_detail::Fields fields = analysis_detail::fields_of(&snapshot.at("displays")[0]);
    std::vector<std::string> paths;
    for (const Field& leaf : fields.leaves) paths.emplace_back(fields.path(leaf));
    // Lists stay whole; nested objects are descended; paths in code-point order.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "bounds.height", "bounds.width", "bounds.x", "bounds.y",
                         "capabilities.bits_per_channel", "capabilities.detailed_timings", "capabilities.digital",
                         "capabilities.edid_version", "capabilities.extensions", "capabilities.gamma",
                         "capabilities.height_cm", "capabilities.interface",
                         "capabilities.preferred_timing.height", "capabilities.preferred_timing.interlaced",
                         "capabilities.preferred_timing.pixel_clock_mhz",
                         "capabilities.preferred_timing.refresh_hz", "capabilities.preferred_timing.width",
                         "capabilities.range_limits.horizontal_max_khz",
                         "capabilities.range_limits.horizontal_min_khz",
                         "capabilities.range_limits.max_pixel_clock_mhz",
                         "capabilities.range_limits.vertical_max_hz", "capabilities.range_limits.vertical_min_hz",
                         "capabilities.standard_timings", "capabilities.width_cm", "connection", "edid_provenance",
                         "identity.manufacture_week", "identity.manufacture_year", "identity.manufacturer",
                         "identity.name", "identity.product_code", "identity.serial", "identity.serial_text",
                         "identity.year_type", "mirrors", "name", "primary", "provenance", "settings.height",
                         "settings.refresh_hz", "settings.rotation", "settings.scale", "settings.width", "status",
                         "virtual"}));
}

TEST(Compare, RawBytesAreBoundedAndLenient) {
    // A record that never passed normalisation: one byte more than the limit.
    std::string long_hex(2 * (MAX_EDID_BYTES + 1), '0');
    Json before = parse(R"({"displays": [{"id": "d"}]})");
    Json after = parse(R"({"displays": [{"id": "d"}]})");
    // Two digits make a byte, so the text describes MAX_EDID_BYTES + 1 bytes and the last one must
    // be dropped. It is set on the parsed record directly, which bypasses the normaliser.
    after["displays"][0]["edid_hex"] = long_hex;
    EXPECT_EQ(analysis_detail::raw_bytes(after.at("displays")[0]).size(), MAX_EDID_BYTES);
    Json result = compare_snapshots(before, after);
    EXPECT_EQ(result.at("summary").at("byte_changes"), MAX_EDID_BYTES);
    EXPECT_EQ(ByteChanges(result.at("displays")[0].at("bytes")).back().offset, MAX_EDID_BYTES - 1);

    // Not hexadecimal: no bytes, yet the texts differ, so the profile changed.
    after["displays"][0]["edid_hex"] = "zz";
    result = compare_snapshots(before, after);
    EXPECT_EQ(result.at("summary").at("byte_changes"), 0);
    // The event is still raised, as with empty text: the baseline has no raw text and this side
    // has some, whatever it decodes to.
    EXPECT_EQ(result.at("events")[0].at("evidence")[0], "0 differing byte offsets");

    // Either case and blanks between byte pairs read the same bytes.
    Json spaced = after;
    spaced["displays"][0]["edid_hex"] = " 0A ff\n10 ";
    EXPECT_EQ(analysis_detail::raw_bytes(spaced.at("displays")[0]), (Bytes{0x0a, 0xff, 0x10}));
}

TEST(Compare, NameFallsBackToTheId) {
    const Json before = parse(R"({"displays": [{"id": "x", "name": "Old"}, {"id": "y", "name": "Gone"}]})");
    const Json after = parse(R"({"displays": [{"id": "x", "name": ""}]})");
    // The expected name for x is its id and not Old, so an empty current name does not reach back
    // to the baseline. For y, which has no current record, the baseline's name is used.
    const Json result = compare_snapshots(before, after);
    EXPECT_EQ(result.at("displays")[0].at("name"), "x");     // current name empty
    EXPECT_EQ(result.at("displays")[1].at("name"), "Gone");  // removed: the baseline's name
}

TEST(Compare, EdidOfPrefersFreshDecoding) {
    // A stored tree is ignored when raw text exists, and used only without it.
    const Json with_hex = parse(R"({"edid_hex": "", "edid": {"valid": true}})");
    // Empty text still counts as raw text, so it is decoded, giving the error list, and the stored
    // tree is passed over. A null or missing edid_hex falls back to the stored tree, and a record
    // with neither gives an empty object, not null.
    EXPECT_EQ(analysis_detail::edid_of(with_hex).at("errors"), parse(R"(["No EDID bytes are available."])"));
    EXPECT_EQ(json_text(analysis_detail::edid_of(parse(R"({"edid": {"valid": true}})"))), R"({"valid": true})");
    EXPECT_EQ(json_text(analysis_detail::edid_of(parse(R"({"edid_hex": null, "edid": {}})"))), "{}");
    EXPECT_EQ(json_text(analysis_detail::edid_of(parse(R"({})"))), "{}");

    // connected takes a pointer because a record may be absent on one side. An absent record, one
    // without a status and a cached one all give false; a missing provenance does not prevent
    // true.
    const Json live = parse(R"({"status": "connected"})");
    EXPECT_TRUE(analysis_detail::connected(&live));
    const Json cached = parse(R"({"status": "connected", "provenance": "cached"})");
    const Json empty = Json::object();
    EXPECT_FALSE(analysis_detail::connected(&cached));
    EXPECT_FALSE(analysis_detail::connected(&empty));
    EXPECT_FALSE(analysis_detail::connected(nullptr));
}

TEST(Compare, IsPureAndRepeatable) {
    const std::vector<Json> demo = demo_snapshots();
    for (std::size_t i = 1; i < demo.size(); ++i) {
        const Json baseline = demo[0];
        const Json current = demo[i];
        // The texts are taken before the first call, so comparing them afterwards shows that
        // neither input was altered. The second call on the same inputs has to write the same
        // result, so nothing may carry over from one call to the next.
        const std::string baseline_text = json_text(baseline);
        const std::string current_text = json_text(current);
        const std::string first = json_text(compare_snapshots(&baseline, current));
        EXPECT_EQ(json_text(baseline), baseline_text);
        EXPECT_EQ(json_text(current), current_text);
        EXPECT_EQ(json_text(compare_snapshots(&baseline, current)), first);
    }
}

TEST(Compare, StoredProfileTreesAreReadNotTaken) {
    // Without raw text the stored tree is compared; the inputs keep it whole.
    const Json before = parse(R"({"displays": [{"id": "s", "edid": {"identity": {"name": "A", "tags": [1, 2]}}}]})");
    const Json after = parse(R"({"displays": [{"id": "s", "edid": {"identity": {"name": "B", "tags": [3]}}}]})");
    // If a value were moved out of a stored tree into the result instead of copied, the input
    // would afterwards be written without it and the last two checks would fail. The texts
    // therefore have to be taken before the comparison.
    const std::string before_text = json_text(before);
    const std::string after_text = json_text(after);
    const Json result = compare_snapshots(before, after);
    EXPECT_EQ(json_text(result.at("displays")[0].at("fields")),
              R"([{"path": "identity.name", "before": "A", "after": "B"}, )"
              R"({"path": "identity.tags", "before": [1, 2], "after": [3]}])");
    EXPECT_EQ(json_text(before), before_text);
    EXPECT_EQ(json_text(after), after_text);
}

TEST(Compare, EventDetailsPerKind) {
    // The wording is fixed per kind: no display name or value is worked into it. A reworded detail
    // has to be changed here, and the one for settings_change also in
    // WholeResultForASettingsChange.
    const std::vector<std::pair<std::string, std::string>> details = {
        {"connection",
         "The collector reported a connected display. Connector IDs can change after driver or OS updates."},
        {"disconnection", "The display became disconnected or disappeared from this collector's completed snapshot."},
        {"profile_added", "Profile inventory changed; this is not a confirmed physical connection event."},
        {"profile_update",
         "Raw OS-exposed EDID bytes changed. Driver overrides, adapters, firmware and virtual displays can all "
         "affect profiles."},
        {"settings_change", "Reported active settings differ from the previous snapshot."},
        {"topology_change", "Position, primary-display assignment or mirroring changed."},
        {"virtual_display",
         "Virtual-display evidence changed; a virtual display is not evidence of capture or misconduct."},
        {"observation",
         "Observation status changed. Indicators are indirect evidence; unavailable telemetry cannot establish "
         "absence."},
    };
    // One snapshot pair that yields every kind.
    const Json before = parse(R"({"displays": [
        {"id": "a", "status": "connected", "edid_hex": "00", "settings": {}, "primary": false, "virtual": false},
        {"id": "b", "status": "connected"}, {"id": "e", "status": "disconnected"}]})");
    // Display a stays connected and alone yields four kinds: its byte goes from 00 to 01 for
    // profile_update, settings gain a width, primary turns true for topology_change, and virtual
    // turns true. The other three records and the single observation give the remaining four.
    const Json after = parse(R"({"displays": [
        {"id": "a", "status": "connected", "edid_hex": "01", "settings": {"width": 1}, "primary": true, "virtual": true},
        {"id": "c", "status": "disconnected"}, {"id": "e", "status": "connected"}],
        "observations": [{"kind": "k", "status": "confirmed"}]})");
    std::map<std::string, std::string> seen;
    const Json result = compare_snapshots(before, after);
    for (const Json& event : result.at("events"))
        seen[event.at("kind").get<std::string>()] = event.at("detail").get<std::string>();
    // b goes away while connected, c is new but not connected, e becomes connected.
    EXPECT_EQ(seen.size(), details.size());
    // The size check catches a kind outside the table; this loop catches one that is missing,
    // since seen[kind] then inserts empty text, which differs from the expected detail.
    for (const auto& [kind, detail] : details) EXPECT_EQ(seen[kind], detail) << kind;
}

}  // namespace
}  // namespace corvane
