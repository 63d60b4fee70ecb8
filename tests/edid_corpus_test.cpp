// Decodes every EDID of the committed real-monitor corpus
// (tests/fixtures/edid-corpus, see its README) and compares the trees with the
// facts an independent decoder gives in reference.jsonl: facts the reference
// omits are skipped, keys it lists as absent must be missing, refresh rates
// agree within its stated tolerance. The decoded trees are also written to
// edid_corpus_decoded.jsonl in the build directory for inspection by hand.
// Then the decoded result's two writers: the tree and the JSON text written
// without it agree byte for byte, and the tree is the one pinned in
// tests/fixtures/edid-trees.sha256.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "edid.h"
#include "support/paths.h"
#include "util/digest.h"
#include "util/json.h"
#include "util/json_text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A value the tree lacks; equal only to another absent value.
const Json ABSENT(Json::value_t::discarded);

// The key lists below drive compare. The same name is looked up in the reference record and in the
// decoded tree, so a fact missing from its list is never checked.
const std::vector<std::string> TOP = {"byte_length", "sha256", "block_count", "declared_extensions", "checksums"};
const std::vector<std::string> IDENTITY = {"manufacturer", "product_code",     "serial",           "name",
                                           "serial_text",  "manufacture_week", "manufacture_year", "year_type"};
const std::vector<std::string> CAPS = {"edid_version",     "digital",   "width_cm",         "height_cm",
                                       "gamma",            "aspect_ratio", "bits_per_channel", "interface",
                                       "range_limits",     "preferred_timing", "detailed_timings",
                                       "standard_timings"};
// Keys of a reference extension record. project_ext_value builds the tree's side of each, because
// some of them, such as video_codes, are spread over the tree's data blocks.
const std::vector<std::string> EXT = {"revision",    "basic_audio", "ycbcr_444", "ycbcr_422", "data_block_tags",
                                      "video_codes", "vendor_ouis", "hdr_eotfs", "timings"};

// The result refers either into object or to ABSENT, so object must outlive it. A temporary passed
// here would leave the reference dangling.
const Json& get(const Json& object, std::string_view key) {
    const Json* member = find_member(object, key);
    return member != nullptr ? *member : ABSENT;
}

// Like get, but a missing member reads as null (Python's dict.get).
Json get_or_null(const Json& object, std::string_view key) {
    const Json* member = find_member(object, key);
    // Returned by value, since the null made for a missing member has no lasting object to refer
    // to.
    return member != nullptr ? *member : Json(nullptr);
}

// A discarded value stands for no JSON at all, so it gets a marker of its own instead of going
// through json_text.
std::string show(const Json& value) { return value.is_discarded() ? "<absent>" : json_text(value); }

bool is_num(const Json& v) { return v.is_number(); }

bool num_eq(const Json& a, const Json& b, double tolerance) {
    // The bound is inclusive: with a tolerance of 0.01, 2.2 and 2.205 agree, while 2.2 and 2.22 do
    // not.
    if (is_num(a) && is_num(b)) return std::abs(a.get<double>() - b.get<double>()) <= tolerance;
    // Absence is tested before ==, because a discarded value does not compare equal even to
    // another discarded one.
    return a.is_discarded() ? b.is_discarded() : (!b.is_discarded() && a == b);
}

// Booleans never equal numbers, 60 equals 60.0, objects compare by key set.
bool deep_eq(const Json& a, const Json& b) {
    if (a.is_discarded() || b.is_discarded()) return a.is_discarded() && b.is_discarded();
    if (a.is_boolean() || b.is_boolean()) return a.is_boolean() && b.is_boolean() && a == b;
    // One side being a number is enough to decide here. Otherwise an integer 60 and a float 60.0
    // would reach the type comparison at the end and fail.
    if (is_num(a) || is_num(b)) return is_num(a) && is_num(b) && std::abs(a.get<double>() - b.get<double>()) <= 1e-9;
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!deep_eq(a[i], b[i])) return false;
        return true;
    }
    // With equal sizes, finding each key of a in b proves that the key sets are the same. The
    // order of members plays no part, unlike the order of array elements above.
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) return false;
        for (const auto& [key, value] : a.items()) {
            const Json* other = find_member(b, key);
            if (other == nullptr || !deep_eq(value, *other)) return false;
        }
        return true;
    }
    // Strings and nulls end up here, and so do mismatched kinds such as an array against an
    // object, which the type test rejects.
    return a.type() == b.type() && a == b;
}

