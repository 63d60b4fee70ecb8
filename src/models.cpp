/*
 * Turns snapshot and session JSON into one canonical form, or throws ValueError with the reason. A
 * snapshot is bounded first, then rebuilt member by member: defaults are filled in, displays are
 * checked in a fixed order, the EDID hex is decoded and parsed again, and the result is measured
 * once more. A session is a run of imported snapshots that must have distinct ids. The decoded
 * EDID trees can be derived from the hex, so they can be dropped to save memory and rebuilt later.
 * Helpers that append to an object may move its members, so references into a record are used up
 * or looked up again before the next append.
 */
#include "models.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <unordered_set>

#include "edid.h"
#include "util/encoding.h"
#include "util/digest.h"
#include "util/errors.h"
#include "util/json_text.h"
#include "util/timestamp.h"
#include "util/unicode.h"

namespace corvane {

namespace {

constexpr std::size_t DEFAULT_TEXT_LIMIT = 4096;
// Two digits and one separator for each byte. Unseparated text within this limit can still hold
// one and a half times MAX_EDID_BYTES, so normalize_edid also checks the decoded size.
constexpr std::size_t MAX_EDID_HEX_CHARS = 3 * MAX_EDID_BYTES;

[[noreturn]] void fail(const char* message) { throw ValueError(message); }

// The limit counts code points, not bytes: 2000 three-byte characters are 6000 bytes but pass a
// limit of 4096. The result refers into `value`, so it is good only while that value stays
// unchanged and in place.
const std::string& bounded_text(const Json& value, std::size_t limit = DEFAULT_TEXT_LIMIT) {
    if (!value.is_string()) fail("Expected a bounded text field");
    const auto& text = value.get_ref<const std::string&>();
    // Bytes bound code points from above: count only when it could matter.
    if (text.size() > limit && code_point_length(text) > limit) fail("Expected a bounded text field");
    return text;
}

// A value that is not a string gives false rather than an error, so callers report a wrong type
// and an unknown word with the same message.
bool one_of(const Json& value, std::initializer_list<std::string_view> allowed) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

bool is_provenance(const Json& value) { return one_of(value, {"demo", "live", "cached", "imported"}); }

// The member when present, else it is appended with `fallback`; returns it.
Json& member_or_default(Json& object, std::string_view key, Json fallback) {
    // A member that is present but null counts as present and keeps its null; the fallback is for
    // a missing key. The returned reference may dangle after the next append to the same object.
    if (Json* existing = find_member(object, key)) return *existing;
    append_member(object, std::string(key), std::move(fallback));
    return object.back();
}

// Leaves `source` as it is. A present member must be a string, so an explicit null is refused
// instead of being replaced by the fallback.
Json text_or_default(const Json& source, std::string_view key, std::size_t limit, const char* fallback) {
    const Json* member = find_member(source, key);
    if (member == nullptr) return fallback;
    return bounded_text(*member, limit);
}

// The id (unique within the snapshot) and the display's texts, bounded.
void check_identity(Json& record, std::unordered_set<std::string>& seen_ids) {
    // A missing id becomes the empty string, which the next check refuses, so the default only
    // leads to the right message. `id` is last used before the following calls append to the
    // record.
    const std::string& id = bounded_text(member_or_default(record, "id", ""), 512);
    if (id.empty() || !seen_ids.insert(id).second)
        fail("Display IDs must be nonempty and unique within a snapshot");

    // Texts that are present are checked but not rewritten; only missing ones are added.
    bounded_text(member_or_default(record, "name", "Unknown display"));
    bounded_text(member_or_default(record, "source", "unknown"));
    bounded_text(member_or_default(record, "connection", "unknown"));
}

// An imported display without a provenance gets "imported" here, and mark_imported then notes that
// same word as its original provenance.
void check_status_and_provenance(Json& record, bool imported) {
    member_or_default(record, "status", "unknown");
    member_or_default(record, "provenance", imported ? "imported" : "live");
    // Looked up again: appending may have moved the members.
    if (!one_of(*find_member(record, "status"), {"unknown", "connected", "disconnected"}))
        fail("Invalid connection status");
    if (!is_provenance(*find_member(record, "provenance"))) fail("Invalid provenance");
}

// An imported display becomes "imported"; the metadata keeps where it and its
// EDID came from, unless an earlier import already noted it.
void mark_imported(Json& record, bool has_edid) {
    // For a live display with an EDID and no EDID provenance, both originals become "live" and
    // both current values "imported"; a second import finds the originals and keeps "live". This
    // must run before normalize_edid, which would fill in a missing edid_provenance. The caller
    // has already made sure that any metadata is an object.
    Json& metadata = member_or_default(record, "metadata", Json::object());
    // A copy, because the member itself is overwritten below.
    const Json provenance = *find_member(record, "provenance");
    if (!has_member(metadata, "original_provenance"))
        append_member(metadata, "original_provenance", provenance);
    if (!has_member(metadata, "original_edid_provenance")) {
        const Json* edid_provenance = find_member(record, "edid_provenance");
        Json original = edid_provenance != nullptr ? *edid_provenance
                        : has_edid                ? provenance
                                                  : Json(nullptr);
        append_member(metadata, "original_edid_provenance", std::move(original));
    }
    set_member(record, "provenance", "imported");
    set_member(record, "edid_provenance", has_edid ? Json("imported") : Json(nullptr));
}

// The EDID hex rewritten in canonical form beside its decoding, or both null;
// its provenance defaults to the display's.
void normalize_edid(Json& record, bool has_edid) {
    // Both branches set `edid_hex` and `edid`, so every normalised display has the two members;
    // fits_without_edid depends on that. `hex` refers into the record and must not be used once
    // `edid_hex` has been replaced.
    if (has_edid) {
        const std::string& hex = bounded_text(*find_member(record, "edid_hex"), MAX_EDID_HEX_CHARS);
        auto bytes = hex_decode(hex);
        if (!bytes) fail("EDID must contain hexadecimal bytes");
        if (bytes->size() > MAX_EDID_BYTES) fail("EDID exceeds 32 KiB");
        set_member(record, "edid_hex", hex_encode(*bytes));
        set_member(record, "edid", parse_edid(*bytes));
    } else {
        set_member(record, "edid_hex", nullptr);
        set_member(record, "edid", nullptr);
    }

    // For imported displays mark_imported has already set this member, so the default matters for
    // the others. Null is accepted whether or not there is an EDID.
    const Json& edid_provenance = member_or_default(
        record, "edid_provenance", has_edid ? *find_member(record, "provenance") : Json(nullptr));
    if (!edid_provenance.is_null() && !is_provenance(edid_provenance))
        fail("Invalid EDID provenance");
}

void check_settings(Json& record) {
    // `settings` is tested before the metadata default is appended, which may move it; the loop
    // below therefore looks it up again.
    const Json& settings = member_or_default(record, "settings", Json::object());
    if (!settings.is_object() || !member_or_default(record, "metadata", Json::object()).is_object())
        fail("Settings and metadata must be objects");
    // Each of these may be missing or null, but a present value must be a finite number, so
    // numeric text is refused. Other settings pass through unchecked.
    for (const char* field : {"width", "height", "refresh_hz", "scale", "rotation"}) {
        const Json* value = find_member(*find_member(record, "settings"), field);
        if (value != nullptr && !value->is_null() && !is_finite_number(*value))
            throw ValueError(std::string("Invalid setting: ") + field);
    }
}

void check_bounds(Json& record) {
    // Missing bounds become null, which is valid; an object must have all four numbers.
    const Json& bounds = member_or_default(record, "bounds", nullptr);
    if (bounds.is_null()) return;
    if (!bounds.is_object()) fail("Bounds must be an object or null");
    for (const char* field : {"x", "y", "width", "height"}) {
        const Json* value = find_member(bounds, field);
        if (value == nullptr || !is_finite_number(*value))
            fail("Bounds must contain finite numeric x, y, width, height");
    }
    // Zero is refused along with negative sizes, while x and y may be negative.
    if (!(number_value(*find_member(bounds, "width")) > 0) || !(number_value(*find_member(bounds, "height")) > 0))
        fail("Bounds dimensions must be positive");
}

void check_flags(Json& record) {
    // Each flag is judged before the next default is appended, since that may move it. `primary`
    // must be a boolean, whereas `virtual` may also be null.
    const Json& primary = member_or_default(record, "primary", false);
    const bool primary_ok = primary.is_boolean();
    const Json& is_virtual = member_or_default(record, "virtual", nullptr);
    const bool virtual_ok = is_virtual.is_null() || is_virtual.is_boolean();
    const Json& mirrors = member_or_default(record, "mirrors", nullptr);
    if (!primary_ok || !virtual_ok) fail("Invalid display flags");
    if (!mirrors.is_null()) bounded_text(mirrors, 512);
}

void normalize_display(Json& record, bool imported, std::unordered_set<std::string>& seen_ids) {
    // Checked ahead of everything else because mark_imported appends to the metadata.
    if (const Json* metadata = find_member(record, "metadata"); metadata != nullptr && !metadata->is_object())
        fail("Display metadata must be an object");
    check_identity(record, seen_ids);
    check_status_and_provenance(record, imported);

    const Json* hex_member = find_member(record, "edid_hex");
    // Worked out before mark_imported can append to the record, after which `hex_member` might no
    // longer point at the member. An explicit null means the same as no EDID.
    const bool has_edid = hex_member != nullptr && !hex_member->is_null();
    if (imported) mark_imported(record, has_edid);
    normalize_edid(record, has_edid);

    check_settings(record);
    check_bounds(record);
    check_flags(record);
}

// The row is built afresh from six known members, so anything else in the entry is dropped, unlike
// in displays, whose extra members are kept.
Json normalize_observation(const Json& entry) {
    if (!entry.is_object()) fail("Observation must be an object");
    Json row = Json::object();
    append_member(row, "id", find_member(entry, "id") ? Json(bounded_text(*find_member(entry, "id"))) : Json(uuid4()));
    append_member(row, "kind", text_or_default(entry, "kind", DEFAULT_TEXT_LIMIT, "unknown"));
    append_member(row, "status", text_or_default(entry, "status", DEFAULT_TEXT_LIMIT, "unavailable"));
    append_member(row, "evidence", text_or_default(entry, "evidence", DEFAULT_TEXT_LIMIT, "No evidence supplied"));
    append_member(row, "confidence", text_or_default(entry, "confidence", DEFAULT_TEXT_LIMIT, "low"));
    append_member(row, "source", text_or_default(entry, "source", DEFAULT_TEXT_LIMIT, "unknown"));
    if (!one_of(*find_member(row, "status"), {"confirmed", "indicator", "unavailable", "not_observed"}))
        fail("Invalid observation status");
    if (!one_of(*find_member(row, "confidence"), {"low", "medium", "high"})) fail("Invalid confidence");
    return row;
}

// Uses the kind as its id, so it is the same on every run, and its values pass
// normalize_observation. A snapshot normalised twice, as collect_once does, therefore keeps this
// row and gains no second one.
Json placeholder_observation(const char* kind) {
    Json row = Json::object();
    append_member(row, "id", kind);
    append_member(row, "kind", kind);
    append_member(row, "status", "unavailable");
    append_member(row, "evidence", "No telemetry supplied for this snapshot.");
    append_member(row, "confidence", "low");
    append_member(row, "source", "coverage");
    return row;
}

// Keeps just these three texts, each "unknown" when missing.
Json normalize_coverage(const Json& entry) {
    if (!entry.is_object()) fail("Coverage must be an object");
    Json row = Json::object();
    for (const char* key : {"feature", "status", "detail"})
        append_member(row, key, text_or_default(entry, key, DEFAULT_TEXT_LIMIT, "unknown"));
    return row;
}

// Whether the snapshot's JSON text without the displays' decoded `edid`
// members is within the limit: the trees are moved out while measuring and put back.
bool fits_without_edid(Json& snapshot) {
    // Needs the `edid` member in every display and does not check for it, so it may run only after
    // normalize_display.
    Json& displays = *find_member(snapshot, "displays");
    std::vector<Json> trees;
    trees.reserve(displays.size());
    // The move leaves null behind, which is what gets measured: three displays add an allowance of
    // 42 characters.
    for (Json& display : displays) trees.push_back(std::move(*find_member(display, "edid")));
    // Each display still writes `"edid": null, ` (14 characters) that the
    // text without the member would not have.
    const bool fits = json_text_fits(snapshot, MAX_SNAPSHOT_CHARS + 14 * trees.size());
    // Put back by position whether or not the text fits, so the caller gets its snapshot whole.
    for (std::size_t i = 0; i < trees.size(); ++i) *find_member(displays[i], "edid") = std::move(trees[i]);
    return fits;
}

}  // namespace

// The input is left untouched. With `imported`, the source becomes "import" whatever the input
// says, and each display goes through mark_imported.
Json normalize_snapshot(const Json& value, bool imported) {
    if (!value.is_object()) fail("Snapshot must be an object");
    // Measured before anything is copied, decoded trees included. Defaults and placeholders can
    // make the result longer, hence the second check at the end.
    if (!json_text_fits(value, MAX_SNAPSHOT_CHARS)) fail("Snapshot exceeds 2 MiB");
    const Json* displays = find_member(value, "displays");
    if (displays == nullptr || !displays->is_array() || displays->size() > MAX_DISPLAYS)
        fail("Snapshot needs at most 64 display records");

    const Json* id_member = find_member(value, "id");
    Json id = id_member ? Json(bounded_text(*id_member, 160)) : Json(uuid4());
    const Json* captured_member = find_member(value, "captured_at");
    std::string captured_at = captured_member ? bounded_text(*captured_member, 80) : now();
    Json platform = text_or_default(value, "platform", 40, "unknown");
    const Json* source_member = find_member(value, "source");
    Json source = imported ? Json("import") : source_member ? *source_member : Json("live");
    const Json* complete_member = find_member(value, "display_inventory_complete");
    if (complete_member != nullptr && !complete_member->is_boolean())
        fail("Inventory completeness must be a boolean");
    // An inventory that says nothing about completeness counts as complete.
    const bool complete = complete_member == nullptr || complete_member->get<bool>();

    // The clock's own value takes the same path as a supplied one, so stored timestamps share one
    // form.
    captured_at = normalize_timestamp(captured_at, "Snapshot timestamp must include a timezone");
    std::optional<std::string> sampled_at;
    if (const Json* sampled = find_member(value, "display_sampled_at"))
        sampled_at = normalize_timestamp(bounded_text(*sampled, 80),
                                         "Display sample timestamp must include a timezone");
    if (!one_of(source, {"demo", "live", "import"})) fail("Unknown snapshot source");

    Json result = Json::object();
    // Ten is the full set: nine members that are always written and the optional
    // display_sampled_at.
    reserve_members(result, 10);
    append_member(result, "id", std::move(id));
    append_member(result, "captured_at", std::move(captured_at));
    append_member(result, "platform", std::move(platform));
    append_member(result, "source", std::move(source));
    append_member(result, "display_inventory_complete", complete);

    Json records = Json::array();
    records.get_ref<Json::array_t&>().reserve(displays->size());
    std::unordered_set<std::string> seen_ids;
    for (const Json& entry : *displays) {
        if (!entry.is_object()) fail("Display must be an object");
        // A deep copy with room for the members normalisation adds; a decoded
        // `edid` in the input is replaced anyway, so it is not copied.
        Json record = Json::object();
        // Normalisation can add at most 15 members, the number an empty entry would receive, so 16
        // is enough; raise it when adding more defaults.
        reserve_members(record, entry.size() + 16);
        for (const auto& [key, member] : entry.get_ref<const Json::object_t&>())
            append_member(record, key, key == "edid" ? Json(nullptr) : member);
        normalize_display(record, imported, seen_ids);
        records.push_back(std::move(record));
    }
    append_member(result, "displays", std::move(records));

    Json observations = Json::array();
    if (const Json* rows = find_member(value, "observations")) {
        if (!rows->is_array() || rows->size() > MAX_OBSERVATIONS) fail("Too many observations");
        for (const Json& row : *rows) observations.push_back(normalize_observation(row));
    }
    // Guarantees at least one row for each kind in SESSION_KINDS. Supplied rows of the same kind
    // are all kept.
    for (const char* kind : SESSION_KINDS) {
        const bool present = std::any_of(observations.begin(), observations.end(), [&](const Json& row) {
            return get_text(row, "kind") == std::string_view(kind);
        });
        if (!present) observations.push_back(placeholder_observation(kind));
    }
    append_member(result, "observations", std::move(observations));

    Json coverage = Json::array();
    if (const Json* rows = find_member(value, "coverage")) {
        if (!rows->is_array() || rows->size() > MAX_COVERAGE_ROWS) fail("Invalid coverage");
        for (const Json& row : *rows) coverage.push_back(normalize_coverage(row));
    }
    append_member(result, "coverage", std::move(coverage));

    Json errors = Json::array();
    if (const Json* lines = find_member(value, "errors")) {
        if (!lines->is_array() || lines->size() > MAX_ERROR_LINES) fail("Invalid errors");
        for (const Json& line : *lines) errors.push_back(bounded_text(line));
    }
    append_member(result, "errors", std::move(errors));
    if (sampled_at) append_member(result, "display_sampled_at", std::move(*sampled_at));

    if (!fits_without_edid(result)) fail("Normalized snapshot exceeds 2 MiB");
    return result;
}

namespace {

// `consumable` is null or the very object that `value` refers to, whose snapshots are then
// released one by one. One invalid snapshot refuses the whole session.
ParsedSession read_session(const Json& value, Json* consumable, bool keep_trees) {
    const Json* format = find_member(value, "format");
    const Json* version = find_member(value, "version");
    if (format == nullptr || !format->is_string() || *format != "corvane-session" || version == nullptr ||
        !version->is_number() || !json_equal(*version, Json(1)))
        fail("Expected a Corvane session with format corvane-session and version 1");
    const Json* snapshots = find_member(value, "snapshots");
    if (snapshots == nullptr || !snapshots->is_array() || snapshots->empty() ||
        snapshots->size() > MAX_SESSION_SNAPSHOTS)
        fail("Session must contain 1–10000 snapshots");

    ParsedSession session;
    session.snapshots.reserve(snapshots->size());
    Json* owned = consumable != nullptr ? find_member(*consumable, "snapshots") : nullptr;
    for (std::size_t i = 0; i < snapshots->size(); ++i) {
        session.snapshots.push_back(normalize_snapshot((*snapshots)[i], true));
        // The EDID has still been decoded and checked by then; only the tree is discarded, so at
        // most one snapshot's trees are held at a time.
        if (!keep_trees) drop_edid_trees(session.snapshots.back());
        // Frees the input snapshot once it is converted. Writing null instead of erasing keeps the
        // size and the indexes that the loop relies on.
        if (owned != nullptr) (*owned)[i] = nullptr;
    }
    // Compared after normalisation, when snapshots that came without an id have been given one.
    std::unordered_set<std::string> ids;
    for (const Json& snapshot : session.snapshots)
        if (!ids.insert(std::string(*get_text(snapshot, "id"))).second)
            fail("Session snapshot IDs must be unique");

    if (const Json* baseline = find_member(value, "baseline_id"); baseline != nullptr && !baseline->is_null())
        session.baseline_id = bounded_text(*baseline, 160);
    return session;
}

}  // namespace

ParsedSession parse_session(const Json& value) { return read_session(value, nullptr, true); }

ParsedSession parse_session_compact(Json&& value) {
    // Takes the contents over, so the caller's value is used up even when the session is refused.
    Json owned = std::move(value);
    return read_session(owned, &owned, false);
}

// Sets the member to null rather than removing it, because attach_edid_trees fills only an `edid`
// member that exists.
void drop_edid_trees(Json& snapshot) {
    Json* displays = find_member(snapshot, "displays");
    if (displays == nullptr || !displays->is_array()) return;
    for (Json& display : *displays)
        if (Json* edid = find_member(display, "edid")) *edid = nullptr;
}

void attach_edid_trees(Json& snapshot) {
    Json* displays = find_member(snapshot, "displays");
    if (displays == nullptr || !displays->is_array()) return;
    for (Json& display : *displays) {
        const auto hex = get_text(display, "edid_hex");
        Json* edid = find_member(display, "edid");
        // Displays without hex text keep what they have, so a null stays null where there is no
        // EDID.
        if (hex && edid != nullptr) *edid = parse_edid(*hex);
    }
}

}  // namespace corvane
