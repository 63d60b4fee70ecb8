// Redaction for sharing: EDID serials replaced with checksums that keep each
// block's validity, identifiers beside them aliased, and redacted exports of
// the demo session and of an imported corpus that import back and decode to
// the same facts except the serials.
#include "redact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "app.h"
#include "demo.h"
#include "edid.h"
#include "models.h"
#include "support/edid_corpus.h"
#include "support/paths.h"
#include "util/json_text.h"

namespace corvane {
namespace {

unsigned block_sum(const Bytes& bytes, std::size_t block) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < 128; ++i) sum += bytes[block * 128 + i];
    return sum % 256;
}

// The decoded tree without what redaction may change: the serials, the
// digest, and the bytes of the extensions that carry serials (CTA and
// DisplayID blocks and copies of the base block, whose payloads the tree
// shows whole; a CTA block's data blocks and timings are still compared).
Json without_serials(Json tree) {
    erase_member(tree, "sha256");
    if (Json* identity = find_member(tree, "identity")) {
        erase_member(*identity, "serial");
        erase_member(*identity, "serial_text");
    }
    if (Json* capabilities = find_member(tree, "capabilities"))
        if (Json* extensions = find_member(*capabilities, "extensions"))
            for (Json& e : *extensions) {
                const auto payload = get_text(e, "payload_hex").value_or("");
                if (e.at("tag") == 0x70 || e.at("tag") == 0x02 ||
                    (e.at("tag") == 0 && payload.substr(0, 12) == "ffffffffff00"))
                    erase_member(e, "payload_hex");
            }
    return tree;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether `number` stands as a whole word (between characters other than
// letters and digits) anywhere in `text`.
bool has_word(const std::string& text, const std::string& number) {
    if (number.empty()) return false;
    for (std::size_t pos = text.find(number); pos != std::string::npos; pos = text.find(number, pos + 1)) {
        const bool left = pos == 0 || !std::isalnum(static_cast<unsigned char>(text[pos - 1]));
        const std::size_t end = pos + number.size();
        const bool right = end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
        if (left && right) return true;
    }
    return false;
}

TEST(RedactEdid, SerialsReplacedAndValidityKept) {
    const Bytes original = make_edid("DEL", 41330, 718042, "DELL U2723QE");
    Bytes broken = original;
    broken[20] = static_cast<std::uint8_t>(broken[20] + 5);  // block sum 5: invalid, and must stay so
    for (const Bytes& edid : {original, broken}) {
        const RedactedEdid redacted = redact_edid(edid);
        EXPECT_EQ(redacted.serial_numbers, std::vector<std::uint32_t>{718042});
        EXPECT_EQ(redacted.serial_texts, std::vector<std::string>{"718042"});
        EXPECT_EQ(block_sum(redacted.bytes, 0), block_sum(edid, 0));
        const Json tree = parse_edid(redacted.bytes);
        EXPECT_EQ(tree.at("identity").at("serial"), 0);
        EXPECT_EQ(tree.at("identity").at("serial_text"), "0");
        EXPECT_EQ(json_text(without_serials(tree)), json_text(without_serials(parse_edid(edid))));
        // Redacting again changes nothing.
        EXPECT_EQ(redact_edid(redacted.bytes).bytes, redacted.bytes);
    }
    EXPECT_EQ(redact_edid(Bytes(100, 0xFF)).bytes, Bytes(100, 0xFF));  // no whole base block: left alone
}

// A base block followed by one DisplayID 1.3 extension holding `data` (data
// blocks) in its section. `declared` overrides the section length byte; the
// section checksum follows the data when the section fits.
Bytes with_displayid(const Bytes& data, int declared = -1) {
    Bytes edid = make_edid();
    edid[126] = 1;
    Bytes block(128, 0);
    block[0] = 0x70;
    block[1] = 0x13;
    block[2] = static_cast<std::uint8_t>(declared >= 0 ? declared : static_cast<int>(data.size()));
    block[3] = 3;
    std::copy(data.begin(), data.end(), block.begin() + 5);
    if (5 + data.size() < 127 && declared < 0) {
        unsigned sum = 0;
        for (std::size_t i = 1; i < 5 + data.size(); ++i) sum += block[i];
        block[5 + data.size()] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < 127; ++i) sum += block[i];
    block[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    edid.insert(edid.end(), block.begin(), block.end());
    unsigned base = 0;
    for (std::size_t i = 0; i < 127; ++i) base += edid[i];
    edid[127] = static_cast<std::uint8_t>((256 - base % 256) % 256);
    return edid;
}

TEST(RedactEdid, DisplayIdSerials) {
    const Bytes data = {// product identification: vendor, product, serial 0x12345678, week, year, name "AB"
                        0x00, 0x00, 14, 'D', 'E', 'L', 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 10, 21, 2, 'A', 'B',
                        // serial number text
                        0x0A, 0x00, 6, 'A', 'B', 'C', '1', '2', '3',
                        // container id (a 2.x block; its tag means nothing else in 1.x)
                        0x29, 0x00, 16, 0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes edid = with_displayid(data);
    const RedactedEdid redacted = redact_edid(edid);
    EXPECT_EQ(redacted.serial_numbers, (std::vector<std::uint32_t>{10247, 0x12345678}));
    EXPECT_EQ(redacted.serial_texts, (std::vector<std::string>{"10247", "ABC123"}));
    ASSERT_EQ(redacted.container_ids.size(), 1u);
    EXPECT_EQ(hex_encode(redacted.container_ids[0]), "deadbeef0102030405060708090a0b0c");
    EXPECT_TRUE(redacted.warnings.empty());
    const Bytes& r = redacted.bytes;
    EXPECT_EQ(Bytes(r.begin() + 128 + 13, r.begin() + 128 + 17), Bytes(4, 0));
    EXPECT_EQ(std::string(r.begin() + 128 + 20, r.begin() + 128 + 22), "AB");  // the name is no serial
    EXPECT_EQ(std::string(r.begin() + 128 + 25, r.begin() + 128 + 31), "0     ");
    EXPECT_EQ(Bytes(r.begin() + 128 + 34, r.begin() + 128 + 50), Bytes(16, 0));
    EXPECT_EQ(block_sum(r, 0), 0u);
    EXPECT_EQ(block_sum(r, 1), 0u);
    unsigned section_sum = 0;
    for (std::size_t i = 1; i <= 5 + data.size(); ++i) section_sum += r[128 + i];
    EXPECT_EQ(section_sum % 256, 0u);
    EXPECT_EQ(redact_edid(r).bytes, r);
}

// A section longer than its block is read up to the block checksum, as the
// report reads it: serials inside are replaced, and a data block cut off by
// the block's end is zeroed with a warning.
TEST(RedactEdid, DisplayIdSectionThatDoesNotFit) {
    Bytes data = {0x0A, 0x00, 6, 'X', 'Y', 'Z', '9', '8', '7'};
    const Bytes cut = {0x0A, 0x00, 200, 'S', 'E', 'C', 'R', 'E', 'T'};
    data.resize(99, 0);  // a whole number of empty three-byte blocks after the first
    data.insert(data.end(), cut.begin(), cut.end());
    const Bytes edid = with_displayid(data, 200);
    const RedactedEdid redacted = redact_edid(edid);
    EXPECT_EQ(redacted.serial_texts, (std::vector<std::string>{"10247", "XYZ987"}));
    ASSERT_EQ(redacted.warnings.size(), 1u);
    EXPECT_EQ(redacted.warnings[0], "DisplayID data block at byte 232 runs past the end of its section; its bytes "
                                    "were zeroed.");
    const Bytes& r = redacted.bytes;
    EXPECT_EQ(Bytes(r.begin() + 232, r.begin() + 255), Bytes(23, 0));
    EXPECT_EQ(std::string(r.begin() + 128 + 8, r.begin() + 128 + 14), "0     ");
    EXPECT_EQ(block_sum(r, 1), 0u);
    EXPECT_EQ(hex_encode(r).find(hex_encode(std::string_view("SECRET"))), std::string::npos);
}

// Real EDIDs whose only serial text is a display descriptor among the CTA
// block's detailed timings.
TEST(RedactEdid, SerialDescriptorsInCtaBlocks) {
    const struct {
        const char* file;
        const char* serial;
    } cases[] = {{"D_GSM5BB1_A16005DE1868.hex", "108NTHMBL353"},
                 {"D_GSM59F1_D6ED8B0BF813.hex", "507NTLE5R384"},
                 {"D_GSM7706_6EA538C9338E.hex", "104NTKF0X541"}};
    for (const auto& c : cases) {
        const std::string hex = test::read_file_text(test::edid_corpus_dir() / c.file);
        const Bytes edid = *hex_decode(hex);
        ASSERT_NE(hex.find(hex_encode(std::string_view(c.serial))), std::string::npos) << c.file;
        const RedactedEdid redacted = redact_edid(edid);
        EXPECT_NE(std::find(redacted.serial_texts.begin(), redacted.serial_texts.end(), c.serial),
                  redacted.serial_texts.end())
            << c.file;
        EXPECT_EQ(hex_encode(redacted.bytes).find(hex_encode(std::string_view(c.serial))), std::string::npos)
            << c.file;
        for (std::size_t block = 0; block < edid.size() / 128; ++block)
            EXPECT_EQ(block_sum(redacted.bytes, block), block_sum(edid, block)) << c.file << " " << block;
    }
}

// A name that repeats the serial as a word goes too; one that only contains
// its characters inside a longer word stays.
TEST(RedactEdid, NamesRepeatingTheSerial) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"U27 718042", "0"}, {"718042", "0"}, {"U27-718042X", "U27-718042X"}, {"DELL U2723QE", "DELL U2723QE"}};
    for (const auto& c : cases) {
        const RedactedEdid redacted = redact_edid(make_edid("DEL", 41330, 718042, c.name));
        EXPECT_EQ(parse_edid(redacted.bytes).at("identity").at("name"), c.expected) << c.name;
        EXPECT_EQ(block_sum(redacted.bytes, 0), 0u);
    }
}

Json display(const std::string& id, const Bytes& edid, Json metadata, const char* name = "Panel") {
    Json d = Json::object();
    append_member(d, "id", id);
    append_member(d, "name", name);
    append_member(d, "edid_hex", hex_encode(edid));
    append_member(d, "status", "connected");
    append_member(d, "metadata", std::move(metadata));
    return d;
}

Json snapshot(const std::string& id, const std::string& time, Json displays, Json errors = Json::array()) {
    Json s = Json::object();
    append_member(s, "id", id);
    append_member(s, "captured_at", time);
    append_member(s, "platform", "windows");
    append_member(s, "source", "live");
    append_member(s, "displays", std::move(displays));
    append_member(s, "errors", std::move(errors));
    return s;
}

TEST(RedactSession, IdentifiersAliasedConsistently) {
    const Bytes dell = make_edid("DEL", 41330, 718042, "DELL U2723QE");
    const Bytes mac = make_edid("APP", 44128, 262273, "Studio Display");
    const std::string instance = "5&1a2b3c4&0&UID256";
    const std::string win_id = "windows:display\\del4321\\5&1a2b3c4&0&uid256";
    const Json win_meta = Json{{"instance", "DISPLAY\\DEL4321\\" + instance + "_0"},
                               {"cached_edid_hex", hex_encode(dell)}};
    const Json mac_meta = Json{{"serial", 262273}, {"serial_text", "C02XK1ZZJG5J"}, {"product_name", "Studio Display"}};
    const std::string profile = "macos:profile:0123456789abcdef";
    Json first = snapshot("s1", "2024-01-01T00:00:00.000+00:00",
                          Json::array({display(win_id, dell, win_meta, "DELL U2723QE (718042)"),
                                       display(profile, mac, mac_meta)}),
                          Json::array({"display\\del4321\\" + instance + ": EDID read failed: timeout"}));
    Json mirror = display("macos:2", mac, mac_meta);
    set_member(mirror, "mirrors", profile);
    Json second = snapshot("s2", "2024-01-01T00:01:00.000+00:00",
                           Json::array({display(win_id, dell, win_meta), mirror}));
    const Json document = Json{{"format", "corvane-session"}, {"version", 1}, {"exported_at", "x"},
                               {"baseline_id", "s1"}, {"omitted_snapshot_count", 0},
                               {"snapshots", Json::array({first, second})}};
    const Json redacted = redact_session(document);
    const std::string text = json_text(redacted);

    // The marker sits after omitted_snapshot_count; the rest keeps its order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : redacted.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "exported_at", "baseline_id",
                                              "omitted_snapshot_count", "redaction", "snapshots"}));
    EXPECT_EQ(redacted.at("redaction").at("redacted"), true);

    for (const std::string& secret : {std::string("718042"), std::string("262273"), lower(instance),
                                      std::string("c02xk1zzjg5j"), std::string("0123456789abcdef")})
        EXPECT_EQ(lower(text).find(secret), std::string::npos) << secret << "\n" << text;

    const Json& d1 = redacted.at("snapshots").at(0).at("displays");
    const Json& d2 = redacted.at("snapshots").at(1).at("displays");
    EXPECT_EQ(d1.at(0).at("id"), "windows:display\\del4321\\instance-1");
    EXPECT_EQ(d2.at(0).at("id"), d1.at(0).at("id"));
    EXPECT_EQ(d1.at(0).at("name"), "DELL U2723QE (serial-1)");
    EXPECT_EQ(d1.at(0).at("metadata").at("instance"), "DISPLAY\\DEL4321\\instance-1_0");
    EXPECT_EQ(redacted.at("snapshots").at(0).at("errors").at(0), "display\\del4321\\instance-1: EDID read failed: timeout");
    EXPECT_EQ(d1.at(1).at("id"), "macos:profile:0000000000000001");
    EXPECT_EQ(d2.at(1).at("mirrors"), d1.at(1).at("id"));
    EXPECT_EQ(d1.at(1).at("metadata").at("serial"), 0);
    EXPECT_EQ(d1.at(1).at("metadata").at("serial_text"), "serial-3");
    EXPECT_EQ(d2.at(1).at("metadata").at("serial_text"), "serial-3");
    for (const Json* d : {&d1.at(0), &d1.at(1)}) {
        const Json tree = parse_edid(d->at("edid_hex"));
        EXPECT_TRUE(tree.at("valid").get<bool>());
        EXPECT_EQ(tree.at("identity").at("serial"), 0);
    }
    EXPECT_EQ(parse_edid(d1.at(0).at("metadata").at("cached_edid_hex")).at("identity").at("serial_text"), "0");

    // It still reads as a session, and the input was not changed.
    EXPECT_EQ(parse_session(redacted).snapshots.size(), 2u);
    EXPECT_EQ(document.at("snapshots").at(0).at("displays").at(0).at("id"), win_id);
}

