// Findings rules. The demo expectations were worked out by hand from the
// fixture definitions; the literal ids were computed outside this code with
// `printf '%s' '<JSON text>' | sha256sum | cut -c1-16`.
#include "analysis.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config.h"
#include "demo.h"
#include "models.h"
#include "util/digest.h"
#include "util/json_text.h"

namespace corvane {
namespace {

// Checks the findings that analyze() draws from a display snapshot, an optional baseline and
// settings. Small builders make EDID text, display records and snapshots; snapshot_of normalises
// what it builds, while tests that parse a whole object hand it over raw, to show how the rules
// treat missing or odd members. The demo tests compare complete ordered lists with hand-written
// rows through expect_findings, and later tests often pick out one rule with find_rule and look at
// its evidence. The tests share nothing but two constant EDID texts, so they can run in any order.
Json parse(std::string_view text) { return read_json(text); }

// The findings settings of a configuration object, read as the core reads one.
AnalysisSettings settings_of(const Json& config) { return read_config(config).analysis; }

// Index 0 is the baseline that the demo tests pass as the second argument of analyze(), and other
// snapshots up to index 5 are picked by number, so the order of the session's snapshots matters to
// the expectations below.
std::vector<Json> demo_snapshots() {
    const Json session = demo_session();
    std::vector<Json> snapshots;
    for (const Json& raw : session.at("snapshots")) snapshots.push_back(normalize_snapshot(raw));
    return snapshots;
}

// Turns a JSON list into plain strings, so that a whole evidence or id list is compared, order
// included, and printed in one assertion.
std::vector<std::string> texts(const Json& list) {
    std::vector<std::string> out;
    for (const Json& item : list) out.push_back(item.get<std::string>());
    return out;
}

// One row of an expected list. It has no id, since expect_findings checks just the id's length and
// LiteralIdsAreStable the values, and no detail text, which DetailsPerRule compares.
struct ExpectedFinding {
    std::string rule;
    std::string severity;
    std::string confidence;
    std::string title;
    std::vector<std::string> evidence;
    std::vector<std::string> display_ids;
};

// Order counts as well as content: finding i must match row i. The size check is fatal because the
// loop reads the findings by the expected index. A fatal failure returns from this helper alone,
// so the calling test goes on, and the label tells which call failed.
void expect_findings(const Json& findings, const std::vector<ExpectedFinding>& expected, const std::string& label) {
    ASSERT_EQ(findings.size(), expected.size()) << label << ": " << json_text(findings, JSON_INDENTED);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(label + " finding " + std::to_string(i));
        const Json& finding = findings.at(i);
        const ExpectedFinding& want = expected[i];
        std::vector<std::string> keys;
        for (const auto& [key, value] : finding.items()) keys.push_back(key);
        // The names aren't in alphabetical order, so this fixes the sequence of a finding's
        // members as well as their presence. A new member in a finding has to be added here.
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "rule", "severity", "title", "detail", "evidence",
                                                  "confidence", "display_ids"}));
        EXPECT_EQ(finding.at("rule"), want.rule);
        EXPECT_EQ(finding.at("severity"), want.severity);
        EXPECT_EQ(finding.at("confidence"), want.confidence);
        EXPECT_EQ(finding.at("title"), want.title);
        EXPECT_EQ(texts(finding.at("evidence")), want.evidence);
        EXPECT_EQ(texts(finding.at("display_ids")), want.display_ids);
        EXPECT_EQ(finding.at("id").get<std::string>().size(), 16u);
    }
}

// A copy of the nth finding of `rule`, or null when there is none.
Json find_rule(const Json& findings, std::string_view rule, std::size_t nth = 0) {
    // The && stops at a different rule, so nth goes down only on a match. With nth = 3 the first
    // three matches see 3, 2 and 1, and the fourth sees 0 and is returned.
    for (const Json& finding : findings)
        if (finding.at("rule") == rule && nth-- == 0) return finding;
    // Callers test for this null before they read members, or expect it when the rule must stay
    // silent.
    return Json();
}

