// The macOS collector's plain code on hand-written data: property lists as
// `ioreg -a` writes them (tests/fixtures/collectors/macos), System Profiler
// JSON, its integer forms, and the strict matching of both sources to
// CoreGraphics identities.
#include "collectors/macos.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "edid.h"
#include "support/edid_corpus.h"
#include "support/paths.h"
#include "util/digest.h"
#include "util/encoding.h"
#include "util/errors.h"

namespace corvane {
namespace {

std::string fixture(const std::string& name) {
    return test::read_file_text(test::source_dir() / "tests/fixtures/collectors/macos" / name);
}

// A 128-byte EDID base block with the identity in bytes 8-15 and, when
// given, a product name descriptor at offset 72 ("\n"-terminated, space-padded).
std::string edid(std::uint16_t vendor, std::uint16_t product, std::uint32_t serial, const std::string& name = "",
                 std::uint8_t week = 1) {
    // Everything not set below stays zero, including the checksum in byte 127. The block therefore
    // suits readers that pick out fields, not ones that verify the checksum.
    std::string b(128, '\0');
    const char header[] = {0, '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', 0};
    b.replace(0, 8, header, 8);
    // The vendor is stored high byte first, the product and the serial low byte first. Vendor
    // 0x10AC gives 10 AC, product 0x4270 gives 70 42, and serial 0x4C4C3442 gives 42 34 4C 4C.
    b[8] = static_cast<char>(vendor >> 8);
    b[9] = static_cast<char>(vendor & 0xff);
    b[10] = static_cast<char>(product & 0xff);
    b[11] = static_cast<char>(product >> 8);
    for (int i = 0; i < 4; ++i) b[12 + i] = static_cast<char>((serial >> (8 * i)) & 0xff);
    // This byte lies just past the identity, so changing it gives another digest while vendor,
    // product and serial stay the same.
    b[16] = static_cast<char>(week);
    if (!name.empty()) {
        // The explicit length is needed because the descriptor's tag bytes contain NULs, at which
        // a plain literal would end.
        b.replace(72, 5, std::string("\0\0\0\xfc\0", 5));
        std::string text = name + "\n";
        // The text field holds 13 bytes. "DELL U2723QE" has 12 characters and fills it exactly
        // with its line feed; a shorter name is padded with spaces, and a longer one loses the
        // line feed and then its own end.
        text.resize(13, ' ');
        b.replace(77, 13, text);
    }
    return b;
}

std::string plist_data(const std::string& bytes) {
    return "<data>" + base64_encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) + "</data>";
}

// The body is inserted as it is, without escaping, so callers must pass well-formed XML. That also
// lets tests put broken content in on purpose.
std::string plist_xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// Takes the same two steps as the collector, from text to tree to profiles. A ValueError from the
// parser is not caught here, so a mistyped body fails the test instead of looking like an empty
// result.
std::vector<RegistryProfile> profiles_of(const std::string& body) {
    return registry_profiles(read_plist(plist_xml(body)));
}

// ---------------------------------------------------------------------------
// Property lists

TEST(MacPlist, ReadsEveryKindInDocumentOrder) {
    const PlistValue tree = read_plist(plist_xml(
        "<dict><key>z</key><string>caf\xc3\xa9</string><key>n</key><integer>-5</integer>"
        "<key>r</key><real>1.5</real><key>t</key><true/><key>d</key><data>AAEC</data>"
        "<key>a</key><array><integer>1</integer><date>2024-01-01T00:00:00Z</date></array>"
        "<key>e</key><dict/></dict>"));
    ASSERT_EQ(tree.kind, PlistValue::Kind::dict);
    // The keys are given in no alphabetical order, so a reader that sorted them would fail here.
    // Document order matters later, when the first localised name is chosen.
    EXPECT_EQ(tree.keys, (std::vector<std::string>{"z", "n", "r", "t", "d", "a", "e"}));
    EXPECT_EQ(tree.find("z")->text, "caf\xc3\xa9");
    EXPECT_EQ(tree.find("n")->integer, -5);
    EXPECT_EQ(tree.find("r")->real, 1.5);
    EXPECT_TRUE(tree.find("t")->boolean);
    EXPECT_EQ(tree.find("d")->kind, PlistValue::Kind::data);
    // Data is decoded from base64 (AAEC is the bytes 0, 1, 2) and kept in the same text field as
    // strings, so callers have to look at the kind to tell them apart.
    EXPECT_EQ(tree.find("d")->text, std::string("\0\1\2", 3));
    ASSERT_EQ(tree.find("a")->items.size(), 2u);
    // A date keeps its place in the array but gets the kind "other", so the indexes of its
    // neighbours do not shift.
    EXPECT_EQ(tree.find("a")->items[1].kind, PlistValue::Kind::other);
    EXPECT_EQ(tree.find("e")->kind, PlistValue::Kind::dict);
    EXPECT_EQ(tree.find("missing"), nullptr);
    EXPECT_EQ(tree.find("a")->find("z"), nullptr);  // not a dictionary
}

TEST(MacPlist, ReadsTheBinaryForm) {
    plist_t root = plist_new_dict();
    // The dictionary takes ownership of each item set in it, so freeing the root below releases
    // the whole tree.
    plist_dict_set_item(root, "EDID", plist_new_data("\x00\xff", 2));
    plist_dict_set_item(root, "LaneCount", plist_new_uint(4));
    char* binary = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    plist_free(root);
    ASSERT_NE(binary, nullptr);
    // The copy needs the length, since binary property lists contain NULs. After it the library's
    // buffer can be freed.
    const std::string bytes(binary, length);
    std::free(binary);
    const PlistValue tree = read_plist(bytes);
    EXPECT_EQ(tree.find("EDID")->text, std::string("\x00\xff", 2));
    EXPECT_EQ(tree.find("LaneCount")->integer, 4);
}

// A binary property list of `levels` nested arrays, each holding `fan_out`
// references to the next (the innermost is empty); `cycle` points the
// innermost back at the outermost instead.
std::string binary_chain(int levels, int fan_out, bool cycle = false) {
    // The 8-byte magic puts the first object at offset 8. For two levels with fan-out 1, object 0
    // is at 8 (one marker byte and one 4-byte reference), object 1 at 13, the offset table at 14
    // and the 32-byte trailer at 22, which makes 54 bytes.
    std::string body = "bplist00";
    std::vector<std::uint32_t> offsets;
    // The format stores its numbers high byte first.
    const auto put32 = [](std::string& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
    };
    for (int i = 0; i < levels; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(body.size()));
        const bool last = i == levels - 1;
        if (last && !cycle) {
            // The marker's high half says "array" and the low half is the number of elements, so
            // A0 is an empty array and needs no references.
            body.push_back(static_cast<char>(0xA0));
            continue;
        }
        // The count has to fit in the low four bits, and 15 there means that a longer count
        // follows, so fan_out must stay below 15.
        body.push_back(static_cast<char>(0xA0 | fan_out));
        // References are object indexes, not byte offsets. Four bytes each leave room for the
        // 200000 levels used below; index 0 is the outermost array, which closes the cycle.
        for (int r = 0; r < fan_out; ++r) put32(body, last ? 0 : static_cast<std::uint32_t>(i + 1));
    }
    const auto table = static_cast<std::uint32_t>(body.size());
    for (std::uint32_t offset : offsets) put32(body, offset);
    // The trailer starts with six bytes that carry nothing here, then the two widths, then three
    // 8-byte numbers: the object count, the index of the root object and the position of the
    // offset table.
    body.append(6, '\0');
    body.push_back(4);  // offset width
    body.push_back(4);  // reference width
    for (std::uint64_t field : {std::uint64_t(levels), std::uint64_t{0}, std::uint64_t{table}})
        for (int shift = 56; shift >= 0; shift -= 8) body.push_back(static_cast<char>(field >> shift));
    return body;
}