// The facts of every EDID in a document, by display position, and the identifiers they carry.
struct DocumentEdids {
    std::vector<Bytes> bytes;
    std::vector<Json> trees;
    std::set<std::uint32_t> numbers;
    std::set<std::string> texts;
    std::set<std::string> containers;
};

DocumentEdids edids_of(const Json& document) {
    DocumentEdids out;
    for (const Json& s : document.at("snapshots"))
        for (const Json& d : s.at("displays")) {
            const Json* hex = find_member(d, "edid_hex");
            if (hex == nullptr || !hex->is_string()) continue;
            out.bytes.push_back(*hex_decode(hex->get<std::string>()));
            out.trees.push_back(parse_edid(*hex));
            const RedactedEdid r = redact_edid(out.bytes.back());
            out.numbers.insert(r.serial_numbers.begin(), r.serial_numbers.end());
            out.texts.insert(r.serial_texts.begin(), r.serial_texts.end());
            for (const Bytes& c : r.container_ids) out.containers.insert(hex_encode(c));
        }
    return out;
}

// The texts that describe displays (records and error lines) without their
// hexadecimal EDIDs: where a serial could be written out. Hexadecimal text
// and random snapshot ids would hold decimal-looking words by chance.
std::string display_texts(const Json& document) {
    std::string out;
    for (const Json& s : document.at("snapshots")) {
        for (Json d : s.at("displays")) {
            erase_member(d, "edid_hex");
            if (Json* metadata = find_member(d, "metadata")) erase_member(*metadata, "cached_edid_hex");
            out += json_text(d) + "\n";
        }
        if (const Json* errors = find_member(s, "errors")) out += json_text(*errors) + "\n";
    }
    return out;
}