// A 128-byte EDID whose serial-number descriptor holds `serial_text` (at most 12 characters).
std::string edid_hex_with_serial_text(std::uint64_t serial, const std::string& serial_text,
                                      std::string_view manufacturer = "DEL", std::uint32_t product = 41330) {
    Bytes edid = make_edid(manufacturer, product, serial, "Desk", 1920, 1080);
    // The text field is 13 bytes long: the text, a newline, then spaces. "ABC123" becomes six
    // characters, the newline and six spaces.
    std::string field = serial_text + "\n";
    field.resize(13, ' ');
    // Byte 95 is where the text starts in the third 18-byte descriptor, which begins at 90 and has
    // a five-byte header.
    std::copy(field.begin(), field.end(), edid.begin() + 95);
    // Writing the text has upset the block checksum, and a profile with a bad checksum is left out
    // of duplicate grouping. The last byte is chosen so that all 128 add up to a multiple of 256:
    // a sum of 1000 leaves 232, so the byte is 24 and the total 1024. The outer modulo turns 256
    // into 0 when the sum already fits.
    unsigned sum = 0;
    for (std::size_t i = 0; i < 127; ++i) sum += edid[i];
    edid[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    return hex_encode(edid);
}

// The defaults, connected and live, are what the duplicate rule needs, so a test names a status or
// provenance only where it wants a rule to stay quiet or a change to show. The name is built from
// the id, which is why the expected titles read "Panel e" or "Panel w".
Json display_record(const std::string& id, const std::string& edid_hex, std::string_view status = "connected",
                    std::string_view provenance = "live") {
    Json record = Json::object();
    record["id"] = id;
    record["name"] = "Panel " + id;
    record["status"] = status;
    record["provenance"] = provenance;
    record["edid_hex"] = edid_hex;
    return record;
}

// Sets no display_inventory_complete member; the baseline test adds it afterwards where it needs
// an incomplete inventory.
Json snapshot_of(std::vector<Json> displays, Json observations = Json::array()) {
    Json snapshot = Json::object();
    snapshot["displays"] = Json(std::move(displays));
    snapshot["observations"] = std::move(observations);
    return normalize_snapshot(snapshot);
}

// The two profiles must keep different identities, since DuplicateGroupsInOrderOfFirstMeeting
// expects them to fall into separate groups.
const std::string BUILT_IN_HEX = hex_encode(make_edid());
const std::string EXTERNAL_HEX = hex_encode(make_edid("DEL", 41330, 718042, "DELL U2723QE", 3840, 2160));

// ---------------------------------------------------------------------------
// The demo session against its baseline demo-0.

TEST(FindingsDemo, EachFixtureAgainstTheBaseline) {
    // The first snapshot is compared with itself and must give an empty list; each later one is
    // measured against that same first snapshot, not against the one before it. A change therefore
    // keeps appearing in later rows for as long as it lasts.
    const std::vector<Json> demo = demo_snapshots();
    // The sizes agree, so the refresh rate alone causes this finding: 60 against 30 Hz is a
    // difference of 30, above the default tolerance of 1 Hz.
    const ExpectedFinding dp1_mode = {"preferred_mode_mismatch", "info", "medium",
                                      "DELL U2723QE: active mode differs from profile preference",
                                      {"preferred: 3840\u00d72160 @ 60.0 Hz", "active: 3840\u00d72160 @ 30 Hz",
                                       "rotation: 0\u00b0", "tolerance: 0 pixels / 1 Hz"},
                                      {"demo-dp1"}};
    // Here the rates agree and the size causes the finding, as the default tolerance is 0 pixels.
    const ExpectedFinding virtual_mode = {"preferred_mode_mismatch", "info", "medium",
                                          "Virtual workspace: active mode differs from profile preference",
                                          {"preferred: 3840\u00d72160 @ 60.0 Hz", "active: 1920\u00d71080 @ 60 Hz",
                                           "rotation: 0\u00b0", "tolerance: 0 pixels / 1 Hz"},
                                          {"demo-virtual"}};
    const ExpectedFinding virtual_flag = {"virtual_display", "info", "medium",
                                          "Virtual workspace: virtual display reported",
                                          {"collector source: Synthetic fixture", "virtual flag: True",
                                           "provenance: demo"},
                                          {"demo-virtual"}};
    // The sum of 1 fits the single differing byte offset in the baseline rows below: the profile
    // was valid in demo-0, and one byte now stands one higher, modulo 256.
    const ExpectedFinding damaged = {"malformed_edid", "warning", "high", "DELL U2723QE: profile validation failed",
                                     {"Block 0 checksum is invalid (sum modulo 256 = 1)."}, {"demo-dp1"}};
    // The byte count compares raw EDID data and the field count compares the readable tree, so
    // either can be zero without the other. An added display has no earlier bytes, so all 128 of
    // its offsets differ. The wording stays plural even for a count of 1.
    auto baseline = [](const std::string& name, const std::string& id, const std::string& status, int bytes,
                       int fields) {
        return ExpectedFinding{"baseline_change", "info", "high", name + ": differs from baseline",
                               {"record: " + status, std::to_string(bytes) + " differing byte offsets",
                                std::to_string(fields) + " changed readable fields"},
                               {id}};
    };
    // Observations belong to the session and not to one display, so their display_ids list is
    // empty.
    auto observation = [](const std::string& title, const std::string& evidence, const std::string& source,
                          const std::string& confidence) {
        return ExpectedFinding{"observation", "info", confidence, title, {evidence, "source: " + source}, {}};
    };
    const ExpectedFinding artifact = observation(
        "Screenshot artifact: indicator",
        "Simulated new screenshot-like image artifact. A copied or edited image could produce the same metadata; no "
        "screen contents were captured.",
        "Synthetic capture-metadata fixture", "low");
    const ExpectedFinding recording = observation(
        "Recording process: indicator",
        "Simulated recording-capable executable basename: obs. App presence does not establish active recording.",
        "Synthetic capture-metadata fixture", "low");
    const ExpectedFinding sharing = observation(
        "Sharing process: indicator",
        "Simulated sharing-capable executable basename: zoom. App presence does not establish active sharing.",
        "Synthetic capture-metadata fixture", "low");
    const ExpectedFinding mirror = observation(
        "Mirroring: confirmed", "Synthetic mirror relation: demo-virtual \u2192 demo-internal.", "demo", "high");
    // The added virtual record has 45 leaves: 4 bounds, 20 capabilities,
    // 8 identity, 5 settings, and connection, edid_provenance, mirrors, name,
    // primary, provenance, status, virtual. All but `mirrors` (null on both
    // sides) differ from the absent record, whose `identity` and
    // `capabilities` leaves are empty objects against null: 44 + 2 = 46.
    // From demo-4 on its mirrors is set as well.
    const std::vector<std::vector<ExpectedFinding>> expected = {
        {},
        {dp1_mode, baseline("DELL U2723QE", "demo-dp1", "changed", 0, 1), artifact},
        {dp1_mode, virtual_flag, virtual_mode,
         {"duplicate_identity", "warning", "medium", "Connected displays share a profile identity",
          {"manufacturer/product/serial: DEL / 41330 / 718042", "connected records: demo-dp1, demo-virtual"},
          {"demo-dp1", "demo-virtual"}},
         baseline("DELL U2723QE", "demo-dp1", "changed", 0, 1),
         baseline("Virtual workspace", "demo-virtual", "added", 128, 46), artifact, recording},
        // The damaged profile is invalid, so it no longer groups with the virtual display.
        {damaged, dp1_mode, virtual_flag, virtual_mode, baseline("DELL U2723QE", "demo-dp1", "changed", 1, 2),
         baseline("Virtual workspace", "demo-virtual", "added", 128, 46), artifact, recording, sharing},
        {damaged, dp1_mode, virtual_flag, virtual_mode, baseline("DELL U2723QE", "demo-dp1", "changed", 1, 2),
         baseline("Virtual workspace", "demo-virtual", "added", 128, 47), artifact, recording, sharing, mirror},
        // Disconnected and cached: no mode rule; nine readable fields against the baseline.
        {damaged, baseline("DELL U2723QE", "demo-dp1", "changed", 1, 9)},
    };
    // The rows show the order analyze() keeps: first the findings of each display together, then
    // duplicate identities, then baseline changes, then observations. In demo-4 that is the
    // damaged profile and the mode of demo-dp1, the flag and the mode of demo-virtual, two
    // baseline changes and four observations. The loop runs over the demo snapshots, so a snapshot
    // added to the session needs a row of its own.
    for (std::size_t i = 0; i < demo.size(); ++i) {
        const std::string label = "demo-" + std::to_string(i);
        expect_findings(analyze(demo[i], &demo[0]), expected[i], label);
    }
}

// Pins ids that were computed independently, so a change to what goes into an id, or to how its
// text is written, fails here even if analyze() and finding_id still agree with each other.
// Severity, confidence and detail aren't passed to finding_id, so they can change without moving
// an id, while a reworded title or evidence line gives a new one.
TEST(FindingsDemo, LiteralIdsAreStable) {
    const std::vector<Json> demo = demo_snapshots();
    const Json last = analyze(demo[5], &demo[0]);
    EXPECT_EQ(find_rule(last, "malformed_edid").at("id"), "c9035827b4a7bdd4");
    EXPECT_EQ(find_rule(last, "baseline_change").at("id"), "345cd25f36b31518");

    const Json second = analyze(demo[2], &demo[0]);
    EXPECT_EQ(find_rule(second, "duplicate_identity").at("id"), "d113f9c48ca176e1");
    EXPECT_EQ(find_rule(second, "virtual_display").at("id"), "7d103df906e15680");
    // Two displays break this rule in demo-2; the first match is the finding for demo-dp1, which
    // comes before demo-virtual.
    EXPECT_EQ(find_rule(second, "preferred_mode_mismatch").at("id"), "c9dedbca62f5ab17");

    const Json fourth = analyze(demo[4], &demo[0]);
    // Index 3 is the fourth observation of demo-4, the confirmed mirror relation, after the
    // artifact, recording and sharing indicators.
    EXPECT_EQ(find_rule(fourth, "observation", 3).at("id"), "63e9026477495f29");

    // The id is the digest of the sorted-key JSON text of the four values.
    EXPECT_EQ(analysis_detail::finding_id("malformed_edid", {"demo-dp1"}, "DELL U2723QE: profile validation failed",
                                          {"Block 0 checksum is invalid (sum modulo 256 = 1)."}),
              "c9035827b4a7bdd4");
}

// Compares the explanatory text of each rule word for word, so a change of wording in the rules
// has to be made here too.
TEST(FindingsDemo, DetailsPerRule) {
    const std::vector<Json> demo = demo_snapshots();
    const std::map<std::string, std::string> details = {
        {"malformed_edid",
         "A malformed profile may reflect truncation, firmware defects, driver overrides or import damage. It does "
         "not establish capture hardware or misconduct."},
        {"duplicate_identity",
         "The same manufacturer, product and serial appear on multiple connected records. Cloned EDIDs, adapters, "
         "firmware defaults or driver mapping can explain this; identity is not hardware attestation."},
        {"virtual_display",
         "Virtual displays are used for remote work, accessibility, testing and other legitimate purposes. This "
         "observation does not establish recording."},
        {"preferred_mode_mismatch",
         "The preferred EDID timing is a capability, not an obligation. Scaling, rotation, user settings and "
         "display pipelines can explain this difference; active dimensions may be logical rather than physical "
         "pixels."},
        {"baseline_change",
         "Baseline differences describe changed metadata. Reconnecting a dock, changing settings or updating a "
         "driver may explain them; review the field and byte comparison."},
        {"observation",
         "Confirmed describes only the specific collector observation. Indirect indicators do not prove that "
         "capture or sharing is active. EDID cannot reliably reveal downstream capture hardware."},
        {"live_vs_cache_mismatch",
         "The descriptor read and registry cache contain different bytes. A stale cache, driver override, adapter "
         "or firmware update can explain the difference; it does not establish capture hardware or misconduct."},
    };
    // No single demo snapshot sets off all seven rules. demo-2 gives the duplicate, virtual, mode,
    // baseline and observation findings, demo-4 adds the malformed profile, and the record built
    // below supplies the cache mismatch.
    Json all = analyze(demo[2], &demo[0]);
    for (const Json& finding : analyze(demo[4], &demo[0])) all.push_back(finding);
    Json cache_record = display_record("c", BUILT_IN_HEX);
    // Two readable bytes that can't equal the full live profile are enough to set off the cache
    // rule.
    cache_record["metadata"] = parse(R"({"cached_edid_hex": "00ff"})");
    for (const Json& finding : analyze(snapshot_of({cache_record}))) all.push_back(finding);
    std::map<std::string, std::string> seen;
    // Findings of one rule overwrite each other, so the last detail seen for a rule is the one
    // compared. Since whole maps are compared, a rule that gave no finding, or one without an
    // entry above, fails the test as well.
    for (const Json& finding : all) seen[finding.at("rule").get<std::string>()] = finding.at("detail").get<std::string>();
    EXPECT_EQ(seen, details);

    // The order of RULES is fixed here too, and it isn't the order of the findings:
    // duplicate_identity stands second in this list but follows the findings of the single
    // displays in a result.
    std::vector<std::string> rules(RULES.begin(), RULES.end());
    EXPECT_EQ(rules, (std::vector<std::string>{"malformed_edid", "duplicate_identity", "virtual_display",
                                               "preferred_mode_mismatch", "live_vs_cache_mismatch",
                                               "baseline_change", "observation"}));
}

// ---------------------------------------------------------------------------
// Edge cases

TEST(Findings, NothingToReport) {
    // Three ways to have nothing to say: a normalised snapshot without displays, an object without
    // any members, and a snapshot that serves as its own baseline.
    EXPECT_EQ(json_text(analyze(snapshot_of({}))), "[]");
    EXPECT_EQ(json_text(analyze(parse("{}"))), "[]");
    const Json demo0 = demo_snapshots()[0];
    EXPECT_EQ(json_text(analyze(demo0, &demo0)), "[]");
}

// Filters the full result by hand and compares JSON texts, so switching a rule off must leave the
// ids, order and content of the other findings untouched. For a rule that has no finding in
// demo-4, such as duplicate_identity, the result must equal the full list.
TEST(Findings, DisablingARuleRemovesExactlyItsFindings) {
    const std::vector<Json> demo = demo_snapshots();
    const Json all = analyze(demo[4], &demo[0]);
    for (const std::string_view rule : RULES) {
        Json config = Json::object();
        // The unknown name must be ignored without spoiling the real one beside it.
        config["disabled_rules"] = Json::array({std::string(rule), "no_such_rule"});
        Json expected = Json::array();
        for (const Json& finding : all)
            if (finding.at("rule") != rule) expected.push_back(finding);
        EXPECT_EQ(json_text(analyze(demo[4], &demo[0], settings_of(config))), json_text(expected)) << rule;
    }
    // A null list switches nothing off.
    const Json none = parse(R"({"disabled_rules": null})");
    EXPECT_EQ(json_text(analyze(demo[4], &demo[0], settings_of(none))), json_text(all));
}

// Starts from a pair that does match, then takes away one condition at a time: live provenance,
// connected status, a usable serial.
TEST(Findings, DuplicateIdentityNeedsConnectedValidProfilesWithAReliableSerial) {
    const std::string edid_1001 = hex_encode(make_edid("DEL", 41330, 1001, "Desk", 1920, 1080));
    // The records are given as b, a, so the sorted ids expected below can't come from the input
    // order.
    const Json same = snapshot_of({display_record("windows:b", edid_1001), display_record("windows:a", edid_1001)});
    const Json finding = find_rule(analyze(same), "duplicate_identity");
    ASSERT_FALSE(finding.is_null());
    EXPECT_EQ(finding.at("evidence")[0], "manufacturer/product/serial: DEL / 41330 / 1001");
    EXPECT_EQ(finding.at("evidence")[1], "connected records: windows:a, windows:b");
    EXPECT_EQ(texts(finding.at("display_ids")), (std::vector<std::string>{"windows:a", "windows:b"}));

    // One cached record leaves one that qualifies, and a group needs two.
    const Json cached = snapshot_of({display_record("a", edid_1001), display_record("b", edid_1001, "connected", "cached")});
    EXPECT_TRUE(find_rule(analyze(cached), "duplicate_identity").is_null());
    const Json disconnected = snapshot_of({display_record("a", edid_1001), display_record("b", edid_1001, "disconnected")});
    EXPECT_TRUE(find_rule(analyze(disconnected), "duplicate_identity").is_null());

    // Both displays use the default manufacturer and product, so the serials alone decide whether
    // they match.
    struct Case {
        std::uint64_t serial_a;
        const char* text_a;
        std::uint64_t serial_b;
        const char* text_b;
        const char* serial;  // nullptr: no finding
    };
    // A serial number of 0 or 4294967295 (all 32 bits set) counts as absent, and the serial text
    // stands in for it. Texts of zeros only and stock fillers such as "N/A" or "123456789" don't
    // count, while "00a" does. Spaces around the text are dropped, so " 1001 " meets the number
    // 1001. A usable number goes before the text: 7 and 8 stay apart although both texts are
    // "ABC".
    const Case cases[] = {
        {0, "0000", 0, "0000", nullptr},
        {0, "Serial Number", 0, "Serial Number", nullptr},
        {0, " N/A", 0, " N/A", nullptr},
        {0, "123456789", 0, "123456789", nullptr},
        {4294967295, "ABC123", 0, "ABC123", "ABC123"},
        // A numeric serial and a serial text that read the same fall together.
        {1001, "X", 0, " 1001 ", "1001"},
        {0, "00a", 0, "00a", "00a"},
        {7, "ABC", 8, "ABC", nullptr},
    };
    for (const Case& c : cases) {
        const Json snapshot = snapshot_of({display_record("a", edid_hex_with_serial_text(c.serial_a, c.text_a)),
                                           display_record("b", edid_hex_with_serial_text(c.serial_b, c.text_b))});
        const Json found = find_rule(analyze(snapshot), "duplicate_identity");
        if (c.serial == nullptr) {
            EXPECT_TRUE(found.is_null()) << c.text_a;
        } else {
            // A fatal failure here ends the whole test, so the cases after it aren't run.
            ASSERT_FALSE(found.is_null()) << c.text_a;
            EXPECT_EQ(found.at("evidence")[0], std::string("manufacturer/product/serial: DEL / 41330 / ") + c.serial);
        }
    }
}

// The external profile is met first, at z, so its group comes first, and the built-in one follows
// from m. Inside a group the ids are sorted: z came before a in the input but is listed after it.
TEST(Findings, DuplicateGroupsInOrderOfFirstMeeting) {
    const std::string built_in = BUILT_IN_HEX;
    const Json snapshot = snapshot_of({display_record("z", EXTERNAL_HEX), display_record("m", built_in),
                                       display_record("b", built_in), display_record("a", EXTERNAL_HEX)});
    const Json findings = analyze(snapshot);
    std::vector<std::vector<std::string>> groups;
    for (const Json& finding : findings)
        if (finding.at("rule") == "duplicate_identity") groups.push_back(texts(finding.at("display_ids")));
    EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"a", "z"}, {"b", "m"}}));
}

