// Snapshot comparison, timeline events and findings: pure functions over
// normalised snapshot trees. They read no clock, keep no state between calls
// and never change their inputs; every result is recomputed from the trees
// (the decoded EDID afresh from `edid_hex`), so equal inputs give equal output.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config.h"
#include "util/encoding.h"
#include "util/json.h"

namespace corvane {

// The rule names, in their listing order (they are evaluated in another order).
extern const std::array<std::string_view, 7> RULES;

// Compares `baseline` (nullptr when there is none) with `current`: summary
// counts, one comparison per display id in code-point order, and the timeline
// events of the step. Raises nothing for normalised snapshots. Each display's
// "bytes" is a byte-changes node (util/byte_changes.h): read it through
// ByteChanges; json_text writes it as its list of {"offset", "before", "after"}
// objects.
Json compare_snapshots(const Json* baseline, const Json& current);
inline Json compare_snapshots(const Json& baseline, const Json& current) {
    return compare_snapshots(&baseline, current);
}

// The findings for `snapshot`, with the baseline rule only when `baseline` is
// given; `settings` name the rules left out and the two mode tolerances.
Json analyze(const Json& snapshot, const Json* baseline = nullptr, const AnalysisSettings& settings = {});

// The building blocks shared by comparison and findings, exposed for tests.
namespace analysis_detail {

// The decoded EDID of a record: parse_edid of `edid_hex` when that is present
// and not null (decoded afresh on every call), else the stored `edid` tree, or
// an empty object when that is missing, null or empty.
Json edid_of(const Json& display);

// True exactly when the record is present and not empty, reports "connected"
// and is not a cached copy.
bool connected(const Json* display) noexcept;

// The raw bytes of `edid_hex`, cut to MAX_EDID_BYTES; none when the member is
// missing, null or not hexadecimal text.
Bytes raw_bytes(const Json& display);

// One readable leaf: its dotted path (a slice of `Fields::paths`) and its
// value, which points into the record, into `Fields::edid` (then `owned`) or
// at a shared null / empty object.
struct Field {
    std::uint32_t offset;
    std::uint32_t length;
    const Json* value;
    bool owned;
};

// The readable fields of a record (nullptr: an absent record), sorted by path
// in code-point order, one value per path. Owns the decoded EDID its leaves
// point into, so keep it alive while the leaves are used. With `with_edid`
// false the `identity` and `capabilities` leaves are left out and nothing is
// decoded (for two records whose raw EDID text is the same, and so decodes alike).
struct Fields {
    Json edid;
    std::vector<char> paths;
    std::vector<Field> leaves;
    // raw_bytes of the record, kept when the EDID was decoded here from its
    // hexadecimal text, so that the text is read once.
    std::optional<Bytes> raw;

    std::string_view path(const Field& leaf) const noexcept { return {paths.data() + leaf.offset, leaf.length}; }
};
Fields fields_of(const Json* display, bool with_edid = true);
// As fields_of, but reads the EDID subtrees from `decoded` when the caller has
// decoded the record already (those leaves are then only read, never moved).
Fields gather_fields(const Json* display, bool with_edid, const Json* decoded);

// Flattens `value` below the path `prefix` into `out` in walk order:
// non-empty objects are descended with member names in code-point order;
// every other value (lists and empty objects included) is one leaf. Equal paths are resolved by the
// caller: the leaf met later in the walk wins.
void flatten(const Json& value, std::string& prefix, bool owned, Fields& out);

// An event with the five members in their order.
Json make_event(std::string_view kind, std::string title, std::string_view detail, Json display_id,
                std::vector<std::string> evidence);

// The 16-digit id of a finding: SHA-256 over the sorted-key JSON text of
// [rule, display ids, title, evidence].
std::string finding_id(std::string_view rule, const std::vector<std::string>& display_ids,
                       const std::string& title, const std::vector<std::string>& evidence);

}  // namespace analysis_detail

}  // namespace corvane