// The sharing case shows why file size is no guide: 40 levels with two references each take 552
// bytes, but expanding them would make 2^40 - 1 arrays.
TEST(MacPlist, BinaryNestingIsBoundedBeforeTheLibraryReadsIt) {
    // Nesting deep enough to exhaust the library's recursion, one level over
    // the limit, reference cycles, and shared references that would expand
    // to 2^40 copies are refused; the limit itself and modest sharing are read.
    for (const std::string& bytes : {binary_chain(200000, 1), binary_chain(MAX_PLIST_DEPTH + 1, 1),
                                     binary_chain(3, 1, true), binary_chain(3, 2, true), binary_chain(40, 2)}) {
        // EXPECT_THROW could not look at the message, so the exception is caught by hand.
        // ADD_FAILURE does not stop the loop, so the remaining inputs are still tried.
        try {
            read_plist(bytes);
            ADD_FAILURE() << "read " << bytes.size() << " bytes";
        } catch (const ValueError& error) {
            EXPECT_STREQ(error.what(), "Invalid property list");
        }
    }
    EXPECT_EQ(read_plist(binary_chain(MAX_PLIST_DEPTH, 1)).kind, PlistValue::Kind::array);
    // Twelve levels with two references each expand to 4095 arrays. A shared object appears in
    // full under each reference to it, so the second branch can be walked like the first.
    const PlistValue shared = read_plist(binary_chain(12, 2));
    ASSERT_EQ(shared.items.size(), 2u);
    EXPECT_EQ(shared.items[1].items[0].items.size(), 2u);
}