// Separates text that is present but empty, which is reported, from a missing edid_hex member,
// which isn't.
TEST(Findings, EmptyRawTextIsAMalformedProfile) {
    const Json findings = analyze(snapshot_of({display_record("e", "")}));
    expect_findings(findings,
                    {{"malformed_edid", "warning", "high", "Panel e: profile validation failed",
                      {"No EDID bytes are available."}, {"e"}}},
                    "empty");
    // Without raw text there is nothing to validate.
    Json no_edid = display_record("n", "");
    // The member has to be removed, as even an empty text counts as a profile to validate.
    no_edid.erase("edid_hex");
    EXPECT_EQ(json_text(analyze(snapshot_of({no_edid}))), "[]");
    // Unreadable raw text carries the decoder's two errors, whatever tree is stored.
    const Json raw = parse(R"({"displays": [{"id": "r", "edid_hex": "zz", "edid": {}}]})");
    EXPECT_EQ(texts(find_rule(analyze(raw), "malformed_edid").at("evidence")),
              (std::vector<std::string>{"EDID contains invalid hexadecimal data.", "No EDID bytes are available."}));
}

TEST(Findings, PreferredModeRotationRefreshAndTolerances) {
    const std::string edid = hex_encode(make_edid("DEL", 1, 5, "Desk", 1920, 1080));
    struct Case {
        const char* settings;
        const char* config;  // nullptr: no configuration
        std::vector<std::string> evidence;  // empty: no finding
    };
    // A quarter turn swaps the preferred width and height before comparing, and 90, 270, -90 and
    // 90.9 all count as one; 0 and 180 don't. 59.94 Hz lies 0.062 from 60.002, inside the default
    // 1 Hz but outside a tolerance of 0. A missing rate prints as "unknown", and there the width
    // makes the finding: 1922 is 2 pixels off, more than 1.5. A height of 0 counts as missing,
    // like null.
    const Case cases[] = {
        {R"({"width": 1080, "height": 1920, "refresh_hz": 60, "rotation": 90})", nullptr, {}},
        {R"({"width": 1080, "height": 1920, "refresh_hz": 60, "rotation": 270})", nullptr, {}},
        {R"({"width": 1080, "height": 1920, "refresh_hz": 60, "rotation": -90})", nullptr, {}},
        {R"({"width": 1080, "height": 1920, "refresh_hz": 60, "rotation": 90.9})", nullptr, {}},
        {R"({"width": 1080, "height": 1920, "refresh_hz": 60, "rotation": 0})",
         nullptr,
         {"preferred: 1920\u00d71080 @ 60.002 Hz", "active: 1080\u00d71920 @ 60 Hz", "rotation: 0\u00b0",
          "tolerance: 0 pixels / 1 Hz"}},
        {R"({"width": 1080, "height": 1920, "refresh_hz": 60, "rotation": 180})",
         nullptr,
         {"preferred: 1920\u00d71080 @ 60.002 Hz", "active: 1080\u00d71920 @ 60 Hz", "rotation: 180\u00b0",
          "tolerance: 0 pixels / 1 Hz"}},
        {R"({"width": 1920, "height": 1080, "refresh_hz": 59.94})", nullptr, {}},
        {R"({"width": 1920, "height": 1080, "refresh_hz": 59.94})",
         R"({"refresh_tolerance_hz": 0, "preferred_mode_tolerance_px": 0})",
         {"preferred: 1920\u00d71080 @ 60.002 Hz", "active: 1920\u00d71080 @ 59.94 Hz", "rotation: 0\u00b0",
          "tolerance: 0 pixels / 0 Hz"}},
        // A difference equal to the tolerance is no mismatch.
        {R"({"width": 1921, "height": 1080, "refresh_hz": 61})", R"({"preferred_mode_tolerance_px": 1})", {}},
        {R"({"width": 1922, "height": 1080})",
         R"({"preferred_mode_tolerance_px": 1.5, "refresh_tolerance_hz": 2.25})",
         {"preferred: 1920\u00d71080 @ 60.002 Hz", "active: 1922\u00d71080 @ unknown Hz", "rotation: 0\u00b0",
          "tolerance: 1.5 pixels / 2.25 Hz"}},
        // Negative tolerances count as 0; an unreadable refresh tolerance becomes 1 and never differs.
        {R"({"width": 1920, "height": 1080, "refresh_hz": 60.5})", R"({"refresh_tolerance_hz": -3})",
         {"preferred: 1920\u00d71080 @ 60.002 Hz", "active: 1920\u00d71080 @ 60.5 Hz", "rotation: 0\u00b0",
          "tolerance: 0 pixels / 0 Hz"}},
        {R"({"width": 1920, "height": 1080, "refresh_hz": 10})", R"({"refresh_tolerance_hz": "fast"})", {}},
        {R"({"width": 1930, "height": 1080, "refresh_hz": 10})",
         R"({"refresh_tolerance_hz": true, "preferred_mode_tolerance_px": 0.000012})",
         {"preferred: 1920\u00d71080 @ 60.002 Hz", "active: 1930\u00d71080 @ 10 Hz", "rotation: 0\u00b0",
          "tolerance: 1.2e-05 pixels / 1 Hz"}},
        // Without both dimensions the rule does not apply.
        {R"({"width": 1280, "refresh_hz": 30})", nullptr, {}},
        {R"({"width": 1280, "height": 0, "refresh_hz": 30})", nullptr, {}},
        {R"({"width": 1280, "height": null})", nullptr, {}},
    };
    for (const Case& c : cases) {
        Json record = display_record("d", edid);
        record["settings"] = parse(c.settings);
        const Json snapshot = snapshot_of({record});
        Json config = c.config != nullptr ? parse(c.config) : Json();
        // Rows without a configuration run on default-constructed settings, so they also pin the
        // defaults of 0 pixels and 1 Hz.
        const Json findings = analyze(snapshot, nullptr, c.config != nullptr ? settings_of(config) : AnalysisSettings{});
        const Json finding = find_rule(findings, "preferred_mode_mismatch");
        if (c.evidence.empty()) {
            EXPECT_TRUE(finding.is_null()) << c.settings << " " << (c.config ? c.config : "");
        } else {
            ASSERT_FALSE(finding.is_null()) << c.settings << " " << (c.config ? c.config : "");
            EXPECT_EQ(texts(finding.at("evidence")), c.evidence) << c.settings;
        }
    }

    // Disconnected records and profiles without a preferred timing are not compared.
    Json off = display_record("d", edid, "disconnected");
    // 800 by 600 is far from the preferred size, so it is the disconnected status that keeps the
    // rule quiet.
    off["settings"] = parse(R"({"width": 800, "height": 600})");
    EXPECT_TRUE(find_rule(analyze(snapshot_of({off})), "preferred_mode_mismatch").is_null());
}

