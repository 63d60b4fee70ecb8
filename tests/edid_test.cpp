/*
 * Checks how raw EDID display data is decoded into a JSON tree, from identity, timings and CTA-861
 * blocks to the errors and warnings for malformed input. Most cases start from an EdidBuilder
 * holding a well-formed base block, change a few bytes, and let build() set the checksums before
 * parse_edid runs. The helpers at, show and same_json then pick a member out of the tree and
 * compare it with expected JSON. Where key order and number format matter, the whole tree is
 * compared as text instead. The last test also runs decode_edid with append_edid_json and
 * edid_json, which must agree with parse_edid.
 */
#include "edid.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "util/digest.h"
#include "util/encoding.h"
#include "util/json.h"
#include "util/json_text.h"

namespace corvane {
namespace {

// Digest the tree reports whenever it ends up with zero bytes, both for empty input and for input
// that could not be read at all.
constexpr const char* EMPTY_SHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Small EDIDs for the cases below: a valid EDID 1.4 base block (digital
// DisplayPort, 8 bits per channel, 60 x 34 cm, gamma 2.2, one 1080p60 timing,
// three unused descriptor slots), bytes set by position, checksums fixed on build.
class EdidBuilder {
public:
    // The letters are three 5-bit codes in a big-endian word: 0x0E56 splits into 3, 18 and 22, so
    // C, R and V. Product and serial are little-endian. Year byte 36 counts from 1990 and gives
    // 2026. In 0xA5 bit 7 means digital, the next three bits (2) mean 8 bits per channel and the
    // low nibble 5 is DisplayPort. Gamma is (120 + 100) / 100 = 2.2, and bit 1 of the last byte,
    // 0x0A, marks the first timing as preferred.
    EdidBuilder() : bytes_(128, 0) {
        set(0, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});
        set(8, {0x0E, 0x56});              // "CRV"
        set(10, {0x34, 0x12});             // product 4660
        set(12, {0x01, 0x02, 0x03, 0x04});  // serial 67305985
        set(16, {10, 36, 1, 4, 0xA5, 60, 34, 120, 0x0A});
        // The pair 01 01 marks a standard timing as unused, so the eight entries in bytes 38 to 53
        // add nothing until a test overwrites some of them.
        for (std::size_t i = 38; i < 54; ++i) bytes_[i] = 0x01;
        // 148.5 MHz over (1920 + 280) x (1080 + 45) = 2475000 pixels per frame is exactly 60 Hz.
        timing(54, 14850, 1920, 280, 1080, 45);
        // A zero clock keeps these slots from being read as timings, and tag 0x10 yields no name,
        // serial text or range limits.
        for (std::size_t slot : {72, 90, 108}) descriptor(slot, 0x10, "");
    }

    // Building the vector explicitly selects the overload below; passing `values` on as it is
    // would pick this one again and recurse without end.
    EdidBuilder& set(std::size_t pos, std::initializer_list<int> values) { return set(pos, std::vector<int>(values)); }

    // Writing past the end grows the buffer with zeros, but it neither rounds up to a whole block
    // nor touches the extension count in byte 126. Use extension() to add blocks.
    EdidBuilder& set(std::size_t pos, const std::vector<int>& values) {
        if (pos + values.size() > bytes_.size()) bytes_.resize(pos + values.size(), 0);
        // The cast keeps the low 8 bits of a value, so callers can pass plain ints and character
        // literals.
        for (int v : values) bytes_[pos++] = static_cast<std::uint8_t>(v);
        return *this;
    }

    // A detailed timing at `pos`: clock in units of 10 kHz, active and blanking counts.
    EdidBuilder& timing(std::size_t pos, unsigned clock, unsigned h_active, unsigned h_blank, unsigned v_active,
                        unsigned v_blank, bool interlaced = false) {
        set(pos, {static_cast<int>(clock & 0xFF), static_cast<int>(clock >> 8), static_cast<int>(h_active & 0xFF),
                  static_cast<int>(h_blank & 0xFF), static_cast<int>(((h_active >> 8) << 4) | (h_blank >> 8)),
                  static_cast<int>(v_active & 0xFF), static_cast<int>(v_blank & 0xFF),
                  static_cast<int>(((v_active >> 8) << 4) | (v_blank >> 8))});
        // The counts above are 12 bits wide and split: 1920 is 0x780 and 280 is 0x118, so their
        // low bytes are 0x80 and 0x18 and they share the byte 0x71 for the high nibbles. A
        // blanking count of 4096 or more would spill into the active count's nibble. From here on
        // bytes are indexed directly, without the growth that set() offers, so the whole 18-byte
        // slot must already exist.
        for (std::size_t i = pos + 8; i < pos + 17; ++i) bytes_[i] = 0x11;  // sync and size bytes: not decoded
        // The two values differ only in bit 7, the interlace flag.
        bytes_[pos + 17] = interlaced ? 0x9E : 0x1E;
        return *this;
    }

    // A display descriptor with `text` in bytes 5 to 17, padded as the standard asks.
    EdidBuilder& descriptor(std::size_t pos, int tag, std::string_view text) {
        set(pos, {0, 0, 0, tag, 0});
        // The text is followed by one line feed and then blanks. A text of exactly 13 characters
        // gets no line feed, and a longer one is cut at 13. The length comes from the view, so a
        // text may contain NUL characters.
        for (std::size_t i = 0; i < 13; ++i)
            bytes_[pos + 5 + i] = i < text.size()    ? static_cast<std::uint8_t>(text[i])
                                  : i == text.size() ? std::uint8_t{0x0A}
                                                     : std::uint8_t{0x20};
        return *this;
    }

    // Appends an extension block and updates the extension count; returns its start.
    std::size_t extension(int tag, int revision = 3) {
        // The old size is the index of the new block's first byte, which is a multiple of 128 as
        // long as blocks are only added here.
        const std::size_t start = bytes_.size();
        bytes_.resize(start + 128, 0);
        bytes_[start] = static_cast<std::uint8_t>(tag);
        bytes_[start + 1] = static_cast<std::uint8_t>(revision);
        // Recomputed on each call, so a deliberately wrong count has to be set after the last
        // extension is added. The cast wraps above 255: with 257 extensions the byte becomes 1.
        bytes_[126] = static_cast<std::uint8_t>(bytes_.size() / 128 - 1);
        return start;
    }

    // A CTA-861 block with detailed-timing offset `d` and support flags in byte 3.
    std::size_t cta(int d, int flags = 0) {
        // Callers add block-relative offsets to the returned start, which is also how `d` counts:
        // cta(40) puts the first timing at start + 40 and leaves bytes 4 to 39 for data blocks.
        const std::size_t start = extension(0x02);
        set(start + 2, {d, flags});
        return start;
    }

    // Works on a copy, so a builder can be built, changed and built again. Byte 127 of each whole
    // block is overwritten here; a test that needs a bad checksum must therefore alter the
    // returned bytes, not the builder.
    Bytes build() const {
        Bytes out = bytes_;
        for (std::size_t block = 0; block + 128 <= out.size(); block += 128) {
            unsigned sum = 0;
            for (std::size_t i = block; i < block + 127; ++i) sum += out[i];
            // The last byte brings the block's sum to a multiple of 256. A sum of 259 leaves
            // remainder 3 and gives 253; remainder 0 gives 0 rather than 256.
            out[block + 127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
        }
        return out;
    }

    Json parse() const { return parse_edid(build()); }

private:
    // Holds the blocks without valid checksums, since those exist only in the result of build().
    Bytes bytes_;
};

// Returns a reference into `value`, so the tree must outlive it. Callers that pass a temporary
// such as edid.parse() either copy the result into a Json or use it up within the same expression.
const Json& at(const Json& value, std::string_view key) {
    // A discarded value is not the same as JSON null, so a key that is absent can be told apart
    // from one that is present and null. It is static because a reference to it is returned.
    static const Json missing(Json::value_t::discarded);
    const Json* member = find_member(value, key);
    return member != nullptr ? *member : missing;
}

// A discarded value is no JSON document, so it gets a marker of its own in failure messages.
std::string show(const Json& value) { return value.is_discarded() ? "<missing>" : json_text(value); }

::testing::AssertionResult same_json(const Json& actual, std::string_view expected_text) {
    const Json expected = read_json(expected_text);
    // The discarded check comes first, so a missing member fails whatever was expected, null
    // included.
    if (!actual.is_discarded() && json_equal(actual, expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\n  actual:   " << show(actual) << "\n  expected: " << json_text(expected);
}

// Returns a copy, which stays valid after a temporary tree is gone.
Json errors_of(const Json& tree) { return at(tree, "errors"); }

TEST(ParseEdid, EmptyInputGivesTheBareTree) {
    // Compared as text, so the order of the keys is checked too. There is no declared_extensions
    // key, because that value comes from byte 126 and there are no bytes.
    const Json tree = parse_edid(Bytes{});
    EXPECT_EQ(json_text(tree),
              std::string(R"({"valid": false, "sha256": ")") + EMPTY_SHA256 +
                  R"(", "byte_length": 0, "block_count": 0, "checksums": [], )"
                  R"("errors": ["No EDID bytes are available."], "warnings": [], "identity": {}, )"
                  R"("capabilities": {"extensions": []}})");
}

// Input that cannot be read leaves zero bytes, so the reading error is followed by the same error
// that empty input gets. Empty or blank text is readable hexadecimal of length zero and gets only
// the second error.
TEST(ParseEdid, UnreadableInputReportsTheReadingErrorFirst) {
    const char* no_bytes = "No EDID bytes are available.";
    const char* bad_hex = "EDID contains invalid hexadecimal data.";
    const char* bad_value = "EDID must be bytes or a hexadecimal string.";
    struct Case {
        const char* label;
        Json tree;
        std::vector<std::string> errors;
    };
    // "00 f f" has an even number of digits and still fails, because blanks may stand between byte
    // pairs but not inside one. Of the JSON values, text and binary are accepted; a list of
    // numbers is not, even when all of them are byte values.
    const std::vector<Case> cases = {
        {"zz", parse_edid("zz"), {bad_hex, no_bytes}},
        {"odd digit count", parse_edid("00f"), {bad_hex, no_bytes}},
        {"blank inside a pair", parse_edid("00 f f"), {bad_hex, no_bytes}},
        {"empty text", parse_edid(""), {no_bytes}},
        {"only blanks", parse_edid(" \n\t "), {no_bytes}},
        {"JSON text value", parse_edid(Json("zz")), {bad_hex, no_bytes}},
        {"JSON number", parse_edid(Json(42)), {bad_value, no_bytes}},
        {"JSON null", parse_edid(Json(nullptr)), {bad_value, no_bytes}},
        {"JSON boolean", parse_edid(Json(true)), {bad_value, no_bytes}},
        {"JSON list of bytes", parse_edid(Json::array({0, 255})), {bad_value, no_bytes}},
        {"JSON object", parse_edid(Json::object()), {bad_value, no_bytes}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Going through JSON text turns the expected strings into an array, so their number and
        // order are compared as well.
        EXPECT_TRUE(same_json(errors_of(c.tree), json_text(Json(c.errors))));
        EXPECT_EQ(at(c.tree, "valid"), Json(false));
        EXPECT_EQ(at(c.tree, "byte_length"), Json(0));
        EXPECT_EQ(at(c.tree, "sha256"), Json(EMPTY_SHA256));
        EXPECT_TRUE(same_json(at(c.tree, "capabilities"), R"({"extensions": []})"));
        EXPECT_FALSE(has_member(c.tree, "declared_extensions"));
    }
}

TEST(ParseEdid, TextAndBinaryFormsDecodeLikeTheBytes) {
    EdidBuilder edid;
    edid.cta(4);
    const Bytes bytes = edid.build();
    const Json expected = parse_edid(bytes);
    // Stops here if the reference itself is invalid; otherwise the forms below could all agree on
    // an error tree and the test would still pass.
    ASSERT_EQ(at(expected, "valid"), Json(true)) << show(expected);

    std::string spaced;
    std::string upper = hex_encode(bytes);
    // std::toupper is undefined for negative values other than EOF, hence the detour through
    // unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        spaced += hex_encode(&bytes[i], 1);
        // Separators follow whole pairs only: a blank after even indexes, a tab after odd ones and
        // a CR LF after each sixteenth byte.
        spaced += i % 16 == 15 ? "\r\n" : (i % 2 ? "\t" : " ");
    }
    const std::vector<std::pair<const char*, Json>> forms = {
        {"lowercase text", parse_edid(hex_encode(bytes))},
        {"uppercase text", parse_edid(upper)},
        {"blanks and line breaks", parse_edid("\n  " + spaced + "  ")},
        {"JSON text", parse_edid(Json(hex_encode(bytes)))},
        {"JSON binary", parse_edid(Json::binary(bytes))},
        {"pointer and size", parse_edid(bytes.data(), bytes.size())},
    };
    for (const auto& [label, tree] : forms) {
        SCOPED_TRACE(label);
        EXPECT_EQ(json_text(tree), json_text(expected));
    }
}

TEST(ParseEdid, LeavesTheBytesUnchangedAndIsRepeatable) {
    EdidBuilder edid;
    edid.set(16, {255});
    const std::size_t cta = edid.cta(4);
    edid.set(cta + 4, {0x47, 0x90, 0x04, 0x03, 0x01, 0x02, 0x03, 0x04});
    const Bytes bytes = edid.build();
    // Taken before parsing, so a change the parser made to its input would show up in the
    // comparison below.
    const Bytes copy = bytes;
    const Json first = parse_edid(bytes);
    EXPECT_EQ(bytes, copy);
    EXPECT_EQ(json_text(parse_edid(bytes)), json_text(first));
}

// The length and header checks add up: one input can collect several errors, and the expected
// lists fix their order, with length problems ahead of the header.
TEST(ParseEdid, LengthAndHeaderChecks) {
    struct Case {
        const char* label;
        Bytes bytes;
        std::vector<std::string> errors;
        // Number of entries in "checksums", one per complete block: none for 100 bytes and one for
        // 130.
        std::size_t checksums;
    };
    Bytes header_only(100, 0);
    // The remaining 92 bytes stay zero. The header is judged even when the block is truncated, so
    // this case must not report a header error.
    std::copy(HEADER.begin(), HEADER.end(), header_only.begin());
    Bytes with_tail = EdidBuilder().build();
    // Appended after build(), so byte 126 still declares zero extensions, which means 128 bytes,
    // against the 130 supplied.
    with_tail.insert(with_tail.end(), {0xAB, 0xCD});
    EdidBuilder bad_header;
    bad_header.set(7, {0x01});
    EdidBuilder miscounted;
    miscounted.extension(0x70);
    // Must follow extension(), which has just written 1. A count of 2 declares (2 + 1) x 128 = 384
    // bytes, while two blocks make 256.
    miscounted.set(126, {2});
    Bytes bad_sum = EdidBuilder().build();
    // Raising a correct checksum byte by 3 makes the block's sum 3 modulo 256, the number quoted
    // in the error and in the "sum" member.
    bad_sum[127] = static_cast<std::uint8_t>(bad_sum[127] + 3);

    // The 5-byte input matches the beginning of the header, yet its header is reported as invalid
    // because all eight bytes are needed.
    const std::vector<Case> cases = {
        {"100 bytes with header",
         header_only,
         {"Base EDID block is truncated: expected 128 bytes, received 100.",
          "EDID length 100 is not a multiple of 128 bytes."},
         0},
        {"5 bytes",
         Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF},
         {"Base EDID block is truncated: expected 128 bytes, received 5.",
          "EDID length 5 is not a multiple of 128 bytes.", "Base EDID header is invalid."},
         0},
        {"130 bytes",
         with_tail,
         {"EDID length 130 is not a multiple of 128 bytes.",
          "Extension count declares 128 bytes; 130 bytes were supplied."},
         1},
        {"wrong header", bad_header.build(), {"Base EDID header is invalid."}, 1},
        {"count disagrees", miscounted.build(), {"Extension count declares 384 bytes; 256 bytes were supplied."}, 2},
        {"bad checksum", bad_sum, {"Block 0 checksum is invalid (sum modulo 256 = 3)."}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Json tree = parse_edid(c.bytes);
        EXPECT_TRUE(same_json(errors_of(tree), json_text(Json(c.errors))));
        EXPECT_EQ(at(tree, "valid"), Json(false));
        EXPECT_EQ(at(tree, "byte_length"), Json(c.bytes.size()));
        EXPECT_EQ(at(tree, "block_count"), Json(c.bytes.size() / 128));
        EXPECT_EQ(at(tree, "checksums").size(), c.checksums);
        EXPECT_EQ(at(tree, "sha256"), Json(sha256_hex(c.bytes)));
        // The count sits in byte 126, so the key appears once a full base block is there, even if
        // that block has a wrong header or checksum.
        EXPECT_EQ(has_member(tree, "declared_extensions"), c.bytes.size() >= 128);
        if (c.bytes.size() < 128) {
            EXPECT_TRUE(same_json(at(tree, "identity"), "{}"));
            EXPECT_TRUE(same_json(at(tree, "capabilities"), R"({"extensions": []})"));
        }
    }
    const Json bad = parse_edid(bad_sum);
    EXPECT_TRUE(same_json(at(bad, "checksums"), R"([{"block": 0, "valid": false, "sum": 3}])"));
}

// The count byte can declare at most 255 extensions, so 256 blocks or 32768 bytes is the limit.
// The byte length, block count and digest still describe the whole input, while checksums,
// extensions and warnings stop at block 255.
TEST(ParseEdid, OversizedInputIsCappedAt256Blocks) {
    EdidBuilder edid;
    for (int i = 0; i < 257; ++i) edid.extension(0xF0, 1);
    // Needed because the builder's own count has wrapped to 1 after 257 extensions.
    edid.set(126, {255});
    const Bytes bytes = edid.build();
    ASSERT_EQ(bytes.size(), 33024u);
    const Json tree = parse_edid(bytes);
    EXPECT_TRUE(same_json(errors_of(tree), R"(["EDID exceeds the maximum 32768 bytes representable by its extension count.",
                                                 "Extension count declares 32768 bytes; 33024 bytes were supplied."])"));
    EXPECT_EQ(at(tree, "block_count"), Json(258));
    EXPECT_EQ(at(tree, "declared_extensions"), Json(255));
    EXPECT_EQ(at(tree, "sha256"), Json(sha256_hex(bytes)));
    const Json& checksums = at(tree, "checksums");
    // An ASSERT, because the calls to back() and front() below need lists that are not empty.
    ASSERT_EQ(checksums.size(), 256u);
    EXPECT_EQ(at(checksums.back(), "block"), Json(255));
    const Json& extensions = at(at(tree, "capabilities"), "extensions");
    ASSERT_EQ(extensions.size(), 255u);
    EXPECT_EQ(at(extensions.front(), "block"), Json(1));
    EXPECT_EQ(at(extensions.back(), "block"), Json(255));
    const Json& warnings = at(tree, "warnings");
    ASSERT_EQ(warnings.size(), 255u);
    EXPECT_EQ(warnings.back(), Json("Extension 255 (Block map) is preserved; its capabilities are not decoded."));

    // The largest declarable EDID is accepted whole.
    EdidBuilder largest;
    // With tag 0x02 and all other content zero, each block is a CTA extension with offset 0, which
    // means no data and raises no error.
    for (int i = 0; i < 255; ++i) largest.extension(0x02);
    const Json full = largest.parse();
    EXPECT_TRUE(same_json(errors_of(full), "[]"));
    EXPECT_EQ(at(full, "valid"), Json(true));
    EXPECT_EQ(at(at(full, "capabilities"), "extensions").size(), 255u);
}

// A different major version is an error, whereas a newer revision of version 1 is only a warning
// and leaves the tree valid.
TEST(ParseEdid, VersionChecks) {
    EdidBuilder major2;
    major2.set(18, {2, 0});
    const Json tree2 = major2.parse();
    EXPECT_TRUE(same_json(errors_of(tree2), R"(["Unsupported EDID major version 2; only EDID 1.x is decoded."])"));
    EXPECT_TRUE(same_json(at(tree2, "warnings"), "[]"));
    EXPECT_EQ(at(at(tree2, "capabilities"), "edid_version"), Json("2.0"));
    EXPECT_EQ(at(at(tree2, "identity"), "manufacturer"), Json("CRV"));  // decoding goes on

    EdidBuilder rev19;
    // The revision is printed as a whole number after the dot, so 19 gives "1.19".
    rev19.set(19, {19});
    const Json tree19 = rev19.parse();
    EXPECT_EQ(at(tree19, "valid"), Json(true));
    EXPECT_TRUE(same_json(at(tree19, "warnings"),
                          R"(["EDID revision 1.19 is newer than this parser's supported base revision."])"));
    EXPECT_EQ(at(at(tree19, "capabilities"), "edid_version"), Json("1.19"));
}

TEST(ParseEdid, Identity) {
    struct Case {
        const char* label;
        // In order: two manufacturer bytes, two of product code, four of serial, then week, year,
        // version and revision.
        std::vector<int> bytes8to19;
        const char* identity;                 // expected members other than name and serial_text
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    };
    // Letter codes 1 to 26 are A to Z; others become "?" and raise the error. 0x6BE1 splits into
    // 26, 31 and 1, hence "Z?A". In 0x8E56 only the reserved top bit is wrong, so the letters
    // still read CRV. Weeks 0 and 255 give null, and 255 turns the year into a model year from
    // revision 4 on. Week 54 is kept but draws a warning.
    const std::vector<Case> cases = {
        {"ordinary",
         {0x0E, 0x56, 0x34, 0x12, 1, 2, 3, 4, 10, 36, 1, 4},
         R"({"manufacturer": "CRV", "product_code": 4660, "serial": 67305985,
             "manufacture_week": 10, "manufacture_year": 2026, "year_type": "manufacture"})",
         {},
         {}},
        {"largest serial and product",
         {0x04, 0x21, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 53, 0, 1, 4},
         R"({"manufacturer": "AAA", "product_code": 65535, "serial": 4294967295,
             "manufacture_week": 53, "manufacture_year": 1990, "year_type": "manufacture"})",
         {},
         {}},
        {"week 255 at revision 4 is a model year",
         {0x0E, 0x56, 0, 0, 0, 0, 0, 0, 255, 36, 1, 4},
         R"({"manufacturer": "CRV", "product_code": 0, "serial": 0,
             "manufacture_week": null, "manufacture_year": 2026, "year_type": "model"})",
         {},
         {}},
        {"week 255 at revision 3",
         {0x0E, 0x56, 0, 0, 0, 0, 0, 0, 255, 20, 1, 3},
         R"({"manufacturer": "CRV", "product_code": 0, "serial": 0,
             "manufacture_week": null, "manufacture_year": 2010, "year_type": "manufacture"})",
         {},
         {}},
        {"week 0",
         {0x0E, 0x56, 0, 0, 0, 0, 0, 0, 0, 36, 1, 4},
         R"({"manufacturer": "CRV", "product_code": 0, "serial": 0,
             "manufacture_week": null, "manufacture_year": 2026, "year_type": "manufacture"})",
         {},
         {}},
        {"week 54",
         {0x0E, 0x56, 0, 0, 0, 0, 0, 0, 54, 36, 1, 4},
         R"({"manufacturer": "CRV", "product_code": 0, "serial": 0,
             "manufacture_week": 54, "manufacture_year": 2026, "year_type": "manufacture"})",
         {},
         {"Manufacture week 54 is outside the normal range."}},
        {"reserved bit set",
         {0x8E, 0x56, 0, 0, 0, 0, 0, 0, 1, 36, 1, 4},
         R"({"manufacturer": "CRV", "product_code": 0, "serial": 0,
             "manufacture_week": 1, "manufacture_year": 2026, "year_type": "manufacture"})",
         {"Manufacturer identifier has invalid reserved bits or letter codes."},
         {}},
        {"letter codes 0 and 27",
         {0x00, 0x1B, 0, 0, 0, 0, 0, 0, 1, 36, 1, 4},
         R"({"manufacturer": "???", "product_code": 0, "serial": 0,
             "manufacture_week": 1, "manufacture_year": 2026, "year_type": "manufacture"})",
         {"Manufacturer identifier has invalid reserved bits or letter codes."},
         {}},
        {"codes 26, 31 and 1",
         {0x6B, 0xE1, 0, 0, 0, 0, 0, 0, 1, 36, 1, 4},
         R"({"manufacturer": "Z?A", "product_code": 0, "serial": 0,
             "manufacture_week": 1, "manufacture_year": 2026, "year_type": "manufacture"})",
         {"Manufacturer identifier has invalid reserved bits or letter codes."},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EdidBuilder edid;
        edid.set(8, c.bytes8to19);
        const Json tree = edid.parse();
        // A copy, because the two members below are taken out before the rest is compared. They
        // are null here since the builder's default slots hold no text descriptors.
        Json identity = at(tree, "identity");
        EXPECT_EQ(at(identity, "name"), Json(nullptr));
        EXPECT_EQ(at(identity, "serial_text"), Json(nullptr));
        erase_member(identity, "name");
        erase_member(identity, "serial_text");
        EXPECT_TRUE(same_json(identity, c.identity));
        EXPECT_TRUE(same_json(errors_of(tree), json_text(Json(c.errors))));
        EXPECT_TRUE(same_json(at(tree, "warnings"), json_text(Json(c.warnings))));
    }
}