TEST(MacPlist, RefusesWhatIsNotAPropertyList) {
    std::string deep;
    // Counting up to and including the limit makes one level too many.
    for (int i = 0; i <= MAX_PLIST_DEPTH; ++i) deep += "<array>";
    for (int i = 0; i <= MAX_PLIST_DEPTH; ++i) deep += "</array>";
    std::string shallow;
    // Each level holds an empty array beside the next level, so the open arrays reach the limit
    // exactly and the last empty one sits one deeper. In XML form that one does not count, whereas
    // the binary form counts an innermost empty array as a level.
    for (int i = 0; i < MAX_PLIST_DEPTH; ++i) shallow += "<array><array/>";
    for (int i = 0; i < MAX_PLIST_DEPTH; ++i) shallow += "</array>";
    // A NUL inside a key, in either form, which the library would abort on.
    using namespace std::string_literals;
    // The s suffix keeps the text past the NUL; without it the string would end inside the key.
    // The same holds for the binary form below.
    const std::string nul_key_xml = plist_xml("<dict><key>a\0b</key><string>x</string></dict>"s);
    // {"a\0b": "x"}: a dict, its key, its value, the offset table, the trailer.
    std::string nul_key_binary = "bplist00\xD1\x01\x02\x53" "a\0b\x51x"s;
    const auto table = static_cast<char>(nul_key_binary.size());
    // Three one-byte offsets (8, 11 and 15), six zero bytes, then an offset width and a reference
    // width of 1.
    nul_key_binary += "\x08\x0B\x0F"s + std::string(6, '\0') + "\x01\x01"s;
    // Object count 3, root 0 and table position 17 each fit in the last byte of their 8-byte
    // field, so seven zeros go in front.
    for (const char field : {char{3}, char{0}, table}) nul_key_binary += std::string(7, '\0') + field;
    for (const std::string& text : {std::string(), std::string("not a plist"), fixture("broken/ioreg-IODisplayEDID.plist"),
                                    plist_xml(deep), nul_key_xml, nul_key_binary}) {
        try {
            read_plist(text);
            ADD_FAILURE() << "read: " << text.substr(0, 60);
        } catch (const ValueError& error) {
            // Whatever is wrong with the input, the message is the same fixed text, which the
            // collector puts into its error line. A different exception type would not be caught
            // here and would fail the test.
            EXPECT_STREQ(error.what(), "Invalid property list");
        }
    }
    // Empty elements do not nest.
    EXPECT_EQ(read_plist(plist_xml(shallow)).kind, PlistValue::Kind::array);
}

// ---------------------------------------------------------------------------
// Registry profiles