// Where the four bytes of `number`, in either order, stand in the EDID.
std::set<std::size_t> number_bytes_at(const Bytes& edid, std::uint32_t number) {
    std::set<std::size_t> at;
    for (std::size_t i = 0; i + 4 <= edid.size(); ++i) {
        const std::uint32_t little = edid[i] | edid[i + 1] << 8 | edid[i + 2] << 16 | std::uint32_t{edid[i + 3]} << 24;
        const std::uint32_t big = edid[i + 3] | edid[i + 2] << 8 | edid[i + 1] << 16 | std::uint32_t{edid[i]} << 24;
        if (little == number || big == number) at.insert(i);
    }
    return at;
}

// A redacted export: no original serial as a number (decimal, or its bytes in
// either order), a text or a container id, anywhere; every EDID decodes to the
// same facts but its serials, each block's checksum as valid as before; and
// the document imports back with the same displays under unique ids.
void check_redacted_export(const Json& exported) {
    const Json redacted = redact_session(exported);
    const std::string text = json_text(redacted);
    const std::string words = lower(display_texts(redacted));
    const DocumentEdids before = edids_of(exported);
    const DocumentEdids after = edids_of(redacted);
    ASSERT_EQ(after.trees.size(), before.trees.size());
    ASSERT_FALSE(before.trees.empty());
    EXPECT_TRUE(after.numbers.empty());
    EXPECT_TRUE(after.texts.empty());
    EXPECT_TRUE(after.containers.empty());
    for (const std::uint32_t n : before.numbers)
        if (n >= 1000) {
            EXPECT_FALSE(has_word(words, std::to_string(n))) << n;
        }
    // A serial's bytes may stay where the EDID holds the same bytes as
    // something else (0xFFFFFFFF in the header, 01 01 01 01 as unused
    // timings), but nowhere else.
    for (std::size_t i = 0; i < before.bytes.size(); ++i)
        for (const std::uint32_t n : redact_edid(before.bytes[i]).serial_numbers) {
            const auto was = number_bytes_at(before.bytes[i], n);
            const auto is = number_bytes_at(after.bytes[i], n);
            EXPECT_LT(is.size(), was.size()) << n;
            EXPECT_TRUE(std::includes(was.begin(), was.end(), is.begin(), is.end())) << n;
        }
    for (const std::string& t : before.texts)
        if (t.size() >= 4 && t.find_first_not_of('0') != std::string::npos) {
            EXPECT_FALSE(has_word(words, lower(t))) << t;
            EXPECT_EQ(text.find(hex_encode(std::string_view(t))), std::string::npos) << t;
        }
    for (const std::string& c : before.containers) EXPECT_EQ(text.find(c), std::string::npos) << c;
    for (std::size_t i = 0; i < before.trees.size(); ++i) {
        EXPECT_EQ(json_text(without_serials(after.trees[i])), json_text(without_serials(before.trees[i])));
        const Json& identity = after.trees[i].at("identity");
        if (!identity.empty()) {
            EXPECT_EQ(identity.at("serial"), 0);
        }
        ASSERT_EQ(after.bytes[i].size(), before.bytes[i].size());
        for (std::size_t block = 0; block < before.bytes[i].size() / 128; ++block)
            EXPECT_EQ(block_sum(after.bytes[i], block), block_sum(before.bytes[i], block)) << i << " " << block;
    }
    test::TempDir dir;
    Application app(dir.path() / "h.sqlite3");
    Json body = Json::object();
    append_member(body, "encoding", "json");
    append_member(body, "content", text);
    const Json state = app.import_data(body);
    EXPECT_EQ(state.at("mode"), "import");
    const Json back = app.export_session();
    ASSERT_EQ(back.at("snapshots").size(), redacted.at("snapshots").size());
    for (std::size_t i = 0; i < back.at("snapshots").size(); ++i) {
        const Json& displays = back.at("snapshots").at(i).at("displays");
        EXPECT_EQ(displays.size(), redacted.at("snapshots").at(i).at("displays").size());
        std::set<std::string> ids;
        for (const Json& d : displays) ids.insert(d.at("id").get<std::string>());
        EXPECT_EQ(ids.size(), displays.size());
    }
}