// Timings: sizes and interlacing exact, the clock exact, the refresh rate
// within 0.0005 of the reference and written with at most three decimals.
bool same_timing(const Json& ref, const Json& got) {
    // A null timing agrees only with null. A decoded value that is not an object, absent ones
    // included, goes to deep_eq, so the member reads below see an object on the decoded side.
    if (ref.is_null() || got.is_null() || !got.is_object()) return deep_eq(ref, got);
    // The two sides are read differently on purpose: a member the reference lacks becomes null,
    // but one the tree lacks stays absent and fails. The tree must therefore carry all three keys,
    // with an explicit null where there is no value.
    for (const char* key : {"width", "height", "interlaced"})
        if (!deep_eq(get_or_null(ref, key), get(got, key))) return false;
    if (!num_eq(get_or_null(ref, "pixel_clock_mhz"), get_or_null(got, "pixel_clock_mhz"), 1e-9)) return false;
    const Json r = get_or_null(ref, "refresh_hz");
    const Json g = get_or_null(got, "refresh_hz");
    if (r.is_null() || g.is_null()) return r.is_null() && g.is_null();
    // The extra 1e-6 keeps a difference of just 0.0005 from failing through binary rounding.
    if (!is_num(g) || std::abs(g.get<double>() - r.get<double>()) > 0.0005 + 1e-6) return false;
    const double value = g.get<double>();
    // The rate must equal its own rounding to three decimals. 59.94 passes, while 59.9402 is
    // 0.0002 away from 59.94 and fails even if the reference says exactly 59.9402.
    return std::abs(value - std::round(value * 1000) / 1000) < 1e-9;
}

bool is_timing_field(std::string_view field) {
    return field == "preferred_timing" || field == "detailed_timings" || field == "timings";
}

// Takes the last part of the path as field and picks the comparison by it. Timing fields have
// their own limits in same_timing, so a tolerance given for one of them has no effect.
bool same(std::string_view field, const Json& ref, const Json& got, const Json* tolerance) {
    if (is_timing_field(field)) {
        // A list of timings must match in length and order. A single timing, or a reference that
        // is null or absent, falls through to same_timing below.
        if (ref.is_array()) {
            if (!got.is_array() || got.size() != ref.size()) return false;
            for (std::size_t i = 0; i < ref.size(); ++i)
                if (!same_timing(ref[i], got[i])) return false;
            return true;
        }
        return same_timing(ref, got);
    }
    // A null pointer means that the reference states no tolerance for this path, and then deep_eq
    // decides.
    if (tolerance != nullptr) return num_eq(ref, got, tolerance->get<double>());
    return deep_eq(ref, got);
}

bool has_tag(const Json& block, int tag) {
    // The type is tested before the value is read, so a block whose tag is null or absent simply
    // does not match.
    const Json& t = get(block, "tag");
    return t.is_number_integer() && t.get<std::int64_t>() == tag;
}

// The reference's view of one extension record of the tree.
Json project_ext_value(const Json& record, const std::string& field) {
    if (field == "revision" || field == "basic_audio" || field == "ycbcr_444" || field == "ycbcr_422" ||
        field == "hdr_eotfs" || field == "timings")
        return get(record, field);
    const Json& blocks = get(record, "data_blocks");
    // Without data blocks the result is absent rather than an empty list. The two are different
    // facts: a path the reference lists as absent accepts the first and rejects the second.
    if (blocks.is_discarded()) return ABSENT;
    Json out = Json::array();
    for (const Json& block : blocks) {
        if (field == "data_block_tags") {
            // Each data block adds one pair in tree order, with null for a part it lacks, so a
            // block with tag 2 and no extended tag gives [2,null].
            out.push_back(Json::array({get_or_null(block, "tag"), get_or_null(block, "extended_tag")}));
        } else if (field == "video_codes" && has_tag(block, 2)) {
            // The reference decoder skips SVD 0 (and 128, whose VIC bits are 0 too).
            const Json& codes = get(block, "video_codes");
            if (!codes.is_array()) continue;
            for (const Json& code : codes) {
                const Json vic = get_or_null(code, "vic");
                if (is_num(vic) && vic.get<double>() == 0) continue;
                // Only vic and native are carried over. deep_eq demands equal key sets, so any
                // further member of the tree's entry would make the comparison fail.
                Json entry = Json::object();
                append_member(entry, "vic", vic);
                append_member(entry, "native", get_or_null(code, "native"));
                out.push_back(std::move(entry));
            }
        } else if (field == "vendor_ouis" && has_tag(block, 3)) {
            out.push_back(get_or_null(block, "oui"));
        }
    }
    return out;
}

struct Disagreement {
    std::string field;
    std::string reference;
    std::string decoded;
};

