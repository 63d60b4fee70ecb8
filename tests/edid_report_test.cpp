// The EDID report on EDIDs built here byte by byte: what each kind of block
// decodes to, the problems of malformed input, manufacturer names, and the
// text form.
#include "edid_report.h"

#include <gtest/gtest.h>

#include <fstream>

#include "demo.h"
#include "edid.h"
#include "edid_report_build.h"
#include "support/paths.h"
#include "util/json_text.h"

namespace corvane {
namespace {

// Sets byte 127 so that the block's 128 bytes sum to 0 modulo 256. A sum of 300 leaves 44 and
// gives 212; a multiple of 256 gives 0, because the outer modulo folds 256 back. It reads the
// bytes as they stand, so it has to run after the last edit to the block.
void fix_checksum(std::uint8_t* block) {
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i) sum += block[i];
    block[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

// The demo panel's base block, declaring `extensions` blocks after it.
Bytes base_block(unsigned extensions) {
    // Changing byte 126, the extension count, breaks the checksum make_edid() came with, so it is
    // set again before the block is returned.
    Bytes b = make_edid();
    b[126] = static_cast<std::uint8_t>(extensions);
    fix_checksum(b.data());
    return b;
}

// Builds a CTA data block: the tag in the top three bits of the first byte, the payload length in
// the low five. Tag 2 with 6 bytes gives 0x46. A payload may have at most 31 bytes, since a longer
// length would spill into the tag bits.
Bytes data_block(unsigned tag, const Bytes& payload) {
    Bytes out(1 + payload.size());
    out[0] = static_cast<std::uint8_t>((tag << 5) | payload.size());
    for (std::size_t i = 0; i < payload.size(); ++i) out[1 + i] = payload[i];
    return out;
}

// A CTA-861 revision 3 block holding `blocks`, then `timings` at the offset.
Bytes cta_block(const std::vector<Bytes>& blocks, const Bytes& timings = {}) {
    Bytes b(128, 0);
    b[0] = 0x02;
    b[1] = 0x03;
    // The first four bytes are the block's header, so the data block collection starts at 4.
    // Nothing here checks the room left: the blocks and timings together must end before byte 127,
    // which the checksum overwrites.
    std::size_t pos = 4;
    for (const Bytes& block : blocks) {
        std::copy(block.begin(), block.end(), b.begin() + static_cast<std::ptrdiff_t>(pos));
        pos += block.size();
    }
    // This offset ends the collection and starts the timing area. With no data blocks it is 4, so
    // timings follow the header directly.
    b[2] = static_cast<std::uint8_t>(pos);
    b[3] = 0x70;
    std::copy(timings.begin(), timings.end(), b.begin() + static_cast<std::ptrdiff_t>(pos));
    fix_checksum(b.data());
    return b;
}

// The declared count is taken from the list itself, so declared and supplied lengths agree. Tests
// that want them to differ change the bytes afterwards. Extension n starts at byte 128 * n of the
// result.
Bytes with_extensions(const std::vector<Bytes>& extensions) {
    Bytes out = base_block(static_cast<unsigned>(extensions.size()));
    for (const Bytes& e : extensions) out.insert(out.end(), e.begin(), e.end());
    return out;
}

// The first section (depth first) with `key` whose title contains `title`.
const Json* find_section(const Json& section, std::string_view key, std::string_view title = "") {
    const Json* k = find_member(section, "key");
    const auto t = get_text(section, "title");
    // An empty `title` is found at position 0 of whatever title there is, so the default matches
    // on the key alone. A section without a title text is passed over, though its children are
    // still searched. The pointer returned points into the caller's report, which has to outlive
    // it.
    if (k != nullptr && *k == key && t && t->find(title) != std::string_view::npos) return &section;
    if (const Json* children = find_member(section, "sections"))
        for (const Json& child : *children)
            if (const Json* found = find_section(child, key, title)) return found;
    return nullptr;
}

// Searches the blocks in order and returns the first match, so a key that occurs in several blocks
// needs a title part to tell them apart. A null result means no block has such a section.
const Json* find_in_report(const Json& report, std::string_view key, std::string_view title = "") {
    for (const Json& block : report.at("blocks"))
        if (const Json* found = find_section(block, key, title)) return found;
    return nullptr;
}

const Json& field(const Json& section, std::string_view key) {
    static const Json missing = Json("<no such field>");
    const Json* f = find_member(section.at("fields"), key);
    return f != nullptr ? *f : missing;
}

Json value(const Json& section, std::string_view key) {
    const Json& f = field(section, key);
    return f.is_object() ? f.at("value") : f;
}

// Keeps only the wording of each problem, in report order. Severity and byte position are dropped.
std::vector<std::string> messages(const Json& report) {
    std::vector<std::string> out;
    for (const Json& p : report.at("problems")) out.push_back(p.at("message").get<std::string>());
    return out;
}

// Each case names the messages it needs, and others may appear beside them: the oversized input,
// for one, never gets a valid checksum. Block count, byte length and the summary's validity are
// checked for all cases.
TEST(EdidReport, MalformedInputIsListedNeverThrown) {
    Bytes header(100, 0);
    std::copy(HEADER.begin(), HEADER.end(), header.begin());
    Bytes odd = base_block(0);
    odd.push_back(1);
    odd.push_back(2);
    // 33024 bytes are 258 blocks of 128. The largest count byte, 255, declares 255 extensions plus
    // the base block, which is 256 blocks or 32768 bytes, so two blocks lie beyond what can be
    // declared.
    Bytes oversized(33024, 0);
    std::copy(HEADER.begin(), HEADER.end(), oversized.begin());
    oversized[126] = 0xFF;
    Bytes bad_offset = with_extensions({cta_block({})});
    // Offset 2 points into the block's own four-byte header, where neither a collection can end
    // nor a timing start. The checksum is then repaired so that the offset is the defect under
    // test.
    bad_offset[128 + 2] = 2;
    fix_checksum(bad_offset.data() + 128);
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t blocks;
        std::vector<std::string> problems;  // each must be among the messages
    };
    const std::vector<Case> cases = {
        {"empty", {}, 0, {"No EDID bytes are available."}},
        {"truncated", header, 0, {"Base EDID block is truncated: expected 128 bytes, received 100."}},
        {"trailing bytes", odd, 1,
         {"EDID length 130 is not a multiple of 128 bytes; the last 2 bytes are not read.",
          "Extension count declares 128 bytes; 130 bytes were supplied."}},
        {"258 blocks", oversized, 256,
         {"EDID has 33024 bytes, more than the 32768 its extension count can declare; only the first 256 blocks are "
          "read."}},
        {"bad CTA offset", bad_offset, 2, {"CTA extension 1 has invalid detailed-timing offset 2."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json report = edid_report(c.bytes);
        EXPECT_EQ(report.at("blocks").size(), c.blocks);
        // The length is that of the whole input, even where fewer blocks are read: 33024 for the
        // oversized case, with 256 blocks listed.
        EXPECT_EQ(report.at("byte_length"), c.bytes.size());
        const auto found = messages(report);
        for (const std::string& expected : c.problems)
            EXPECT_NE(std::find(found.begin(), found.end(), expected), found.end()) << expected;
        EXPECT_FALSE(report.at("summary").at("valid").get<bool>());
        json_text(report);  // always writable
    }
}

TEST(EdidReport, BaseBlockOfTheDemoPanel) {
    const PnpNames names = PnpNames::parse("JXQ\tJuxtaquest Displays\n");
    EdidReportOptions options;
    // The options hold only a pointer to the list, so `names` must live until the report has been
    // built.
    options.names = &names;
    const Json report = edid_report(make_edid(), options);
    const Json& summary = report.at("summary");
    EXPECT_EQ(summary.at("manufacturer"), "JXQ");
    EXPECT_EQ(summary.at("manufacturer_name"), "Juxtaquest Displays");
    EXPECT_EQ(summary.at("product_code"), 1);
    EXPECT_EQ(summary.at("serial_number"), 10247);
    EXPECT_EQ(summary.at("serial_text"), "10247");
    EXPECT_EQ(summary.at("name"), "Studio Panel");
    EXPECT_EQ(summary.at("preferred_timing"), "2560x1600 at 60 Hz");
    EXPECT_TRUE(summary.at("valid").get<bool>());
    EXPECT_TRUE(report.at("problems").empty()) << json_text(report.at("problems"));

    const Json* vendor = find_in_report(report, "vendor_product");
    ASSERT_NE(vendor, nullptr);
    EXPECT_EQ(field(*vendor, "manufacturer").at("text"), "JXQ (Juxtaquest Displays)");
    // Offsets count from the start of the EDID. The serial number fills bytes 12 to 15.
    EXPECT_EQ(field(*vendor, "serial_number").at("offset"), 12);
    EXPECT_EQ(field(*vendor, "serial_number").at("length"), 4);

    const Json* timing = find_in_report(report, "detailed_timing", "preferred");
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(value(*timing, "pixel_clock"), 267.65);
    EXPECT_EQ(field(*timing, "pixel_clock").at("unit"), "MHz");
    EXPECT_EQ(value(*timing, "horizontal_blanking"), 160);
    // The refresh rate is worked out from the clock and the totals, so no single byte range holds
    // it and its offset is null.
    EXPECT_EQ(field(*timing, "refresh_rate").at("offset"), nullptr);

    // Without a list entry the name is absent, never guessed.
    const PnpNames none;
    // An empty list is a different case from no list at all: the lookup runs and finds nothing,
    // and the summary holds null for the name.
    options.names = &none;
    EXPECT_EQ(edid_report(make_edid(), options).at("summary").at("manufacturer_name"), nullptr);
}

TEST(EdidReport, InterlacedTimingsReportTheirFieldRate) {
    // 1920x1080i at 60 Hz: 74.25 MHz, 2200 pixels per line, 540 + 22 lines per field.
    Bytes timing = {0x01, 0x1D, 0x80, 0x18, 0x71, 0x1C, 0x16, 0x20, 0x58, 0x2C,
                    0x25, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9E};
    // Bytes 0 and 1 give 0x1D01 = 7425 units of 10 kHz, or 74.25 MHz. The high nibbles in byte 4
    // make 0x780 = 1920 active and 0x118 = 280 blanking pixels. Bit 7 of the last byte, 0x9E,
    // marks the timing as interlaced.
    const Json report = edid_report(with_extensions({cta_block({}, timing)}));
    const Json* section = find_in_report(report, "detailed_timing", "Detailed timing 1");
    ASSERT_NE(section, nullptr);
    // The height is twice the 540 lines stored for one field. The rate needs the half line between
    // fields: 74.25 MHz / (2200 x 562.5) is 60 Hz, while 562 whole lines would give 60.05.
    EXPECT_EQ(value(*section, "mode"),
              read_json(R"({"width": 1920, "height": 1080, "refresh_hz": 60.0, "interlaced": true})"));
    EXPECT_EQ(field(*section, "refresh_rate").at("label"), "Field rate");
    // Byte 10, 0x25, holds a front porch of 2 and a sync width of 5 lines, and what remains of the
    // 22 blanking lines is 22 - 2 - 5 = 15.
    EXPECT_EQ(value(*section, "vertical_back_porch"), 15);
}

// One CTA block carries eight data blocks, so this also shows that the reader steps from each
// block to the next by its length. The payloads are chosen so that the values expected below can
// be worked out from the bytes by hand.
TEST(EdidReport, CtaDataBlocks) {
    // 0x90 is 144, in the range 129 to 192 where the top bit means native, so it is VIC 16. 0xC1
    // is 193, above that range, and is the VIC itself. 0x00 and 0x80 are reserved codes.
    const Bytes video = data_block(2, {0x90, 0x01, 0x00, 0xC1, 0x80, 0x61});
    // Three descriptors of three bytes. 0x09 is format 1 with 1 + 1 channels, and 0x15 is format 2
    // with 5 + 1 channels. For AC-3 the third byte counts steps of 8 kbit/s: 0x50 = 80 gives 640.
    const Bytes audio = data_block(1, {0x09, 0x07, 0x07, 0x15, 0x07, 0x50, 0x7F, 0x7F, 0x50});
    // 0x4F sets bits 0 to 3 and 6, 0x09 sets bits 0 and 3, and 0x01 sets bit 0. These eight bits
    // give the eight speaker entries expected below, in the same order.
    const Bytes speakers = data_block(4, {0x4F, 0x09, 0x01});
    // The first three bytes are the vendor's identifier, lowest byte first. 0x12 0x34 is the
    // address, one nibble per level. 0x78 = 120 steps of 5 MHz gives 600. The 0x80 after it says
    // that latencies follow: 0x10 is (16 - 1) x 2 = 30 ms, and 0xFF means no audio output.
    const Bytes hdmi = data_block(3, {0x03, 0x0C, 0x00, 0x12, 0x34, 0x38, 0x78, 0x80, 0x10, 0xFF});
    const Bytes forum = data_block(3, {0xD8, 0x5D, 0xC4, 0x01, 0x78, 0x80, 0x00});
    // 0x05 sets bits 0 and 2, the two transfer functions expected below. The code 0x73 = 115 gives
    // a maximum of 50 x 2^(115/32) = 603.666 cd/m². The minimum depends on that maximum: 603.666 x
    // (28/255)² / 100 is about 0.073.
    const Bytes hdr = data_block(7, {0x06, 0x05, 0x01, 0x73, 0x73, 0x1C});
    // This map has no meaning by itself. Its bits count the entries of the video data block, so
    // the expectation below changes if the codes in `video` are reordered.
    const Bytes map = data_block(7, {0x0F, 0x09});
    const Bytes colorimetry = data_block(7, {0x05, 0xC0, 0x80});
    const Json report = edid_report(with_extensions({cta_block({video, audio, speakers, hdmi, forum, hdr, map, colorimetry})}));
    EXPECT_EQ(report.at("summary").at("extensions"), Json::array({"CTA-861 extension"}));

    const Json* vdb = find_in_report(report, "video_data_block");
    ASSERT_NE(vdb, nullptr);
    struct Vic {
        const char* key;
        const char* text;
    };
    for (const Vic& v : {Vic{"svd_1", "VIC 16: 1920x1080 at 60 Hz (16:9), native"},
                         Vic{"svd_2", "VIC 1: 640x480 at 59.94 Hz (4:3)"}, Vic{"svd_3", "reserved code 0"},
                         Vic{"svd_4", "VIC 193: 5120x2160 at 120 Hz (64:27)"}, Vic{"svd_5", "reserved code 128"},
                         Vic{"svd_6", "VIC 97: 3840x2160 at 60 Hz (16:9)"}})
        EXPECT_EQ(field(*vdb, v.key).at("text"), v.text) << v.key;
    // The extension starts at byte 128. Its four-byte header and the data block's own header byte
    // come before the first code.
    EXPECT_EQ(field(*vdb, "svd_1").at("offset"), 128 + 5);

    const Json* pcm = find_in_report(report, "short_audio_descriptor", "Linear PCM");
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(value(*pcm, "channels"), 2);
    EXPECT_EQ(value(*pcm, "sample_rates"), read_json("[32, 44.1, 48]"));
    EXPECT_EQ(value(*pcm, "bit_depths"), read_json("[16, 20, 24]"));
    const Json* ac3 = find_in_report(report, "short_audio_descriptor", "AC-3");
    ASSERT_NE(ac3, nullptr);
    EXPECT_EQ(value(*ac3, "channels"), 6);
    EXPECT_EQ(value(*ac3, "max_bitrate"), 640);
    EXPECT_EQ(field(*ac3, "max_bitrate").at("text"), "640 kbit/s");

    const Json* sad = find_in_report(report, "speaker_allocation");
    ASSERT_NE(sad, nullptr);
    EXPECT_EQ(value(*sad, "speakers"),
              read_json(R"(["FL/FR", "LFE1", "FC", "BL/BR", "RLC/RRC", "TpFL/TpFR", "LS/RS", "TpBL/TpBR"])"));

    const Json* vsdb = find_in_report(report, "vendor_data_block", "HDMI 1.4");
    ASSERT_NE(vsdb, nullptr);
    EXPECT_EQ(value(*vsdb, "physical_address"), "1.2.3.4");
    EXPECT_EQ(value(*vsdb, "max_tmds_clock"), 600);
    EXPECT_EQ(value(*vsdb, "deep_color"), read_json(R"(["36-bit", "30-bit"])"));
    EXPECT_EQ(value(*vsdb, "video_latency"), 30);
    EXPECT_EQ(field(*vsdb, "audio_latency").at("text"), "no audio output");
    const Json* hf = find_in_report(report, "vendor_data_block", "HDMI Forum");
    ASSERT_NE(hf, nullptr);
    EXPECT_EQ(value(*hf, "max_tmds_character_rate"), 600);
    EXPECT_EQ(value(*hf, "scdc_present"), true);

    const Json* hdr_block = find_in_report(report, "extended_data_block", "HDR static");
    ASSERT_NE(hdr_block, nullptr);
    EXPECT_EQ(value(*hdr_block, "eotfs"), read_json(R"j(["traditional gamma, SDR luminance", "SMPTE ST 2084 (PQ)"])j"));
    EXPECT_EQ(value(*hdr_block, "max_luminance"), 603.666);
    EXPECT_EQ(value(*hdr_block, "min_luminance"), 0.073);
    EXPECT_EQ(field(*hdr_block, "max_luminance").at("unit"), "cd/m²");

    const Json* y420 = find_in_report(report, "extended_data_block", "4:2:0 capability");
    ASSERT_NE(y420, nullptr);
    // Bits 0 and 3 name the first and fourth video formats (VIC 16 and VIC 193).
    EXPECT_EQ(value(*y420, "vics"), read_json(R"(["VIC 16", "VIC 193"])"));
    const Json* color = find_in_report(report, "extended_data_block", "Colorimetry");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(value(*color, "colorimetry"), read_json(R"(["BT2020YCC", "BT2020RGB", "ST2113RGB"])"));

    const auto found = messages(report);
    // The codes 0 and 128 in the video data block are each reported as a problem of their own,
    // besides being shown as fields.
    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                            [](const std::string& m) { return m.find("reserved code") != std::string::npos; }),
              2);
}

TEST(EdidReport, DataBlockPastTheCollectionIsAnErrorAndTheRestIsShown) {
    Bytes cta = cta_block({data_block(2, {0x10, 0x04})});
    // The header's length grows from 2 to 5 while the timing offset stays at 7, so the block
    // claims bytes up to 9 of a collection that ends after byte 6.
    cta[4] = 0x45;  // video data block of 5 bytes where 2 fit
    fix_checksum(cta.data());
    const Json report = edid_report(with_extensions({cta}));
    const auto found = messages(report);
    EXPECT_NE(std::find(found.begin(), found.end(), "CTA data block at byte 132 exceeds its collection boundary."),
              found.end());
    const Json* rest = find_in_report(report, "invalid_data_block");
    ASSERT_NE(rest, nullptr);
    // What is shown runs from the header byte to the collection's end, 0x45 0x10 0x04. Bytes past
    // the boundary are not taken in, although the header claims them.
    EXPECT_EQ(value(*rest, "data"), "451004");
}

// An 18-byte display descriptor with `tag` and `text` (line feed, then blanks).
Bytes descriptor(std::uint8_t tag, std::string_view text) {
    // A text of 13 characters fills the field and has no line feed, and a longer one is cut. The
    // blanks of the fill stay after a shorter text. "108NTHMBL353" has 12 characters, so its line
    // feed lands in the last byte.
    Bytes d(18, 0x20);
    d[0] = d[1] = d[2] = d[4] = 0;
    d[3] = tag;
    for (std::size_t i = 0; i < 13; ++i)
        d[5 + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : i == text.size() ? 0x0A : 0x20;
    return d;
}

// What an 18-byte slot or a collection byte holds is read as CTA-861 and
// EDID 1.4 say, in the base block and in CTA blocks alike (as edid-decode
// reads them): display descriptors in the CTA timing area, filler clocks that
// are no timing, zero-size timings, and 0x00 inside a data block collection.
TEST(EdidReport, SlotsAndCollectionBytesAsTheStandardsReadThem) {
    Bytes filler = base_block(0);
    // Bytes 72 to 89 are the second of the base block's 18-byte slots. With 0 in its first byte
    // and 1 in its second, the clock reads 0x0100 = 256 units of 10 kHz, which is 2.56 MHz.
    for (std::size_t i = 73; i < 89; ++i) filler[i] = 0x01;
    filler[72] = filler[89] = 0;
    fix_checksum(filler.data());
    const Bytes hdmi = data_block(3, {0x03, 0x0C, 0x00, 0x10, 0x00});
    Bytes zero_size(18, 0);
    // Both faults are present here, a clock under 10 MHz and zero active sizes. The case below
    // expects the clock's message, and the section is an invalid timing, not a detailed one.
    zero_size[0] = 100;  // 1 MHz; the active sizes stay 0
    zero_size[3] = 10;
    struct Case {
        const char* label;
        Bytes bytes;
        std::vector<std::pair<std::string, std::string>> sections;  // key and title part that must be there
        std::vector<std::string> problems;                          // each among the problems
        std::vector<std::string> absent;                            // no problem contains these
    };
    const std::vector<Case> cases = {
        {"serial number descriptor in the CTA timing area",
         with_extensions({cta_block({}, descriptor(0xFF, "108NTHMBL353"))}),
         {{"display_descriptor", "Descriptor 1: Serial number"}},
         {},
         {"zero clock", "Unused"}},
        {"invalid descriptor in the CTA timing area",
         with_extensions({cta_block({}, Bytes{0, 0, 0x80, 0xA0, 0x70, 0x38, 0x40, 0x40, 0x30, 0x20, 0x35})}),
         {{"display_descriptor", "Descriptor 1: invalid"}},
         {"Descriptor at byte 132 has a nonzero byte 2 and is not a valid display descriptor."},
         {}},
        {"0x01 filler behind a clock of 2.56 MHz in a base slot",
         filler,
         {{"invalid_timing", "Descriptor 2: invalid detailed timing"}},
         {"Detailed timing at byte 72 has a pixel clock of 2.56 MHz, below 10 MHz; its bytes are taken as invalid "
          "data, not as a timing."},
         {}},
        {"zero-size timing in a CTA block",
         with_extensions({cta_block({}, zero_size)}),
         {{"invalid_timing", "Descriptor 1"}},
         {"Detailed timing at byte 132 has a pixel clock of 1 MHz, below 10 MHz; its bytes are taken as invalid data, "
          "not as a timing."},
         {}},
        {"0x00 inside the collection, then an HDMI block",
         with_extensions({cta_block({Bytes{0x00}, hdmi})}),
         {{"reserved_data_block", "Empty data block (reserved tag 0)"}, {"vendor_data_block", ""}},
         {"CTA data block collection has 1 zero byte at byte 132, read as empty blocks with the reserved tag 0; the "
          "blocks after them are still read."},
         {"after padding"}},
        {"zeros up to the timings are padding",
         with_extensions({cta_block({hdmi, Bytes{0x00, 0x00}})}),
         {{"vendor_data_block", ""}, {"padding", "Padding"}},
         {},
         {"zero byte", "after padding"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Json report = edid_report(c.bytes);
        for (const auto& [key, title] : c.sections)
            EXPECT_NE(find_in_report(report, key, title), nullptr) << key << " " << title;
        const auto found = messages(report);
        for (const std::string& expected : c.problems)
            EXPECT_NE(std::find(found.begin(), found.end(), expected), found.end()) << expected;
        // The parts are matched anywhere in a message, so even a differently worded problem about
        // padding or a zero clock fails the case.
        for (const std::string& part : c.absent)
            for (const std::string& message : found) EXPECT_EQ(message.find(part), std::string::npos) << message;
    }
    // The serial number text is shown as the base block shows it.
    const Json report = edid_report(cases[0].bytes);
    EXPECT_EQ(value(*find_in_report(report, "display_descriptor", "Descriptor 1: Serial number"), "serial_text"),
              "108NTHMBL353");
}

// A CTA timing whose clock is real but whose picture has no size is an error
// in any block, as in the base block.
TEST(EdidReport, ZeroSizeTimingsAreErrorsInCtaBlocksToo) {
    Bytes timing(18, 0);
    // 0x3A02 is 14850 units of 10 kHz, well above the 10 MHz limit. The timing is therefore taken
    // as real, and its missing width is an error of the timing itself.
    timing[0] = 0x02;  // 148.5 MHz
    timing[1] = 0x3A;
    timing[3] = 0x18;  // 24 blanking pixels, no active ones
    timing[5] = 0x38;  // 1080 lines
    timing[6] = 0x2D;
    timing[7] = 0x40;
    const Json report = edid_report(with_extensions({cta_block({}, timing)}));
    const auto found = messages(report);
    EXPECT_NE(std::find(found.begin(), found.end(), "Detailed timing at byte 132 has zero active dimensions."),
              found.end());
    EXPECT_FALSE(report.at("summary").at("valid").get<bool>());
    // The timing is still listed as a detailed timing, unlike one with a clock below 10 MHz, which
    // becomes an invalid_timing section.
    EXPECT_NE(find_in_report(report, "detailed_timing", "Detailed timing 1"), nullptr);
}

// A DisplayID 1.3 block with `blocks`, its section checksum and block checksum set.
Bytes displayid_block(const std::vector<Bytes>& blocks, std::uint8_t version = 0x13) {
    Bytes b(128, 0);
    b[0] = 0x70;
    b[1] = version;
    b[3] = 3;
    // The section header takes bytes 1 to 4 after the extension tag, so the data blocks start at
    // 5. The blocks and the section checksum behind them must end before byte 127.
    std::size_t pos = 5;
    for (const Bytes& block : blocks) {
        std::copy(block.begin(), block.end(), b.begin() + static_cast<std::ptrdiff_t>(pos));
        pos += block.size();
    }
    // The section's length counts the data blocks only, without its header or its checksum.
    b[2] = static_cast<std::uint8_t>(pos - 5);
    unsigned sum = 0;
    // The section checksum leaves out byte 0, the extension tag, and goes right behind the data.
    // With no blocks the sum is 0x13 + 0 + 3 + 0 = 22, so byte 5 becomes 234. It has to be set
    // before the block checksum, which covers it.
    for (std::size_t i = 1; i < pos; ++i) sum += b[i];
    b[pos] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    fix_checksum(b.data());
    return b;
}

// Three well-formed data blocks first have to give no problem at all. Then one changed byte has to
// give exactly two.
TEST(EdidReport, DisplayIdBlocks) {
    // The length 16 covers everything after the three header bytes. The serial number is stored
    // lowest byte first, 0x12345678 = 305419896, the year 21 counts from 2000, and 4 is the length
    // of the name behind it.
    const Bytes product = {0x00, 0x00, 16, 'D', 'E', 'L', 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 10, 21, 4, 'T', 'E', 'S', 'T'};
    // Counts and sizes are stored minus one: 0x10 is 1 + 1 tiles across and 0 + 1 down, and 0x0EFF
    // + 1 = 3840. The location is not shifted, so the second 0x10 reads as 1, 0. Bit 7 of 0x81 is
    // the single enclosure.
    const Bytes tiled = {0x12, 0x00, 22, 0x81, 0x10, 0x10, 0x00, 0xFF, 0x0E, 0x6F, 0x08, 0, 0, 0, 0, 0,
                         'D',  'E',  'L', 0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
    // Type VII: 594 MHz in kHz units minus one, preferred, 16:9, 3840x2160 with 560 and 90 blanking.
    const std::uint32_t clock = 594000 - 1;
    const Bytes type7 = {0x22, 0x00, 20,
                         static_cast<std::uint8_t>(clock & 0xFF), static_cast<std::uint8_t>((clock >> 8) & 0xFF),
                         static_cast<std::uint8_t>(clock >> 16), 0x84,
                         0xFF, 0x0E, 0x2F, 0x02, 0xAF, 0x80, 0x57, 0x00,
                         0x6F, 0x08, 0x59, 0x00, 0x07, 0x80, 0x09, 0x00};
    const Json report = edid_report(with_extensions({displayid_block({product, tiled, type7})}));
    EXPECT_TRUE(report.at("problems").empty()) << json_text(report.at("problems"));

    const Json* id = find_in_report(report, "displayid_data_block", "Product identification");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(value(*id, "vendor"), "DEL");
    EXPECT_EQ(value(*id, "serial_number"), 305419896);
    EXPECT_EQ(value(*id, "year"), 2021);
    EXPECT_EQ(value(*id, "name"), "TEST");

    const Json* tile = find_in_report(report, "displayid_data_block", "Tiled display");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(value(*tile, "tiles"), "2 x 1");
    EXPECT_EQ(value(*tile, "location"), "1, 0");
    EXPECT_EQ(value(*tile, "tile_size"), "3840x2160");
    EXPECT_EQ(value(*tile, "single_enclosure"), true);

    const Json* timing = find_in_report(report, "detailed_timing", "Timing 1");
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(value(*timing, "mode"),
              read_json(R"({"width": 3840, "height": 2160, "refresh_hz": 60.0, "interlaced": false})"));
    EXPECT_EQ(value(*timing, "pixel_clock"), 594.0);
    EXPECT_EQ(value(*timing, "preferred"), true);
    EXPECT_EQ(value(*timing, "aspect"), "16:9");
    EXPECT_EQ(value(*timing, "horizontal_sync_polarity"), "positive");
    // The porch is what blanking leaves over: 560 - 176 - 88 = 296. The front porch field is
    // 0x80AF, whose top bit is the positive sync polarity and whose rest is 175 + 1.
    EXPECT_EQ(value(*timing, "horizontal_back_porch"), 296);

    Bytes broken = with_extensions({displayid_block({product})});
    // Byte 10 of the extension is the third vendor letter, after five header bytes of the section
    // and three of the data block. Neither checksum is set again, so both sums come out as 1.
    broken[128 + 10] = 'M';  // 'L' of the vendor id: both checksums are off by one
    const auto found = messages(edid_report(broken));
    // The whole list is compared, so the order counts as well: the section's message comes before
    // the block's.
    EXPECT_EQ(found, (std::vector<std::string>{"DisplayID section checksum in block 1 is invalid (sum modulo 256 = 1).",
                                               "Block 1 checksum is invalid (sum modulo 256 = 1)."}));
}

// Fields and the bytes they name, without the catch-all "Other bytes".
void named_bytes(const Json& section, std::vector<bool>& named, std::vector<std::string>& catch_all) {
    // Marks the bytes of each field of this section and then of the sections below it. Catch-all
    // keys are collected for the caller, which expects none. Derived fields have a null offset and
    // mark nothing. A range past the end of the EDID makes at() throw, which fails the test.
    for (const auto& [key, f] : section.at("fields").items()) {
        if (key.rfind("other_", 0) == 0) catch_all.push_back(key);
        if (f.at("offset").is_null()) continue;
        for (std::size_t i = 0; i < f.at("length").get<std::size_t>(); ++i)
            named.at(f.at("offset").get<std::size_t>() + i) = true;
    }
    for (const Json& child : section.at("sections")) named_bytes(child, named, catch_all);
}

TEST(EdidReport, EveryByteOfRarerPartsIsNamed) {
    Bytes edid = base_block(1);
    const Bytes white_points = {0, 0, 0, 0xFB, 0, 1, 0x55, 0x50, 0x54, 120, 0, 0, 0, 0, 0, 0x0A, 0x20, 0x20};
    const Bytes standard = {0, 0, 0, 0xFA, 0, 0xD1, 0xC0, 0x81, 0x80, 1, 1, 1, 1, 1, 1, 1, 1, 0x0A};
    const Bytes established = {0, 0, 0, 0xF7, 0, 10, 0xFF, 0, 0, 0, 0, 0xF0, 0, 0, 0, 0, 0, 0};
    // The descriptors replace the slots at 54, 72 and 90, and the fourth slot at 108 keeps the
    // demo panel's content. The preferred timing is lost with the first slot, which does not
    // matter here: only the naming of bytes is checked, not the problems.
    std::copy(white_points.begin(), white_points.end(), edid.begin() + 54);
    std::copy(standard.begin(), standard.end(), edid.begin() + 72);
    std::copy(established.begin(), established.end(), edid.begin() + 90);
    fix_checksum(edid.data());
    // The serial number is zero here and in the tile's identification below, and the tile's
    // enclosure bit is clear. Unset values like these must still be named by a field.
    const Bytes product = {0x00, 0x00, 16, 'D', 'E', 'L', 0x34, 0x12, 0, 0, 0, 0, 10, 21, 4, 'T', 'E', 'S', 'T'};
    const Bytes tiled = {0x12, 0x00, 22, 0x01, 0x10, 0x10, 0x00, 0xFF, 0x0E, 0x6F, 0x08, 0, 0, 0, 0, 0,
                         'D',  'E',  'L', 0x34, 0x12, 0, 0, 0, 0};
    const Bytes block = displayid_block({product, tiled});
    // The base block already declares one extension, so the block is appended by hand and the
    // edited slots are kept.
    edid.insert(edid.end(), block.begin(), block.end());
    const Json report = edid_report(edid);
    std::vector<bool> named(edid.size(), false);
    std::vector<std::string> catch_all;
    for (const Json& b : report.at("blocks")) named_bytes(b, named, catch_all);
    EXPECT_TRUE(catch_all.empty()) << catch_all.front();
    // This includes the padding, the reserved bytes and the checksums, so a part that is read but
    // not given a field shows up with its byte number.
    for (std::size_t i = 0; i < named.size(); ++i) EXPECT_TRUE(named[i]) << "byte " << i;
}

TEST(EdidReport, ManufacturerNamesFromThePnpList) {
    const PnpNames names = PnpNames::parse(
        "AAA\tAvolites Ltd\r\nDEL\tDell Inc.\nDEL\tSecond entry\nxyz\tlower case\nABCD\ttoo long\nQQQ\t\n\nBNQ\tBenQ  \n");
    // AAA, DEL and BNQ remain. The lower-case and four-letter codes and the empty name are
    // dropped, and the second DEL line does not replace the first.
    EXPECT_EQ(names.size(), 3u);
    // The carriage return of a CRLF line is not part of the name, nor are the trailing blanks
    // after BenQ.
    EXPECT_EQ(names.find("AAA"), "Avolites Ltd");
    EXPECT_EQ(names.find("DEL"), "Dell Inc.");
    EXPECT_EQ(names.find("BNQ"), "BenQ");
    EXPECT_EQ(names.find("QQQ"), std::nullopt);
    // The lower-case line is dropped, not converted, so its upper-case form finds nothing.
    EXPECT_EQ(names.find("XYZ"), std::nullopt);

    test::TempDir dir;
    // A file that cannot be read gives an empty list and no exception.
    EXPECT_EQ(PnpNames::load(dir.path() / "missing").size(), 0u);
    // Only the first MAX_PNP_IDS_BYTES are read.
    std::ofstream(dir.path() / "big") << std::string(MAX_PNP_IDS_BYTES, '\n') << "ZZZ\tToo far\n";
    EXPECT_EQ(PnpNames::load(dir.path() / "big").find("ZZZ"), std::nullopt);
}

TEST(EdidReport, TextFormForPeople) {
    Bytes broken = make_edid();
    // Raising the checksum byte by one makes the sum 1 modulo 256. The cast wraps 255 to 0, which
    // gives the same remainder.
    broken[127] = static_cast<std::uint8_t>(broken[127] + 1);
    const std::string text = edid_report_text(edid_report(broken));
    for (const char* expected : {"EDID: 128 bytes\n", "  Name: Studio Panel\n", "Block 0: base EDID (bytes 0-127)\n",
                                 "    Serial number: 10247\n", "    Display name: Studio Panel\n",
                                 "Problems:\n  error at byte 127: Block 0 checksum is invalid (sum modulo 256 = 1).\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n---\n" << text;
}

// The report's text written as it is read (what corvane-edid prints) is the
// tree's text on input of every kind: malformed lengths, each block type, and
// texts that need escaping (quotes, backslashes, control bytes, DEL, bytes
// above 0x7F) in descriptors and in the manufacturer name.
TEST(EdidReport, WrittenTextIsTheTreesText) {
    Bytes header(100, 0);
    std::copy(HEADER.begin(), HEADER.end(), header.begin());
    Bytes odd = base_block(0);
    odd.push_back(1);
    Bytes oversized(33024, 0);
    std::copy(HEADER.begin(), HEADER.end(), oversized.begin());
    oversized[126] = 0xFF;
    Bytes texts = base_block(0);
    const Bytes name = descriptor(0xFC, std::string("Q\"\\\x01\x7F\x09\xFF\xC3\xA9", 8));
    // The name goes into the slot at byte 90, before the checksum is set below.
    std::copy(name.begin(), name.end(), texts.begin() + 90);
    // The manufacturer is three letters of five bits each: 0x0443 is 00001 00010 00011, or A, B,
    // C. It has to match the entry in `names` below, so that the escaped name reaches the report.
    texts[8] = 0x04;  // "ABC"
    texts[9] = 0x43;
    fix_checksum(texts.data());
    Bytes unknown(128, 0x5C);
    unknown[0] = 0x40;
    fix_checksum(unknown.data());
    Bytes map(128, 0);
    map[0] = 0xF0;
    map[1] = 0x02;
    fix_checksum(map.data());
    const Bytes audio = data_block(1, {0x09, 0x07, 0x07});
    const Bytes video = data_block(2, {0x90, 0x04, 0x03});
    const Bytes speakers = data_block(4, {0x01, 0x00, 0x00});
    const Bytes hdmi = data_block(3, {0x03, 0x0C, 0x00, 0x10, 0x00});
    const Bytes padding_past = data_block(2, {0x10, 0x04, 0x03});
    Bytes past = with_extensions({cta_block({audio, padding_past})});
    // The collection now ends at byte 6, while its first block starts at byte 4 and needs four
    // bytes. The boundary cuts through that block, and the bytes behind it fall into the timing
    // area.
    past[128 + 2] = 6;
    fix_checksum(past.data() + 128);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"truncated", header},
        {"trailing byte", odd},
        {"258 blocks", oversized},
        {"texts to escape", texts},
        {"CTA blocks", with_extensions({cta_block({video, audio, speakers, hdmi}, descriptor(0xFC, "TV"))})},
        {"data block past its collection", past},
        {"DisplayID, unknown and block map", with_extensions({displayid_block({}), unknown, map})},
    };
    const PnpNames names = PnpNames::parse("ABC\t\xC3\x89" "cran \xF0\x9F\x98\x80 \"Q\"\n");
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // Each input runs without a list and with one. The cast gives both entries the same type,
        // which the braced list needs.
        for (const PnpNames* list : {static_cast<const PnpNames*>(nullptr), &names}) {
            EdidReportOptions options;
            options.names = list;
            // Starting with a character in the string shows that the report is appended and what
            // was there before is kept.
            std::string written = "[";
            append_edid_report_json(written, bytes.data(), bytes.size(), options);
            EXPECT_EQ(written, "[" + json_text(edid_report(bytes, options)));
        }
    }
    std::string none;
    // A null pointer with a nonzero length has to give the same report in both forms.
    append_edid_report_json(none, nullptr, 10);
    EXPECT_EQ(none, json_text(edid_report(nullptr, 10)));
}

// Sections written as text escape what the tree's text escapes (including
// invalid UTF-8 and characters beyond the BMP), and a repeated field key
// replaces its field in place, as in the tree.
TEST(EdidReport, SectionTextMatchesItsTree) {
    // Runs the same calls on both sections, so a difference in the output can only come from how
    // each one stores them. A new kind of field belongs in here to be compared.
    const auto fill = [](edid_report_detail::Section& s) {
        s.text("first", "First", "plain", 0, 1);
        s.number("second", "Rate", 59.94, "cd/m\xC2\xB2", 1, 2);
        // The label has a character beyond the BMP, a two-byte sequence broken by a parenthesis
        // and a three-byte sequence cut short. The value mixes control bytes with and without a
        // short escape.
        s.text("odd", "Label \xF0\x9F\x98\x80 \xC3( \xE2\x82", "\x01\x1F\x7F \"\\ \b\f\n\r\t", 3, 1);
        s.flag("third", "Flag", true, 3, 1);
        // This replacement is longer than the text it replaces, and the one for "second" further
        // down is shorter. Fields written after them have to survive a move in either direction.
        s.text("first", "Replaced", "a longer text than before, in the first place", 0, 2);
        s.derived("fourth", "Derived", 1.0 / 3.0, nullptr);
        s.text("second", "Short", "", 4, 1);
        // Every kind of value a field takes, written without its tree.
        const std::vector<std::string> texts{"a", "", "\xC3\xA9 \"b\""};
        const std::string_view views[] = {"x", "y \xF0\x9F\x98\x80"};
        // 32.0 has to keep its decimal, 44.1 must not grow extra digits, and 1e21 is written with
        // an exponent.
        const double reals[] = {32.0, 44.1, 1e21};
        const int integers[] = {-16, 0, 24};
        const std::uint8_t bytes[] = {0x00, 0xAB, 0xFF};
        s.field("object", "Object",
                {{"unsigned", std::uint16_t{1920}},
                 {"signed", -7},
                 {"real", 59.94},
                 {"whole_real", 60.0},
                 {"flag", false},
                 {"text", "16:9 \xE2\x80\x9C"},
                 {"none", nullptr},
                 {"list", texts}},
                nullptr, "an object", std::nullopt, 0);
        s.field("empty_object", "Empty object", std::span<const edid_report_detail::Member>(), nullptr, "", 4, 1);
        s.list("texts", "Texts", texts, 4, 1);
        s.list("views", "Views", std::span<const std::string_view>(views), 4, 1);
        s.list("no_views", "No views", std::span<const std::string_view>(), 4, 1, "nothing");
        s.field("reals", "Reals", std::span<const double>(reals), "kHz", "32, 44.1 kHz", 4, 1);
        s.field("integers", "Integers", std::span<const int>(integers), "bits", "", 4, 1);
        s.field("no_integers", "No integers", std::span<const int>(), nullptr, "none", 4, 1);
        s.field("tree", "Tree", Json::parse(R"({"a": [1, 2.5, "c"], "b": {}})"), nullptr, "a tree", 4, 1);
        // The largest unsigned 64-bit value does not fit a signed integer and would lose digits as
        // a double.
        s.field("big", "Big", std::uint64_t{18446744073709551615u}, nullptr, "big", 4, 1);
        s.raw("raw", "Raw", bytes, sizeof bytes, 4);
        s.raw("no_raw", "No raw", bytes, 0, 4);
        // The value rounds to negative zero. It stays -0.0 as a number, but the text for people is
        // "0 Hz" without the sign.
        s.number("rounded", "Rounded", -0.0001, "Hz", 4, 1);
        s.integer("unitless", "Unitless", 42, nullptr, 4, 1);
        edid_report_detail::Section child("child", "Child \xFF", 5, 1);
        child.integer("n", "N", -3, "bytes", 5, 1);
        s.add(std::move(child));
        // The title is changed after the fields and a child are in place, so the written form must
        // still be able to replace it.
        s.set_title("Retitled \xE2\x80\x9C");
    };
    edid_report_detail::Section tree("key", "Title", 0, 6, "Why \"it\" matters.");
    fill(tree);
    const std::string expected = json_text(tree.take_block(3, 0x70u));
    std::string written;
    {
        // The guard comes before the section and lives until its text has been taken, and the
        // child made inside fill() falls in the same span. The tree above is built outside this
        // scope.
        const edid_report_detail::TextSections as_text;
        edid_report_detail::Section text("key", "Title", 0, 6, "Why \"it\" matters.");
        fill(text);
        text.take_block_text(written, 3, 0x70u);
    }
    EXPECT_EQ(written, expected);
    // Equal outputs could still both be wrong, so this and the list below check fixed pieces of
    // the expected text.
    EXPECT_NE(expected.find("\"first\": {\"label\": \"Replaced\""), std::string::npos);
    // The values are what the tree holds: integers stay integers, lists keep their order.
    for (const char* part :
         {"\"value\": {\"unsigned\": 1920, \"signed\": -7, \"real\": 59.94, \"whole_real\": 60.0, \"flag\": false, "
          "\"text\": \"16:9 \\u201c\", \"none\": null, \"list\": [\"a\", \"\", \"\\u00e9 \\\"b\\\"\"]}",
          "\"value\": {}", "\"value\": [\"x\", \"y \\ud83d\\ude00\"]", "\"text\": \"nothing\"",
          "\"value\": [32.0, 44.1, 1e+21]", "\"value\": [-16, 0, 24]", "\"value\": []",
          "\"value\": {\"a\": [1, 2.5, \"c\"], \"b\": {}}", "\"value\": 18446744073709551615",
          "\"value\": \"00abff\", \"unit\": null, \"text\": \"00 ab ff\"", "\"text\": \"none\", \"offset\": 4, \"length\": 0",
          "\"value\": -0.0, \"unit\": \"Hz\", \"text\": \"0 Hz\"", "\"value\": 42, \"unit\": null, \"text\": \"42\""})
        EXPECT_NE(expected.find(part), std::string::npos) << part;
    // The replaced first field keeps its place ahead of "third" instead of moving to the end.
    EXPECT_LT(expected.find("\"first\""), expected.find("\"third\""));
}

}  // namespace
}  // namespace corvane
