// The EDID report of a DisplayID extension block (versions 1.x and 2.x): the
// section header, product identification, display parameters, type I and
// type VII detailed timings, tiled display topology, serial and text blocks,
// the other blocks by name, and both checksums.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "edid_bytes.h"
#include "edid_report_build.h"
#include "util/value_text.h"

namespace corvane::edid_report_detail {

using namespace edid_bytes;

namespace {

// Turns one 128-byte extension block into a tree of Section nodes, reporting malformed input
// through the Context as it goes and still showing the raw bytes it cannot decode. displayid_block
// is the entry: it adds the header fields, works out where the section ends, walks the data
// blocks, then adds the section checksum and the block checksum, so the report follows byte order.
// The walk checks that a data block fits before data_block picks a decoder by tag, and the
// decoders then check their own minimum payload length. Two kinds of position run side by side:
// indexes into the block for reading bytes, and offsets into the whole EDID for the report. This
// struct carries what the decoders share: the context, the block number for messages, and whether
// the 2.x reading applies.
struct DisplayId {
    Context& ctx;
    std::size_t block;
    bool v2;
};

// Both tag numberings sit in one table, so the lookup does not depend on the section's version,
// and several names appear twice (0x00 and 0x20, for instance). A tag without an entry gives
// nullptr, which data_block must test before building a title; it then shows the tag in hex.
const char* block_name(unsigned tag) {
    switch (tag) {
        case 0x00: return "Product identification";
        case 0x01: return "Display parameters";
        case 0x02: return "Colour characteristics";
        case 0x03: return "Type I detailed timings";
        case 0x04: return "Type II detailed timings";
        case 0x05: return "Type III short timings";
        case 0x06: return "Type IV DMT timings";
        case 0x07: return "VESA timings";
        case 0x08: return "CTA timings";
        case 0x09: return "Video timing range";
        case 0x0A: return "Product serial number";
        case 0x0B: return "Text";
        case 0x0C: return "Display device data";
        case 0x0D: return "Interface power sequencing";
        case 0x0E: return "Transfer characteristics";
        case 0x0F: return "Display interface";
        case 0x10: return "Stereo display interface";
        case 0x11: return "Type V short timings";
        case 0x12: return "Tiled display topology";
        case 0x13: return "Type VI detailed timings";
        case 0x20: return "Product identification";
        case 0x21: return "Display parameters";
        case 0x22: return "Type VII detailed timings";
        case 0x23: return "Type VIII enumerated timings";
        case 0x24: return "Type IX formula timings";
        case 0x25: return "Dynamic video timing range limits";
        case 0x26: return "Display interface features";
        case 0x27: return "Stereo display interface";
        case 0x28: return "Tiled display topology";
        case 0x29: return "Container id";
        case 0x2A: return "Type X formula timings";
        case 0x2B: return "Adaptive-Sync";
        case 0x2C: return "ARVR HMD";
        case 0x2D: return "ARVR layer";
        case 0x7E: return "Vendor-specific";
        case 0x7F: return "Vendor-specific";
        case 0x81: return "CTA-861 data";
        default: return nullptr;
    }
}

// Indexed by the low four bits of a timing's byte 3. Those bits reach 15 but the table stops at 7,
// so timing_section tests the value before indexing.
constexpr const char* ASPECTS[] = {"1:1", "5:4", "4:3", "15:9", "16:9", "16:10", "64:27", "256:135"};

// A 20-byte type I (10 kHz clock units) or type VII (1 kHz units) timing.
Section timing_section(const std::uint8_t* d, std::size_t o, bool kilohertz, unsigned index) {
    // The clock is stored minus one. For type I, a stored 14849 gives 14850 * 10000 = 148500000
    // Hz; type VII stores 148499 for the same clock. The 64-bit cast comes before the
    // multiplication because the largest stored value times either unit exceeds 32 bits.
    const std::uint64_t clock_hz = (static_cast<std::uint64_t>(le24(d)) + 1) * (kilohertz ? 1000 : 10000);
    const unsigned h_active = le16(d + 4) + 1, h_blank = le16(d + 6) + 1;
    // Bit 15 of the front porch word is the sync polarity, so it is masked off here and read
    // separately from the high byte, d[9]. The vertical pair uses d[17] the same way. Sizes and
    // widths are stored minus one, like the clock.
    const unsigned h_front = (le16(d + 8) & 0x7FFF) + 1, h_sync = le16(d + 10) + 1;
    const unsigned v_active = le16(d + 12) + 1, v_blank = le16(d + 14) + 1;
    const unsigned v_front = (le16(d + 16) & 0x7FFF) + 1, v_sync = le16(d + 18) + 1;
    const bool interlaced = (d[3] & 0x10) != 0;
    const bool preferred = (d[3] & 0x80) != 0;
    // Clock divided by total pixels per frame, or per field when interlaced: 148500000 / (2200 *
    // 1125) = 60 Hz. The stored-minus-one encoding makes both totals at least 2, so the divisor
    // cannot be zero. The horizontal total becomes a double before the multiplication, since large
    // totals would overflow 32-bit arithmetic.
    const double refresh =
        static_cast<double>(clock_hz) / (static_cast<double>(h_active + h_blank) * (v_active + v_blank));
    // An interlaced timing stores the lines of one field, so 540 stored lines are presented as
    // height 1080. The refresh value is not halved to match; it stays the field rate and is
    // labelled that way further down.
    const unsigned height = interlaced ? v_active * 2 : v_active;
    const std::string mode = mode_text(h_active, height, interlaced, round_places(refresh, 3));
    Section s("detailed_timing", "Timing " + std::to_string(index) + ": " + mode + (preferred ? " (preferred)" : ""), o,
              20);
    Json summary = Json::object();
    append_member(summary, "width", h_active);
    append_member(summary, "height", height);
    append_member(summary, "refresh_hz", round_places(refresh, 3));
    append_member(summary, "interlaced", interlaced);
    // The mode is put together from several stored values, so it is given no byte position of its
    // own. The back porches below are treated the same way.
    s.field("mode", "Mode", std::move(summary), nullptr, mode, std::nullopt, 0);
    s.number("pixel_clock", "Pixel clock", static_cast<double>(clock_hz) / 1e6, "MHz", o, 3);
    s.flag("preferred", "Preferred", preferred, o + 3, 1);
    static constexpr const char* STEREO[] = {"none", "stereo", "user action", "reserved"};
    // Masking to two bits keeps the index within the four entries.
    s.text("stereo", "3D stereo", STEREO[(d[3] >> 5) & 0x03], o + 3, 1);
    s.flag("interlaced", "Interlaced", interlaced, o + 3, 1);
    const unsigned aspect = d[3] & 0x0F;
    // Values 0 to 7 come from the table, 8 has a different meaning in the two timing types, and 9
    // to 15 are reserved.
    s.text("aspect", "Aspect ratio",
           aspect < 8 ? ASPECTS[aspect] : aspect == 8 ? (kilohertz ? "from the active size" : "undefined") : "reserved",
           o + 3, 1);
    s.integer("horizontal_active", "Horizontal active", h_active, "pixels", o + 4, 2);
    s.integer("horizontal_blanking", "Horizontal blanking", h_blank, "pixels", o + 6, 2);
    s.integer("horizontal_front_porch", "Horizontal front porch", h_front, "pixels", o + 8, 2);
    s.text("horizontal_sync_polarity", "Horizontal sync polarity", d[9] & 0x80 ? "positive" : "negative", o + 9, 1);
    s.integer("horizontal_sync_width", "Horizontal sync width", h_sync, "pixels", o + 10, 2);
    // The back porch is not stored; it is what remains of the blanking: 280 - 88 - 44 = 148
    // pixels. Nothing forces the stored parts to fit inside the blanking, so the result is kept
    // signed and inconsistent input shows up as a negative number.
    const long h_back = static_cast<long>(h_blank) - h_front - h_sync;
    s.field("horizontal_back_porch", "Horizontal back porch", h_back, "pixels", std::to_string(h_back) + " pixels",
            std::nullopt, 0);
    s.integer("vertical_active", "Vertical active", v_active, "lines", o + 12, 2);
    s.integer("vertical_blanking", "Vertical blanking", v_blank, "lines", o + 14, 2);
    s.integer("vertical_front_porch", "Vertical front porch", v_front, "lines", o + 16, 2);
    s.text("vertical_sync_polarity", "Vertical sync polarity", d[17] & 0x80 ? "positive" : "negative", o + 17, 1);
    s.integer("vertical_sync_width", "Vertical sync width", v_sync, "lines", o + 18, 2);
    const long v_back = static_cast<long>(v_blank) - v_front - v_sync;
    s.field("vertical_back_porch", "Vertical back porch", v_back, "lines", std::to_string(v_back) + " lines",
            std::nullopt, 0);
    s.derived("refresh_rate", interlaced ? "Field rate" : "Refresh rate", refresh, "Hz");
    s.derived("horizontal_frequency", "Horizontal frequency",
              static_cast<double>(clock_hz) / (h_active + h_blank) / 1000.0, "kHz");
    return s;
}

// Reads up to the first zero byte or the end of the field, whichever comes first. A byte outside
// printable ASCII becomes the UTF-8 replacement character, so the result is valid UTF-8 whatever
// the input. Trailing spaces are then dropped: the bytes 41 42 01 20 00 5A give "AB" followed by
// one replacement character. An empty field gives an empty string.
std::string ascii_text(const std::uint8_t* p, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (p[i] == 0) break;
        if (p[i] >= 0x20 && p[i] < 0x7F)
            text.push_back(static_cast<char>(p[i]));
        else
            text.append("\xEF\xBF\xBD");
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The same three bytes are read in two ways: as hex pairs such as 00-1A-2B for 2.x, or as three
// characters for 1.x. Callers must guarantee three readable bytes.
std::string vendor_id_text(const std::uint8_t* p, bool v2) {
    if (v2) {
        char text[16];
        std::snprintf(text, sizeof text, "%02X-%02X-%02X", p[0], p[1], p[2]);
        return text;
    }
    return ascii_text(p, 3);
}

// `p` and `at` both refer to the payload, one as a pointer and one as a report offset. The data
// block itself starts three bytes earlier, which is why the message subtracts 3.
void product_identification(DisplayId& id, Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    // The fixed part is 12 bytes: vendor 3, product code 2, serial 4, week 1, year 1 and name
    // length 1. Anything shorter is shown raw, as the reads below would run into the next block.
    if (length < 12) {
        id.ctx.error(id.block, at, "DisplayID product identification block at byte " + std::to_string(at - 3) +
                                       " is shorter than 12 bytes.");
        s.raw("data", "Data", p, length, at);
        return;
    }
    s.text("vendor", id.v2 ? "Manufacturer (OUI)" : "Manufacturer id", vendor_id_text(p, id.v2), at, 3);
    s.integer("product_code", "Product code", le16(p + 3), nullptr, at + 3, 2);
    const std::uint32_t serial = le32(p + 5);
    s.field("serial_number", "Serial number", serial, nullptr, serial == 0 ? "not used (0)" : std::to_string(serial),
            at + 5, 4);
    // Two week values are markers rather than weeks: 0 means none was given, and 255 turns the
    // year field into a model year, which also changes the label of the year below. The year byte
    // counts from 2000, so 24 reads as 2024.
    const unsigned week = p[9];
    if (week == 0)
        s.field("week", "Week of manufacture", nullptr, nullptr, "not given", at + 9, 1);
    else if (week == 255)
        s.field("week", "Week of manufacture", nullptr, nullptr, "none: the year is a model year", at + 9, 1);
    else
        s.integer("week", "Week of manufacture", week, nullptr, at + 9, 1);
    s.integer("year", week == 255 ? "Model year" : "Year of manufacture", p[10] + 2000, nullptr, at + 10, 1);
    const unsigned name_length = p[11];
    // The name length comes from the data and must be checked against the payload before the name
    // is read. With a 16-byte payload, a name length of 4 just fits and 5 is an error. The fields
    // already added stay in the report.
    if (12u + name_length > length) {
        id.ctx.error(id.block, at + 11, "DisplayID product name at byte " + std::to_string(at + 11) +
                                            " runs past its block.");
        return;
    }
    // The length byte belongs to the name.
    s.text("name", "Product name", ascii_text(p + 12, name_length), at + 11, 1 + name_length);
}

void display_parameters(Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    // The four 16-bit reads below need eight bytes. A shorter payload is shown raw without an
    // error, unlike in the product and tile decoders.
    if (length < 8) {
        s.raw("data", "Data (not decoded)", p, length, at);
        return;
    }
    s.number("image_width", "Image width", le16(p) / 10.0, "mm", at, 2, 1);
    s.number("image_height", "Image height", le16(p + 2) / 10.0, "mm", at + 2, 2, 1);
    s.integer("horizontal_pixels", "Horizontal pixels", le16(p + 4), "pixels", at + 4, 2);
    s.integer("vertical_pixels", "Vertical pixels", le16(p + 6), "pixels", at + 6, 2);
    if (length > 8) s.raw("more", "Further parameters (not decoded)", p + 8, length - 8, at + 8);
}

void tiled_topology(DisplayId& id, Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    // The last read is the four-byte serial at payload byte 18, so 22 bytes are needed.
    if (length < 22) {
        id.ctx.error(id.block, at, "DisplayID tiled display block at byte " + std::to_string(at - 3) +
                                       " is shorter than 22 bytes.");
        s.raw("data", "Data", p, length, at);
        return;
    }
    s.flag("single_enclosure", "All tiles in one enclosure", (p[0] & 0x80) != 0, at, 1);
    static constexpr const char* SINGLE[] = {"undefined", "shown at its tile location", "scaled to fit the display",
                                             "cloned to the other tiles"};
    // The field is three bits wide but the table has four entries, so values 4 to 7 must be caught
    // before indexing.
    const unsigned single = p[0] & 0x07;
    s.text("single_tile_behavior", "A lone tile's image is", single < 4 ? SINGLE[single] : "reserved", at, 1);
    // The counts are six bits wide and split: the low four bits sit in p[1], the top two in p[3].
    // They are stored minus one, giving 1 to 64. For example, p[1] = 0x10 with p[3] = 0 means 2
    // columns and 1 row, while p[1] = 0 with p[3] = 0x40 means 17 columns.
    const unsigned columns = (((p[3] >> 6) & 0x03u) << 4 | (p[1] >> 4)) + 1;
    const unsigned rows = (((p[3] >> 4) & 0x03u) << 4 | (p[1] & 0x0F)) + 1;
    // The location is split the same way, with its low bits in p[2], but it counts from zero, so
    // nothing is added: p[2] = 0x10 is column 1, row 0.
    const unsigned column = ((p[3] >> 2) & 0x03u) << 4 | (p[2] >> 4);
    const unsigned row = (p[3] & 0x03u) << 4 | (p[2] & 0x0F);
    // The byte ranges of the tile count and the location overlap on purpose, because p[3] holds
    // the top bits of both.
    s.text("tiles", "Tiles (columns x rows)", std::to_string(columns) + " x " + std::to_string(rows), at + 1, 3);
    s.text("location", "This tile (column, row)", std::to_string(column) + ", " + std::to_string(row), at + 2, 2);
    // Tile dimensions are stored minus one, so 1919 is shown as 1920.
    s.text("tile_size", "Tile size", std::to_string(le16(p + 4) + 1) + "x" + std::to_string(le16(p + 6) + 1), at + 4,
           4);
    // Bit 6 tells whether bezel data is given. The five bytes from 8 to 12 are present either way,
    // so both branches cover them and the vendor id stays at byte 13.
    if (p[0] & 0x40) {
        s.integer("bezel_multiplier", "Bezel pixel multiplier", p[8], nullptr, at + 8, 1);
        s.raw("bezel", "Bezel sizes (top, bottom, right, left)", p + 9, 4, at + 9);
    } else {
        s.raw("bezel", "Bezel information (not given)", p + 8, 5, at + 8);
    }
    s.text("vendor", id.v2 ? "Manufacturer (OUI)" : "Manufacturer id", vendor_id_text(p + 13, id.v2), at + 13, 3);
    s.integer("product_code", "Product code", le16(p + 16), nullptr, at + 16, 2);
    const std::uint32_t serial = le32(p + 18);
    s.field("serial_number", "Serial number", serial, nullptr, serial == 0 ? "not used (0)" : std::to_string(serial),
            at + 18, 4);
}

// Reads a three-byte header (tag, revision, payload length) and then the payload. The length is
// not checked here: the caller must already have established that header and payload lie inside
// the section. `pos` is relative to `b`, and `base` turns it into a report offset.
void data_block(DisplayId& id, Section& parent, const std::uint8_t* b, std::size_t pos, std::size_t base) {
    const unsigned tag = b[pos];
    const unsigned length = b[pos + 2];
    const std::size_t at = base + pos;
    const std::uint8_t* p = b + pos + 3;
    const char* name = block_name(tag);
    Section s("displayid_data_block", name != nullptr ? name : "Unknown data block (tag " + hex_byte(tag) + ")", at,
              3 + length);
    s.field("tag", "Block tag", tag, nullptr, hex_byte(tag), at, 1);
    s.integer("revision", "Block revision", b[pos + 1] & 0x07, nullptr, at + 1, 1);
    s.integer("length", "Payload length", length, "bytes", at + 2, 1);
    const std::size_t payload = at + 3;
    // The choice rests on the tag alone, so a 1.x tag inside a 2.x section, or the reverse, is
    // still decoded. The section's version only affects how the decoders show the manufacturer.
    switch (tag) {
        case 0x00:
        case 0x20: product_identification(id, s, p, length, payload); break;
        case 0x01:
        case 0x21: display_parameters(s, p, length, payload); break;
        case 0x03:
        case 0x22: {
            const bool v7 = tag == 0x22;
            // A wrong length is reported, but the whole timings in it are still decoded. A payload
            // of 50 bytes gives timings 1 and 2, and the last 10 bytes are left for the catch-all
            // after the switch.
            if (length % 20 != 0)
                id.ctx.error(id.block, at, "DisplayID timing block at byte " + std::to_string(at) +
                                               " is not a multiple of 20 bytes.");
            for (unsigned i = 0; i + 20 <= length; i += 20)
                s.add(timing_section(p + i, payload + i, v7, i / 20 + 1));
            break;
        }
        case 0x12:
        case 0x28: tiled_topology(id, s, p, length, payload); break;
        case 0x81: cta_data_blocks(id.ctx, id.block, p, length, payload, s); break;
        case 0x0A: s.text("serial_text", "Serial number text", ascii_text(p, length), payload, length); break;
        case 0x0B: s.text("text", "Text", ascii_text(p, length), payload, length); break;
        case 0x7E:
        case 0x7F:
            // The organisation id takes three bytes, so a shorter payload is shown raw as a whole.
            if (length >= 3) {
                char oui[16];
                std::snprintf(oui, sizeof oui, "%02X-%02X-%02X", p[0], p[1], p[2]);
                s.text("oui", "Organisation (OUI)", oui, payload, 3);
                s.raw("data", "Data (not decoded)", p + 3, length - 3, payload + 3);
            } else {
                s.raw("data", "Data (not decoded)", p, length, payload);
            }
            break;
        default: s.raw("data", "Data (not decoded)", p, length, payload); break;
    }
    const std::size_t end = payload + length;
    // Picks up payload bytes after the last one a decoder covered, so they still appear in the
    // report. A product block with a 20-byte payload and a 5-byte name ends at byte 17, leaving
    // three. The second condition keeps `from - payload` from wrapping around, as both are
    // unsigned. An empty payload adds nothing.
    if (s.covered_end() < end && s.covered_end() >= payload) {
        const std::size_t from = s.covered_end();
        s.raw("rest", "Further bytes (not decoded)", p + (from - payload), end - from, from);
    }
    parent.add(std::move(s));
}

// Bytes 0 to 4: the tag, the version, the section length, the product type
// (1.x) or primary use (2.x), and the extension count.
void section_header_fields(DisplayId& id, Section& s, const std::uint8_t* b, std::size_t o,
                           const std::string& version_text) {
    Context& ctx = id.ctx;
    const std::size_t block = id.block;
    const unsigned version = b[1];
    s.field("tag", "Block tag", b[0], nullptr, "0x70 (DisplayID)", o, 1);
    s.text("version", "DisplayID version", version_text, o + 1, 1);
    // An unexpected major version brings only a warning, and decoding goes on. Because the 2.x
    // reading is chosen for major version 2 and above, a 3.x section is read like 2.x and a 0.x
    // section like 1.x.
    if ((version >> 4) != 1 && (version >> 4) != 2)
        ctx.warning(block, o + 1, "DisplayID version " + version_text + " is not 1.x or 2.x.");
    const unsigned length = b[2];
    s.integer("section_length", "Section payload", length, "bytes", o + 2, 1);
    if (id.v2) {
        static constexpr const char* USES[] = {"same as the base section", "test structure", "generic display",
                                               "television", "desktop productivity", "desktop gaming", "presentation",
                                               "virtual reality", "augmented reality"};
        const unsigned use = b[3];
        // The use comes straight from a data byte, so it is compared with the table size before
        // indexing; larger values are shown as numbers.
        s.text("primary_use", "Primary use", use < 9 ? USES[use] : "reserved value " + std::to_string(use), o + 3, 1);
    } else {
        static constexpr const char* TYPES[] = {"extension section", "test structure", "display panel or other",
                                                "standalone display", "television receiver", "repeater or translator",
                                                "direct-drive monitor"};
        const unsigned type = b[3];
        s.text("product_type", "Product type", type < 7 ? TYPES[type] : "reserved value " + std::to_string(type), o + 3,
               1);
    }
    s.integer("extension_count", "DisplayID extension count", b[4], nullptr, o + 4, 1);
}

// The data blocks of the section from byte 5 up to `end`, then padding or
// whatever does not make a whole block.
void section_data_blocks(DisplayId& id, Section& s, const std::uint8_t* b, std::size_t o, std::size_t end) {
    Context& ctx = id.ctx;
    const std::size_t block = id.block;
    std::size_t pos = 5;
    // Each pass either stops or moves on by at least the three header bytes, so the loop ends even
    // when the payload lengths are zero.
    while (pos < end) {
        // One or two remaining bytes cannot hold a header. This test must come first, because the
        // code below reads b[pos + 2].
        if (pos + 3 > end) {
            Section rest("padding", "Trailing bytes", o + pos, end - pos, nullptr);
            rest.raw("data", "Bytes", b + pos, end - pos, o + pos);
            s.add(std::move(rest));
            break;
        }
        // Three zero bytes could also be an empty product identification block with tag 0. They
        // count as padding only if everything up to the section end is zero too; otherwise they
        // are handled as a block and the walk moves on by three.
        if (b[pos] == 0 && b[pos + 1] == 0 && b[pos + 2] == 0 &&
            std::all_of(b + pos, b + end, [](std::uint8_t x) { return x == 0; })) {
            Section pad("padding", "Padding", o + pos, end - pos, nullptr);
            pad.raw("data", "Padding bytes", b + pos, end - pos, o + pos);
            s.add(std::move(pad));
            break;
        }
        const unsigned block_length = b[pos + 2];
        // With `pos` 100, a payload of 30 and `end` 126, the block would end at 133. The walk
        // stops here, since a wrong length leaves no way to tell where the next block begins; the
        // remaining bytes are shown raw.
        if (pos + 3 + block_length > end) {
            ctx.error(block, o + pos, "DisplayID data block at byte " + std::to_string(o + pos) +
                                          " runs past the end of its section.");
            Section bad("invalid_data_block", "Data block running past the section", o + pos, end - pos, nullptr);
            bad.raw("data", "Data (not decoded)", b + pos, end - pos, o + pos);
            s.add(std::move(bad));
            break;
        }
        data_block(id, s, b, pos, o);
        pos += 3 + block_length;
    }
}

// The section checksum right after a section of `length` bytes, and the
// padding between it and the block checksum.
void section_checksum(Context& ctx, Section& s, const std::uint8_t* b, std::size_t block, unsigned length) {
    const std::size_t o = block * BLOCK;
    const std::size_t at = 5 + length;
    unsigned sum = 0;
    // The sum starts at byte 1, leaving out the extension tag, and includes the checksum byte
    // itself, so a valid section gives 0. The caller must ensure that `at` is at most 126, as byte
    // 127 belongs to the block checksum.
    for (std::size_t i = 1; i <= at; ++i) sum += b[i];
    sum &= 0xFF;
    Section part("section_checksum", "Section checksum", o + at, 1,
                 "Makes the DisplayID section, from its version byte on, sum to 0 modulo 256.");
    part.field("section_checksum", "Section checksum", b[at], nullptr,
               hex_byte(b[at]) + (sum == 0 ? " (valid)" : " (invalid)"), o + at, 1);
    s.add(std::move(part));
    if (sum != 0)
        ctx.error(block, o + at, "DisplayID section checksum in block " + std::to_string(block) +
                                     " is invalid (sum modulo 256 = " + std::to_string(sum) + ").");
    // The gap runs from the byte after this checksum to byte 126. A length of 100 puts the
    // checksum at 105 and leaves 21 bytes; a length of 121 puts it at 126 and leaves none, so no
    // padding section is added.
    if (at + 1 < 127) {
        Section pad("padding", "Padding", o + at + 1, 126 - at, nullptr);
        pad.raw("data", "Padding bytes", b + at + 1, 126 - at, o + at + 1);
        s.add(std::move(pad));
    }
}

}  // namespace

// The caller must pass a block that lies wholly inside the context's data, since its bytes are
// read without a bounds check. `b` points at the block for reading, while `o` is the same place as
// an offset for the report.
Section displayid_block(Context& ctx, std::size_t block) {
    const std::uint8_t* b = ctx.data + block * BLOCK;
    const std::size_t o = block * BLOCK;
    const unsigned version = b[1];
    // The high nibble of the version byte is the major version and the low nibble the minor: 0x12
    // is shown as 1.2 and 0x20 as 2.0.
    DisplayId id{ctx, block, (version >> 4) >= 2};
    const std::string version_text = std::to_string(version >> 4) + "." + std::to_string(version & 0x0F);
    Section s("displayid", "Block " + std::to_string(block) + ": DisplayID " + version_text + " extension", o, BLOCK,
              "DisplayID, VESA's successor to EDID, carried in an extension block: further timings, tiling and "
              "product data.");
    section_header_fields(id, s, b, o, version_text);
    const unsigned length = b[2];

    // The section (bytes 1 to 4 + length) and its checksum byte must fit
    // before the block checksum at 127.
    std::size_t end = 5 + length;
    // A length of 121 gives an end of 126, which leaves exactly that byte for the section
    // checksum. From 122 on there is no room for it.
    if (end > 126) {
        ctx.error(block, o + 2, "DisplayID section in block " + std::to_string(block) + " declares " +
                                    std::to_string(length) + " bytes, more than the block holds.");
        // No room for a section checksum: everything up to the block checksum is section.
        end = 127;
    }
    section_data_blocks(id, s, b, o, end);
    // The test uses the declared length rather than `end`, which may have been cut to 127 above.
    // It holds exactly when the length error was not raised, and it keeps the checksum position
    // within the block.
    if (5 + length <= 126) section_checksum(ctx, s, b, block, length);
    checksum_field(ctx, s, block);
    return s;
}

}  // namespace corvane::edid_report_detail
