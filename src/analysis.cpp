/*
 * Compares display snapshots and derives findings from them. compare_snapshots pairs the records
 * of two snapshots by id, diffs their readable fields and raw EDID bytes, and turns the
 * differences into per-display results and events. analyze runs its rules over one snapshot and,
 * given a baseline, repeats the same walk and diff but keeps only counts. Both rest on
 * gather_fields, which flattens a record and its decoded EDID into sorted path and value leaves.
 * Those leaves point into the caller's JSON or into a tree held by the same Fields object, so both
 * must stay alive while leaves are read.
 */
#include "analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "edid.h"
#include "util/byte_changes.h"
#include "util/digest.h"
#include "util/json_text.h"
#include "util/text.h"
#include "util/unicode.h"
#include "util/value_text.h"

namespace corvane {

// These are the rule names passed to Findings::add and matched against the disabled rules. A
// rename has to be made in both places, and it also changes the ids of that rule's findings,
// because finding_id hashes the name.
const std::array<std::string_view, 7> RULES = {
    "malformed_edid",         "duplicate_identity", "virtual_display", "preferred_mode_mismatch",
    "live_vs_cache_mismatch", "baseline_change",    "observation",
};

namespace {

// Helpers return references and pointers to these two shared values in place of missing members,
// so they must never be modified or moved from. gather_fields also recognises EMPTY_OBJECT by its
// address.
const Json NULL_VALUE;
const Json EMPTY_OBJECT = Json::object();

constexpr std::string_view ARROW = " \u2192 ";

// The member, or a null value when the record is absent or lacks it: the
// comparison reads a missing member as null throughout.
const Json& member_or_null(const Json* record, std::string_view key) noexcept {
    // The result refers either into the record or to the shared null, so it must not be kept
    // longer than the record.
    if (record == nullptr) return NULL_VALUE;
    const Json* value = find_member(*record, key);
    return value != nullptr ? *value : NULL_VALUE;
}

// Value text of a member, or `fallback` when the member is missing.
std::string text_or(const Json* record, std::string_view key, std::string_view fallback) {
    // A member that is present but null is not missing: its own value text is returned, not the
    // fallback. Use nonempty_text_or where null should give the fallback too.
    const Json* value = record != nullptr ? find_member(*record, key) : nullptr;
    return value != nullptr ? value_text(*value) : std::string(fallback);
}

// Value text of a member, or `fallback` when it is missing, null or empty text.
std::string nonempty_text_or(const Json* record, std::string_view key, std::string_view fallback) {
    const Json* value = record != nullptr ? find_member(*record, key) : nullptr;
    if (value == nullptr || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty()))
        return std::string(fallback);
    return value_text(*value);
}

// No conversion takes place: a number, a boolean or null never matches, whatever its text form
// would be.
bool is_text(const Json& value, std::string_view text) noexcept {
    return value.is_string() && value.get_ref<const std::string&>() == text;
}

// A missing completeness flag counts as complete.
bool inventory_complete(const Json* snapshot) noexcept {
    // An absent baseline counts as complete, so a comparison without one can still report
    // connections.
    if (snapshot == nullptr) return true;
    const Json* flag = find_member(*snapshot, "display_inventory_complete");
    return flag == nullptr || truthy(*flag);
}

// Gives null for an absent snapshot, a missing member and a member that is not an array, so
// callers treat all three as having nothing to loop over.
const Json::array_t* list_member(const Json* snapshot, std::string_view key) noexcept {
    if (snapshot == nullptr) return nullptr;
    const Json* value = find_member(*snapshot, key);
    return value != nullptr && value->is_array() ? &value->get_ref<const Json::array_t&>() : nullptr;
}

// Display records by their id as text; a later record with the same id replaces an earlier one.
std::map<std::string, const Json*> index_displays(const Json* snapshot) {
    std::map<std::string, const Json*> index;
    // Records without an id all fall under the value text of null, so only the last of them takes
    // part in a comparison. The map stores addresses of the snapshot's own records and is valid
    // only while that snapshot is unchanged.
    if (const Json::array_t* displays = list_member(snapshot, "displays"))
        for (const Json& record : *displays) index[value_text(member_or_null(&record, "id"))] = &record;
    return index;
}

// The display's name, or its id when the name is missing or empty.
std::string display_name(const Json* record, const std::string& id) {
    const Json& name = member_or_null(record, "name");
    if (name.is_null() || (name.is_string() && name.get_ref<const std::string&>().empty())) return id;
    return value_text(name);
}

// A leaf value for the result: moved out of a decoded tree that is about to
// be dropped, copied from the caller's record.
Json leaf_value(const analysis_detail::Field* leaf) {
    if (leaf == nullptr) return Json();
    // The leaf's pointer is const, but an owned value sits in the non-const tree of a Fields
    // object, so it may be moved out. Afterwards the value in the tree is spent: compare first,
    // and take each leaf once.
    if (leaf->owned) return std::move(*const_cast<Json*>(leaf->value));
    return *leaf->value;
}

// The members are appended straight to the underlying list, which relies on the three names being
// distinct and fixes their order. A side without the path is passed in as null.
Json field_change(std::string_view path, Json before, Json after) {
    Json change(Json::value_t::object);
    auto& members = change.get_ref<Json::object_t&>();
    members.reserve(3);
    members.emplace_back("path", path);
    members.emplace_back("before", std::move(before));
    members.emplace_back("after", std::move(after));
    return change;
}

// What changed between two records. The counts and inventory_only are filled on every diff, while
// fields and bytes are filled only when the caller asks to build them; then field_count equals the
// length of fields.
struct DisplayDiff {
    Json fields = Json::array();  // built only when asked for
    // Starts as the result for two empty inputs, so a record whose EDID did not change still
    // carries a well-formed value.
    Json bytes = byte_changes({}, {});
    std::size_t field_count = 0;
    std::size_t byte_count = 0;
    // Also true when no field changed at all, so it says something only together with the counts.
    bool inventory_only = true;  // every changed path is status, provenance or edid_provenance
};

// Two records with the same raw EDID text decode to the same tree, so their
// identity and capability leaves cannot differ: skip decoding them.
bool same_raw_edid(const Json* old_record, const Json* new_record) noexcept {
    // With one record absent there is a real difference to show, so the EDID must be decoded. Two
    // records without raw text also give false, because their stored trees may differ.
    if (old_record == nullptr || new_record == nullptr) return false;
    const Json& a = member_or_null(old_record, "edid_hex");
    const Json& b = member_or_null(new_record, "edid_hex");
    return a.is_string() && b.is_string() && a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
}

// The changed readable fields, in path order, into `diff`; with `build` the
// owned values are moved out of the decoded trees.
void diff_fields(const analysis_detail::Fields& before, const analysis_detail::Fields& after, bool build,
                 DisplayDiff& diff) {
    using analysis_detail::Field;
    // This is a merge of two lists that gather_fields has sorted by path with no path twice. With
    // a and c before, and b and c after, the steps are a alone, b alone, then c as a pair.
    auto& fields = diff.fields.get_ref<Json::array_t&>();
    auto b = before.leaves.begin();
    auto a = after.leaves.begin();
    while (b != before.leaves.end() || a != after.leaves.end()) {
        // Negative means the path exists only before, positive only after, and zero on both sides.
        // An exhausted side forces the sign, so the rest of the other list is walked alone.
        int order;
        if (b == before.leaves.end()) order = 1;
        else if (a == after.leaves.end()) order = -1;
        else order = before.path(*b).compare(after.path(*a));
        const Field* x = order <= 0 ? &*b : nullptr;
        const Field* y = order >= 0 ? &*a : nullptr;
        const Json& x_value = x != nullptr ? *x->value : NULL_VALUE;
        const Json& y_value = y != nullptr ? *y->value : NULL_VALUE;
        // A path missing on one side is compared as null, so a member that appears or disappears
        // while holding null is not a change.
        if (!json_equal(x_value, y_value)) {
            const std::string_view path = x != nullptr ? before.path(*x) : after.path(*y);
            ++diff.field_count;
            // Once any other path has changed, this stays false for the rest of the walk.
            diff.inventory_only =
                diff.inventory_only && (path == "status" || path == "provenance" || path == "edid_provenance");
            // The moves come after the comparison above, and the path text is stored apart from
            // the values, so moving a value leaves the path readable.
            if (build) fields.push_back(field_change(path, leaf_value(x), leaf_value(y)));
        }
        if (order <= 0) ++b;
        if (order >= 0) ++a;
    }
}

// The field and byte changes between two records (either may be absent).
// With `build` false only the counts are kept (the findings need no more);
// `new_edid` is the new record's decoded EDID when the caller has it.
DisplayDiff diff_display(const Json* old_record, const Json* new_record, bool build, const Json* new_edid = nullptr) {
    DisplayDiff diff;
    // When the raw texts match, the identity and capabilities subtrees are left out on both sides.
    // Leaving them out on one side only would show up as false changes.
    const bool with_edid = !same_raw_edid(old_record, new_record);
    analysis_detail::Fields before = analysis_detail::gather_fields(old_record, with_edid, nullptr);
    analysis_detail::Fields after = analysis_detail::gather_fields(new_record, with_edid, new_edid);
    diff_fields(before, after, build, diff);
    // Decoded trees of large EDIDs hold thousands of nodes; their own
    // destructor costs about as much as decoding them.
    release_json(before.edid);
    // From here on the leaves that point into these trees are dangling; only the raw bytes of
    // before and after may still be used.
    release_json(after.edid);

    if (!with_edid) return diff;  // the same raw text: the same bytes
    // gather_fields keeps the bytes only when it read the hexadecimal text itself. For a record
    // whose tree the caller supplied, or one without text, they are read here; an absent record
    // has none. The kept bytes are moved out, so call this once for each side.
    const auto raw = [](analysis_detail::Fields& gathered, const Json* record) {
        if (gathered.raw) return std::move(*gathered.raw);
        return record != nullptr ? analysis_detail::raw_bytes(*record) : Bytes{};
    };
    const Bytes old_bytes = raw(before, old_record);
    const Bytes new_bytes = raw(after, new_record);
    // The counting path gives the same kind of total as the built one without making the JSON list
    // of changes.
    if (!build) {
        diff.byte_count = count_byte_changes(old_bytes, new_bytes);
        return diff;
    }
    diff.bytes = byte_changes(old_bytes, new_bytes);
    // The total is read back from the value just built, so the bytes are not compared a second
    // time.
    diff.byte_count = ByteChanges(diff.bytes).size();
    return diff;
}

// Walks the union of the two snapshots' display ids in code-point order and
// hands each pair of records (either may be absent) with its id to `visit`.
template <typename Visit>
void walk_displays(const Json* baseline, const Json& current, Visit&& visit) {
    // Maps ordered by byte value give code-point order for UTF-8 ids. With A and B in the baseline
    // and B and C now, visit gets A with no new record, B with both, and C with no old one. A null
    // baseline gives an empty map, so every current record arrives without an old one.
    const auto before = index_displays(baseline);
    const auto after = index_displays(&current);
    auto b = before.begin();
    auto a = after.begin();
    while (b != before.end() || a != after.end()) {
        int order;
        if (b == before.end()) order = 1;
        else if (a == after.end()) order = -1;
        else order = b->first.compare(a->first);
        // The id refers to a key of the local maps and lives only as long as this walk; a visitor
        // that keeps it must copy it.
        visit(order <= 0 ? b->first : a->first, order <= 0 ? b->second : nullptr, order >= 0 ? a->second : nullptr);
        if (order <= 0) ++b;
        if (order >= 0) ++a;
    }
}

// At least one of the two records must be present. Byte differences alone make a record changed,
// since raw EDID bytes can differ where no readable field does.
std::string_view status_of(const Json* old_record, const Json* new_record, const DisplayDiff& diff) noexcept {
    if (old_record == nullptr) return "added";
    if (new_record == nullptr) return "removed";
    return diff.field_count > 0 || diff.byte_count > 0 ? "changed" : "unchanged";
}

// ---------------------------------------------------------------------------
// Events

constexpr std::string_view CONNECTION_DETAIL =
    "The collector reported a connected display. Connector IDs can change after driver or OS updates.";
// Also covers a display whose record is still listed but whose status or provenance no longer
// counts as connected.
constexpr std::string_view DISCONNECTION_DETAIL =
    "The display became disconnected or disappeared from this collector's completed snapshot.";
constexpr std::string_view PROFILE_INVENTORY_DETAIL =
    "Profile inventory changed; this is not a confirmed physical connection event.";
constexpr std::string_view PROFILE_UPDATE_DETAIL =
    "Raw OS-exposed EDID bytes changed. Driver overrides, adapters, firmware and virtual displays can all "
    "affect profiles.";
constexpr std::string_view SETTINGS_DETAIL = "Reported active settings differ from the previous snapshot.";
constexpr std::string_view TOPOLOGY_DETAIL = "Position, primary-display assignment or mirroring changed.";
constexpr std::string_view VIRTUAL_DETAIL =
    "Virtual-display evidence changed; a virtual display is not evidence of capture or misconduct.";
constexpr std::string_view OBSERVATION_EVENT_DETAIL =
    "Observation status changed. Indicators are indirect evidence; unavailable telemetry cannot establish "
    "absence.";

std::string change_line(std::string_view label, std::string_view before, std::string_view after) {
    std::string line;
    // The extra 8 bytes cover the separators: 2 for the colon and space, and 5 for the arrow,
    // which takes 3 bytes in UTF-8, with its two spaces.
    line.reserve(label.size() + before.size() + after.size() + 8);
    line.append(label).append(": ").append(before).append(ARROW).append(after);
    return line;
}

void append_display_events(Json::array_t& events, const std::string& id, const std::string& name,
                           std::string_view status, const Json* old_record, const Json* new_record,
                           const DisplayDiff& diff, bool complete) {
    using analysis_detail::make_event;
    // Needs a diff made with build set, because the layout lines below are picked from
    // diff.fields. At most one of the three presence events is added for a display; the events
    // after them need both records and can occur together.
    const bool was_connected = analysis_detail::connected(old_record);
    const bool is_connected = analysis_detail::connected(new_record);

    // Presence is judged only when both inventories are complete. A record absent from a partial
    // snapshot may simply not have been listed, so it must not be reported as disconnected.
    if (complete && !was_connected && is_connected) {
        events.push_back(make_event(
            "connection", name + " connected", CONNECTION_DETAIL, id,
            {change_line("status", text_or(old_record, "status", "absent"), text_or(new_record, "status", "None")),
             "source: " + text_or(new_record, "source", "unknown")}));
    } else if (complete && was_connected && !is_connected) {
        events.push_back(make_event(
            "disconnection", name + " no longer reported connected", DISCONNECTION_DETAIL, id,
            {change_line("status", text_or(old_record, "status", "None"), text_or(new_record, "status", "absent"))}));
    } else if (complete && (status == "added" || status == "removed")) {
        // Reached when a record appears or disappears without counting as connected on either
        // side, for example one with cached provenance.
        const Json* record = status == "added" ? new_record : old_record;
        events.push_back(make_event("profile_" + std::string(status), name + " profile " + std::string(status),
                                    PROFILE_INVENTORY_DETAIL, id,
                                    {"provenance: " + text_or(record, "provenance", "unknown")}));
    }

    if (old_record == nullptr || new_record == nullptr) return;

    const std::size_t byte_count = diff.byte_count;
    // Comparing the text as well catches what the count cannot show: text that is not hexadecimal
    // reads as no bytes, and bytes past MAX_EDID_BYTES are cut. Such an event says 0 differing
    // byte offsets.
    if (byte_count > 0 ||
        !json_equal(member_or_null(old_record, "edid_hex"), member_or_null(new_record, "edid_hex"))) {
        events.push_back(make_event("profile_update", name + " profile updated", PROFILE_UPDATE_DETAIL, id,
                                    {std::to_string(byte_count) + " differing byte offsets"}));
    }

    const Json& old_settings = member_or_null(old_record, "settings");
    const Json& new_settings = member_or_null(new_record, "settings");
    // Settings are compared and shown as one block, so several changed members give one event.
    // Sorted keys keep the line independent of the order in which the members were stored.
    if (!json_equal(old_settings, new_settings)) {
        events.push_back(make_event(
            "settings_change", name + " settings changed", SETTINGS_DETAIL, id,
            {change_line("settings", json_text(old_settings, JSON_SORTED), json_text(new_settings, JSON_SORTED))}));
    }

    bool layout_changed = false;
    for (const std::string_view key : {"bounds", "primary", "mirrors"})
        layout_changed = layout_changed || !json_equal(member_or_null(old_record, key), member_or_null(new_record, key));
    if (layout_changed) {
        std::vector<std::string> lines;
        for (const Json& change : diff.fields) {
            // The member can be used unchecked because field_change gives each entry a path,
            // stored as text.
            const std::string& path = find_member(change, "path")->get_ref<const std::string&>();
            // Prefixes are needed because flattening turns a nested member into a longer path,
            // such as bounds.x. No other name gathered by gather_fields begins with these three
            // words.
            if (path.starts_with("bounds") || path.starts_with("primary") || path.starts_with("mirrors"))
                lines.push_back(change_line(path, value_text(*find_member(change, "before")),
                                            value_text(*find_member(change, "after"))));
        }
        events.push_back(
            make_event("topology_change", name + " layout changed", TOPOLOGY_DETAIL, id, std::move(lines)));
    }

    const Json& old_virtual = member_or_null(old_record, "virtual");
    const Json& new_virtual = member_or_null(new_record, "virtual");
    // Only a change to true is reported, and only for a display present in both snapshots; a newly
    // added virtual display has already left this function.
    if (!json_equal(old_virtual, new_virtual) && new_virtual.is_boolean() && new_virtual.get<bool>()) {
        events.push_back(make_event("virtual_display", name + " reported virtual", VIRTUAL_DETAIL, id,
                                    {change_line("virtual", value_text(old_virtual), value_text(new_virtual))}));
    }
}

// An observation's identity across snapshots: its id when that is set, else its kind.
std::string observation_key(const Json& observation) {
    // Ids and kinds share one set of keys, so an observation without an id is matched by kind, and
    // two such rows of the same kind are taken for the same observation.
    const Json& id = member_or_null(&observation, "id");
    return value_text(truthy(id) ? id : member_or_null(&observation, "kind"));
}

std::string observation_title(const Json& observation) {
    std::string kind = text_or(&observation, "kind", "Observation");
    std::replace(kind.begin(), kind.end(), '_', ' ');
    return capitalize(kind) + ": " + text_or(&observation, "status", "unavailable");
}

void append_observation_events(Json::array_t& events, const Json* baseline, const Json& current) {
    // When keys repeat in the baseline, the last row is the one compared. Only current rows are
    // walked below, so an observation that disappears gives no event.
    std::map<std::string, const Json*> previous;
    if (const Json::array_t* rows = list_member(baseline, "observations"))
        for (const Json& row : *rows) previous[observation_key(row)] = &row;

    const Json::array_t* rows = list_member(&current, "observations");
    if (rows == nullptr) return;
    for (const Json& row : *rows) {
        const auto found = previous.find(observation_key(row));
        const Json& status = member_or_null(&row, "status");
        if (found != previous.end()) {
            // Only status and evidence decide whether a known observation changed; a different
            // source or confidence alone gives no event.
            if (json_equal(member_or_null(found->second, "status"), status) &&
                json_equal(member_or_null(found->second, "evidence"), member_or_null(&row, "evidence")))
                continue;
        } else if (!is_text(status, "confirmed") && !is_text(status, "indicator")) {
            // A row that was not in the baseline is news only when it is confirmed or an
            // indicator. Without a baseline this holds for each row.
            continue;
        }
        // The display id is null because an observation belongs to the snapshot and not to one
        // display.
        events.push_back(analysis_detail::make_event(
            "observation", observation_title(row), OBSERVATION_EVENT_DETAIL, Json(),
            {text_or(&row, "evidence", "No evidence supplied"), "source: " + text_or(&row, "source", "unknown")}));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Building blocks

namespace analysis_detail {

// Raw text wins over a stored tree whenever it is not null, even if it does not decode, so a
// stored tree cannot hide bad raw data. Null and empty stored values become an empty object; other
// values are copied as they are.
Json edid_of(const Json& display) {
    const Json& hex = member_or_null(&display, "edid_hex");
    if (!hex.is_null()) return parse_edid(hex);
    const Json& stored = member_or_null(&display, "edid");
    if (stored.is_null() || ((stored.is_object() || stored.is_array() || stored.is_string()) && !truthy(stored)))
        return Json::object();
    return stored;
}

// Both the event and the finding rules use this test. Cached provenance overrides a connected
// status, while a missing provenance does not.
bool connected(const Json* display) noexcept {
    if (display == nullptr || !display->is_object() || display->empty()) return false;
    return is_text(member_or_null(display, "status"), "connected") &&
           !is_text(member_or_null(display, "provenance"), "cached");
}

// Missing, non-text and undecodable EDIDs all give no bytes, so a caller cannot tell them apart
// here. The cut to MAX_EDID_BYTES must match the one in gather_fields, or the two ways
// diff_display gets its bytes would disagree.
Bytes raw_bytes(const Json& display) {
    const Json& hex = member_or_null(&display, "edid_hex");
    if (!hex.is_string()) return {};
    std::optional<Bytes> bytes = hex_decode(hex.get_ref<const std::string&>());
    if (!bytes) return {};
    if (bytes->size() > MAX_EDID_BYTES) bytes->resize(MAX_EDID_BYTES);
    return std::move(*bytes);
}

void flatten(const Json& value, std::string& prefix, bool owned, Fields& out) {
    // Arrays and empty objects are leaves as a whole, so a change to one array element is reported
    // as a change of the entire array.
    if (!value.is_object() || value.empty()) {
        // A leaf records where its path starts and how long it is, not a pointer, because paths
        // may reallocate while more leaves are added. The value is stored by address, so the tree
        // must not be changed afterwards.
        out.leaves.push_back({static_cast<std::uint32_t>(out.paths.size()), static_cast<std::uint32_t>(prefix.size()),
                              &value, owned});
        out.paths.insert(out.paths.end(), prefix.begin(), prefix.end());
        return;
    }
    using Member = std::pair<const std::string*, const Json*>;
    const auto& object = value.get_ref<const Json::object_t&>();
    // Objects here are small (a decoded EDID or a settings block); sort their
    // member names without touching the heap.
    constexpr std::size_t ON_STACK = 24;
    // Each level of the recursion has its own array; with 8-byte pointers that is 24 x 16 = 384
    // bytes of stack.
    std::array<Member, ON_STACK> local;
    std::vector<Member> spilled;
    Member* members = local.data();
    // Exactly 24 members still fit the local array; the 25th moves the whole list to the vector.
    if (object.size() > ON_STACK) {
        spilled.resize(object.size());
        members = spilled.data();
    }
    std::size_t count = 0;
    for (const auto& [key, item] : object) members[count++] = {&key, &item};
    // The order of this walk decides which leaf is met later when two paths turn out equal, so it
    // must not depend on how the members were stored.
    std::sort(members, members + count, [](const Member& x, const Member& y) { return *x.first < *y.first; });
    const std::size_t length = prefix.size();
    for (std::size_t i = 0; i < count; ++i) {
        // An empty prefix gets no leading dot. Under the prefix settings, the member width becomes
        // settings.width.
        if (length > 0) prefix.push_back('.');
        prefix.append(*members[i].first);
        flatten(*members[i].second, prefix, owned, out);
        // Cutting back to the entry length gives the next member, and finally the caller, the
        // prefix they started with.
        prefix.resize(length);
    }
}

Fields fields_of(const Json* display, bool with_edid) { return gather_fields(display, with_edid, nullptr); }

Fields gather_fields(const Json* display, bool with_edid, const Json* decoded) {
    // The EDID subtrees come from the caller's decoded tree when there is one, else from a tree
    // decoded here and kept in the result. Without with_edid they are left out. An absent display
    // still gives leaves, with null for its plain members, which lets added and removed records go
    // through the same merge.
    Fields result;
    if (display != nullptr && with_edid && decoded == nullptr) {
        // edid_of and raw_bytes from one reading of the text: parse_edid of
        // the text is parse_edid of the bytes it holds.
        const Json& hex = member_or_null(display, "edid_hex");
        std::optional<Bytes> bytes = hex.is_string() ? hex_decode(hex.get_ref<const std::string&>()) : std::nullopt;
        if (bytes) {
            // The decoder gets the full bytes; only the copy kept for byte comparison is cut
            // afterwards.
            result.edid = parse_edid(*bytes);
            if (bytes->size() > MAX_EDID_BYTES) bytes->resize(MAX_EDID_BYTES);
            result.raw = std::move(bytes);
        } else {
            result.edid = edid_of(*display);
            // An empty but present value tells diff_display that the text has already been read,
            // so it does not try to decode it again.
            if (hex.is_string()) result.raw.emplace();  // not hexadecimal: no bytes
        }
        decoded = &result.edid;
    }
    // Leaves of a tree decoded here are moved into the result; a tree the
    // caller decoded is only read.
    const bool own_edid = decoded == &result.edid;
    // The explicit reference return type matters: the leaves keep addresses, and a returned copy
    // would be gone before they are read.
    auto subtree = [&](std::string_view key) -> const Json& {
        const Json* found = decoded != nullptr ? find_member(*decoded, key) : nullptr;
        // A missing subtree becomes a single leaf holding an empty object. When a display gains an
        // EDID, the old side therefore has the path capabilities itself, while the new side has
        // paths below it.
        return found != nullptr ? *found : EMPTY_OBJECT;
    };
    // A null pointer here means the member is left out altogether. That differs from a pointer to
    // the shared null, which still gives a leaf.
    struct Gathered {
        std::string_view name;
        const Json* value;
        bool owned;
    };
    // The gathered members in code-point order of their names.
    const Gathered gathered[] = {
        {"bounds", &member_or_null(display, "bounds"), false},
        {"capabilities", with_edid ? &subtree("capabilities") : nullptr, own_edid},
        {"connection", &member_or_null(display, "connection"), false},
        {"edid_provenance", &member_or_null(display, "edid_provenance"), false},
        {"identity", with_edid ? &subtree("identity") : nullptr, own_edid},
        {"mirrors", &member_or_null(display, "mirrors"), false},
        {"name", &member_or_null(display, "name"), false},
        {"primary", &member_or_null(display, "primary"), false},
        {"provenance", &member_or_null(display, "provenance"), false},
        {"settings", &member_or_null(display, "settings"), false},
        {"status", &member_or_null(display, "status"), false},
        {"virtual", &member_or_null(display, "virtual"), false},
    };
    std::string prefix;
    prefix.reserve(128);
    // Below the allocator's large-request threshold; a decoded base block
    // needs about this much.
    result.paths.reserve(960);
    result.leaves.reserve(40);
    for (const Gathered& member : gathered) {
        if (member.value == nullptr) continue;
        prefix.assign(member.name);
        // The shared empty object stands in for a missing subtree; it is never moved from.
        flatten(*member.value, prefix, member.owned && member.value != &EMPTY_OBJECT, result);
    }
    // Sort by path; equal paths (a member name holding "." beside a nested
    // member) keep the leaf met later in the walk, whose path was stored later.
    auto& leaves = result.leaves;
    // Nested names can break the order of the walk, so the leaves are sorted again by full path,
    // which the merge in diff_fields depends on. Equal paths are placed in walk order by their
    // offset.
    std::sort(leaves.begin(), leaves.end(), [&](const Field& x, const Field& y) {
        const int order = result.path(x).compare(result.path(y));
        return order != 0 ? order < 0 : x.offset < y.offset;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        // Skipping a leaf whose successor has the same path keeps the last of each run. For {"a":
        // {"b": 2}, "a.b": 1} the walk stores path a.b first with 2 and then with 1, so 1 stays.
        if (i + 1 < leaves.size() && result.path(leaves[i + 1]) == result.path(leaves[i])) continue;
        // Compacting in place works because kept never runs ahead of i.
        leaves[kept++] = leaves[i];
    }
    leaves.resize(kept);
    return result;
}

Json make_event(std::string_view kind, std::string title, std::string_view detail, Json display_id,
                std::vector<std::string> evidence) {
    // Every event has the same five members in this order. The display id is passed as JSON so
    // that an event without a display can carry null.
    Json event(Json::value_t::object);
    auto& members = event.get_ref<Json::object_t&>();
    members.reserve(5);
    members.emplace_back("kind", kind);
    members.emplace_back("title", std::move(title));
    members.emplace_back("detail", detail);
    members.emplace_back("display_id", std::move(display_id));
    Json lines(Json::value_t::array);
    auto& items = lines.get_ref<Json::array_t&>();
    items.reserve(evidence.size());
    for (std::string& line : evidence) items.emplace_back(std::move(line));
    members.emplace_back("evidence", std::move(lines));
    return event;
}

// The id depends only on these four values, so the same finding gets the same id on each run,
// while any change in a title or an evidence line gives a new one. The order of ids and lines
// counts too, so callers must pass them in a stable order.
std::string finding_id(std::string_view rule, const std::vector<std::string>& display_ids,
                       const std::string& title, const std::vector<std::string>& evidence) {
    // The sorted-key JSON text of [rule, display ids, title, evidence],
    // written directly: the list holds no objects, so no key is sorted.
    std::string text;
    text.reserve(256);
    // Going through the JSON writer escapes quotes and control characters. Joining raw text
    // instead would let two different lists produce the same string.
    auto quoted = [&text](std::string_view value) { append_json_text(text, Json(value), JSON_SORTED); };
    auto list = [&](const std::vector<std::string>& items) {
        text.push_back('[');
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) text += ", ";
            quoted(items[i]);
        }
        text.push_back(']');
    };
    text.push_back('[');
    quoted(rule);
    text += ", ";
    list(display_ids);
    text += ", ";
    quoted(title);
    text += ", ";
    list(evidence);
    text.push_back(']');
    // The first 16 hexadecimal digits keep 64 of the digest's 256 bits.
    return sha256_hex(text).substr(0, 16);
}

}  // namespace analysis_detail

// ---------------------------------------------------------------------------
// Comparison

Json compare_snapshots(const Json* baseline, const Json& current) {
    // One incomplete snapshot is enough to silence the presence events. The displays are still
    // listed as added or removed, and still counted in the summary.
    const bool complete = inventory_complete(baseline) && inventory_complete(&current);
    // The local byte_changes hides the function of the same name inside this function.
    long long added = 0, removed = 0, changed = 0, byte_changes = 0;
    Json displays = Json::array();
    Json events = Json::array();
    auto& display_list = displays.get_ref<Json::array_t&>();
    auto& event_list = events.get_ref<Json::array_t&>();

    walk_displays(baseline, current, [&](const std::string& id, const Json* old_record, const Json* new_record) {
        // Built in full, since the fields go both into the result and into the layout events.
        DisplayDiff diff = diff_display(old_record, new_record, true);
        // Added and removed displays contribute to this total as well, compared with no bytes on
        // the other side.
        byte_changes += static_cast<long long>(diff.byte_count);
        const std::string_view status = status_of(old_record, new_record, diff);
        if (status == "added") ++added;
        else if (status == "removed") ++removed;
        else if (status == "changed") ++changed;

        const std::string name = display_name(new_record != nullptr ? new_record : old_record, id);
        // Must run before diff.fields is moved into the comparison below, because the layout event
        // reads its lines from there.
        append_display_events(event_list, id, name, status, old_record, new_record, diff, complete);

        Json comparison(Json::value_t::object);
        auto& members = comparison.get_ref<Json::object_t&>();
        members.reserve(5);
        members.emplace_back("id", id);
        members.emplace_back("name", name);
        members.emplace_back("status", status);
        members.emplace_back("fields", std::move(diff.fields));
        members.emplace_back("bytes", std::move(diff.bytes));
        display_list.push_back(std::move(comparison));
    });
    // Observation events follow all display events, in the order of the current snapshot's list.
    append_observation_events(event_list, baseline, current);

    Json summary = Json::object();
    append_member(summary, "added", added);
    append_member(summary, "removed", removed);
    append_member(summary, "changed", changed);
    append_member(summary, "byte_changes", byte_changes);
    Json result = Json::object();
    append_member(result, "summary", std::move(summary));
    append_member(result, "displays", std::move(displays));
    append_member(result, "events", std::move(events));
    return result;
}

// ---------------------------------------------------------------------------
// Findings

namespace {

// These detail texts are not part of finding_id, so rewording one leaves existing finding ids
// unchanged.
constexpr std::string_view LIVE_CACHE_DETAIL =
    "The descriptor read and registry cache contain different bytes. A stale cache, driver override, adapter or "
    "firmware update can explain the difference; it does not establish capture hardware or misconduct.";
constexpr std::string_view MALFORMED_DETAIL =
    "A malformed profile may reflect truncation, firmware defects, driver overrides or import damage. It does "
    "not establish capture hardware or misconduct.";
constexpr std::string_view VIRTUAL_FINDING_DETAIL =
    "Virtual displays are used for remote work, accessibility, testing and other legitimate purposes. This "
    "observation does not establish recording.";
constexpr std::string_view MODE_DETAIL =
    "The preferred EDID timing is a capability, not an obligation. Scaling, rotation, user settings and display "
    "pipelines can explain this difference; active dimensions may be logical rather than physical pixels.";
constexpr std::string_view DUPLICATE_DETAIL =
    "The same manufacturer, product and serial appear on multiple connected records. Cloned EDIDs, adapters, "
    "firmware defaults or driver mapping can explain this; identity is not hardware attestation.";
constexpr std::string_view BASELINE_DETAIL =
    "Baseline differences describe changed metadata. Reconnecting a dock, changing settings or updating a driver "
    "may explain them; review the field and byte comparison.";
constexpr std::string_view OBSERVATION_FINDING_DETAIL =
    "Confirmed describes only the specific collector observation. Indirect indicators do not prove that capture "
    "or sharing is active. EDID cannot reliably reveal downstream capture hardware.";

// Entries must be lower case, because the serial is trimmed and lowercased before the search: "
// N/A " matches "n/a".
constexpr std::string_view SERIAL_PLACEHOLDERS[] = {
    "0", "unknown", "none", "n/a", "serial number", "123456", "12345678", "123456789", "00000000",
};
// This is 2^32 - 1, a 32-bit serial with every bit set. A double holds it exactly, so it can be
// compared with == and !=.
constexpr double ALL_SERIAL_BITS = 4294967295.0;

// Collects findings in the order the rules add them and drops those of disabled rules. It keeps
// only a pointer to the disabled list, so the settings must outlive it.
class Findings {
public:
    explicit Findings(const AnalysisSettings& settings) : disabled_(&settings.disabled_rules) {}

    bool enabled(std::string_view rule) const {
        return std::find(disabled_->begin(), disabled_->end(), rule) == disabled_->end();
    }

    void add(std::string_view rule, std::string_view severity, std::string title, std::string_view detail,
             std::vector<std::string> evidence, std::string confidence, std::vector<std::string> display_ids) {
        // Filtering here means the rule functions need not check whether they are enabled; they
        // may do their work for nothing, but the result is the same.
        if (!enabled(rule)) return;
        Json finding(Json::value_t::object);
        auto& members = finding.get_ref<Json::object_t&>();
        members.reserve(8);
        // The id has to be computed first, while title, evidence and display_ids still hold their
        // text; the lines below move them into the finding.
        members.emplace_back("id", analysis_detail::finding_id(rule, display_ids, title, evidence));
        members.emplace_back("rule", rule);
        members.emplace_back("severity", severity);
        members.emplace_back("title", std::move(title));
        members.emplace_back("detail", detail);
        members.emplace_back("evidence", std::move(evidence));
        members.emplace_back("confidence", std::move(confidence));
        members.emplace_back("display_ids", std::move(display_ids));
        list_.push_back(std::move(finding));
    }

    // Hands over the collected list, so it belongs at the very end.
    Json take() { return std::move(list_); }

private:
    const std::vector<std::string>* disabled_;
    Json list_ = Json::array();
};

// A refresh rate as a real, 0 when missing or null; nullopt when it is no
// number (booleans never count as numbers).
std::optional<double> refresh_number(const Json& value) {
    // Zero stands for an unknown rate and nullopt for an unusable value. Both prevent a refresh
    // mismatch in preferred_mode_rule.
    if (value.is_null()) return 0.0;
    if (!value.is_number()) return std::nullopt;
    return number_value(value);
}

// ASCII white space and the four separators 0x1C-0x1F: a wider set than
// trim()'s, kept so that serial texts compare as they always have.
bool is_space(char ch) noexcept {
    // The cast keeps bytes of 0x80 and above from turning negative where char is signed. The
    // second range ends with 0x20, the ordinary space.
    const auto byte = static_cast<unsigned char>(ch);
    return (byte >= 9 && byte <= 13) || (byte >= 0x1C && byte <= 0x20);
}

std::string trimmed(std::string_view text) { return std::string(trim_if(text, is_space)); }

bool meaningful_serial_text(const std::string& text) {
    // Expects text that is already trimmed. Empty text must be refused first, since the all-zeros
    // test is true for it anyway and the placeholder list has no empty entry.
    if (text.empty()) return false;
    if (std::all_of(text.begin(), text.end(), [](char ch) { return ch == '0'; })) return false;
    const std::string folded = lowercase(text);
    return std::find(std::begin(SERIAL_PLACEHOLDERS), std::end(SERIAL_PLACEHOLDERS), folded) ==
           std::end(SERIAL_PLACEHOLDERS);
}

// The serial that can tell two panels of one model apart, as value text.
std::optional<std::string> reliable_serial(const Json& identity) {
    const Json& serial = member_or_null(&identity, "serial");
    if (serial.is_number()) {
        const double value = number_value(serial);
        // A number of 0 or all bits set does not identify a panel, so the text serial gets its
        // turn. Serial 0 with text " AB12 " gives AB12; with text "unknown" the result is nullopt,
        // and the record joins no group.
        if (value != 0.0 && value != ALL_SERIAL_BITS) return value_text(serial);
    }
    const std::string text = trimmed(nonempty_text_or(&identity, "serial_text", ""));
    if (meaningful_serial_text(text)) return text;
    return std::nullopt;
}

void live_vs_cache_rule(Findings& findings, const Json& record, const std::string& id, const std::string& name,
                        const Json& metadata) {
    const Json& live_hex = member_or_null(&record, "edid_hex");
    const Json& cached_hex = member_or_null(&metadata, "cached_edid_hex");
    if (!live_hex.is_string() || !truthy(live_hex) || !truthy(cached_hex)) return;
    const Json* provenance = &member_or_null(&record, "edid_provenance");
    // The metadata's provenance is consulted only when the record has none of its own.
    if (!truthy(*provenance)) provenance = &member_or_null(&metadata, "edid_provenance");
    // When the EDID in the record itself came from the cache, there is no live side to compare, so
    // a difference would say nothing about live against cached.
    if (is_text(*provenance, "cached") || is_text(*provenance, "cached registry fallback")) return;
    if (!cached_hex.is_string()) return;
    // Unlike raw_bytes, this does not cut at MAX_EDID_BYTES, so the count and both digests cover
    // the full data. Text that does not decode, or decodes to nothing, ends the rule without a
    // finding.
    const std::optional<Bytes> live = hex_decode(live_hex.get_ref<const std::string&>());
    const std::optional<Bytes> cached = hex_decode(cached_hex.get_ref<const std::string&>());
    if (!live || !cached || live->empty() || cached->empty() || *live == *cached) return;
    const std::size_t length = std::max(live->size(), cached->size());
    std::size_t count = 0;
    // An offset that exists on one side only counts as different: 256 live bytes against 128
    // cached ones with the same start give 128.
    for (std::size_t i = 0; i < length; ++i)
        if (i >= live->size() || i >= cached->size() || (*live)[i] != (*cached)[i]) ++count;
    findings.add("live_vs_cache_mismatch", "warning", name + ": live and cached profiles differ", LIVE_CACHE_DETAIL,
                 {std::to_string(count) + " differing byte offsets", "descriptor SHA-256: " + sha256_hex(*live),
                  "cached SHA-256: " + sha256_hex(*cached), "source: " + text_or(&record, "source", "unknown")},
                 "high", {id});
}

void malformed_rule(Findings& findings, const Json& record, const std::string& id, const std::string& name,
                    const Json& edid) {
    // A display without raw EDID text is not malformed; there is simply nothing to validate.
    if (member_or_null(&record, "edid_hex").is_null()) return;
    const Json& valid = member_or_null(&edid, "valid");
    // Only a real boolean true passes, so a tree that lacks the flag is treated as failed.
    if (valid.is_boolean() && valid.get<bool>()) return;
    std::vector<std::string> evidence;
    const Json& errors = member_or_null(&edid, "errors");
    if (errors.is_array())
        for (const Json& line : errors) evidence.push_back(value_text(line));
    // The finding has at least one evidence line even when the decoder names no error.
    if (evidence.empty()) evidence.push_back("EDID could not be decoded.");
    findings.add("malformed_edid", "warning", name + ": profile validation failed", MALFORMED_DETAIL,
                 std::move(evidence), "high", {id});
}

void virtual_rule(Findings& findings, const Json& record, const std::string& id, const std::string& name) {
    const Json& flag = member_or_null(&record, "virtual");
    // Text or a number in place of the flag does not count as virtual.
    if (!flag.is_boolean() || !flag.get<bool>()) return;
    findings.add("virtual_display", "info", name + ": virtual display reported", VIRTUAL_FINDING_DETAIL,
                 {"collector source: " + text_or(&record, "source", "unknown"), "virtual flag: " + value_text(flag),
                  "provenance: " + text_or(&record, "provenance", "unknown")},
                 "medium", {id});
}

void preferred_mode_rule(Findings& findings, const Json& record, const std::string& id, const std::string& name,
                         const Json& edid, const AnalysisSettings& tolerances) {
    const Json& preferred = member_or_null(&member_or_null(&edid, "capabilities"), "preferred_timing");
    const Json* settings = &member_or_null(&record, "settings");
    if (settings->is_null()) settings = &EMPTY_OBJECT;

    // A negative setting acts as 0, which means an exact match is required.
    const double pixel_tolerance = std::max(tolerances.preferred_mode_tolerance_px.value, 0.0);

    const Json& width = member_or_null(settings, "width");
    const Json& height = member_or_null(settings, "height");
    // The rule needs a preferred timing, a non-zero active size and a connected display; otherwise
    // there is no active mode to compare with a preference.
    if (!preferred.is_object() || preferred.empty() || !truthy(width) || !truthy(height) ||
        !analysis_detail::connected(&record))
        return;

    double active_width = number_value(width);
    double active_height = number_value(height);
    const double target_width = number_value(member_or_null(&preferred, "width"));
    const double target_height = number_value(member_or_null(&preferred, "height"));
    const Json& rotation = member_or_null(settings, "rotation");
    if (rotation.is_number()) {
        // Reduces the angle to a half turn, so only quarter turns swap the sides. 270 leaves 90
        // and swaps, 180 leaves 0 and does not. fmod keeps the sign, so -90 has 180 added and
        // becomes 90. A fraction of a degree is cut off first.
        double quarter = std::fmod(std::trunc(number_value(rotation)), 180.0);
        if (quarter < 0) quarter += 180.0;
        if (quarter == 90.0) std::swap(active_width, active_height);
    }

    // Without a configured tolerance the refresh rates are not compared at all, and only the size
    // can cause a finding.
    const std::optional<double> tolerance =
        tolerances.refresh_tolerance_hz ? std::optional(tolerances.refresh_tolerance_hz->value) : std::nullopt;
    const std::optional<double> active_refresh = refresh_number(member_or_null(settings, "refresh_hz"));
    const std::optional<double> preferred_refresh = refresh_number(member_or_null(&preferred, "refresh_hz"));
    // This default appears only in the evidence text, when the rates could not be compared.
    double refresh_tolerance = 1.0;
    bool refresh_differs = false;
    if (tolerance && active_refresh && preferred_refresh) {
        refresh_tolerance = std::max(*tolerance, 0.0);
        // A rate of 0 is unknown and never differs. The comparison is strict: with a tolerance of
        // 1, 60 against 59 passes and 60 against 58.5 is reported.
        refresh_differs = *active_refresh > 0 && *preferred_refresh > 0 &&
                          std::fabs(*active_refresh - *preferred_refresh) > refresh_tolerance;
    }

    const bool size_differs = std::fabs(active_width - target_width) > pixel_tolerance ||
                              std::fabs(active_height - target_height) > pixel_tolerance;
    // One differing dimension or the refresh rate alone is enough for a finding.
    if (!size_differs && !refresh_differs) return;

    const std::string times = "\u00d7";
    // A missing rotation is printed as 0, whereas a member that is present is shown with its own
    // value.
    const Json* rotation_member = find_member(*settings, "rotation");
    // The evidence shows width and height as recorded, not the swapped pair used in the
    // comparison, which is why the rotation is listed with them.
    findings.add(
        "preferred_mode_mismatch", "info", name + ": active mode differs from profile preference", MODE_DETAIL,
        {"preferred: " + value_text(member_or_null(&preferred, "width")) + times +
             value_text(member_or_null(&preferred, "height")) + " @ " +
             text_or(&preferred, "refresh_hz", "unknown") + " Hz",
         "active: " + value_text(width) + times + value_text(height) + " @ " +
             text_or(settings, "refresh_hz", "unknown") + " Hz",
         "rotation: " + (rotation_member != nullptr ? value_text(*rotation_member) : std::string("0")) + "\u00b0",
         "tolerance: " + general_format(pixel_tolerance) + " pixels / " + general_format(refresh_tolerance) + " Hz"},
        "medium", {id});
}

// Connected records that share manufacturer, product and serial, all held as value text. The ids
// stay in list order until analyze sorts them.
struct IdentityGroup {
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::vector<std::string> ids;
};

// The comparison with the baseline as compare_snapshots makes it, keeping only
// what the rule reports. `decoded` holds the decoded EDID of each of the
// snapshot's display records, in list order.
void baseline_rule(Findings& findings, const Json& snapshot, const Json& baseline, const std::vector<Json>& decoded) {
    const bool complete = inventory_complete(&baseline) && inventory_complete(&snapshot);
    const Json::array_t* records = list_member(&snapshot, "displays");
    walk_displays(&baseline, snapshot, [&](const std::string& id, const Json* old_record, const Json* new_record) {
        const Json* new_edid = nullptr;
        // new_record points at an element of the snapshot's own displays array, so the distance
        // from its start is the record's index: the third record reads decoded[2]. This holds only
        // while decoded has one entry for each record.
        if (new_record != nullptr && records != nullptr)
            new_edid = &decoded[static_cast<std::size_t>(new_record - records->data())];
        // Only counts are needed here, so no change lists are built and the EDID already decoded
        // for the new record is reused.
        const DisplayDiff diff = diff_display(old_record, new_record, false, new_edid);
        const std::string_view status = status_of(old_record, new_record, diff);
        if (status == "unchanged") return;
        // With a partial inventory, appearing or disappearing proves nothing, and neither does a
        // change limited to status or provenance. Changed bytes or any other changed field are
        // still reported.
        if (!complete) {
            if (status == "added" || status == "removed") return;
            if (diff.byte_count == 0 && diff.inventory_only) return;
        }
        findings.add("baseline_change", "info",
                     display_name(new_record != nullptr ? new_record : old_record, id) + ": differs from baseline",
                     BASELINE_DETAIL,
                     {"record: " + std::string(status), std::to_string(diff.byte_count) + " differing byte offsets",
                      std::to_string(diff.field_count) + " changed readable fields"},
                     "high", {id});
    });
}

void observation_rule(Findings& findings, const Json& observation) {
    const Json& status = member_or_null(&observation, "status");
    if (!is_text(status, "confirmed") && !is_text(status, "indicator")) return;
    std::string kind = nonempty_text_or(&observation, "kind", "unknown");
    std::replace(kind.begin(), kind.end(), '_', ' ');
    std::vector<std::string> evidence;
    const Json& given = member_or_null(&observation, "evidence");
    // List evidence gives one line for each item, and an empty list gives none. Any other value
    // becomes a single line, with a default when it is missing or empty. The source line is
    // appended in each case.
    if (given.is_array()) {
        for (const Json& item : given) evidence.push_back(value_text(item));
    } else {
        evidence.push_back(nonempty_text_or(&observation, "evidence", "No evidence supplied"));
    }
    evidence.push_back("source: " + text_or(&observation, "source", "unknown"));
    // The status can be read as a string because the check at the top let only two texts through.
    // Confidence comes from the observation itself and is low unless given.
    findings.add("observation", "info", capitalize(kind) + ": " + status.get<std::string>(),
                 OBSERVATION_FINDING_DETAIL, std::move(evidence),
                 nonempty_text_or(&observation, "confidence", "low"), {});
}

}  // namespace

Json analyze(const Json& snapshot, const Json* baseline, const AnalysisSettings& settings) {
    // Findings come out display by display in list order, then shared identities, baseline changes
    // and observations. Each listed record goes through the display rules, even if its id repeats,
    // while the baseline comparison sees only the last record with an id.
    Findings findings(settings);
    std::vector<IdentityGroup> groups;

    // Each record's EDID is decoded once here and shared with the baseline comparison.
    std::vector<Json> decoded;
    if (const Json::array_t* displays = list_member(&snapshot, "displays")) {
        decoded.reserve(displays->size());
        for (const Json& record : *displays) {
            const std::string id = value_text(member_or_null(&record, "id"));
            const std::string name = display_name(&record, id);
            // This must happen for every record, before anything could skip one, since
            // baseline_rule finds a record's tree by its position in the list.
            const Json& edid = decoded.emplace_back(analysis_detail::edid_of(record));
            const Json* metadata = &member_or_null(&record, "metadata");
            if (metadata->is_null()) metadata = &EMPTY_OBJECT;

            live_vs_cache_rule(findings, record, id, name, *metadata);
            malformed_rule(findings, record, id, name, edid);

            // Identity step: group connected records with a valid profile and a reliable serial.
            const Json& valid = member_or_null(&edid, "valid");
            const Json* identity = &member_or_null(&edid, "identity");
            if (identity->is_null()) identity = &EMPTY_OBJECT;
            // Serials from a profile that failed validation could be damaged, and cached or
            // disconnected records may be old entries for the same panel, so neither kind is
            // grouped.
            if (valid.is_boolean() && valid.get<bool>() && analysis_detail::connected(&record)) {
                if (const std::optional<std::string> serial = reliable_serial(*identity)) {
                    IdentityGroup key{value_text(member_or_null(identity, "manufacturer")),
                                      value_text(member_or_null(identity, "product_code")), *serial, {}};
                    // A linear search keeps the groups in the order they were first met, which
                    // makes the order of the findings follow the snapshot.
                    auto group = std::find_if(groups.begin(), groups.end(), [&](const IdentityGroup& g) {
                        return g.manufacturer == key.manufacturer && g.product == key.product &&
                               g.serial == key.serial;
                    });
                    if (group == groups.end()) group = groups.insert(groups.end(), std::move(key));
                    group->ids.push_back(id);
                }
            }

            virtual_rule(findings, record, id, name);
            preferred_mode_rule(findings, record, id, name, edid, settings);
        }
    }

    for (IdentityGroup& group : groups) {
        // A single record with an identity is the normal case, not a duplicate.
        if (group.ids.size() < 2) continue;
        // The ids go into the hash behind the finding id, so sorting them keeps that id the same
        // when the snapshot lists its displays in another order.
        std::sort(group.ids.begin(), group.ids.end());
        std::string joined;
        for (const std::string& id : group.ids) joined += (joined.empty() ? "" : ", ") + id;
        findings.add("duplicate_identity", "warning", "Connected displays share a profile identity", DUPLICATE_DETAIL,
                     {"manufacturer/product/serial: " + group.manufacturer + " / " + group.product + " / " +
                          group.serial,
                      "connected records: " + joined},
                     "medium", group.ids);
    }

    // add would drop the findings of a disabled rule anyway; checking here avoids diffing every
    // display first.
    if (baseline != nullptr && findings.enabled("baseline_change")) baseline_rule(findings, snapshot, *baseline, decoded);

    if (const Json::array_t* observations = list_member(&snapshot, "observations"))
        for (const Json& observation : *observations) observation_rule(findings, observation);

    return findings.take();
}

}  // namespace corvane