TEST(MacRegistry, ReadsTheLegacyAndTheTransportTrees) {
    const std::string dell = edid(0x10AC, 0x4270, 0x4C4C3442, "DELL U2723QE");
    const std::vector<RegistryProfile> legacy = registry_profiles(read_plist(fixture("desk/ioreg-IODisplayEDID.plist")));
    ASSERT_EQ(legacy.size(), 1u);
    EXPECT_EQ(legacy[0].raw.size(), 128u);
    // The built block is used for its header and identity only, so the comparison stops at byte 16
    // and the rest of the fixture's EDID is free to differ.
    EXPECT_EQ(legacy[0].raw.substr(0, 16), dell.substr(0, 16));
    EXPECT_EQ(legacy[0].vendor, 0x10ACu);
    EXPECT_EQ(legacy[0].product, 0x4270u);
    EXPECT_EQ(legacy[0].serial, 0x4C4C3442u);
    EXPECT_EQ(legacy[0].digest, sha256_hex(legacy[0].raw));
    EXPECT_EQ(legacy[0].name, "DELL U2723QE");  // the descriptor, over the localised name
    EXPECT_EQ(legacy[0].source_keys, std::vector<std::string>{"IODisplayEDID"});
    EXPECT_EQ(legacy[0].metadata, Json::object());

    std::vector<RegistryProfile> profiles = registry_profiles(read_plist(fixture("desk/ioreg-EDID.plist")));
    ASSERT_EQ(profiles.size(), 3u);
    // Equal digests mean that both trees carry the same bytes. The merge further down depends on
    // this.
    EXPECT_EQ(profiles[0].digest, legacy[0].digest);
    EXPECT_EQ(profiles[0].metadata.dump(),
              R"({"product_name":"DELL U2723QE","serial_text":"CN0ABC123","transport_type":"DisplayPort",)"
              R"("link_rate":"HBR3","lane_count":4,"tunneled":true,"registry_active":true})");
    EXPECT_EQ(profiles[1].vendor, 0x1E6Du);
    EXPECT_EQ(profiles[1].serial, 0u);
    EXPECT_EQ(profiles[1].name, "LG HDR 4K");
    EXPECT_EQ(profiles[2].metadata.dump(), R"({"transport_type":"HDMI","parent_port_number":2})");
    // These two report the same monitor model without a serial, but their bytes differ, so they
    // stay two profiles. A merge by vendor, product and serial would lose one of them.
    EXPECT_NE(profiles[1].digest, profiles[2].digest);

    // The second run's profiles join the first by digest.
    merge_profiles(profiles, legacy);
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0].source_keys, (std::vector<std::string>{"EDID", "IODisplayEDID"}));
    EXPECT_EQ(profiles[0].metadata["product_name"], "DELL U2723QE");
}