TEST(ParseEdid, ScreenSizeAspectRatioGammaAndInterface) {
    struct Case {
        const char* label;
        // Written in this order to bytes 19 to 23.
        int revision, input, width, height, gamma;
        const char* expected;  // the capabilities members checked
    };
    // From revision 4 on, one zero dimension turns the other into an aspect ratio: width 79 gives
    // (79 + 99) / 100 = 1.78, and height 79 gives 100 / 178, rounded to 0.562. Gamma is (byte +
    // 100) / 100, with 255 meaning none. The depth code in bits 4 to 6 of the input byte stands
    // for 4 + 2 x code bits, so 0x91 gives 6 and 0xE4 gives 16; codes 0 and 7 give null.
    const std::vector<Case> cases = {
        {"screen size", 4, 0xA5, 60, 34, 120,
         R"({"digital": true, "width_cm": 60, "height_cm": 34, "gamma": 2.2, "bits_per_channel": 8,
             "interface": "DisplayPort"})"},
        {"landscape aspect", 4, 0xA5, 79, 0, 120,
         R"({"width_cm": null, "height_cm": null, "aspect_ratio": 1.78})"},
        {"portrait aspect", 4, 0xA5, 0, 79, 120,
         R"({"width_cm": null, "height_cm": null, "aspect_ratio": 0.562})"},
        {"no size", 4, 0xA5, 0, 0, 120, R"({"width_cm": null, "height_cm": null})"},
        {"aspect ignored at revision 3", 3, 0xA5, 79, 0, 120, R"({"width_cm": null, "height_cm": null})"},
        {"gamma absent", 4, 0xA5, 60, 34, 255, R"({"gamma": null})"},
        {"gamma 1.0", 4, 0xA5, 60, 34, 0, R"({"gamma": 1.0})"},
        {"gamma 3.54", 4, 0xA5, 60, 34, 254, R"({"gamma": 3.54})"},
        {"undefined depth, HDMI-a", 4, 0x82, 60, 34, 120,
         R"({"bits_per_channel": null, "interface": "HDMI-a"})"},
        {"16 bits, MDDI", 4, 0xE4, 60, 34, 120, R"({"bits_per_channel": 16, "interface": "MDDI"})"},
        {"reserved depth, reserved interface", 4, 0xF6, 60, 34, 120,
         R"({"bits_per_channel": null, "interface": "Reserved"})"},
        {"6 bits, DVI", 4, 0x91, 60, 34, 120, R"({"bits_per_channel": 6, "interface": "DVI"})"},
        {"analog", 4, 0x0F, 60, 34, 120, R"({"digital": false})"},
        {"digital at revision 3", 3, 0xA5, 60, 34, 120, R"({"digital": true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EdidBuilder edid;
        edid.set(19, {c.revision, c.input, c.width, c.height, c.gamma});
        const Json caps = at(edid.parse(), "capabilities");
        const Json expected = read_json(c.expected);
        // Covers just the members a case lists; keys that should be absent are checked after the
        // loop.
        for (const auto& [key, value] : expected.items()) {
            SCOPED_TRACE(key);
            EXPECT_TRUE(same_json(at(caps, key), json_text(value)));
        }
        // True when exactly one dimension is zero. With both zero the size is unknown and there is
        // no ratio either.
        const bool one_size = (c.width == 0) != (c.height == 0);
        EXPECT_EQ(has_member(caps, "aspect_ratio"), c.revision >= 4 && one_size);
        // An analog input or an older revision must leave both keys out altogether, which differs
        // from the null of an undefined depth.
        const bool depth = c.revision >= 4 && (c.input & 0x80) != 0;
        EXPECT_EQ(has_member(caps, "bits_per_channel"), depth);
        EXPECT_EQ(has_member(caps, "interface"), depth);
    }
}

