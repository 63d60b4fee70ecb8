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
// digest, and the bytes of the extensions that carry serials (DisplayID
// blocks and copies of the base block, whose payloads the tree shows whole).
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
                if (e.at("tag") == 0x70 || (e.at("tag") == 0 && payload.substr(0, 12) == "ffffffffff00"))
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

TEST(RedactEdid, DisplayIdSerials) {
    Bytes edid = make_edid();
    edid[126] = 1;
    Bytes block(128, 0);
    const Bytes section = {0x70, 0x13, 0, 3, 0,
                           // product identification: vendor, product, serial 0x12345678, week, year, name
                           0x00, 0x00, 12, 'D', 'E', 'L', 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 10, 21, 0,
                           // serial number text
                           0x0A, 0x00, 6, 'A', 'B', 'C', '1', '2', '3'};
    std::copy(section.begin(), section.end(), block.begin());
    block[2] = static_cast<std::uint8_t>(section.size() - 5);
    unsigned sum = 0;
    for (std::size_t i = 1; i < section.size(); ++i) sum += block[i];
    block[section.size()] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    sum = 0;
    for (std::size_t i = 0; i < 127; ++i) sum += block[i];
    block[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    edid.insert(edid.end(), block.begin(), block.end());
    unsigned base = 0;
    for (std::size_t i = 0; i < 127; ++i) base += edid[i];
    edid[127] = static_cast<std::uint8_t>((256 - base % 256) % 256);

    const RedactedEdid redacted = redact_edid(edid);
    EXPECT_EQ(redacted.serial_numbers, (std::vector<std::uint32_t>{10247, 0x12345678}));
    EXPECT_EQ(redacted.serial_texts, (std::vector<std::string>{"10247", "ABC123"}));
    const Bytes& r = redacted.bytes;
    EXPECT_EQ(Bytes(r.begin() + 128 + 13, r.begin() + 128 + 17), Bytes(4, 0));
    EXPECT_EQ(std::string(r.begin() + 128 + 23, r.begin() + 128 + 29), "0     ");
    EXPECT_EQ(block_sum(r, 0), 0u);
    EXPECT_EQ(block_sum(r, 1), 0u);
    unsigned section_sum = 0;
    for (std::size_t i = 1; i <= section.size(); ++i) section_sum += r[128 + i];
    EXPECT_EQ(section_sum % 256, 0u);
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
    EXPECT_EQ(d1.at(0).at("name"), "DELL U2723QE (0)");
    EXPECT_EQ(d1.at(0).at("metadata").at("instance"), "DISPLAY\\DEL4321\\instance-1_0");
    EXPECT_EQ(redacted.at("snapshots").at(0).at("errors").at(0), "display\\del4321\\instance-1: EDID read failed: timeout");
    EXPECT_EQ(d1.at(1).at("id"), "macos:profile:0000000000000001");
    EXPECT_EQ(d2.at(1).at("mirrors"), d1.at(1).at("id"));
    EXPECT_EQ(d1.at(1).at("metadata").at("serial"), 0);
    EXPECT_EQ(d1.at(1).at("metadata").at("serial_text"), "serial-1");
    EXPECT_EQ(d2.at(1).at("metadata").at("serial_text"), "serial-1");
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

// The facts of every EDID in a document, by display position, and the serials they carry.
struct DocumentEdids {
    std::vector<Json> trees;
    std::set<std::uint32_t> numbers;
    std::set<std::string> texts;
};

DocumentEdids edids_of(const Json& document) {
    DocumentEdids out;
    for (const Json& s : document.at("snapshots"))
        for (const Json& d : s.at("displays")) {
            const Json* hex = find_member(d, "edid_hex");
            if (hex == nullptr || !hex->is_string()) continue;
            out.trees.push_back(parse_edid(*hex));
            const RedactedEdid r = redact_edid(*hex_decode(hex->get<std::string>()));
            out.numbers.insert(r.serial_numbers.begin(), r.serial_numbers.end());
            out.texts.insert(r.serial_texts.begin(), r.serial_texts.end());
        }
    return out;
}

// A redacted export: no original serial as a number or a text, the document
// imports back, and every EDID decodes to the same facts but its serials,
// with each checksum as valid as before.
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

void check_redacted_export(const Json& exported) {
    const Json redacted = redact_session(exported);
    const std::string text = json_text(redacted);
    const std::string words = display_texts(redacted);
    const DocumentEdids before = edids_of(exported);
    const DocumentEdids after = edids_of(redacted);
    ASSERT_EQ(after.trees.size(), before.trees.size());
    ASSERT_FALSE(before.trees.empty());
    EXPECT_TRUE(after.numbers.empty());
    EXPECT_TRUE(after.texts.empty());
    for (const std::uint32_t n : before.numbers)
        if (n >= 1000) {
            EXPECT_FALSE(has_word(words, std::to_string(n))) << n;
        }
    for (const std::string& t : before.texts)
        if (t.size() >= 4 && t.find_first_not_of('0') != std::string::npos) {
            EXPECT_EQ(lower(words).find(lower(t)), std::string::npos) << t;
            EXPECT_EQ(text.find(hex_encode(std::string_view(t))), std::string::npos) << t;
        }
    for (std::size_t i = 0; i < before.trees.size(); ++i) {
        EXPECT_EQ(json_text(without_serials(after.trees[i])), json_text(without_serials(before.trees[i])));
        const Json& identity = after.trees[i].at("identity");
        if (!identity.empty()) {
            EXPECT_EQ(identity.at("serial"), 0);
        }
    }
    test::TempDir dir;
    Application app(dir.path() / "h.sqlite3");
    Json body = Json::object();
    append_member(body, "encoding", "json");
    append_member(body, "content", text);
    const Json state = app.import_data(body);
    EXPECT_EQ(state.at("mode"), "import");
    EXPECT_EQ(app.export_session().at("snapshots").size(), redacted.at("snapshots").size());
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

}  // namespace
}  // namespace corvane