TEST(RedactSession, DemoExport) {
    test::TempDir dir;
    Application app(dir.path() / "h.sqlite3");
    const Json exported = app.export_session();
    // The demo panel's serial text, as its descriptor bytes, before.
    EXPECT_NE(json_text(exported).find(hex_encode(std::string_view("718042"))), std::string::npos);
    check_redacted_export(exported);
}

TEST(RedactSession, CorpusImportExport) {
    Json snapshots = Json::array();
    int minute = 0;
    for (const auto& path : test::edid_corpus_files()) {
        Json d = Json::object();
        append_member(d, "id", "imported-" + path.stem().string());
        append_member(d, "name", path.stem().string());
        append_member(d, "edid_hex", test::read_file_text(path));
        char time[64];
        std::snprintf(time, sizeof time, "2024-01-01T%02d:%02d:00.000+00:00", minute / 60, minute % 60);
        ++minute;
        Json s = Json::object();
        append_member(s, "id", "corpus-" + std::to_string(minute));
        append_member(s, "captured_at", std::string(time));
        append_member(s, "displays", Json::array({std::move(d)}));
        snapshots.push_back(std::move(s));
    }
    test::TempDir dir;
    Application app(dir.path() / "h.sqlite3");
    Json body = Json::object();
    append_member(body, "encoding", "json");
    append_member(body, "content",
                  json_text(Json{{"format", "corvane-session"}, {"version", 1}, {"snapshots", snapshots}}));
    app.import_data(body);
    check_redacted_export(app.export_session());
}