TEST(MacRegistry, NamesAProfileByDescriptorThenRegistryNames) {
    // Has no name descriptor, so in the table below the name can come only from the registry node.
    const std::string plain = edid(0x10AC, 1, 0);
    struct Case {
        const char* what;
        std::string node;
        std::string name;
    };
    // Empty text and zero count as no name, and the search goes on. Among localised names the
    // English one is preferred, then the first in document order (fr_FR before de_DE, so not
    // sorted). An empty English entry is passed over for the first one. If nothing usable is left,
    // the fixed "Display profile" is used.
    const Case cases[] = {
        {"product name", "<key>ProductName</key><string>Studio Display</string>", "Studio Display"},
        {"product name over localised",
         "<key>ProductName</key><string>A</string><key>DisplayProductName</key><string>B</string>", "A"},
        {"empty product name", "<key>ProductName</key><string></string><key>DisplayProductName</key><string>B</string>",
         "B"},
        {"zero product name", "<key>ProductName</key><integer>0</integer><key>DisplayProductName</key><string>B</string>",
         "B"},
        {"product name not text", "<key>ProductName</key><integer>7</integer>", "Display profile"},
        {"English entry",
         "<key>DisplayProductName</key><dict><key>de_DE</key><string>Bildschirm</string>"
         "<key>en_US</key><string>Screen</string></dict>",
         "Screen"},
        {"first entry without English",
         "<key>DisplayProductName</key><dict><key>fr_FR</key><string>\xc3\x89" "cran</string>"
         "<key>de_DE</key><string>Bildschirm</string></dict>",
         "\xc3\x89" "cran"},
        {"empty English entry",
         "<key>DisplayProductName</key><dict><key>ja_JP</key><string>X</string><key>en_US</key><string></string></dict>",
         "X"},
        {"first entry not text", "<key>DisplayProductName</key><dict><key>fr_FR</key><integer>3</integer></dict>",
         "Display profile"},
        {"empty localised names", "<key>DisplayProductName</key><dict/>", "Display profile"},
        {"no names", "", "Display profile"},
    };
    for (const Case& c : cases) {
        const auto profiles = profiles_of("<dict>" + c.node + "<key>EDID</key>" + plist_data(plain) + "</dict>");
        ASSERT_EQ(profiles.size(), 1u) << c.what;
        EXPECT_EQ(profiles[0].name, c.name) << c.what;
    }
    // A name descriptor wins over every registry name; the last one wins.
    std::string named = edid(0x10AC, 1, 0, "FIRST");
    // The helper fills the descriptor at 72, and this adds another at 108, the last of the four
    // 18-byte slots that start at 54. Its text therefore ends at byte 125, before the extension
    // count and the checksum.
    named.replace(108, 5, std::string("\0\0\0\xfc\0", 5));
    named.replace(113, 13, std::string("\0 LAST\xfe\n  \0\0\0", 13));
    auto profiles = profiles_of("<dict><key>ProductName</key><string>A</string><key>EDID</key>" + plist_data(named) +
                                "</dict>");
    EXPECT_EQ(profiles.at(0).name, "LAST\xef\xbf\xbd");  // stripped of NUL, space and line feed; 0xfe as U+FFFD
    // A descriptor of blanks only names nothing; one beyond the EDID's end is not read.
    std::string blank = edid(0x10AC, 1, 0);
    // Five tag bytes, a line feed and twelve spaces fill the 18-byte slot exactly. After stripping
    // nothing is left, so the search falls through to ProductName.
    blank.replace(72, 18, std::string("\0\0\0\xfc\0\n            ", 18));
    profiles = profiles_of("<dict><key>ProductName</key><string>A</string><key>EDID</key>" + plist_data(blank) + "</dict>");
    EXPECT_EQ(profiles.at(0).name, "A");
    // Cut at 108 bytes, the block keeps the descriptor at 72 whole and loses the later one, so the
    // name that was overridden before comes back.
    profiles = profiles_of("<dict><key>ProductName</key><string>A</string><key>EDID</key>" +
                           plist_data(named.substr(0, 108)) + "</dict>");
    EXPECT_EQ(profiles.at(0).name, "FIRST");
}

TEST(MacRegistry, TakesOnlyBoundedBinaryEdidAndMergesRepeats) {
    const std::string bytes = edid(0x10AC, 1, 0);
    // Not data, empty, or longer than an EDID can be: ignored.
    EXPECT_TRUE(profiles_of("<dict><key>EDID</key><string>00ffffffffffff00</string>"
                            "<key>IODisplayEDID</key><data></data></dict>")
                    .empty());
    EXPECT_TRUE(profiles_of("<dict><key>EDID</key>" + plist_data(std::string(MAX_EDID_BYTES + 1, 'x')) + "</dict>").empty());
    // Exactly the maximum is accepted, although the bytes are no EDID at all: a profile is taken
    // by property name, type and size, without a look at the header.
    EXPECT_EQ(profiles_of("<dict><key>EDID</key>" + plist_data(std::string(MAX_EDID_BYTES, 'x')) + "</dict>").size(), 1u);
    // Other property names are not EDID, however they look.
    EXPECT_TRUE(profiles_of("<dict><key>edid</key>" + plist_data(bytes) + "</dict>").empty());

    // The same bytes under both names in one node, and again in a child: one
    // profile, keys sorted, the child's metadata laid over the parent's.
    const auto profiles = profiles_of(
        "<array><dict><key>IODisplayEDID</key>" + plist_data(bytes) + "<key>EDID</key>" + plist_data(bytes) +
        "<key>TransportTypeDescription</key><string>USB-C</string><key>LaneCount</key><integer>2</integer>"
        "<key>Children</key><array><dict><key>EDID</key>" + plist_data(bytes) +
        "<key>LaneCount</key><integer>4</integer><key>TypeDescription</key><string>DP</string></dict></array>"
        "</dict></array>");
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].source_keys, (std::vector<std::string>{"EDID", "IODisplayEDID"}));
    // The child's TypeDescription replaces the parent's USB-C and its lane count 4 replaces 2.
    // Replaced values keep their position, so transport_type still comes first.
    EXPECT_EQ(profiles[0].metadata.dump(), R"({"transport_type":"DP","lane_count":4})");
}