TEST(ParseEdid, StandardTimings) {
    struct Case {
        const char* label;
        int revision;
        std::vector<int> entries;
        const char* expected;
    };
    // Width is (first byte + 31) x 8, so 0xD1 = 209 gives 1920. The top two bits of the second
    // byte select the aspect ratio and the low six add to 60 Hz: 0x7F is ratio code 1 (4:3) and 63
    // + 60 = 123 Hz. The height is cut to a whole number, as in 264 x 9 / 16 = 148.5, which
    // becomes 148. The pairs 01 01 and 00 00 are skipped, but 00 41 is a real entry.
    const std::vector<Case> cases = {
        {"16:9 at 60", 4, {0xD1, 0xC0}, R"([{"width": 1920, "height": 1080, "refresh_hz": 60}])"},
        {"code 0 is 16:10 at revision 3", 3, {0xD1, 0x00}, R"([{"width": 1920, "height": 1200, "refresh_hz": 60}])"},
        {"code 0 is 1:1 below revision 3", 2, {0xD1, 0x00}, R"([{"width": 1920, "height": 1920, "refresh_hz": 60}])"},
        {"4:3 and 5:4, fastest rate", 4, {0x81, 0x7F, 0x81, 0x80},
         R"([{"width": 1280, "height": 960, "refresh_hz": 123}, {"width": 1280, "height": 1024, "refresh_hz": 60}])"},
        {"height rounds down", 4, {0x02, 0xC0}, R"([{"width": 264, "height": 148, "refresh_hz": 60}])"},
        {"first byte 0 is decoded", 4, {0x00, 0x41}, R"([{"width": 248, "height": 186, "refresh_hz": 61}])"},
        {"empty entries skipped", 4, {0x01, 0x01, 0x00, 0x00, 0x45, 0x40, 0x01, 0x01},
         R"([{"width": 800, "height": 600, "refresh_hz": 60}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EdidBuilder edid;
        edid.set(19, {c.revision});
        // Entries the case does not overwrite keep the builder's 01 01 and stay out of the list.
        edid.set(38, c.entries);
        EXPECT_TRUE(same_json(at(at(edid.parse(), "capabilities"), "standard_timings"), c.expected));
    }
}

TEST(ParseEdid, DetailedTimings) {
    EdidBuilder edid;
    // 74.25 MHz over 2200 x 562 gives 60.053 fields per second. The 540 lines of one field are
    // reported as a height of 1080, but the rate is calculated from the stored 540 + 22.
    edid.timing(72, 7425, 1920, 280, 540, 22, true);  // 1080i: field rate, doubled height
    // The clock field counts steps of 10 kHz, so 25.175 MHz can only be stored as 25.17. Over 800
    // x 525 that is 59.929 Hz.
    edid.timing(90, 2517, 640, 160, 480, 45);          // 25.175 MHz VGA
    const Json caps = at(edid.parse(), "capabilities");
    // The preferred timing repeats the first entry of detailed_timings, which still contains it.
    EXPECT_TRUE(same_json(at(caps, "preferred_timing"),
                          R"({"width": 1920, "height": 1080, "refresh_hz": 60.0, "pixel_clock_mhz": 148.5,
                              "interlaced": false})"));
    EXPECT_TRUE(same_json(at(caps, "detailed_timings"), R"([
        {"width": 1920, "height": 1080, "refresh_hz": 60.0, "pixel_clock_mhz": 148.5, "interlaced": false},
        {"width": 1920, "height": 1080, "refresh_hz": 60.053, "pixel_clock_mhz": 74.25, "interlaced": true},
        {"width": 640, "height": 480, "refresh_hz": 59.929, "pixel_clock_mhz": 25.17, "interlaced": false}])"));
    // Reals stay reals even when whole.
    EXPECT_TRUE(at(at(caps, "preferred_timing"), "refresh_hz").is_number_float());
    EXPECT_TRUE(at(at(caps, "preferred_timing"), "pixel_clock_mhz").is_number_float());
}

// Rounding works on the binary value: 1/16 is exact and its tie goes to even
// (0.062); 3/80 is stored just below 0.0375 and rounds down (0.037), although
// scaling it by 1000 in floating point gives exactly 37.5.
TEST(ParseEdid, RefreshRoundingNearTies) {
    EdidBuilder edid;
    // The first two rates are 10000 Hz over 400 x 400 and 30000 Hz over 1000 x 800. The third has
    // a single pixel and no blanking, so the total is 1 and the rate equals the clock, 10000.0.
    edid.timing(72, 1, 200, 200, 200, 200).timing(90, 3, 600, 400, 500, 300).timing(108, 1, 1, 0, 1, 0);
    EXPECT_TRUE(same_json(at(at(edid.parse(), "capabilities"), "detailed_timings"), R"([
        {"width": 1920, "height": 1080, "refresh_hz": 60.0, "pixel_clock_mhz": 148.5, "interlaced": false},
        {"width": 200, "height": 200, "refresh_hz": 0.062, "pixel_clock_mhz": 0.01, "interlaced": false},
        {"width": 600, "height": 500, "refresh_hz": 0.037, "pixel_clock_mhz": 0.03, "interlaced": false},
        {"width": 1, "height": 1, "refresh_hz": 10000.0, "pixel_clock_mhz": 0.01, "interlaced": false}])"));
}

TEST(ParseEdid, PreferredTimingRules) {
    EdidBuilder unflagged;
    // Compared with the default 0x0A this clears bit 1, the preferred-timing flag. The timing
    // stays in the list and only its preferred role is lost.
    unflagged.set(24, {0x08});
    const Json caps = at(unflagged.parse(), "capabilities");
    EXPECT_EQ(at(caps, "preferred_timing"), Json(nullptr));
    EXPECT_EQ(at(caps, "detailed_timings").size(), 1u);

    EdidBuilder descriptor_first;
    // The flag is still set, but it refers to the first slot alone. With a descriptor there, the
    // timing in the second slot does not move up to take its place.
    descriptor_first.descriptor(54, 0xFC, "Panel").timing(72, 14850, 1920, 280, 1080, 45);
    const Json caps2 = at(descriptor_first.parse(), "capabilities");
    EXPECT_EQ(at(caps2, "preferred_timing"), Json(nullptr));
    EXPECT_EQ(at(caps2, "detailed_timings").size(), 1u);
}

TEST(ParseEdid, ZeroActiveDimensionsAreErrors) {
    EdidBuilder edid;
    // The first timing still has totals of 10 x 490, so 1 MHz gives 204.082 Hz. The second has a
    // vertical total of 0, for which no rate can be computed, so its refresh_hz is null. Both
    // remain in the list despite their errors.
    edid.timing(54, 100, 0, 10, 480, 10).timing(108, 100, 640, 10, 0, 0);
    const Json tree = edid.parse();
    EXPECT_TRUE(same_json(errors_of(tree), R"(["Detailed timing at byte 54 has zero active dimensions.",
                                                 "Detailed timing at byte 108 has zero active dimensions."])"));
    EXPECT_TRUE(same_json(at(at(tree, "capabilities"), "detailed_timings"), R"([
        {"width": 0, "height": 480, "refresh_hz": 204.082, "pixel_clock_mhz": 1.0, "interlaced": false},
        {"width": 640, "height": 0, "refresh_hz": null, "pixel_clock_mhz": 1.0, "interlaced": false}])"));
}

TEST(ParseEdid, DescriptorText) {
    struct Case {
        const char* label;
        // Needs exactly 13 entries, as the loop below indexes all of them.
        std::vector<int> text;  // bytes 5 to 17
        Json expected;
    };
    auto bytes = [](std::string_view s) { return std::vector<int>(s.begin(), s.end()); };
    // Text ends at the first line feed, then trailing blanks and NULs are dropped, and an empty
    // rest becomes null. NULs and control characters inside the text stay. Each byte above 0x7F
    // becomes U+FFFD, which is EF BF BD in UTF-8. Some literals are split because a following B or
    // D would be read as another digit of the hex escape, and the one containing a NUL is given
    // its length of 4.
    const std::vector<Case> cases = {
        {"line feed and blanks", bytes("Studio Panel\n"), Json("Studio Panel")},
        {"only blanks", bytes("             "), Json(nullptr)},
        {"cut at the first line feed", bytes("AB\nCD        "), Json("AB")},
        {"trailing NULs and blanks", {'X', ' ', 'Y', 0, ' ', 0, 0, 0, 0, 0, 0, 0, 0}, Json("X Y")},
        {"inner NUL and control kept", {'A', 0, 0x07, 'B', 0x0A, 'C', 0, 0, 0, 0, 0, 0, 0},
         Json(std::string("A\0\x07" "B", 4))},
        {"bytes above 0x7F", {'C', 0xE9, 0x80, 'D', 0x0A, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
         Json("C\xEF\xBF\xBD\xEF\xBF\xBD" "D")},
        {"all thirteen used", bytes("ABCDEFGHIJKLM"), Json("ABCDEFGHIJKLM")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Tag 0xFC fills the name and 0xFF the serial text by the same rules; the other member has
        // to stay null.
        for (int tag : {0xFC, 0xFF}) {
            EdidBuilder edid;
            edid.set(72, {0, 0, 0, tag, 0});
            for (std::size_t i = 0; i < 13; ++i) edid.set(77 + i, {c.text[i]});
            const Json identity = at(edid.parse(), "identity");
            EXPECT_EQ(at(identity, tag == 0xFC ? "name" : "serial_text"), c.expected);
            EXPECT_EQ(at(identity, tag == 0xFC ? "serial_text" : "name"), Json(nullptr));
        }
    }
    // The JSON writer emits the replacement character as an ASCII escape, not as raw UTF-8.
    EXPECT_EQ(json_text(Json("C\xEF\xBF\xBD")), R"("C\ufffd")");
}

TEST(ParseEdid, LaterDescriptorsReplaceEarlierOnes) {
    EdidBuilder edid;
    // Slots are taken in byte order, so the name at 108 replaces the one at 72, and the serial
    // text between them is left alone.
    edid.descriptor(72, 0xFC, "First").descriptor(90, 0xFF, "SN1").descriptor(108, 0xFC, "Second");
    EXPECT_TRUE(same_json(at(edid.parse(), "identity"),
                          R"({"manufacturer": "CRV", "product_code": 4660, "serial": 67305985, "name": "Second",
                              "serial_text": "SN1", "manufacture_week": 10, "manufacture_year": 2026,
                              "year_type": "manufacture"})"));
    EdidBuilder emptied;
    // An empty later descriptor counts as well: it resets the name to null instead of leaving
    // "First" in place.
    emptied.descriptor(72, 0xFC, "First").descriptor(90, 0xFC, "");
    EXPECT_EQ(at(at(emptied.parse(), "identity"), "name"), Json(nullptr));
}

TEST(ParseEdid, RangeLimitsAndIgnoredSlots) {
    EdidBuilder edid;
    // Offset flags in byte 4 are reported raw; a slot with byte 2 set is no descriptor.
    edid.set(72, {0, 0, 0, 0xFD, 0x0F, 48, 144, 30, 160, 60, 0, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20});
    // The clock is zero, so this is no timing, and the nonzero byte 2 rules it out as a
    // descriptor. "Hi" must therefore not turn up as the name.
    edid.set(90, {0, 0, 1, 0xFC, 0, 'H', 'i', 0x0A});
    const Json tree = edid.parse();
    EXPECT_EQ(at(tree, "valid"), Json(true));
    const Json& caps = at(tree, "capabilities");
    // The pixel clock limit is stored in steps of 10 MHz, so byte value 60 reads as 600.
    EXPECT_TRUE(same_json(at(caps, "range_limits"),
                          R"({"vertical_min_hz": 48, "vertical_max_hz": 144, "horizontal_min_khz": 30,
                              "horizontal_max_khz": 160, "max_pixel_clock_mhz": 600})"));
    EXPECT_EQ(at(at(tree, "identity"), "name"), Json(nullptr));
    EXPECT_EQ(at(caps, "detailed_timings").size(), 1u);
    // Without a range descriptor the key is missing, not null.
    EXPECT_FALSE(has_member(at(EdidBuilder().parse(), "capabilities"), "range_limits"));
}

// Json::at(0) throws if the list is empty, so a tree without extensions fails the calling test
// with an exception.
Json first_extension(const Json& tree) { return at(at(tree, "capabilities"), "extensions").at(0); }

// Offset 0 means that the block has neither data blocks nor timings. Otherwise d must lie in 4 to
// 127, since bytes 0 to 3 are the block's header. An offset outside these values costs the timings
// and data blocks, but the support flags are still reported.
TEST(ParseEdid, CtaDetailedTimingOffsets) {
    struct Case {
        int d;
        std::size_t timings;
        std::vector<std::string> errors;
    };
    // A timing takes 18 bytes and must end before the checksum in byte 127: from 109 it fills
    // bytes 109 to 126, while from 110 it would run into the checksum.
    const std::vector<Case> cases = {
        {0, 0, {}},
        {2, 0, {"CTA extension 1 has invalid detailed-timing offset 2."}},
        {3, 0, {"CTA extension 1 has invalid detailed-timing offset 3."}},
        {128, 0, {"CTA extension 1 has invalid detailed-timing offset 128."}},
        {4, 6, {}},     // timings at 4, 22, 40, 58, 76, 94
        {109, 1, {}},   // the last start that ends before the checksum
        {110, 0, {}},
        {127, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("d = " + std::to_string(c.d));
        EdidBuilder edid;
        const std::size_t cta = edid.cta(c.d, 0x70);
        // Every possible start holds a timing, so only the offset rule decides what is read.
        for (std::size_t start = 4; start + 18 <= 127; start += 18) edid.timing(cta + start, 14850, 1920, 280, 1080, 45);
        // For a valid offset the timings are laid out again starting at d. Bytes 4 to d - 1 are
        // then zeroed, because they form the data-block area and leftovers from the loop above
        // could be walked as blocks.
        if (c.d >= 4 && c.d < 128) {
            for (std::size_t start = static_cast<std::size_t>(c.d); start + 18 <= 127; start += 18)
                edid.timing(cta + start, 14850, 1920, 280, 1080, 45);
            // A header byte 0 at d would only pad; the data-block walk stops before d anyway.
            for (std::size_t i = 4; i < static_cast<std::size_t>(c.d); ++i) edid.set(cta + i, {0});
        }
        const Json tree = edid.parse();
        EXPECT_TRUE(same_json(errors_of(tree), json_text(Json(c.errors))));
        const Json ext = first_extension(tree);
        EXPECT_EQ(at(ext, "basic_audio"), Json(true));
        EXPECT_EQ(at(ext, "ycbcr_444"), Json(true));
        EXPECT_EQ(at(ext, "ycbcr_422"), Json(true));
        EXPECT_TRUE(same_json(at(ext, "data_blocks"), "[]"));
        ASSERT_EQ(at(ext, "timings").size(), c.timings);
        if (c.timings > 0) {
            EXPECT_TRUE(same_json(at(ext, "timings").at(0),
                                  R"({"width": 1920, "height": 1080, "refresh_hz": 60.0, "pixel_clock_mhz": 148.5,
                                      "interlaced": false})"));
        }
    }
}

// A data block starts with a byte whose top three bits are the tag and low five the payload
// length, so 0x43 is tag 2 with 3 bytes. For tag 7 the first payload byte is the extended tag and
// counts towards the length.
TEST(ParseEdid, CtaDataBlocks) {
    EdidBuilder edid;
    const std::size_t cta = edid.cta(40, 0x40);
    // In a video code, bit 7 marks a native mode, so 0x90 is VIC 16 native. The OUI is stored low
    // byte first: 03 0C 00 reads as 000c03. EOTF byte 0x05 has bits 0 and 2 set, for SDR and PQ.
    // The collection ends at byte 35 and the block's own zeros continue the padding up to d = 40.
    edid.set(cta + 4, {0x43, 0x90, 0x04, 0x00,   // video: VIC 16 native, 4, 0
                       0x23, 0x09, 0x07, 0x07,   // audio, 3 bytes
                       0x65, 0x03, 0x0C, 0x00, 0x10, 0x00,  // vendor: HDMI OUI
                       0x83, 0x01, 0x00, 0x00,   // speaker allocation
                       0xE3, 0x06, 0x05, 0x01,   // extended: HDR, SDR and PQ
                       0xE2, 0x05, 0x40,         // extended: colorimetry
                       0xC1, 0x55,               // tag 6: unknown
                       0x00, 0x00, 0x00, 0x00, 0x00});  // padding up to d
    edid.timing(cta + 40, 7425, 1280, 370, 720, 30);
    const Json tree = edid.parse();
    EXPECT_TRUE(same_json(errors_of(tree), "[]"));
    EXPECT_TRUE(same_json(at(tree, "warnings"), "[]"));
    // payload_hex covers bytes 2 to 126 of the block, so 125 bytes without the tag, the revision
    // and the checksum. The EOTFs appear twice, once in their data block and once for the whole
    // extension.
    EXPECT_EQ(json_text(first_extension(tree)),
              std::string(R"({"block": 1, "tag": 2, "type": "CTA-861", "revision": 3, "payload_hex": ")") +
                  hex_encode(edid.build().data() + cta + 2, 125) +
                  R"(", "basic_audio": true, "ycbcr_444": false, "ycbcr_422": false, "data_blocks": [)"
                  R"({"tag": 2, "length": 3, "payload_hex": "900400", "type": "Video", "video_codes": [)"
                  R"({"vic": 16, "native": true}, {"vic": 4, "native": false}, {"vic": 0, "native": false}]}, )"
                  R"({"tag": 1, "length": 3, "payload_hex": "090707", "type": "Audio"}, )"
                  R"({"tag": 3, "length": 5, "payload_hex": "030c001000", "type": "Vendor-specific", "oui": "000c03"}, )"
                  R"({"tag": 4, "length": 3, "payload_hex": "010000", "type": "Speaker allocation"}, )"
                  R"({"tag": 7, "length": 3, "payload_hex": "060501", "type": "HDR static metadata", )"
                  R"("extended_tag": 6, "eotfs": ["Traditional SDR", "PQ"]}, )"
                  R"({"tag": 7, "length": 2, "payload_hex": "0540", "type": "Extended", "extended_tag": 5}, )"
                  R"({"tag": 6, "length": 1, "payload_hex": "55", "type": "Unknown"}], )"
                  R"("timings": [{"width": 1280, "height": 720, "refresh_hz": 60.0, "pixel_clock_mhz": 74.25, )"
                  R"("interlaced": false}], "hdr_eotfs": ["Traditional SDR", "PQ"]})");
}

TEST(ParseEdid, CtaDataBlockProblems) {
    struct Case {
        const char* label;
        std::vector<int> collection;  // from byte 4 up to d = 4 + its size
        const char* blocks;                     // expected data_blocks
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
        // An HDR block that lists no EOTF still creates the member, as an empty list; nullptr is
        // for extensions where no complete HDR block was read.
        const char* hdr_eotfs;  // nullptr: no hdr_eotfs member
    };
    // A block with a bad payload stays listed with its raw bytes, lacks only the member it could
    // not supply, and the walk goes on. A header that claims more than is left ends the walk, and
    // that block is not listed: 0x45 at byte 6 wants 5 bytes but 3 remain before d = 10, and 128 +
    // 6 = 134 is the position reported. A zero header starts the padding; nonzero bytes after it
    // draw a warning and are not decoded. In 0xFA only bits 1 and 3 count.
    const std::vector<Case> cases = {
        {"audio not a multiple of 3", {0x24, 1, 2, 3, 4},
         R"([{"tag": 1, "length": 4, "payload_hex": "01020304", "type": "Audio"}])",
         {"CTA audio data block in extension 1 is not a multiple of three bytes."}, {}, nullptr},
        {"empty audio", {0x20}, R"([{"tag": 1, "length": 0, "payload_hex": "", "type": "Audio"}])", {}, {}, nullptr},
        {"vendor with 2 bytes", {0x62, 0x03, 0x0C},
         R"([{"tag": 3, "length": 2, "payload_hex": "030c", "type": "Vendor-specific"}])",
         {"CTA vendor data block in extension 1 lacks a three-byte OUI."}, {}, nullptr},
        {"vendor OUI leading zeros", {0x63, 0x01, 0x00, 0x00},
         R"([{"tag": 3, "length": 3, "payload_hex": "010000", "type": "Vendor-specific", "oui": "000001"}])", {}, {},
         nullptr},
        {"extended without tag", {0xE0},
         R"([{"tag": 7, "length": 0, "payload_hex": "", "type": "Extended"}])",
         {"CTA extended data block in extension 1 lacks an extended tag."}, {}, nullptr},
        {"HDR truncated", {0xE2, 0x06, 0x0F},
         R"([{"tag": 7, "length": 2, "payload_hex": "060f", "type": "HDR static metadata", "extended_tag": 6}])",
         {"CTA HDR data block in extension 1 is truncated."}, {}, nullptr},
        {"later HDR block wins, reserved bits ignored", {0xE3, 0x06, 0x01, 0x00, 0xE3, 0x06, 0xFA, 0x00},
         R"([{"tag": 7, "length": 3, "payload_hex": "060100", "type": "HDR static metadata", "extended_tag": 6,
              "eotfs": ["Traditional SDR"]},
             {"tag": 7, "length": 3, "payload_hex": "06fa00", "type": "HDR static metadata", "extended_tag": 6,
              "eotfs": ["Traditional HDR", "HLG"]}])",
         {}, {}, R"(["Traditional HDR", "HLG"])"},
        {"HDR without EOTFs", {0xE3, 0x06, 0x00, 0x00},
         R"([{"tag": 7, "length": 3, "payload_hex": "060000", "type": "HDR static metadata", "extended_tag": 6,
              "eotfs": []}])",
         {}, {}, "[]"},
        {"padding then data", {0x41, 0x10, 0x00, 0x00, 0x05, 0x00},
         R"([{"tag": 2, "length": 1, "payload_hex": "10", "type": "Video", "video_codes": [{"vic": 16, "native": false}]}])",
         {}, {"CTA extension 1 has nonzero bytes after padding."}, nullptr},
        {"padding only", {0x00, 0x00}, "[]", {}, {}, nullptr},
        {"block past the boundary", {0x41, 0x10, 0x45, 1, 2, 3},
         R"([{"tag": 2, "length": 1, "payload_hex": "10", "type": "Video", "video_codes": [{"vic": 16, "native": false}]}])",
         {"CTA data block at byte 134 exceeds its collection boundary."}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EdidBuilder edid;
        // Ends the data-block area right after the given bytes, so nothing but the collection
        // itself decides where the walk stops.
        const int d = 4 + static_cast<int>(c.collection.size());
        const std::size_t cta = edid.cta(d);
        edid.set(cta + 4, c.collection);
        const Json tree = edid.parse();
        const Json ext = first_extension(tree);
        EXPECT_TRUE(same_json(at(ext, "data_blocks"), c.blocks));
        EXPECT_TRUE(same_json(errors_of(tree), json_text(Json(c.errors))));
        EXPECT_TRUE(same_json(at(tree, "warnings"), json_text(Json(c.warnings))));
        if (c.hdr_eotfs != nullptr)
            EXPECT_TRUE(same_json(at(ext, "hdr_eotfs"), c.hdr_eotfs));
        else
            EXPECT_FALSE(has_member(ext, "hdr_eotfs"));
    }
}

