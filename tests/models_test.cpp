/*
 * Pins down how snapshots and whole sessions are validated and brought into canonical form. Small
 * JSON documents go through normalize_snapshot, and the tests compare the resulting values, the
 * key order or the exact error message. Later tests treat the result as new input, to show that a
 * second pass changes nothing and that decoded EDID trees can be dropped and rebuilt from the
 * stored hex. The session tests at the end apply the same snapshot rules through parse_session,
 * plus the rules for the enclosing document. The helpers at the top build the input and turn a
 * ValueError into a string to compare.
 */
#include "models.h"

#include <regex>

#include <gtest/gtest.h>

#include "demo.h"
#include "edid.h"
#include "util/errors.h"
#include "util/json_text.h"

namespace corvane {
namespace {

Json parse(const std::string& text) { return Json::parse(text); }

// Turns the outcome into text, so one table can hold failures and successes. Only ValueError is
// caught; another exception type leaves the helper and fails the test. The std::string return type
// copies the message before the exception object is destroyed.
std::string message_of(const Json& input, bool imported = false) {
    try {
        normalize_snapshot(input, imported);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "(no error)";
}

// Collects the keys in the object's own iteration order, so comparing the list checks the order in
// which keys are written as well as which ones are present.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// Builds a snapshot with one display, "d1", and splices further members in as raw JSON. The comma
// is added only when there are some: an argument of "primary": true gives {"id": "d1", "primary":
// true}, and an empty one gives {"id": "d1"}.
Json snapshot_with_display(const std::string& display_members) {
    return parse(R"({"captured_at": "2026-10-27T09:00:00Z", "displays": [{"id": "d1")" +
                 (display_members.empty() ? "" : ", " + display_members) + "}]}");
}

TEST(NormalizeSnapshot, MinimalInputGetsEveryDefault) {
    const Json out = normalize_snapshot(parse(R"({"displays": []})"));
    // display_sampled_at is missing from this list on purpose: it gets no default and appears only
    // when the input has it.
    EXPECT_EQ(keys_of(out), (std::vector<std::string>{"id", "captured_at", "platform", "source",
                                                      "display_inventory_complete", "displays",
                                                      "observations", "coverage", "errors"}));
    // The pattern is that of a random UUID: the third group starts with the version digit 4 and
    // the fourth with 8, 9, a or b. The value differs from run to run, so only its form can be
    // checked.
    EXPECT_TRUE(std::regex_match(out.at("id").get<std::string>(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // The current time is filled in, again checked by form alone: three fractional digits and an
    // explicit UTC offset instead of Z.
    EXPECT_TRUE(std::regex_match(out.at("captured_at").get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+00:00)")));
    EXPECT_EQ(out.at("platform"), "unknown");
    EXPECT_EQ(out.at("source"), "live");
    EXPECT_EQ(out.at("display_inventory_complete"), true);
    EXPECT_TRUE(out.at("displays").empty());
    EXPECT_TRUE(out.at("coverage").empty());
    EXPECT_TRUE(out.at("errors").empty());
    ASSERT_EQ(out.at("observations").size(), 5u);
    // The order matters, because the loop compares by index. It is the order in which placeholders
    // for missing kinds are expected.
    const char* kinds[] = {"screenshot", "recording", "screen_sharing", "mirroring", "remote_session"};
    for (std::size_t i = 0; i < 5; ++i) {
        // Comparing the written text instead of the values also fixes the key order of a
        // placeholder.
        EXPECT_EQ(json_text(out.at("observations")[i]),
                  std::string(R"({"id": ")") + kinds[i] + R"(", "kind": ")" + kinds[i] +
                      R"(", "status": "unavailable", "evidence": "No telemetry supplied for this snapshot.", )"
                      R"("confidence": "low", "source": "coverage"})");
    }
}

TEST(NormalizeSnapshot, EveryRuleFailsWithItsMessage) {
    // Two hex digits make one byte, so this is 32769 bytes, one more than 32 KiB. The digits are
    // valid, so the size is the only thing wrong with it.
    const std::string big_edid = std::string(32769 * 2, 'a');
    // Most inputs break a single rule, so the message shows which check fired. Where status and
    // provenance are both wrong, the status message is expected, which fixes the order of those
    // checks. An explicit null for captured_at or source is refused although a missing key gets a
    // default, and the number 1 does not pass as a boolean.
    const std::pair<std::string, const char*> cases[] = {
        {R"([])", "Snapshot must be an object"},
        {R"({})", "Snapshot needs at most 64 display records"},
        {R"({"displays": {}})", "Snapshot needs at most 64 display records"},
        {R"({"displays": [], "id": 5})", "Expected a bounded text field"},
        {R"({"displays": [], "id": ")" + std::string(161, 'x') + R"("})", "Expected a bounded text field"},
        {R"({"displays": [], "captured_at": null})", "Expected a bounded text field"},
        {R"({"displays": [], "platform": ")" + std::string(41, 'p') + R"("})", "Expected a bounded text field"},
        {R"({"displays": [], "display_inventory_complete": 1})", "Inventory completeness must be a boolean"},
        {R"({"displays": [], "captured_at": "2026-10-27T09:00:00"})", "Snapshot timestamp must include a timezone"},
        {R"({"displays": [], "display_sampled_at": "2026-10-27T09:00:00"})",
         "Display sample timestamp must include a timezone"},
        {R"({"displays": [], "display_sampled_at": null})", "Expected a bounded text field"},
        {R"({"displays": [], "source": "other"})", "Unknown snapshot source"},
        {R"({"displays": [], "source": null})", "Unknown snapshot source"},
        {R"({"displays": [1]})", "Display must be an object"},
        {R"({"displays": [{"id": "a", "metadata": null}]})", "Display metadata must be an object"},
        {R"({"displays": [{"name": "x"}]})", "Display IDs must be nonempty and unique within a snapshot"},
        {R"({"displays": [{"id": ""}]})", "Display IDs must be nonempty and unique within a snapshot"},
        {R"({"displays": [{"id": "a"}, {"id": "a"}]})", "Display IDs must be nonempty and unique within a snapshot"},
        {R"({"displays": [{"id": 7}]})", "Expected a bounded text field"},
        {R"({"displays": [{"id": "a", "name": null}]})", "Expected a bounded text field"},
        {R"({"displays": [{"id": "a", "status": "on"}]})", "Invalid connection status"},
        {R"({"displays": [{"id": "a", "status": "on", "provenance": "x"}]})", "Invalid connection status"},
        {R"({"displays": [{"id": "a", "provenance": "guess"}]})", "Invalid provenance"},
        {R"({"displays": [{"id": "a", "edid_hex": "0g"}]})", "EDID must contain hexadecimal bytes"},
        {R"({"displays": [{"id": "a", "edid_hex": 12}]})", "Expected a bounded text field"},
        {R"({"displays": [{"id": "a", "edid_hex": ")" + big_edid + R"("}]})", "EDID exceeds 32 KiB"},
        {R"({"displays": [{"id": "a", "edid_provenance": "nope"}]})", "Invalid EDID provenance"},
        {R"({"displays": [{"id": "a", "settings": []}]})", "Settings and metadata must be objects"},
        {R"({"displays": [{"id": "a", "settings": {"width": true}}]})", "Invalid setting: width"},
        {R"({"displays": [{"id": "a", "settings": {"refresh_hz": "60"}}]})", "Invalid setting: refresh_hz"},
        {R"({"displays": [{"id": "a", "settings": {"rotation": [90]}}]})", "Invalid setting: rotation"},
        {R"({"displays": [{"id": "a", "bounds": []}]})", "Bounds must be an object or null"},
        {R"({"displays": [{"id": "a", "bounds": {"x": 0, "y": 0, "width": 1}}]})",
         "Bounds must contain finite numeric x, y, width, height"},
        {R"({"displays": [{"id": "a", "bounds": {"x": false, "y": 0, "width": 1, "height": 1}}]})",
         "Bounds must contain finite numeric x, y, width, height"},
        {R"({"displays": [{"id": "a", "bounds": {"x": 0, "y": 0, "width": 0, "height": 1}}]})",
         "Bounds dimensions must be positive"},
        {R"({"displays": [{"id": "a", "virtual": 1}]})", "Invalid display flags"},
        {R"({"displays": [{"id": "a", "primary": null}]})", "Invalid display flags"},
        {R"({"displays": [{"id": "a", "mirrors": 3}]})", "Expected a bounded text field"},
        {R"({"displays": [], "observations": {}})", "Too many observations"},
        {R"({"displays": [], "observations": [3]})", "Observation must be an object"},
        {R"({"displays": [], "observations": [{"status": "active"}]})", "Invalid observation status"},
        {R"({"displays": [], "observations": [{"confidence": "certain"}]})", "Invalid confidence"},
        {R"({"displays": [], "observations": [{"evidence": null}]})", "Expected a bounded text field"},
        {R"({"displays": [], "coverage": "all"})", "Invalid coverage"},
        {R"({"displays": [], "coverage": [[]]})", "Coverage must be an object"},
        {R"({"displays": [], "errors": {}})", "Invalid errors"},
        {R"({"displays": [], "errors": [null]})", "Expected a bounded text field"},
    };
    for (const auto& [input, message] : cases) EXPECT_EQ(message_of(parse(input)), message) << input;

    // Tests both sides of the limit: 65 displays are refused, and after erasing index 64, the last
    // one, the remaining 64 pass.
    Json too_many = parse(R"({"displays": []})");
    for (int i = 0; i < 65; ++i) too_many["displays"].push_back({{"id", "d" + std::to_string(i)}});
    EXPECT_EQ(message_of(too_many), "Snapshot needs at most 64 display records");
    too_many["displays"].erase(64);
    EXPECT_EQ(message_of(too_many), "(no error)");

    Json observations = parse(R"({"displays": [], "observations": []})");
    // 129 empty observations exceed the permitted count, and the expected message is about the
    // number of entries, not their contents.
    for (int i = 0; i < 129; ++i) observations["observations"].push_back(Json::object());
    EXPECT_EQ(message_of(observations), "Too many observations");

    Json non_finite = parse(R"({"displays": []})");
    // JSON text cannot express NaN, so it is put directly into the tree. It sits under a key that
    // normalisation drops, which shows that the search for such numbers covers the whole input and
    // not just the fields that are kept.
    non_finite["extra"] = std::nan("");
    EXPECT_EQ(message_of(non_finite), NON_FINITE_MESSAGE);
}

TEST(NormalizeSnapshot, SizeIsBoundedOnInputAndResult) {
    Json input = parse(R"({"displays": [{"id": "a"}]})");
    // Input over the limit, even in a key that normalisation drops.
    input["junk"] = std::string(MAX_SNAPSHOT_CHARS, 'x');
    // The filler alone is as long as the whole limit, so the key and braces around it push the
    // input over. The message is the input one, without the word "Normalized".
    EXPECT_EQ(message_of(input), "Snapshot exceeds 2 MiB");

    // Input just within the limit whose defaults push the result over it.
    Json near = parse(R"({"displays": [{"id": "a", "note": ""}]})");
    // Measures the document with an empty note and fills exactly what is left. The letter x needs
    // no escaping, so each one adds one character to the written length.
    near["displays"][0]["note"] = std::string(MAX_SNAPSHOT_CHARS - json_text_length(near), 'x');
    ASSERT_EQ(json_text_length(near), MAX_SNAPSHOT_CHARS);
    // Input of exactly the maximum length passes the first check, since the message is about the
    // normalised result. The added defaults make that result longer than the input.
    EXPECT_EQ(message_of(near), "Normalized snapshot exceeds 2 MiB");

    // Decoded EDID trees do not count against the result.
    Json with_edid = parse(R"({"displays": [{"id": "a", "note": ""}]})");
    with_edid["displays"][0]["edid_hex"] = hex_encode(make_edid());
    // The id and captured_at are generated anew on each call, but their length is fixed, so a size
    // measured on this probe also holds for the later calls.
    const Json probe = normalize_snapshot(with_edid);
    Json without_trees = probe;
    // Removes the edid key altogether instead of setting it to null, so the room worked out below
    // leaves out the key as well as the tree.
    for (Json& d : without_trees["displays"]) d.erase("edid");
    const std::size_t room = MAX_SNAPSHOT_CHARS - json_text_length(without_trees);
    // A note of exactly room characters must fit, and one more must fail. The pair shows that the
    // limit is inclusive and that the decoded tree does not count.
    with_edid["displays"][0]["note"] = std::string(room, 'x');
    EXPECT_EQ(message_of(with_edid), "(no error)");
    with_edid["displays"][0]["note"] = std::string(room + 1, 'x');
    EXPECT_EQ(message_of(with_edid), "Normalized snapshot exceeds 2 MiB");
}

TEST(NormalizeSnapshot, TimestampsAreCanonical) {
    // The second case moves 11:00 at +02:00 to 09:00 UTC and shortens .123456 to .123; the first
    // gains the .000 it lacked.
    const std::pair<const char*, const char*> cases[] = {
        {"2026-10-27T09:00:00Z", "2026-10-27T09:00:00.000+00:00"},
        {"2026-10-27T11:00:00.123456+02:00", "2026-10-27T09:00:00.123+00:00"},
    };
    for (const auto& [input, expected] : cases) {
        Json snapshot = parse(R"({"displays": []})");
        snapshot["captured_at"] = input;
        snapshot["display_sampled_at"] = input;
        const Json out = normalize_snapshot(snapshot);
        EXPECT_EQ(out.at("captured_at"), expected);
        EXPECT_EQ(out.at("display_sampled_at"), expected);
        // When it is supplied, display_sampled_at goes to the very end of the snapshot, wherever
        // it stood in the input.
        EXPECT_EQ(keys_of(out).back(), "display_sampled_at");
    }
}

TEST(NormalizeSnapshot, KeepsUnknownDisplayKeysAndDropsOthers) {
    // Puts an unknown key at each level. The one inside the display survives, while those in the
    // snapshot, the observation and the coverage entry are dropped.
    const Json out = normalize_snapshot(parse(
        R"({"displays": [{"vendor_note": {"a": 1}, "id": "d1", "name": "Panel"}], "extra": 1,
            "observations": [{"kind": "screenshot", "status": "indicator", "extra": 2}],
            "coverage": [{"feature": "f", "bonus": 3}]})"));
    EXPECT_FALSE(out.contains("extra"));
    // Keys from the input keep their place, so vendor_note stays ahead of id, and the defaults
    // follow in a fixed order.
    EXPECT_EQ(keys_of(out.at("displays")[0]),
              (std::vector<std::string>{"vendor_note", "id", "name", "source", "connection", "status",
                                        "provenance", "edid_hex", "edid", "edid_provenance", "settings",
                                        "metadata", "bounds", "primary", "virtual", "mirrors"}));
    EXPECT_EQ(out.at("displays")[0].at("vendor_note"), parse(R"({"a": 1})"));
    EXPECT_EQ(keys_of(out.at("observations")[0]),
              (std::vector<std::string>{"id", "kind", "status", "evidence", "confidence", "source"}));
    // A coverage entry that names just its feature gets "unknown" for both status and detail.
    EXPECT_EQ(json_text(out.at("coverage")), R"([{"feature": "f", "status": "unknown", "detail": "unknown"}])");
    // The screenshot kind is present, so only four placeholders follow it.
    EXPECT_EQ(out.at("observations").size(), 5u);
    // The supplied screenshot observation stays at index 0, so the first placeholder behind it is
    // for the next kind, recording.
    EXPECT_EQ(out.at("observations")[1].at("kind"), "recording");
}

TEST(NormalizeSnapshot, RawEdidIsCanonicalisedAndDecoded) {
    const std::string hex = hex_encode(make_edid());
    std::string spaced;
    // Splits the hex into byte pairs with a newline before the first and a space before the
    // others, so "00ff" becomes "\n00 ff". With the capitals and the trailing tab added below,
    // this covers the variations a pasted dump may have.
    for (std::size_t i = 0; i < hex.size(); i += 2) spaced += (i ? " " : "\n") + hex.substr(i, 2);
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    // Whitespace and digits are left as they are.
    for (char& c : spaced) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Json input = snapshot_with_display("");
    input["displays"][0]["edid_hex"] = spaced + "\t";
    const Json record = normalize_snapshot(input).at("displays")[0];
    // The stored form is lower case without whitespace, so dumps of the same bytes that differ
    // only in layout end up equal.
    EXPECT_EQ(record.at("edid_hex"), hex);
    EXPECT_EQ(record.at("edid").at("identity").at("name"), "Studio Panel");
    EXPECT_EQ(record.at("edid_provenance"), "live");

    // An empty string counts as a supplied EDID with no bytes: it gets a tree that carries an
    // error and a provenance. A missing edid_hex, as in the next case, leaves all three fields
    // null.
    const Json empty = normalize_snapshot(snapshot_with_display(R"("edid_hex": "")")).at("displays")[0];
    EXPECT_EQ(empty.at("edid_hex"), "");
    EXPECT_EQ(empty.at("edid").at("errors"), Json::array({"No EDID bytes are available."}));
    EXPECT_EQ(empty.at("edid_provenance"), "live");

    // A decoded tree in the input is not kept, since the tree comes from the bytes alone. Without
    // edid_hex, even one marked valid is replaced by null.
    const Json stale = normalize_snapshot(snapshot_with_display(R"("edid": {"valid": true})")).at("displays")[0];
    EXPECT_TRUE(stale.at("edid").is_null());
    EXPECT_TRUE(stale.at("edid_hex").is_null());
    EXPECT_TRUE(stale.at("edid_provenance").is_null());

    // An explicit provenance is kept even though the display has no EDID bytes.
    const Json kept = normalize_snapshot(snapshot_with_display(R"("edid_provenance": "cached")")).at("displays")[0];
    EXPECT_EQ(kept.at("edid_provenance"), "cached");

    // Exactly the maximum size is accepted, the counterpart of the 32769-byte case above. Zeros
    // are valid hex but no well-formed EDID, so content that does not decode properly is no reason
    // to refuse the snapshot.
    Json max = snapshot_with_display("");
    max["displays"][0]["edid_hex"] = std::string(MAX_EDID_BYTES * 2, '0');
    EXPECT_EQ(message_of(max), "(no error)");
}

TEST(NormalizeSnapshot, SettingsBoundsAndFlags) {
    // Inputs close to those in the error table that must pass: a null or fractional number in the
    // settings, unknown extra keys, and negative x and y as for a monitor left of the main one.
    // virtual may be null, while a null primary is refused.
    const std::pair<std::string, const char*> passing[] = {
        {R"("settings": {"refresh_hz": null, "width": 1920.5, "custom": "x"})", nullptr},
        {R"("bounds": {"x": -1920, "y": -5, "width": 1920, "height": 1080, "extra": true})", nullptr},
        {R"("virtual": null, "primary": true, "mirrors": "d0")", nullptr},
    };
    for (const auto& [members, unused] : passing)
        EXPECT_EQ(message_of(snapshot_with_display(members)), "(no error)") << members;
    const Json out = normalize_snapshot(snapshot_with_display(R"("settings": {"refresh_hz": 60.0})"));
    // The number must come out as 60.0 and not 60, so normalising does not turn a floating-point
    // setting into an integer.
    EXPECT_EQ(json_text(out.at("displays")[0].at("settings")), R"({"refresh_hz": 60.0})");
}

TEST(NormalizeSnapshot, ImportedRecordsKeepTheirOriginalProvenance) {
    const std::string hex = hex_encode(make_edid());
    // Three starting points: a live display with an EDID, a cached one without, and one whose
    // metadata already records an original provenance and whose edid_provenance is an explicit
    // null.
    const Json input = parse(R"({"source": "live", "captured_at": "2026-10-27T09:00:00Z", "displays": [
        {"id": "a", "provenance": "live", "edid_hex": ")" + hex + R"("},
        {"id": "b", "provenance": "cached"},
        {"id": "c", "edid_hex": ")" + hex + R"(", "edid_provenance": null, "metadata": {"original_provenance": "demo"}}]})");
    // With the import flag set, the source becomes "import" even though the input says "live".
    const Json out = normalize_snapshot(input, true);
    EXPECT_EQ(out.at("source"), "import");
    const Json& a = out.at("displays")[0];
    EXPECT_EQ(a.at("provenance"), "imported");
    EXPECT_EQ(a.at("edid_provenance"), "imported");
    // No edid_provenance was given, so the recorded original is the "live" that an ordinary
    // normalisation would have derived. The former values move into metadata before both fields
    // become "imported".
    EXPECT_EQ(json_text(a.at("metadata")), R"({"original_provenance": "live", "original_edid_provenance": "live"})");
    // Input keys first; of the absent ones, metadata and edid_provenance follow status and provenance.
    EXPECT_EQ(keys_of(a), (std::vector<std::string>{"id", "provenance", "edid_hex", "name", "source", "connection",
                                                    "status", "metadata", "edid_provenance", "edid", "settings",
                                                    "bounds", "primary", "virtual", "mirrors"}));
    const Json& b = out.at("displays")[1];
    // Without EDID bytes there is nothing to mark as imported, so the provenance stays null and so
    // does its recorded original.
    EXPECT_TRUE(b.at("edid_provenance").is_null());
    EXPECT_EQ(json_text(b.at("metadata")), R"({"original_provenance": "cached", "original_edid_provenance": null})");
    const Json& c = out.at("displays")[2];
    // The "demo" already in metadata wins over the display's own provenance, and the explicit null
    // is recorded as the original instead of being replaced by a derived value.
    EXPECT_EQ(json_text(c.at("metadata")), R"({"original_provenance": "demo", "original_edid_provenance": null})");

    // A second import keeps the first originals.
    const Json again = normalize_snapshot(out, true);
    EXPECT_TRUE(json_equal(again, out));
}

// Runs on the demo snapshots, both as live data and as imports. The second pass must give the same
// text, which works for generated fields too because the first result already contains them.
TEST(NormalizeSnapshot, IsIdempotentAndNeverChangesItsInput) {
    const Json session = demo_session();
    for (const Json& raw : session.at("snapshots")) {
        // A copy taken before the calls, so the last check can tell whether the input was changed
        // in place.
        const Json copy = raw;
        for (const bool imported : {false, true}) {
            const Json once = normalize_snapshot(raw, imported);
            const Json twice = normalize_snapshot(once, imported);
            EXPECT_EQ(json_text(once), json_text(twice));
            EXPECT_EQ(json_text(raw), json_text(copy));
        }
    }
}

TEST(NormalizeSnapshot, DecodedTreesCanBeDroppedAndRebuilt) {
    const Json normal = normalize_snapshot(demo_session().at("snapshots").at(3));
    Json compact = normal;
    // Works in place: the edid key stays, with the value null, while edid_hex is kept as the
    // source for rebuilding the tree.
    drop_edid_trees(compact);
    EXPECT_TRUE(compact.at("displays")[0].at("edid").is_null());
    EXPECT_EQ(compact.at("displays")[0].at("edid_hex"), normal.at("displays")[0].at("edid_hex"));
    attach_edid_trees(compact);
    // Equal text means that the rebuilt trees also sit at their old place in the key order, which
    // holds because the key was set to null and not removed.
    EXPECT_EQ(json_text(compact), json_text(normal));

    const ParsedSession parsed = parse_session_compact(demo_session());
    ASSERT_EQ(parsed.snapshots.size(), 6u);
    // A copy, since parsed is const and attach_edid_trees changes its argument.
    Json row = parsed.snapshots[3];
    EXPECT_TRUE(row.at("displays")[1].at("edid").is_null());
    attach_edid_trees(row);
    // The compact parse followed by a rebuild must give the same row as the full parse, so the two
    // differ in nothing but the trees.
    EXPECT_EQ(json_text(row), json_text(parse_session(demo_session()).snapshots[3]));
}

TEST(ParseSession, DocumentRules) {
    // The explicit std::string return type matters: left to deduction it would be a const char*
    // into the exception's message, which dangles once the exception is gone.
    const auto message = [](const std::string& text) -> std::string {
        try {
            parse_session(Json::parse(text));
        } catch (const ValueError& e) {
            return e.what();
        }
        return "(no error)";
    };
    // A valid snapshots member to append to other members, so that a case using it can fail only
    // through what precedes it.
    const std::string one = R"("snapshots": [{"id": "s1", "displays": []}])";
    // The version is compared as a number, so 1.0 passes, but true does not count as 1. Two
    // snapshots without ids pass because each gets a generated one, whereas the same explicit id
    // twice is refused. An error inside a snapshot comes through with its own message.
    const std::pair<std::string, const char*> cases[] = {
        {R"({"format": "corvane-session", "version": 1.0, )" + one + "}", "(no error)"},
        {R"({"format": "corvane-session", "version": 2, )" + one + "}",
         "Expected a Corvane session with format corvane-session and version 1"},
        {R"({"format": "corvane-session", "version": true, )" + one + "}",
         "Expected a Corvane session with format corvane-session and version 1"},
        {R"({"format": "other", "version": 1, )" + one + "}",
         "Expected a Corvane session with format corvane-session and version 1"},
        {R"([1])", "Expected a Corvane session with format corvane-session and version 1"},
        {R"({"format": "corvane-session", "version": 1, "snapshots": []})", "Session must contain 1–10000 snapshots"},
        {R"({"format": "corvane-session", "version": 1, "snapshots": {}})", "Session must contain 1–10000 snapshots"},
        {R"({"format": "corvane-session", "version": 1, "snapshots": [{"id": "x", "displays": []}, {"id": "x", "displays": []}]})",
         "Session snapshot IDs must be unique"},
        {R"({"format": "corvane-session", "version": 1, "snapshots": [{"displays": []}, {"displays": []}]})", "(no error)"},
        {R"({"format": "corvane-session", "version": 1, "baseline_id": 5, )" + one + "}", "Expected a bounded text field"},
        {R"({"format": "corvane-session", "version": 1, "snapshots": [{"displays": 3}]})",
         "Snapshot needs at most 64 display records"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(message(text), expected) << text;

    const ParsedSession parsed = parse_session(Json::parse(
        R"({"format": "corvane-session", "version": 1, "baseline_id": "elsewhere", "extra": 1, )" + one + "}"));
    // The baseline names no snapshot in this document and is still returned as given, so parsing
    // does not check that it exists. Code that uses it has to handle an id without a match.
    EXPECT_EQ(parsed.baseline_id, "elsewhere");
    ASSERT_EQ(parsed.snapshots.size(), 1u);
    // Snapshots that come from a session document are normalised as imports, so a missing source
    // becomes "import" and not the usual default "live".
    EXPECT_EQ(parsed.snapshots[0].at("source"), "import");
    EXPECT_EQ(parse_session(demo_session()).baseline_id, "demo-0");
    // A null baseline_id is accepted and gives an empty value, unlike the number 5 in the table
    // above, which is refused.
    EXPECT_FALSE(parse_session(Json::parse(R"({"format": "corvane-session", "version": 1, "baseline_id": null, )" +
                                           one + "}"))
                     .baseline_id);
}

}  // namespace
}  // namespace corvane