TEST(MacRegistry, CopiesMetadataByTheKeyMap) {
    // Longer than the 512 bytes kept of a text value, so the expected name is cut.
    const std::string long_text(600, 'n');
    // Text, numbers and booleans are copied, including a false, a negative integer and a fraction.
    // The array, the data value and the unlisted key are dropped without an error. The output
    // follows the key map: the manufacturer comes before the transport although the node has them
    // the other way round.
    const auto profiles = profiles_of(
        "<dict><key>EDID</key>" + plist_data(edid(1, 2, 3)) +
        "<key>TypeDescription</key><string>DP</string><key>TransportTypeDescription</key><string>USB-C</string>"
        "<key>ManufacturerName</key><string>" + long_text + "</string>"
        "<key>ParentPortName</key><array/><key>ParentPortTypeDescription</key><real>2.5</real>"
        "<key>TransportDescription</key><data>AA==</data><key>Unlisted</key><string>x</string>"
        "<key>Tunneled</key><false/><key>ParentPortNumber</key><integer>-1</integer></dict>");
    ASSERT_EQ(profiles.size(), 1u);
    // TypeDescription comes later in the key map, so it wins whatever the node's order.
    EXPECT_EQ(profiles[0].metadata.dump(), R"({"manufacturer_name":")" + std::string(512, 'n') +
                                               R"(","transport_type":"DP","tunneled":false,)"
                                               R"("parent_port_number":-1,"parent_port_type":2.5})");
}

TEST(MacRegistry, ReadsTheIdentityOfShortEdid) {
    struct Case {
        std::string bytes;
        std::uint32_t vendor, product, serial;
    };
    // Fields are read from whatever bytes exist. With nine bytes the vendor is the single byte
    // 0x10, not 0x1000. With fourteen, the serial has only 01 02, low byte first, which gives
    // 0x0201. With three, all fields are zero.
    const Case cases[] = {
        {std::string("\1\2\3\4\5\6\7\x08\x10", 9), 0x10, 0, 0},
        {std::string("\1\2\3\4\5\6\7\x08\x10\xac\x70\x42\x01\x02", 14), 0x10AC, 0x4270, 0x0201},
        {std::string("\1\2\3", 3), 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto profiles = profiles_of("<dict><key>EDID</key>" + plist_data(c.bytes) + "</dict>");
        ASSERT_EQ(profiles.size(), 1u);
        EXPECT_EQ(profiles[0].vendor, c.vendor);
        EXPECT_EQ(profiles[0].product, c.product);
        EXPECT_EQ(profiles[0].serial, c.serial);
    }
}

// ---------------------------------------------------------------------------
// System Profiler

TEST(MacProfiler, ReadsTheDisplayEntries) {
    const std::vector<ProfilerRecord> records = profiler_displays(read_json(fixture("desk/system_profiler.json")));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].display_id, 1);
    // The tool writes the identity in hex; 0x610 is the 1552 that CoreGraphics reports for the
    // same panel, so the two can be compared as numbers.
    EXPECT_EQ(records[0].vendor, 0x610);
    EXPECT_EQ(records[0].product, 0xA030);
    EXPECT_EQ(records[0].serial, 0);
    EXPECT_EQ(records[0].metadata.dump(),
              R"({"product_name":"Color LCD","connection_type":"spdisplays_internal",)"
              R"("pixel_width":2880,"pixel_height":1800})");
    EXPECT_EQ(records[1].serial, 0x4C4C3442);
    EXPECT_EQ(records[1].metadata.dump(),
              R"({"product_name":"DELL U2723QE","serial_text":"CN0ABC123","firmware":"M3T105",)"
              R"("pixel_width":3840,"pixel_height":2160})");
    // A missing serial stays distinct from the written 0 of the first record. The reader passes on
    // what the tool said and leaves it to the matching to treat both as unknown.
    EXPECT_EQ(records[2].serial, std::nullopt);
    EXPECT_EQ(records[2].metadata["pixel_height"], 2160);  // the multiplication sign
}

