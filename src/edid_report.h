// The EDID report: everything a careful reader wants to know about an EDID,
// as a tree of sections and fields with units, each field naming the bytes it
// comes from. It reads far more than parse_edid (the base block in full,
// CTA-861, DisplayID 1.x and 2.x, block maps) and leaves parse_edid's tree
// alone. Like parse_edid it never throws on malformed bytes: problems are
// listed, decoding goes as far as the bytes allow, and the bytes stay the
// caller's. Manufacturer names come from Debian's hwdata list when installed.
//
// Report shape (JSON; keys in this order, every key always present):
//
//   {"format": "corvane-edid-report", "version": 1,
//    "byte_length": N, "block_count": whole 128-byte blocks,
//    "summary": {...},              plain facts for lists and headings (below)
//    "blocks": [Section, ...],      one per whole block, at most 256
//    "problems": [Problem, ...]}    in the order found
//
//   summary: "manufacturer" (three letters or null), "manufacturer_name"
//   (text or null), "product_code" (integer or null), "serial_number"
//   (integer or null; null also when 0, which means "not used"),
//   "serial_text", "name" (text or null), "manufactured" (text or null, such
//   as "week 18 of 2024" or "model year 2021"), "edid_version" (text or
//   null), "screen_size" (text or null, "60 x 34 cm"), "diagonal_in" (real
//   or null), "preferred_timing" (text or null, "1920x1080 at 60 Hz"),
//   "extensions" (list of block titles), "valid" (false when any problem has
//   severity "error").
//
//   Section: {"key": machine name: "base", "cta", "displayid", "vtb",
//                    "block_map", "unknown" for blocks; within them for example
//                    "vendor_product", "basic_display", "color",
//                    "detailed_timing", "display_descriptor" (in the base
//                    block and in a CTA block's timing area alike),
//                    "unused_descriptor", "invalid_timing" (a clock below
//                    10 MHz), "video_data_block", "audio_data_block",
//                    "short_audio_descriptor", "vendor_data_block",
//                    "extended_data_block", "reserved_data_block",
//                    "displayid_data_block", "padding", "checksum",
//             "title": plain-language heading,
//             "explanation": one or two sentences on what it is, or null,
//             "offset": first byte, counted from the start of the whole EDID,
//             "length": bytes covered (0 for a section made of derived facts),
//             "fields": {key: Field, ...}   in reading order,
//             "sections": [Section, ...]}   nested parts (data blocks, descriptors,
//                                            audio descriptors, timings)
//   Top-level sections (the blocks) also carry "block" (index, 0 for the base
//   block) and "tag" (byte 0 of the block; null for the base block) after
//   "key".
//
//   Field:   {"label": plain-language name,
//             "value": the machine value: integer, real, text, boolean, null,
//                      a list of texts or numbers, or an object of named facts
//                      (a VIC: vic, width, height, refresh_hz, interlaced,
//                      aspect, native; a timing "mode": width, height,
//                      refresh_hz, interlaced; a standard timing: width,
//                      height, refresh_hz, aspect); undecoded bytes are
//                      lowercase hexadecimal text,
//             "unit": unit of the value or of each number in it ("Hz", "kHz",
//                     "MHz", "cm", "mm", "in", "cd/m²", "bits", "ms",
//                     "kbit/s", "pixels", "lines", "channels", "bytes"), or null,
//             "text": the value as people read it, unit included,
//             "offset": first byte it is read from (whole-EDID position), or
//                       null for a derived fact (a refresh rate, a back porch),
//             "length": number of bytes from offset (0 with a null offset)}
//   Fields are keyed by stable machine names within their section (for
//   example "serial_number", "svd_3", "max_luminance"); bytes that no decoder
//   names are gathered in "other_<offset>" fields ("Other bytes"), so every
//   byte of every whole block is named by at least one field. Several fields
//   may name the same byte (flags packed into one byte, or a value whose high
//   bits sit in a shared byte); the hex view lists each of them for that byte.
//
//   Problem: {"severity": "error" or "warning",
//             "block": block index or null, "offset": byte position or null,
//             "message": text}
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/encoding.h"
#include "util/json.h"

namespace corvane {

// Default location of Debian's PNP id list (package hwdata).
inline constexpr const char* PNP_IDS_PATH = "/usr/share/hwdata/pnp.ids";
// The list is read only up to this size; a longer file is read up to here.
inline constexpr std::size_t MAX_PNP_IDS_BYTES = 1u << 20;

// Manufacturer names by three-letter PNP id.
class PnpNames {
public:
    PnpNames() = default;
    // Lines "ABC<TAB>Name"; other lines are skipped. A missing or unreadable
    // file gives an empty list. At most MAX_PNP_IDS_BYTES are read.
    static PnpNames load(const std::filesystem::path& path);
    static PnpNames parse(std::string_view text);
    // The installed list, read once on first use (thread-safe).
    static const PnpNames& installed();

    std::optional<std::string> find(std::string_view id) const;
    // The same name in the list's own text; empty when the id is not listed
    // (names are never empty). Valid while the list lives.
    std::string_view name_of(std::string_view id) const;
    std::size_t size() const { return names_.size(); }

private:
    struct Entry {
        char id[3];
        std::uint32_t offset;  // of the name in text_
        std::uint32_t length;
    };
    std::string text_;
    // Sorted by id (the list is sorted already; checked, not assumed), first
    // entry of an id only; searched by binary search.
    std::vector<Entry> names_;
};

struct EdidReportOptions {
    // Where manufacturer names come from; null means PnpNames::installed().
    const PnpNames* names = nullptr;
};

Json edid_report(const std::uint8_t* data, std::size_t size, const EdidReportOptions& options = {});
inline Json edid_report(const Bytes& bytes, const EdidReportOptions& options = {}) {
    return edid_report(bytes.data(), bytes.size(), options);
}

// Appends json_text(edid_report(...)) to `out`, byte for byte, written as the
// report is read without building its tree (what corvane-edid writes per file).
void append_edid_report_json(std::string& out, const std::uint8_t* data, std::size_t size,
                             const EdidReportOptions& options = {});

// The report as indented text for people: block titles, section titles,
// "Label: text" lines, then the problems.
std::string edid_report_text(const Json& report);

}  // namespace corvane