TEST(Findings, VirtualFlagMustBeTheBooleanTrue) {
    // Handed over raw, so the number 1 reaches the rule as a number and must not pass for true.
    // With no name the title falls back to the id, and the missing source and provenance read
    // "unknown".
    const Json raw = parse(R"({"displays": [{"id": "one", "virtual": 1}, {"id": "yes", "virtual": true}]})");
    expect_findings(analyze(raw),
                    {{"virtual_display", "info", "medium", "yes: virtual display reported",
                      {"collector source: unknown", "virtual flag: True", "provenance: unknown"}, {"yes"}}},
                    "virtual");
}

// When the current inventory is incomplete, a display that is absent or newly seen proves little,
// so added and removed records aren't reported, nor is a record in which only status and
// provenance differ. The test then changes a real setting, and last marks the inventory complete.
TEST(Findings, BaselineChangeUnderIncompleteInventory) {
    Json before_record = display_record("d", BUILT_IN_HEX);
    before_record["settings"] = parse(R"({"width": 2560, "height": 1600, "refresh_hz": 60})");
    Json after_record = before_record;
    after_record["status"] = "disconnected";
    after_record["provenance"] = "cached";
    after_record["edid_provenance"] = "live";
    // "gone" is in the baseline only and "new" in the current snapshot only, which gives one
    // removed and one added record beside the shared "d".
    const Json baseline = snapshot_of({before_record, display_record("gone", "")});
    Json current = snapshot_of({after_record, display_record("new", "")});
    current["display_inventory_complete"] = false;

    // Only status and provenance changed, the others are added or removed: nothing.
    EXPECT_TRUE(find_rule(analyze(current, &baseline), "baseline_change").is_null());

    (*find_member(current["displays"][0], "settings"))["width"] = 1280;
    // The changed width makes the record worth reporting, and the count then takes in status and
    // provenance as well: those two and the width are the 3 fields. The EDID is the same on both
    // sides, hence 0 bytes.
    const Json finding = find_rule(analyze(current, &baseline), "baseline_change");
    ASSERT_FALSE(finding.is_null());
    EXPECT_EQ(texts(finding.at("evidence")),
              (std::vector<std::string>{"record: changed", "0 differing byte offsets", "3 changed readable fields"}));

    // With complete inventories every non-unchanged record reports.
    current["display_inventory_complete"] = true;
    // "gone" has no record in the current snapshot, so its id can only come from the baseline.
    std::vector<std::string> ids;
    for (const Json& f : analyze(current, &baseline))
        if (f.at("rule") == "baseline_change") ids.push_back(f.at("display_ids")[0].get<std::string>());
    EXPECT_EQ(ids, (std::vector<std::string>{"d", "gone", "new"}));
}