// Every fact of one reference record that the tree does not match.
std::vector<Disagreement> compare(const Json& ref, const Json& tree) {
    std::vector<Disagreement> out;
    std::size_t compared = 0;
    // All comparisons go through this lambda, which counts them even when they agree. The count
    // lets the end of the function notice a record that led to no comparison.
    auto check = [&](const std::string& field, const Json& r, const Json& g, const Json* tolerance) {
        ++compared;
        // Without a dot rfind gives npos, and npos + 1 wraps to 0, so "sha256" stays whole.
        // "extensions[1].timings" becomes "timings", which selects the timing rules.
        const std::string leaf = field.substr(field.rfind('.') + 1);
        if (!same(leaf, r, g, tolerance)) out.push_back({field, show(r), show(g)});
    };
    const Json& omitted = get(ref, "omitted");
    const Json& tolerances = get(ref, "tolerances");
    std::set<std::string> absent;
    for (const Json& path : get(ref, "absent")) absent.insert(path.get<std::string>());
    auto is_omitted = [&](const std::string& path) { return has_member(omitted, path); };

    // A "*" entry leaves only the facts about the file as a whole to compare. It returns before
    // the count is checked at the end.
    if (is_omitted("*")) {
        for (const char* key : {"byte_length", "sha256", "block_count"})
            if (has_member(ref, key)) check(key, get(ref, key), get(tree, key), nullptr);
        return out;
    }
    for (const std::string& key : TOP) {
        if (!has_member(ref, key) || is_omitted(key)) continue;
        Json got = get(tree, key);
        // The reference's checksum entries hold block, valid and sum. The tree's entries are cut
        // down to these so that the key sets can be equal.
        if (key == "checksums" && got.is_array()) {
            Json projected = Json::array();
            for (const Json& c : got) {
                Json entry = Json::object();
                for (const char* k : {"block", "valid", "sum"}) append_member(entry, k, get_or_null(c, k));
                projected.push_back(std::move(entry));
            }
            got = std::move(projected);
        }
        check(key, get(ref, key), got, nullptr);
    }
    for (const auto& [section, names] : {std::pair{"identity", &IDENTITY}, std::pair{"capabilities", &CAPS}}) {
        const Json& src = get(ref, section);
        const Json& dst = get(tree, section);
        for (const std::string& key : *names) {
            const std::string path = std::string(section) + "." + key;
            // Omission is tested first and wins over an entry in the absent list. A key that is
            // neither omitted, absent nor present in the reference is passed over as well.
            if (is_omitted(path)) continue;
            if (absent.count(path))
                check(path, ABSENT, get(dst, key), nullptr);
            else if (has_member(src, key))
                check(path, get(src, key), get(dst, key), find_member(tolerances, path));
        }
    }

    if (is_omitted("extensions") || !has_member(ref, "extensions")) return out;
    const Json& listed = get(get(tree, "capabilities"), "extensions");
    // A tree without an extension list counts as having an empty one, so the reference's
    // extensions show up as disagreements instead of being skipped.
    const Json decoded = listed.is_array() ? listed : Json::array();
    const Json& ref_ext = get(ref, "extensions");
    bool compare_types = true;
    Json ref_list = Json::array();
    Json got_list = Json::array();
    for (const Json& e : ref_ext) {
        ref_list.push_back(Json::array({get_or_null(e, "block"), get_or_null(e, "tag"), get_or_null(e, "type")}));
        // The list of extensions is compared as one value, so a single omitted tag takes the whole
        // list out of the comparison. The facts of each extension are still checked below.
        if (is_omitted("extensions[" + std::to_string(e.at("block").get<int>()) + "].tag")) compare_types = false;
    }
    // The pointers lead into decoded, which must stay unchanged while the map is in use. If two
    // records claim the same block, emplace keeps the first.
    std::map<std::int64_t, const Json*> by_block;
    for (const Json& e : decoded) {
        got_list.push_back(Json::array({get_or_null(e, "block"), get_or_null(e, "tag"), get_or_null(e, "type")}));
        const Json& block = get(e, "block");
        if (block.is_number_integer()) by_block.emplace(block.get<std::int64_t>(), &e);
    }
    if (compare_types) check("extensions.block_tag_type", ref_list, got_list, nullptr);

    // Stands in for a block the tree does not list. Its facts all project to absent, so those the
    // reference states fail and those it lists as absent agree.
    static const Json empty_record = Json::object();
    for (const std::string& key : EXT) {
        for (const Json& e : ref_ext) {
            const int block = e.at("block").get<int>();
            const std::string path = "extensions[" + std::to_string(block) + "]." + key;
            if (is_omitted(path)) continue;
            const auto found = by_block.find(block);
            const Json got = project_ext_value(found != by_block.end() ? *found->second : empty_record, key);
            if (absent.count(path))
                check(path, ABSENT, got, nullptr);
            else if (has_member(e, key))
                check(path, get(e, key), got, nullptr);
        }
    }
    // A record whose facts were all omitted or misspelled would otherwise pass without testing
    // anything.
    EXPECT_GT(compared, 0u);
    return out;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(EdidCorpus, AgreesWithTheReferenceDecoder) {
    const fs::path corpus = test::edid_corpus_dir();
    std::ifstream reference(corpus / "reference.jsonl");
    ASSERT_TRUE(reference) << "missing " << (corpus / "reference.jsonl");

    std::map<std::string, Json> refs;
    for (std::string line; std::getline(reference, line);)
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            Json record = read_json(line);
            // The name is copied out before emplace moves the record, since std::move itself is
            // only a cast. A second record with the same name is dropped.
            refs.emplace(record.at("name").get<std::string>(), std::move(record));
        }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.path().extension() == ".hex") files.push_back(entry.path().filename().string());
    // Directory iteration has no defined order. Sorting keeps the written file and the failure
    // messages in the same order from run to run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    const fs::path decoded_path = test::binary_dir() / "edid_corpus_decoded.jsonl";
    std::ofstream decoded(decoded_path, std::ios::trunc);
    ASSERT_TRUE(decoded) << "cannot write " << decoded_path;

    std::size_t mismatched = 0;
    std::set<std::string> seen;
    for (const std::string& name : files) {
        const Json tree = parse_edid(read_text(corpus / name));
        Json line = Json::object();
        append_member(line, "name", name);
        append_member(line, "edid", tree);
        // Written before the reference is looked up, so a file without a reference record can be
        // inspected too.
        decoded << json_text(line) << '\n';

        const auto ref = refs.find(name);
        if (ref == refs.end()) {
            ADD_FAILURE() << name << ": no reference record";
            continue;
        }
        seen.insert(name);
        const std::vector<Disagreement> problems = compare(ref->second, tree);
        // Counts files, not facts: a file with five disagreements adds one here and five failures
        // below.
        if (!problems.empty()) ++mismatched;
        for (const Disagreement& d : problems)
            ADD_FAILURE() << name << ": " << d.field << "\n  reference: " << d.reference
                          << "\n  decoded:   " << d.decoded;
    }
    // The reverse check: a record whose .hex file was removed or renamed would otherwise go
    // unnoticed.
    for (const auto& [name, record] : refs)
        if (!seen.count(name)) ADD_FAILURE() << name << ": listed in reference.jsonl but no such .hex file";
    EXPECT_EQ(mismatched, 0u) << "EDIDs with any disagreement; decoded trees in " << decoded_path;
    EXPECT_EQ(seen.size(), refs.size());
}