TEST(ParseEdid, CtaBoundaryErrorGivesTheAbsolutePosition) {
    EdidBuilder edid;
    const std::size_t cta = edid.cta(14);
    // Header at byte 10 of block 1 declares 4 bytes; only 3 remain before d = 14.
    edid.set(cta + 4, {0x42, 0x10, 0x04, 0x82, 0x01, 0x00, 0x84, 1, 2, 3});
    // The timing area is found through d and not through the end of the walk, so both timings are
    // read although the data blocks broke off early.
    edid.timing(cta + 14, 14850, 1920, 280, 1080, 45).timing(cta + 32, 7425, 1280, 370, 720, 30);
    const Json tree = edid.parse();
    EXPECT_TRUE(same_json(errors_of(tree), R"(["CTA data block at byte 138 exceeds its collection boundary."])"));
    const Json ext = first_extension(tree);
    ASSERT_EQ(at(ext, "data_blocks").size(), 2u);
    EXPECT_EQ(at(at(ext, "data_blocks").at(1), "type"), Json("Speaker allocation"));
    EXPECT_EQ(at(ext, "timings").size(), 2u);

    // In the second extension the same header sits at byte 266.
    EdidBuilder two;
    // Puts the CTA block second, which moves its start to byte 256 and the faulty header to 256 +
    // 10 = 266.
    two.extension(0x70);
    const std::size_t second = two.cta(14);
    two.set(second + 4, {0x42, 0x10, 0x04, 0x82, 0x01, 0x00, 0x84, 1, 2, 3});
    const Json tree2 = two.parse();
    EXPECT_TRUE(same_json(errors_of(tree2), R"(["CTA data block at byte 266 exceeds its collection boundary."])"));
    EXPECT_TRUE(same_json(at(tree2, "warnings"),
                          R"(["Extension 1 (DisplayID) is preserved; its capabilities are not decoded."])"));
}