// Two equal rows must give two findings, not one, and the row with status not_observed gives none.
// The title is made from the kind, with the underscore as a space and a capital first letter.
TEST(Findings, ObservationFindings) {
    const Json observations = parse(R"([
        {"id": "x", "kind": "screenshot_process", "status": "indicator", "evidence": "snip", "confidence": "medium", "source": "ps"},
        {"id": "x", "kind": "screenshot_process", "status": "indicator", "evidence": "snip", "confidence": "medium", "source": "ps"},
        {"id": "y", "kind": "remote_session", "status": "not_observed"}])");
    const Json findings = analyze(snapshot_of({}, observations));
    expect_findings(findings,
                    {{"observation", "info", "medium", "Screenshot process: indicator", {"snip", "source: ps"}, {}},
                     {"observation", "info", "medium", "Screenshot process: indicator", {"snip", "source: ps"}, {}}},
                    "twins");
    // An id depends on a finding's content and not on its place in the list, so twins share one.
    // Code that uses ids as unique keys would merge them.
    EXPECT_EQ(findings[0].at("id"), findings[1].at("id"));

    // Raw rows: a list of evidence, missing kind, confidence and source.
    const Json raw = parse(R"({"observations": [{"status": "confirmed", "evidence": ["a", 2], "confidence": ""},
                                                {"kind": "", "status": "indicator", "evidence": ""}]})");
    // Each entry of an evidence list becomes a line of its own, the number 2 as the text "2". An
    // empty confidence falls back to "low" and an empty kind to "Unknown", just as missing ones
    // do.
    expect_findings(analyze(raw),
                    {{"observation", "info", "low", "Unknown: confirmed", {"a", "2", "source: unknown"}, {}},
                     {"observation", "info", "low", "Unknown: indicator", {"No evidence supplied", "source: unknown"}, {}}},
                    "raw rows");
}