TEST(MacProfiler, TakesOnlyDisplayMetadata) {
    // A wrong shape at any level (top, graphics card or display list) gives no records and no
    // exception, so an unexpected answer from the tool costs just its own metadata.
    for (const char* text : {"[]", "null", "{}", R"({"SPDisplaysDataType": {}})", R"({"SPDisplaysDataType": [1, []]})",
                             R"({"SPDisplaysDataType": [{"spdisplays_ndrvs": "none"}]})"}) {
        EXPECT_TRUE(profiler_displays(read_json(text)).empty()) << text;
    }
    // The graphics card's own name and memory size must not leak into a display's metadata. In the
    // second display the empty name, the numeric firmware and the size written with "by" are each
    // dropped on their own, and the long connection type is cut to 512 characters.
    const auto records = profiler_displays(read_json(
        R"({"SPDisplaysDataType": [{"_name": "GPU", "spdisplays_vram": "8 GB", "spdisplays_ndrvs": [{}]},)"
        R"( {"spdisplays_ndrvs": [{"_name": "", "spdisplays_display-fw-version": 7, "_spdisplays_pixels": "1920 by 1080",)"
        R"( "spdisplays_connection_type": ")" + std::string(520, 'c') + R"("}]}]})"));
    // Displays of different graphics cards end up in one flat list. An empty display entry still
    // gets a record, with nothing filled in.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].metadata, Json::object());
    EXPECT_EQ(records[0].display_id, std::nullopt);
    EXPECT_EQ(records[1].metadata.dump(), R"({"connection_type":")" + std::string(512, 'c') + R"("})");
}