// Slots the report reads differently from the tree: the tree keeps its own
// rules here (base-block descriptors only, a nonzero clock is a timing, no
// zero-size check in CTA blocks), so the dashboard's identity and timings do
// not move with the report.
TEST(ParseEdid, SlotsTheTreeReadsByItsOwnRules) {
    struct Case {
        const char* label;
        // Runs after cta(4) has been added. With that offset there is no data-block area and the
        // timing area begins right at byte 4.
        std::function<void(EdidBuilder&, std::size_t)> build;  // the CTA block starts at the second argument
        const char* detailed_timings;
        const char* cta_timings;
        const char* serial_text;
        std::vector<std::string> errors;
    };
    const char* base_timing =
        R"([{"width": 1920, "height": 1080, "refresh_hz": 60.0, "pixel_clock_mhz": 148.5, "interlaced": false}])";
    // In the first case the descriptor's zero clock keeps it out of the CTA timings, and its text
    // is not taken as the serial. The last case would be an error in a base-block slot, but here
    // the timing is listed without one.
    const std::vector<Case> cases = {
        {"serial descriptor in the CTA timing area",
         [](EdidBuilder& e, std::size_t cta) { e.descriptor(cta + 4, 0xFF, "108NTHMBL353"); }, base_timing, "[]",
         "null", {}},
        {"0x01 filler behind a zero byte in a base slot",
         [](EdidBuilder& e, std::size_t) {
             // Bytes 00 01 make a clock of 256, or 2.56 MHz. With every count byte 0x01, both
             // directions have 1 active and 257 blanking units, and 2560000 / (258 x 258) is
             // 38.459 Hz.
             std::vector<int> slot(18, 0x01);
             slot.front() = slot.back() = 0;
             e.set(72, slot);
         },
         R"([{"width": 1920, "height": 1080, "refresh_hz": 60.0, "pixel_clock_mhz": 148.5, "interlaced": false},
             {"width": 1, "height": 1, "refresh_hz": 38.459, "pixel_clock_mhz": 2.56, "interlaced": false}])",
         "[]", "null", {}},
        {"zero-size CTA timing", [](EdidBuilder& e, std::size_t cta) { e.timing(cta + 4, 100, 0, 10, 480, 10); },
         base_timing,
         R"([{"width": 0, "height": 480, "refresh_hz": 204.082, "pixel_clock_mhz": 1.0, "interlaced": false}])", "null",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EdidBuilder edid;
        const std::size_t cta = edid.cta(4);
        c.build(edid, cta);
        const Json tree = edid.parse();
        EXPECT_TRUE(same_json(errors_of(tree), json_text(Json(c.errors))));
        EXPECT_TRUE(same_json(at(at(tree, "capabilities"), "detailed_timings"), c.detailed_timings));
        EXPECT_TRUE(same_json(at(first_extension(tree), "timings"), c.cta_timings));
        EXPECT_TRUE(same_json(at(at(tree, "identity"), "serial_text"), c.serial_text));
    }
}