// Covers the full finding once, then the conditions under which differing texts must not be
// reported.
TEST(Findings, LiveAndCachedProfilesDiffer) {
    const Bytes live = make_edid();
    Bytes cached = live;
    // Flipping all bits changes the byte whatever its value. Together with the byte appended
    // below, that makes the 2 differing offsets.
    cached[20] ^= 0xFF;
    cached.push_back(0);  // one byte longer: the extra offset counts too
    Json record = display_record("w", hex_encode(live));
    record["source"] = "WMI";
    record["metadata"] = Json::object();
    record["metadata"]["cached_edid_hex"] = hex_encode(cached);
    const Json findings = analyze(snapshot_of({record}));
    // One finding is expected in all: the cached copy no longer has a valid checksum, yet only the
    // record's own profile is validated, so no malformed_edid appears.
    expect_findings(findings,
                    {{"live_vs_cache_mismatch", "warning", "high", "Panel w: live and cached profiles differ",
                      {"2 differing byte offsets", "descriptor SHA-256: " + sha256_hex(live),
                       "cached SHA-256: " + sha256_hex(cached), "source: WMI"},
                      {"w"}}},
                    "mismatch");

    // Records as a collector or an import may hand them over (not normalised,
    // so empty texts reach the rule as they are). The record's own EDID
    // provenance counts unless it is missing, null or empty text; then the
    // metadata's decides.
    struct Variant {
        const char* label;
        const char* record_provenance;    // nullptr: the member is missing
        const char* metadata_provenance;  // nullptr: the member is missing
        std::string live_hex;
        std::string cached_hex;
        bool finding;
    };
    const std::string live_text = hex_encode(live);
    const std::string cached_text = hex_encode(cached);
    // In each row with finding = false one thing stops the rule: the compared bytes came from the
    // cache, one side is empty or unreadable, or both sides are equal. "cached registry fallback"
    // shows that the provenance needn't be exactly "cached".
    const Variant variants[] = {
        {"differing bytes", "live", nullptr, live_text, cached_text, true},
        {"copied from the cache", "cached", nullptr, live_text, cached_text, false},
        {"registry fallback in metadata", nullptr, "cached registry fallback", live_text, cached_text, false},
        {"null record provenance", "null", "cached", live_text, cached_text, false},
        {"empty record provenance", "", "cached", live_text, cached_text, false},
        {"empty record provenance, live metadata", "", "live", live_text, cached_text, true},
        {"empty live text", "live", nullptr, "", cached_text, false},
        {"empty cached text", "live", nullptr, live_text, "", false},
        {"unreadable cache", "live", nullptr, live_text, "0g", false},
        {"equal bytes", "live", nullptr, live_text, live_text, false},
    };
    for (const Variant& v : variants) {
        Json variant = record;
        variant["edid_hex"] = v.live_hex;
        // Removed first, so that a nullptr in the table really means a missing member; the text
        // "null" stands for a JSON null. The record's general provenance stays "live" in every
        // variant, so the EDID provenance is what decides.
        erase_member(variant, "edid_provenance");
        if (v.record_provenance != nullptr)
            variant["edid_provenance"] =
                std::string_view(v.record_provenance) == "null" ? Json(nullptr) : Json(v.record_provenance);
        variant["metadata"]["cached_edid_hex"] = v.cached_hex;
        if (v.metadata_provenance != nullptr) variant["metadata"]["edid_provenance"] = v.metadata_provenance;
        Json raw = parse(R"({"displays": []})");
        raw["displays"].push_back(variant);
        // Looks at this rule alone, so other findings about the altered profile don't disturb the
        // check.
        EXPECT_EQ(find_rule(analyze(raw), "live_vs_cache_mismatch").is_null(), !v.finding) << v.label;
    }
}

// Runs the same analysis twice and compares the JSON texts, then checks that the snapshot, the
// baseline and the configuration still read as before. At index 0 the snapshot and the baseline
// are the same object, so that case is covered too.
TEST(Findings, IsPureAndRepeatable) {
    const std::vector<Json> demo = demo_snapshots();
    const Json config = parse(R"({"disabled_rules": ["virtual_display"], "refresh_tolerance_hz": 1.0})");
    const std::string config_text = json_text(config);
    for (std::size_t i = 0; i < demo.size(); ++i) {
        const std::string snapshot_text = json_text(demo[i]);
        const std::string baseline_text = json_text(demo[0]);
        const std::string first = json_text(analyze(demo[i], &demo[0], settings_of(config)));
        EXPECT_EQ(json_text(analyze(demo[i], &demo[0], settings_of(config))), first);
        EXPECT_EQ(json_text(demo[i]), snapshot_text);
        EXPECT_EQ(json_text(demo[0]), baseline_text);
        EXPECT_EQ(json_text(config), config_text);
    }
}

}  // namespace
}  // namespace corvane