// tests/fixtures/edid-trees.sha256 holds, per corpus file, the SHA-256 of the
// JSON text of the tree parse_edid gave before it was split into decode_edid
// and edid_json; it changes only when the tree is meant to change.
TEST(EdidCorpus, TreeAndDirectTextAreThePinnedTree) {
    std::ifstream pins(test::source_dir() / "tests" / "fixtures" / "edid-trees.sha256");
    ASSERT_TRUE(pins) << "missing tests/fixtures/edid-trees.sha256";
    std::map<std::string, std::string> pinned;
    // Each entry is a digest and then a name, split at whitespace, so a corpus file name must not
    // contain any.
    for (std::string digest, name; pins >> digest >> name;) pinned.emplace(name, digest);

    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(test::edid_corpus_dir()))
        if (entry.path().extension() == ".hex") files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // Equal counts, together with the lookup of each file below, prove that the pins and the
    // corpus name the same files.
    ASSERT_EQ(files.size(), pinned.size());

    // One result reused for every file, as corvane-edid reuses it.
    DecodedEdid decoded;
    std::string direct;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string hex = read_text(test::edid_corpus_dir() / name);
        // Since the result object is reused, anything left over from the preceding file could show
        // as a pin mismatch or as a difference from the fresh parse_edid below.
        decode_edid(std::string_view(hex), decoded);
        const std::string tree_text = json_text(edid_json(decoded));
        // The writer appends, so the text of the preceding file has to go first.
        direct.clear();
        append_edid_json(direct, decoded);
        EXPECT_EQ(direct, tree_text);
        const auto pin = pinned.find(name);
        // Must be fatal: the next line dereferences the iterator, which would be end() here.
        ASSERT_NE(pin, pinned.end()) << "no pinned tree";
        EXPECT_EQ(sha256_hex(tree_text), pin->second);
        EXPECT_EQ(json_text(parse_edid(hex)), tree_text);
    }
}

}  // namespace
}  // namespace corvane