TEST(ParseEdid, ErrorsOfExtensionsFollowTheBaseBlockInBlockOrder) {
    EdidBuilder edid;
    // 0x8000 has the reserved bit set and three letter codes of 0, yet gives a single manufacturer
    // error. The week is changed here too, so the base block adds one entry to each list ahead of
    // the extensions.
    edid.set(8, {0x80, 0x00}).set(16, {60});
    const std::size_t first = edid.cta(6);
    // Tag 3 with a length of 1, too short for an OUI, fills the two bytes before d = 6.
    edid.set(first + 4, {0x61, 0x03});
    edid.extension(0x40);
    edid.cta(2);
    const Json tree = edid.parse();
    EXPECT_TRUE(same_json(errors_of(tree), R"(["Manufacturer identifier has invalid reserved bits or letter codes.",
        "CTA vendor data block in extension 1 lacks a three-byte OUI.",
        "CTA extension 3 has invalid detailed-timing offset 2."])"));
    EXPECT_TRUE(same_json(at(tree, "warnings"), R"(["Manufacture week 60 is outside the normal range.",
        "Extension 2 (Unknown) is preserved; its capabilities are not decoded."])"));
}

TEST(ParseEdid, NonCtaExtensionsArePreservedOnly) {
    struct Case {
        int tag;
        const char* type;
    };
    for (const Case& c : std::vector<Case>{{0x70, "DisplayID"}, {0xF0, "Block map"}, {0x00, "Unknown"}, {0x10, "Unknown"}}) {
        SCOPED_TRACE(c.type);
        EdidBuilder edid;
        const std::size_t start = edid.extension(c.tag, 0x12);
        // These bytes and the one at 126 mark both ends of the payload, so a range that is off by
        // one byte would show in the comparisons below.
        edid.set(start + 2, {0xAA, 0xBB});
        edid.set(start + 126, {0xCC});
        const Bytes bytes = edid.build();
        const Json tree = parse_edid(bytes);
        EXPECT_EQ(at(tree, "valid"), Json(true));
        EXPECT_TRUE(same_json(at(tree, "warnings"), json_text(Json::array({"Extension 1 (" + std::string(c.type) +
                                                                           ") is preserved; its capabilities are not decoded."}))));
        const Json ext = first_extension(tree);
        const std::string payload = hex_encode(bytes.data() + start + 2, 125);
        // An ASSERT, because substr(248) throws on a shorter string.
        ASSERT_EQ(payload.size(), 250u);
        EXPECT_EQ(payload.substr(0, 4), "aabb");
        EXPECT_EQ(payload.substr(248), "cc");
        EXPECT_EQ(json_text(ext), R"({"block": 1, "tag": )" + std::to_string(c.tag) + R"(, "type": ")" + c.type +
                                      R"(", "revision": 18, "payload_hex": ")" + payload + R"("})");
    }
}