TEST(MacProfiler, ReadsIntegersAsTheToolWritesThem) {
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* json;
        int base;
        std::optional<std::int64_t> expected;
    };
    // Surrounding space, including the no-break space, is ignored, and single underscores may
    // stand between digits or after the prefix. The 0x prefix is accepted in base 16 only. " -1f "
    // in base 16 is -(16 + 15) = -31. Values beyond 64 bits are clamped to the nearest limit, so
    // an oversized number cannot wrap round into one that matches a display. JSON fractions and
    // booleans are not integers.
    const Case cases[] = {
        {R"("610")", 16, 1552},
        {R"("0x610")", 16, 1552},
        {R"("0X_6_10")", 16, 1552},
        {R"(" -1f ")", 16, -31},
        {R"("+7")", 10, 7},
        {R"("1_000")", 10, 1000},
        {R"("\u00a012\n")", 10, 12},
        {R"("0x10")", 10, std::nullopt},
        {R"("ff")", 10, std::nullopt},
        {R"("1__0")", 10, std::nullopt},
        {R"("_1")", 10, std::nullopt},
        {R"("1_")", 10, std::nullopt},
        {R"("0x")", 16, std::nullopt},
        {R"("- 1")", 10, std::nullopt},
        {R"("")", 10, std::nullopt},
        {"42", 16, 42},  // a JSON integer as it is, whatever the base
        {"-3", 10, -3},
        {"12.0", 10, std::nullopt},
        {"true", 10, std::nullopt},
        {"null", 16, std::nullopt},
        {"[1]", 10, std::nullopt},
        {R"("9223372036854775807")", 10, MAX},
        {R"("-9223372036854775808")", 10, MIN},
        {R"("99999999999999999999999")", 10, MAX},
        {R"("-99999999999999999999999")", 10, MIN},
        {"18446744073709551615", 10, MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(read_profiler_integer(read_json(c.json), c.base), c.expected) << c.json;
}

// ---------------------------------------------------------------------------
// Matching

RegistryProfile profile(std::uint32_t vendor, std::uint32_t product, std::uint32_t serial) {
    // Sets the three numbers used for matching and leaves bytes and digest empty, so two equal
    // calls stand for two monitors that cannot be told apart.
    RegistryProfile p;
    p.vendor = vendor;
    p.product = product;
    p.serial = serial;
    return p;
}

TEST(MacMatching, MatchesARegistryProfileOnlyWhenUnambiguous) {
    struct Case {
        const char* what;
        std::vector<RegistryProfile> profiles;
        std::uint32_t serial;
        std::optional<std::size_t> expected;
    };
    // The last number is the expected index, so 0 means the first profile and not "none". Vendor
    // and product must agree; a serial of 0 on either side means unknown. Serial 9 against
    // profiles 5 and 9 picks index 1, and against a lone 5 it is a conflict. Without a serial to
    // decide, one candidate is accepted and two are refused, since a wrong EDID is worse than
    // none.
    const Case cases[] = {
        {"two identical monitors without serials", {profile(0x1E6D, 0x5BD3, 0), profile(0x1E6D, 0x5BD3, 0)}, 0,
         std::nullopt},
        {"the same, CoreGraphics knowing a serial", {profile(0x1E6D, 0x5BD3, 0), profile(0x1E6D, 0x5BD3, 0)}, 9,
         std::nullopt},
        {"one profile without serial", {profile(0x1E6D, 0x5BD3, 0)}, 9, 0},
        {"one profile, CoreGraphics without serial", {profile(0x1E6D, 0x5BD3, 5)}, 0, 0},
        {"serial conflict", {profile(0x1E6D, 0x5BD3, 5)}, 9, std::nullopt},
        {"serial picks one of two", {profile(0x1E6D, 0x5BD3, 5), profile(0x1E6D, 0x5BD3, 9)}, 9, 1},
        {"same serial twice", {profile(0x1E6D, 0x5BD3, 9), profile(0x1E6D, 0x5BD3, 9)}, 9, std::nullopt},
        {"other vendor or product", {profile(0x1E6E, 0x5BD3, 0), profile(0x1E6D, 0x5BD4, 0)}, 0, std::nullopt},
        {"none", {}, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(match_profile(0x1E6D, 0x5BD3, c.serial, c.profiles), c.expected) << c.what;
}

ProfilerRecord record(std::optional<std::int64_t> id, std::optional<std::int64_t> vendor,
                      std::optional<std::int64_t> product, std::optional<std::int64_t> serial) {
    // An empty optional stands for a field the tool did not write.
    ProfilerRecord r;
    r.display_id = id;
    r.vendor = vendor;
    r.product = product;
    r.serial = serial;
    return r;
}

TEST(MacMatching, MatchesAProfilerRecordByIdThenByFullIdentity) {
    struct Case {
        const char* what;
        std::uint32_t vendor, product, serial;
        std::vector<ProfilerRecord> records;
        std::optional<std::size_t> expected;
    };
    // The display looked up has id 2. Once a record carries that id, the decision rests on it: a
    // vendor conflict gives no match even if another record fits fully, and two such records
    // cancel out. Numbers that are missing or 0 on either side conflict with nothing. Without the
    // id, vendor, product and a nonzero serial must all agree with exactly one record.
    const Case cases[] = {
        {"same id, same identity", 0x10AC, 0x4270, 7, {record(9, 1, 1, 1), record(2, 0x10AC, 0x4270, 7)}, 1},
        {"same id, vendor differs: no fallback", 0x10AC, 0x4270, 7,
         {record(2, 0x10AD, 0x4270, 7), record(3, 0x10AC, 0x4270, 7)}, std::nullopt},
        {"same id, record without numbers", 0x10AC, 0x4270, 7, {record(2, std::nullopt, 0, std::nullopt)}, 0},
        {"same id, CoreGraphics without numbers", 0, 0, 0, {record(2, 5, 6, 7)}, 0},
        {"two records with the id", 0x10AC, 0x4270, 7, {record(2, 0x10AC, 0x4270, 7), record(2, 0x10AC, 0x4270, 7)},
         std::nullopt},
        {"no id: full identity", 0x10AC, 0x4270, 7, {record(5, 0x10AC, 0x4270, 7), record(6, 0x10AC, 0x4270, 8)}, 0},
        {"no id: identity twice", 0x10AC, 0x4270, 7,
         {record(5, 0x10AC, 0x4270, 7), record(std::nullopt, 0x10AC, 0x4270, 7)}, std::nullopt},
        {"no id: serial 0 never falls back", 0x10AC, 0x4270, 0, {record(5, 0x10AC, 0x4270, 0)}, std::nullopt},
        {"no id: record without a serial", 0x10AC, 0x4270, 7, {record(5, 0x10AC, 0x4270, std::nullopt)},
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match_profiler(2, c.vendor, c.product, c.serial, c.records), c.expected) << c.what;
}

}  // namespace
}  // namespace corvane