// Identifiers wherever a collector or an earlier tool may have written them:
// error lines, observation evidence, coverage details, metadata under any
// key, hexadecimal forms. Replaced as whole words only, so an unrelated id
// that contains a serial's characters, and the timestamps, stay as they are.
TEST(RedactSession, IdentifiersInEveryText) {
    const Bytes lg = make_edid("GSM", 23473, 0x00019845, "LG ULTRAFINE");  // serial text "104517"
    Json a = display("windows:display\\gsm5bb1\\4&2c1f&0&uid4353", lg,
                     Json{{"vendor_serial", "H4ZM702415"},
                          {"serial_hex", "0x00019845"},
                          {"instance", "DISPLAY\\GSM5BB1\\4&2c1f&0&UID4353_0"}});
    Json b = display("macos:profile:00aa11bb22cc33dd", make_edid(), Json::object(), "Studio");
    set_member(b, "edid_hex", nullptr);
    Json c = display("linux:D_X_2415A12D1602", make_edid(), Json::object(), "Other");
    set_member(c, "edid_hex", nullptr);
    Json d = display("linux:card1-HDMI-A-1", make_edid(), Json{{"serial", 2024}, {"serial_text", "2415"}},
                     "Panel 2415");
    set_member(d, "edid_hex", nullptr);
    set_member(d, "mirrors", "macos:profile:00aa11bb22cc33dd");
    Json s = snapshot("s1", "2024-01-01T00:00:00.000+00:00", Json::array({a, b, c, d}),
                      Json::array({"macos:profile:00aa11bb22cc33dd: EDID unavailable", "104517 reported twice"}));
    append_member(s, "observations",
                  Json::array({Json{{"id", "mirroring"},
                                    {"kind", "mirroring"},
                                    {"status", "indicator"},
                                    {"evidence", "Instance 4&2c1f&0&UID4353 mirrors H4ZM702415 (0x00019845, 45980100)"},
                                    {"confidence", "low"},
                                    {"source", "test"}}}));
    append_member(s, "coverage",
                  Json::array({Json{{"feature", "Displays"}, {"status", "partial"}, {"detail", "unit h4zm702415 seen"}}}));
    const Json document = Json{{"format", "corvane-session"}, {"version", 1}, {"snapshots", Json::array({s})}};
    const Json redacted = redact_session(document);
    const Json& out = redacted.at("snapshots").at(0);
    const Json& displays = out.at("displays");

    EXPECT_EQ(displays.at(0).at("id"), "windows:display\\gsm5bb1\\instance-1");
    EXPECT_EQ(displays.at(0).at("metadata").at("vendor_serial"), "serial-2");
    EXPECT_EQ(displays.at(0).at("metadata").at("serial_hex"), "serial-1");
    EXPECT_EQ(displays.at(0).at("metadata").at("instance"), "DISPLAY\\GSM5BB1\\instance-1_0");
    EXPECT_EQ(displays.at(1).at("id"), "macos:profile:0000000000000001");
    EXPECT_EQ(displays.at(2).at("id"), "linux:D_X_2415A12D1602");
    EXPECT_EQ(displays.at(3).at("name"), "Panel serial-4");
    EXPECT_EQ(displays.at(3).at("mirrors"), "macos:profile:0000000000000001");
    EXPECT_EQ(displays.at(3).at("metadata").at("serial"), 0);
    EXPECT_EQ(displays.at(3).at("metadata").at("serial_text"), "serial-4");
    EXPECT_EQ(out.at("errors"), Json::array({"macos:profile:0000000000000001: EDID unavailable",
                                             "serial-1 reported twice"}));
    EXPECT_EQ(out.at("observations").at(0).at("evidence"),
              "Instance instance-1 mirrors serial-2 (serial-1, serial-1)");
    EXPECT_EQ(out.at("coverage").at(0).at("detail"), "unit serial-2 seen");
    EXPECT_EQ(out.at("captured_at"), "2024-01-01T00:00:00.000+00:00");

    const std::string text = lower(json_text(redacted));
    for (const char* secret : {"104517", "h4zm702415", "0x00019845", "00019845", "45980100", "4&2c1f&0&uid4353",
                               "00aa11bb22cc33dd", "2415"})
        EXPECT_FALSE(has_word(text, secret)) << secret;
    EXPECT_EQ(parse_session(redacted).snapshots.at(0).at("displays").size(), 4u);
}

TEST(RedactSession, ExportQuery) {
    const struct {
        const char* query;
        bool redacted;
    } cases[] = {{"", false},          {"redact=1", true},          {"redact", true},       {"redact=", true},
                 {"Redact=1", true},   {"redact=%30", true},        {"redacted=yes", true}, {"x=1&redact", true},
                 {"redact=0", false},  {"REDACT=0", false},         {"redact=0&redact=1", true},
                 {"other=1", false},   {"redact=00", true}};
    for (const auto& c : cases) EXPECT_EQ(export_wants_redaction(c.query), c.redacted) << c.query;
}

}  // namespace
}  // namespace corvane