// One complete EDID, written out whole: every key in its place, integers as
// integers and reals as reals.
TEST(ParseEdid, WholeTreeInKeyOrder) {
    EdidBuilder edid;
    edid.set(38, {0xD1, 0xC0, 0x81, 0x80});
    edid.set(72, {0, 0, 0, 0xFD, 0, 48, 75, 30, 83, 17, 0, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20});
    edid.descriptor(90, 0xFC, "Studio Panel");
    edid.descriptor(108, 0xFF, "CV-0042");
    // The upper bits of 0x72 switch on audio and both YCbCr formats. The low four bits get no
    // member of their own and show up only inside payload_hex.
    const std::size_t cta = edid.cta(18, 0x72);
    // These 12 bytes fill 4 to 15, which leaves two zeros as padding before the timing at 18. EOTF
    // byte 0x0D has bits 0, 2 and 3 set, for SDR, PQ and HLG.
    edid.set(cta + 4, {0x42, 0x90, 0x84, 0x64, 0x03, 0x0C, 0x00, 0x10, 0xE3, 0x06, 0x0D, 0x00});
    edid.timing(cta + 18, 7425, 1280, 370, 720, 30);
    const Bytes bytes = edid.build();
    // The members that depend on revision or descriptors (bits_per_channel, interface,
    // range_limits) come after the extensions, and declared_extensions closes the tree. A key
    // added to the output needs its place in this text as well. The payload starts at 130, which
    // is byte 2 of block 1.
    const std::string expected =
        R"({"valid": true, "sha256": ")" + sha256_hex(bytes) +
        R"(", "byte_length": 256, "block_count": 2, "checksums": [{"block": 0, "valid": true, "sum": 0}, )"
        R"({"block": 1, "valid": true, "sum": 0}], "errors": [], "warnings": [], )"
        R"("identity": {"manufacturer": "CRV", "product_code": 4660, "serial": 67305985, "name": "Studio Panel", )"
        R"("serial_text": "CV-0042", "manufacture_week": 10, "manufacture_year": 2026, "year_type": "manufacture"}, )"
        R"("capabilities": {"edid_version": "1.4", "digital": true, "width_cm": 60, "height_cm": 34, "gamma": 2.2, )"
        R"("preferred_timing": {"width": 1920, "height": 1080, "refresh_hz": 60.0, "pixel_clock_mhz": 148.5, )"
        R"("interlaced": false}, "detailed_timings": [{"width": 1920, "height": 1080, "refresh_hz": 60.0, )"
        R"("pixel_clock_mhz": 148.5, "interlaced": false}], "standard_timings": [{"width": 1920, "height": 1080, )"
        R"("refresh_hz": 60}, {"width": 1280, "height": 1024, "refresh_hz": 60}], "extensions": [{"block": 1, )"
        R"("tag": 2, "type": "CTA-861", "revision": 3, "payload_hex": ")" +
        hex_encode(bytes.data() + 130, 125) +
        R"(", "basic_audio": true, "ycbcr_444": true, "ycbcr_422": true, "data_blocks": [{"tag": 2, "length": 2, )"
        R"("payload_hex": "9084", "type": "Video", "video_codes": [{"vic": 16, "native": true}, {"vic": 4, )"
        R"("native": true}]}, {"tag": 3, "length": 4, "payload_hex": "030c0010", "type": "Vendor-specific", )"
        R"("oui": "000c03"}, {"tag": 7, "length": 3, "payload_hex": "060d00", "type": "HDR static metadata", )"
        R"("extended_tag": 6, "eotfs": ["Traditional SDR", "PQ", "HLG"]}], "timings": [{"width": 1280, )"
        R"("height": 720, "refresh_hz": 60.0, "pixel_clock_mhz": 74.25, "interlaced": false}], )"
        R"("hdr_eotfs": ["Traditional SDR", "PQ", "HLG"]}], "bits_per_channel": 8, "interface": "DisplayPort", )"
        R"("range_limits": {"vertical_min_hz": 48, "vertical_max_hz": 75, "horizontal_min_khz": 30, )"
        R"("horizontal_max_khz": 83, "max_pixel_clock_mhz": 170}}, "declared_extensions": 1})";
    EXPECT_EQ(json_text(parse_edid(bytes)), expected);
    DecodedEdid decoded;
    // The second route to the same text: decode into a struct, then write it out without building
    // a tree.
    decode_edid(bytes.data(), bytes.size(), decoded);
    std::string direct;
    append_edid_json(direct, decoded);
    EXPECT_EQ(direct, expected);
}

// The JSON text written straight from the decoded result is the tree's text,
// and the tree is parse_edid's, on malformed and odd inputs; one result is
// reused throughout, so nothing of an earlier EDID may leak into a later one.
TEST(ParseEdid, DirectTextIsTheTreesText) {
    struct Case {
        // A case keeps the input inside two functions, one decoding into a given result and one
        // parsing from scratch, so the loop at the end can treat bytes, text and JSON values
        // alike.
        std::string label;
        std::function<void(DecodedEdid&)> decode;
        std::function<Json()> parse;
    };
    std::vector<Case> cases;
    // The inputs are captured by copy because the lambdas run long after this helper's parameters
    // are gone.
    const auto bytes_case = [&](std::string label, Bytes bytes) {
        cases.push_back({std::move(label), [bytes](DecodedEdid& d) { decode_edid(bytes.data(), bytes.size(), d); },
                         [bytes] { return parse_edid(bytes); }});
    };
    const auto text_case = [&](std::string label, std::string text) {
        // The explicit string_view chooses the text form of decode_edid; the string behind it is
        // held by the lambda.
        cases.push_back({std::move(label), [text](DecodedEdid& d) { decode_edid(std::string_view(text), d); },
                         [text] { return parse_edid(text); }});
    };
    const auto value_case = [&](std::string label, Json value) {
        cases.push_back({std::move(label), [value](DecodedEdid& d) { decode_edid(value, d); },
                         [value] { return parse_edid(value); }});
    };

    // Runs first, so the shared result is filled with 256 blocks of data before the nearly empty
    // cases that follow. Anything decode_edid failed to reset would then appear in their text.
    EdidBuilder huge;
    for (int i = 0; i < 257; ++i) huge.extension(i % 2 ? 0x02 : 0xF0, 1);
    huge.set(126, {255});
    bytes_case("258 blocks", huge.build());
    bytes_case("empty", Bytes{});
    bytes_case("5 bytes", Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF});
    Bytes truncated = EdidBuilder().build();
    truncated.resize(100);
    bytes_case("truncated base block", truncated);
    EdidBuilder two;
    two.cta(4);
    Bytes cut = two.build();
    // Leaves one complete block and 72 bytes of the second, while byte 126 still declares an
    // extension.
    cut.resize(200);
    bytes_case("truncated extension", cut);
    Bytes bad_sum = EdidBuilder().build();
    bad_sum[127] = static_cast<std::uint8_t>(bad_sum[127] + 1);
    bytes_case("bad checksum", bad_sum);
    EdidBuilder bad_header;
    bad_header.set(0, {0x01}).set(18, {2, 7});
    bytes_case("bad header and version", bad_header.build());
    for (const int tag : {0x70, 0xF0, 0x00, 0x10, 0xFF}) {
        EdidBuilder odd;
        odd.set(126, {3});
        odd.extension(tag, 0x20);
        bytes_case("extension tag " + std::to_string(tag), odd.build());
    }
    EdidBuilder cta;
    const std::size_t first = cta.cta(30, 0xF0);
    // Audio of 4 bytes, vendor without OUI, extended without tag, truncated
    // HDR, an HDR block, a video block, then padding with a stray byte.
    cta.set(first + 4, {0x24, 1, 2, 3, 4, 0x62, 1, 2, 0xE0, 0xE2, 0x06, 0x01, 0xE3, 0x06, 0x0F, 0x00, 0x42, 0x81,
                        0x10, 0x00, 0x00, 0x05});
    cta.timing(first + 30, 2700, 720, 138, 240, 22, true);
    // Offset 2 is invalid, so the 0x5F header written below is not walked as a data block.
    const std::size_t second = cta.cta(2);
    cta.set(second + 4, {0x5F});
    const std::size_t third = cta.cta(12);
    // Header 0x3F claims 31 audio bytes where only 7 remain before d = 12.
    cta.set(third + 4, {0x3F, 1});
    bytes_case("CTA problems", cta.build());
    EdidBuilder texts;
    // Model year, an analog input byte with bit 7 clear, and width 0 with height 40, which yields
    // a portrait ratio instead of a size.
    texts.set(16, {255, 30, 1, 4, 0x25, 0, 40});
    // A quote, a backslash, a tab, control characters and bytes above 0x7F all need escaping or
    // replacing, and the direct writer has to do it exactly as json_text does. The lengths are
    // passed explicitly; the text in the next slot begins with a NUL and would otherwise be empty.
    texts.descriptor(72, 0xFC, std::string("A\"B\\\t\x01\x7F\x80\xFF", 9));
    texts.descriptor(90, 0xFF, std::string("\0\x1F\n", 3));
    texts.set(108, {0, 0, 0, 0xFD, 0, 1, 2, 3, 4, 255});
    bytes_case("escaped descriptor texts", texts.build());
    EdidBuilder zero;
    // Both dimensions are zero, but the blanking keeps the totals at 10 x 10, so a rate can still
    // be computed. Clearing byte 24 also makes the preferred timing null.
    zero.timing(72, 100, 0, 10, 0, 10).set(24, {0});
    bytes_case("zero dimensions", zero.build());
    text_case("invalid hex", "0g");
    text_case("odd digit count", "00f");
    text_case("valid hex", hex_encode(two.build()));
    value_case("JSON number", Json(7));
    value_case("JSON binary", Json::binary(two.build()));

    DecodedEdid decoded;
    std::string direct;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.decode(decoded);
        const Json tree = edid_json(decoded);
        // append_edid_json adds to the end of the string, so the previous case's text has to go
        // first.
        direct.clear();
        append_edid_json(direct, decoded);
        EXPECT_EQ(direct, json_text(tree));
        // The comparison above uses one decoded result for both sides and would agree even on
        // stale data; parsing the input again gives an independent tree.
        EXPECT_TRUE(json_equal(tree, c.parse()));
        // valid() on the struct has to mean the same as an empty error list, also when the struct
        // is reused.
        EXPECT_EQ(decoded.valid(), at(tree, "errors").empty());
        // A fresh result gives the same.
        DecodedEdid fresh;
        c.decode(fresh);
        EXPECT_EQ(json_text(edid_json(fresh)), direct);
    }
}

}  // namespace
}  // namespace corvane
