/*
 * Decodes EDID bytes, or their hexadecimal text, into a DecodedEdid and writes that result as
 * JSON. Each decode_edid overload resets the result and hands over to decode_into, which hashes
 * and checks the input and, from 128 bytes on, reads the base block and its extensions. Problems
 * are recorded as codes with values while decoding mostly carries on; their text is made when the
 * result is written. Data blocks and extensions refer to positions in the result's own bytes, so
 * they are meaningful only together with it. A single walk, write_edid, drives both the tree and
 * the text writer.
 */
#include "edid.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "edid_bytes.h"
#include "util/json_text.h"
#include "util/sha256.h"
#include "util/value_text.h"

namespace corvane {

const std::array<std::uint8_t, 8> HEADER{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

namespace {

using edid_bytes::BLOCK;
using edid_bytes::CTA_TIMING_LIMIT;
using edid_bytes::DESCRIPTOR;
using edid_bytes::DESCRIPTOR_SLOTS;
using edid_bytes::extension_type;
using edid_bytes::round_places;
// Bounds the checksum list and the extension walk. Longer input is still hashed and measured in
// full, but nothing past this many blocks is decoded.
constexpr std::size_t MAX_BLOCKS = MAX_EDID_BYTES / BLOCK;

// ---------------------------------------------------------------------------
// Messages: each is fixed text around at most two values, written on demand.

enum class Slot : std::uint8_t { None, A, B, Type };

// Written as head, first value, middle, second value, tail. A message with one value ends in
// `middle` and leaves the rest empty, as "EDID length ", A, " is not a multiple of 128 bytes."
// does.
struct MessageForm {
    const char* head;
    Slot first;
    const char* middle;
    Slot second;
    const char* tail;
};

// In the order of EdidMessage.
constexpr MessageForm MESSAGES[] = {
    {"EDID contains invalid hexadecimal data.", Slot::None, "", Slot::None, ""},
    {"EDID must be bytes or a hexadecimal string.", Slot::None, "", Slot::None, ""},
    {"No EDID bytes are available.", Slot::None, "", Slot::None, ""},
    {"EDID exceeds the maximum ", Slot::A, " bytes representable by its extension count.", Slot::None, ""},
    {"Base EDID block is truncated: expected 128 bytes, received ", Slot::A, ".", Slot::None, ""},
    {"EDID length ", Slot::A, " is not a multiple of 128 bytes.", Slot::None, ""},
    {"Base EDID header is invalid.", Slot::None, "", Slot::None, ""},
    {"Block ", Slot::A, " checksum is invalid (sum modulo 256 = ", Slot::B, ")."},
    {"Extension count declares ", Slot::A, " bytes; ", Slot::B, " bytes were supplied."},
    {"Unsupported EDID major version ", Slot::A, "; only EDID 1.x is decoded.", Slot::None, ""},
    {"EDID revision 1.", Slot::A, " is newer than this parser's supported base revision.", Slot::None, ""},
    {"Manufacturer identifier has invalid reserved bits or letter codes.", Slot::None, "", Slot::None, ""},
    {"Manufacture week ", Slot::A, " is outside the normal range.", Slot::None, ""},
    {"Detailed timing at byte ", Slot::A, " has zero active dimensions.", Slot::None, ""},
    {"Extension ", Slot::A, " (", Slot::Type, ") is preserved; its capabilities are not decoded."},
    {"CTA extension ", Slot::A, " has invalid detailed-timing offset ", Slot::B, "."},
    {"CTA extension ", Slot::A, " has nonzero bytes after padding.", Slot::None, ""},
    {"CTA data block at byte ", Slot::A, " exceeds its collection boundary.", Slot::None, ""},
    {"CTA audio data block in extension ", Slot::A, " is not a multiple of three bytes.", Slot::None, ""},
    {"CTA vendor data block in extension ", Slot::A, " lacks a three-byte OUI.", Slot::None, ""},
    {"CTA extended data block in extension ", Slot::A, " lacks an extended tag.", Slot::None, ""},
    {"CTA HDR data block in extension ", Slot::A, " is truncated.", Slot::None, ""},
};
// Catches a row added or dropped on one side, provided CtaHdrTruncated stays the last enumerator.
// It cannot notice two rows in the wrong order, which would swap their texts.
static_assert(std::size(MESSAGES) == static_cast<std::size_t>(EdidMessage::CtaHdrTruncated) + 1);

void append_decimal(std::string& out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and its
    // error code needs no check.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void append_slot(std::string& out, Slot slot, const EdidProblem& p) {
    switch (slot) {
        case Slot::A: append_decimal(out, p.a); break;
        case Slot::B: append_decimal(out, p.b); break;
        case Slot::Type: out += p.type != nullptr ? p.type : ""; break;
        case Slot::None: break;
    }
}

}  // namespace

void append_edid_message(std::string& out, const EdidProblem& problem) {
    // The enumerator itself is the row number.
    const MessageForm& form = MESSAGES[static_cast<std::size_t>(problem.message)];
    out += form.head;
    append_slot(out, form.first, problem);
    out += form.middle;
    append_slot(out, form.second, problem);
    out += form.tail;
}

std::string edid_message(const EdidProblem& problem) {
    std::string out;
    append_edid_message(out, problem);
    return out;
}

namespace {

// ---------------------------------------------------------------------------
// Decoding into DecodedEdid.

void error(DecodedEdid& out, EdidMessage message, std::size_t a = 0, std::size_t b = 0) {
    // Like warning(), this only records the problem; whether decoding stops is up to the caller.
    out.errors.push_back(EdidProblem{message, a, b, nullptr});
}

void warning(DecodedEdid& out, EdidMessage message, std::size_t a = 0, const char* type = nullptr) {
    out.warnings.push_back(EdidProblem{message, a, 0, type});
}

// Back to the state of a new result, keeping the lists' capacity.
void reset(DecodedEdid& out) {
    // The lists are moved out first because assigning a new result would replace them and lose
    // their storage. Other members return to their initial values through that assignment, so a
    // new plain field needs no line here.
    std::vector<std::uint8_t> bytes = std::move(out.bytes);
    std::vector<EdidProblem> errors = std::move(out.errors);
    std::vector<EdidProblem> warnings = std::move(out.warnings);
    std::vector<EdidExtension> extensions = std::move(out.extensions);
    std::vector<EdidDataBlock> data_blocks = std::move(out.data_blocks);
    out = DecodedEdid();
    bytes.clear();
    errors.clear();
    warnings.clear();
    extensions.clear();
    data_blocks.clear();
    out.bytes = std::move(bytes);
    out.errors = std::move(errors);
    out.warnings = std::move(warnings);
    out.extensions = std::move(extensions);
    out.data_blocks = std::move(data_blocks);
}

// An 18-byte detailed timing; nothing for a zero clock field (which marks a
// display descriptor rather than a timing).
std::optional<EdidTiming> read_timing(const std::uint8_t* d) {
    const auto fields = edid_bytes::detailed_timing(d);
    if (!fields) return std::nullopt;
    EdidTiming t;
    t.interlaced = fields->interlaced();
    t.width = static_cast<int>(fields->h_active);
    // An interlaced timing stores the lines of one field, so 540 becomes a height of 1080.
    t.height = static_cast<int>(t.interlaced ? fields->v_active * 2 : fields->v_active);
    // Lines per field, not per frame: interlaced timings report their field rate.
    const std::uint64_t pixels = fields->field_pixels();
    // A zero total would divide by zero, so the rate stays absent and is written as null. A clock
    // of 148,500,000 Hz over 2200 × 1125 = 2,475,000 pixels gives 60.0.
    if (pixels != 0)
        t.refresh_hz = round_places(static_cast<double>(fields->clock_hz) / static_cast<double>(pixels), 3);
    t.pixel_clock_mhz = round_places(static_cast<double>(fields->clock_hz) / 1e6, 3);
    return t;
}

// Descriptor text (see edid_bytes::descriptor_text), into the fixed buffer.
void read_text(const std::uint8_t* slot, EdidText& text) {
    // The text follows five header bytes and ends at the first line feed, or at the end of the
    // slot if there is none. Blanks and NULs before that end are trimmed, so a blank descriptor
    // yields an empty text.
    const std::uint8_t* begin = slot + 5;
    const std::uint8_t* end = std::find(begin, slot + DESCRIPTOR, std::uint8_t{0x0A});
    while (end > begin && (end[-1] == 0x20 || end[-1] == 0x00)) --end;
    std::uint8_t size = 0;
    for (const std::uint8_t* p = begin; p < end; ++p) {
        // A byte outside ASCII becomes the three-byte UTF-8 replacement character, which keeps the
        // text valid for JSON. The buffer must therefore hold 39 bytes, three for each of the 13
        // text bytes.
        if (*p < 0x80) {
            text.bytes[size++] = static_cast<char>(*p);
        } else {
            text.bytes[size++] = '\xEF';
            text.bytes[size++] = '\xBF';
            text.bytes[size++] = '\xBD';
        }
    }
    text.size = size;
}

// One CTA data block whose payload (at `offset`) lies inside the collection.
EdidDataBlock read_data_block(DecodedEdid& out, std::uint32_t offset, unsigned tag, unsigned length,
                              std::size_t index) {
    const std::uint8_t* payload = out.bytes.data() + offset;
    EdidDataBlock block;
    block.offset = offset;
    block.tag = static_cast<std::uint8_t>(tag);
    block.length = static_cast<std::uint8_t>(length);
    // Set before the length is checked, so a truncated HDR block is still written with the HDR
    // type, just without a list of EOTFs.
    block.hdr = tag == 7 && length > 0 && payload[0] == 6;
    switch (tag) {
        case 1:
            // A length problem is recorded but does not drop the block: it is still returned and
            // listed with its payload.
            if (length % 3 != 0) error(out, EdidMessage::CtaAudioLength, index);
            break;
        case 3:
            if (length < 3) error(out, EdidMessage::CtaVendorOui, index);
            break;
        case 7:
            // An empty payload has no extended tag to read, so this test must come before
            // payload[0] is used.
            if (length == 0) {
                error(out, EdidMessage::CtaExtendedTag, index);
                break;
            }
            block.extended_tag = payload[0];
            if (block.hdr) {
                // The length includes the extended tag, so three bytes are that tag, the EOTF bits
                // and one more.
                if (length < 3) {
                    error(out, EdidMessage::CtaHdrTruncated, index);
                    break;
                }
                block.has_eotfs = true;
                // Four bits are kept, one for each entry of EOTF_NAMES. The value 0x05 stands for
                // Traditional SDR and PQ.
                block.eotf_bits = payload[1] & 0x0F;
            }
            break;
        default:
            break;
    }
    return block;
}

// One 128-byte extension block; `index` counts from 1 for the first extension.
void read_extension(DecodedEdid& out, std::size_t index) {
    // The caller passes indexes of complete blocks only, so all 128 bytes can be read.
    const std::uint8_t* b = out.bytes.data() + index * BLOCK;
    // This reference stays good only while nothing else is added to out.extensions. Data blocks go
    // into a separate list and do not disturb it.
    EdidExtension& ext = out.extensions.emplace_back();
    const std::uint8_t tag = b[0];
    ext.block = index;
    ext.tag = tag;
    ext.revision = b[1];
    ext.type = extension_type(tag);
    // Other extension types stop here with their tag, revision and type; their content is still
    // written in raw form from the kept bytes.
    if (tag != 0x02) {
        warning(out, EdidMessage::ExtensionPreserved, index, ext.type);
        return;
    }
    ext.cta = true;
    ext.basic_audio = (b[3] & 0x40) != 0;
    ext.ycbcr_444 = (b[3] & 0x20) != 0;
    ext.ycbcr_422 = (b[3] & 0x10) != 0;
    // A start index is stored instead of a pointer because the extensions share one list of data
    // blocks, which may move as it grows.
    ext.first_data_block = static_cast<std::uint32_t>(out.data_blocks.size());
    // This offset is both the end of the data blocks and the start of the detailed timings. Zero
    // means neither is present, and 4 means timings without data blocks. Values 1 to 3 would point
    // into the block's own header, and those above 127 outside the block.
    const std::size_t d = b[2];
    if (d != 0 && (d < 4 || d > 127)) {
        error(out, EdidMessage::CtaTimingOffset, index, d);
        return;
    }

    std::size_t pos = 4;
    while (pos < d) {
        // The top three bits are the tag and the low five the payload length. A header of 0x23 is
        // tag 1 with three bytes, so the next header lies four bytes further on.
        const std::uint8_t header = b[pos];
        if (header == 0) {
            // A zero header starts the padding, which should be zero up to the timings. Anything
            // else there earns a warning, and the walk ends either way.
            if (std::any_of(b + pos, b + d, [](std::uint8_t x) { return x != 0; }))
                warning(out, EdidMessage::CtaPadding, index);
            break;
        }
        const unsigned block_tag = header >> 5;
        const unsigned length = header & 0x1F;
        // With d at 10, a header at 8 announcing two bytes would end at 11 and is refused. The
        // next header cannot be located after that, so the walk stops and keeps the blocks read so
        // far.
        if (pos + 1 + length > d) {
            error(out, EdidMessage::CtaBoundary, index * BLOCK + pos);
            break;
        }
        const EdidDataBlock block =
            read_data_block(out, static_cast<std::uint32_t>(index * BLOCK + pos + 1), block_tag, length, index);
        // The extension keeps the EOTFs of its last HDR block that lists them.
        if (block.has_eotfs) {
            ext.has_hdr_eotfs = true;
            ext.hdr_eotf_bits = block.eotf_bits;
        }
        out.data_blocks.push_back(block);
        pos += 1 + length;
    }
    // The blocks of this extension are those added since first_data_block was noted.
    ext.data_block_count = static_cast<std::uint32_t>(out.data_blocks.size() - ext.first_data_block);

    if (d != 0) {
        // An empty slot is skipped without ending the loop, so a timing after a gap is still
        // found. The smallest offset, 4, yields the most slots, and ext.timings must have room for
        // them.
        for (std::size_t start = d; start < CTA_TIMING_LIMIT; start += DESCRIPTOR)
            if (auto t = read_timing(b + start)) ext.timings[ext.timing_count++] = *t;
    }
}

// The problems of the base block's fixed fields: the extension count against
// the bytes supplied, the version, the manufacturer letters, the week.
void check_base_fields(const std::uint8_t* e, std::size_t n, DecodedEdid& out) {
    // The count in byte 126 leaves out the base block, so a count of 1 calls for 256 bytes. A
    // mismatch is an error in both directions, but decoding goes by the bytes supplied.
    const std::size_t declared_bytes = (static_cast<std::size_t>(e[126]) + 1) * BLOCK;
    if (declared_bytes != n) error(out, EdidMessage::ExtensionCount, declared_bytes, n);

    const unsigned major = e[18];
    const unsigned revision = e[19];
    if (major != 1)
        error(out, EdidMessage::MajorVersion, major);
    else if (revision > 4)
        warning(out, EdidMessage::NewerRevision, revision);

    if (!edid_bytes::manufacturer(e[8], e[9]).valid) error(out, EdidMessage::BadManufacturer);

    const unsigned week = e[16];
    // Week 0 means none is given and 255 is a marker, so neither is questioned. Weeks 54 to 254
    // draw a warning, yet decode_blocks still stores them.
    if (week != 0 && week != 255 && week > 53) warning(out, EdidMessage::OddWeek, week);
}

// Detailed timings, names, serial text and range limits of the four slots.
void read_descriptors(const std::uint8_t* e, DecodedEdid& out) {
    const bool preferred_flag = (e[24] & 0x02) != 0;
    for (const std::size_t start : DESCRIPTOR_SLOTS) {
        const std::uint8_t* slot = e + start;
        // A nonzero clock in the first two bytes makes the slot a timing; a zero clock makes it a
        // descriptor identified by its fourth byte.
        if (slot[0] != 0 || slot[1] != 0) {
            const auto t = read_timing(slot);
            if (!t) continue;
            // Only the first slot can be preferred. It is read while the list is still empty, so
            // the preferred timing sits at index 0, where write_capabilities looks for it.
            if (start == DESCRIPTOR_SLOTS[0] && preferred_flag) out.has_preferred = true;
            out.detailed_timings[out.detailed_count++] = *t;
            // The timing has already been stored, so it appears in the output next to the error.
            if (t->width == 0 || t->height == 0) error(out, EdidMessage::ZeroDimensions, start);
        } else if (slot[2] == 0) {
            switch (slot[3]) {
                // A repeated descriptor overwrites the earlier one, so the last name, serial text
                // or range limits count.
                case 0xFC: read_text(slot, out.name); break;
                case 0xFF: read_text(slot, out.serial_text); break;
                case 0xFD:
                    // The last byte counts tens of MHz: 30 reads as 300.
                    out.range_limits = EdidRangeLimits{slot[5], slot[6], slot[7], slot[8], slot[9] * 10};
                    break;
                default: break;
            }
        }
    }
}

// The eight standard timing slots (bytes 38 to 53), unused ones left out.
void read_standard_timings(const std::uint8_t* e, DecodedEdid& out) {
    const unsigned revision = e[19];
    for (std::size_t i = 38; i < 54; i += 2) {
        const std::uint8_t first = e[i];
        const std::uint8_t second = e[i + 1];
        if ((first == 0x01 && second == 0x01) || (first == 0x00 && second == 0x00)) continue;
        // The bytes D1 C0 give (209 + 31) × 8 = 1920, aspect code 3 for 16:9 and so height 1080,
        // and 0 + 60 = 60 Hz.
        const int width = (first + 31) * 8;
        int aspect_w = 16, aspect_h = 10;
        switch (second >> 6) {
            case 0:
                // Code 0 means a square picture before revision 3 and 16:10 from then on.
                if (revision < 3) aspect_w = aspect_h = 1;
                break;
            case 1: aspect_w = 4, aspect_h = 3; break;
            case 2: aspect_w = 5, aspect_h = 4; break;
            default: aspect_w = 16, aspect_h = 9; break;
        }
        // Multiplying before the division keeps the height as exact as whole numbers allow; the
        // rest is cut off, so 1368 wide at 16:9 gives 769.
        out.standard_timings[out.standard_count++] =
            EdidStandardTiming{width, width * aspect_h / aspect_w, (second & 0x3F) + 60};
    }
}

// What EDID 1.4 adds: an aspect ratio in place of a size, and the colour
// depth and interface of digital inputs.
void read_revision4_facts(const std::uint8_t* e, DecodedEdid& out) {
    const unsigned width_cm = e[21];
    const unsigned height_cm = e[22];
    // True when exactly one byte is zero. A value of 79 in byte 21 gives 178 / 100 = 1.78; the
    // same value in byte 22 gives 100 / 178, rounded to 0.562.
    if ((width_cm == 0) != (height_cm == 0)) {
        // One size byte alone is an aspect ratio: landscape in byte 21, portrait in byte 22.
        const double ratio = width_cm != 0 ? (width_cm + 99) / 100.0 : 100.0 / (height_cm + 99);
        out.aspect_ratio = round_places(ratio, 3);
    }
    if ((e[20] & 0x80) != 0) {
        static constexpr int DEPTHS[8] = {0, 6, 8, 10, 12, 14, 16, 0};
        // The codes at both ends of the table name no depth, so the value stays absent and is
        // written as null.
        const int depth = DEPTHS[(e[20] >> 4) & 0x07];
        if (depth != 0) out.bits_per_channel = depth;
        static constexpr const char* INTERFACES[] = {"Undefined", "DVI", "HDMI-a", "HDMI-b", "MDDI", "DisplayPort"};
        const unsigned code = e[20] & 0x0F;
        // Codes 6 to 15 read as "Reserved". The pointer stays null for analog inputs and revisions
        // before 4, and the writer then leaves out both the interface and the depth.
        out.input_interface = code < 6 ? INTERFACES[code] : "Reserved";
    }
}

// The base block and the extensions behind it; `n` is at least 128.
void decode_blocks(std::size_t n, DecodedEdid& out) {
    const std::uint8_t* e = out.bytes.data();
    out.has_base = true;
    // Runs before the descriptors and extensions are read, which fixes the order in which problems
    // are listed.
    check_base_fields(e, n, out);
    read_descriptors(e, out);

    const edid_bytes::Manufacturer maker = edid_bytes::manufacturer(e[8], e[9]);
    std::copy(maker.letters, maker.letters + 3, out.manufacturer);
    // Low byte first: 72 A1 gives 0xA172, or 41330.
    out.product_code = e[10] | (e[11] << 8);
    out.serial = edid_bytes::le32(e + 12);
    const unsigned week = e[16];
    if (week != 0 && week != 255) out.manufacture_week = static_cast<int>(week);
    out.manufacture_year = e[17] + 1990;
    // Week 255 turns the year into a model year from revision 4 on. In earlier revisions it merely
    // leaves the week absent.
    out.model_year = week == 255 && e[19] >= 4;

    out.version_major = e[18];
    out.version_revision = e[19];
    out.digital = (e[20] & 0x80) != 0;
    // Both bytes must be set to count as a size; one alone is left to read_revision4_facts.
    if (e[21] != 0 && e[22] != 0) {
        out.width_cm = e[21];
        out.height_cm = e[22];
    }
    // 255 means no gamma is given. A byte of 120 gives 2.2.
    if (e[23] != 255) out.gamma = round_places((e[23] + 100) / 100.0, 2);
    read_standard_timings(e, out);

    // The division drops a partial last block, and the cap keeps the walk within the bytes that
    // were kept, since `n` may be larger.
    const std::size_t blocks = std::min(n / BLOCK, MAX_BLOCKS);
    for (std::size_t index = 1; index < blocks; ++index) read_extension(out, index);

    if (out.version_revision >= 4) read_revision4_facts(e, out);
    out.declared_extensions = e[126];
}

// Decodes `n` bytes at `data` into `out`, which reset() has cleared (and which
// may hold a reading error already). `in_place`: `data` is out.bytes itself.
void decode_into(const std::uint8_t* data, std::size_t n, DecodedEdid& out, bool in_place = false) {
    // Gives the hash a real address when there is no input, so empty input still gets the digest
    // of zero bytes.
    static const std::uint8_t NOTHING = 0;
    // Skipped in place because the vector would otherwise be assigned from its own storage.
    if (!in_place) out.bytes.assign(data, data + std::min(n, MAX_EDID_BYTES));
    out.byte_length = n;
    out.sha256 = sha256_detail::sha256(data != nullptr ? data : &NOTHING, n);
    if (n == 0) {
        error(out, EdidMessage::NoBytes);
        return;
    }
    // The checks do not exclude one another. An input of 100 bytes is reported both as truncated
    // and as not a multiple of 128.
    if (n > MAX_EDID_BYTES) error(out, EdidMessage::TooLong, MAX_EDID_BYTES);
    if (n < BLOCK) error(out, EdidMessage::Truncated, n);
    if (n % BLOCK != 0) error(out, EdidMessage::NotMultiple, n);
    // The size test comes first so that the comparison does not read past a short input.
    if (n < HEADER.size() || !std::equal(HEADER.begin(), HEADER.end(), data)) error(out, EdidMessage::BadHeader);
    // Whole blocks only: 300 bytes give two checksums, and the 44 bytes left over belong to none.
    out.checksum_count = std::min(n / BLOCK, MAX_BLOCKS);
    for (std::size_t block = 0; block < out.checksum_count; ++block) {
        unsigned sum = 0;
        for (const std::uint8_t *p = data + block * BLOCK, *end = p + BLOCK; p < end; ++p) sum += *p;
        // A correct block sums to a multiple of 256, so any other remainder is the error and is
        // kept for the output.
        sum &= 0xFF;
        out.checksum_sums[block] = static_cast<std::uint8_t>(sum);
        if (sum != 0) error(out, EdidMessage::BadChecksum, block, sum);
    }
    // A wrong header or checksum does not prevent this, so a damaged block still shows what its
    // fields say.
    if (n >= BLOCK) decode_blocks(n, out);
}

}  // namespace

void decode_edid(const std::uint8_t* data, std::size_t size, DecodedEdid& out) {
    // A null pointer counts as empty input whatever size came with it. Otherwise `data` must not
    // point into out.bytes, which the reset empties.
    if (data == nullptr) size = 0;
    reset(out);
    decode_into(data, size, out);
}

void decode_edid(std::string_view hex_text, DecodedEdid& out) {
    reset(out);
    // The text decodes straight into the result's own copy of the bytes.
    if (!hex_decode_into(hex_text, out.bytes)) {
        // Drops whatever was decoded before the bad character. The empty decode that follows adds
        // the "no bytes" error and the digest of empty input, so bad text yields two errors.
        out.bytes.clear();
        error(out, EdidMessage::BadHex);
        decode_into(nullptr, 0, out);
        return;
    }
    decode_into(out.bytes.data(), out.bytes.size(), out, true);
    // Only the first MAX_EDID_BYTES are kept; a longer text's buffer is not.
    if (out.bytes.size() > MAX_EDID_BYTES) {
        // Done only after decoding, because the digest and byte length cover the full text.
        // Shrinking then releases the oversized buffer, which a reused result would otherwise hold
        // on to.
        out.bytes.resize(MAX_EDID_BYTES);
        out.bytes.shrink_to_fit();
    }
}

void decode_edid(const Json& value, DecodedEdid& out) {
    // Strings are taken as hexadecimal and binary values as raw bytes. Any other kind, null
    // included, ends as a bad value plus the "no bytes" error.
    if (value.is_string()) return decode_edid(std::string_view(value.get_ref<const std::string&>()), out);
    if (value.is_binary()) {
        const auto& bytes = value.get_binary();
        return decode_edid(bytes.data(), bytes.size(), out);
    }
    reset(out);
    error(out, EdidMessage::BadValue);
    decode_into(nullptr, 0, out);
}

namespace {

// ---------------------------------------------------------------------------
// Writing: one walk over the result (write_edid) fills either a tree
// (TreeOut) or JSON text (TextOut), so the two cannot differ in members,
// order or values.

const char* data_block_type(unsigned tag) {
    switch (tag) {
        case 1: return "Audio";
        case 2: return "Video";
        case 3: return "Vendor-specific";
        case 4: return "Speaker allocation";
        case 7: return "Extended";
        default: return "Unknown";
    }
}

// The position is the bit number, so the order must not change.
constexpr const char* EOTF_NAMES[] = {"Traditional SDR", "Traditional HDR", "PQ", "HLG"};

template <typename Out>
void write_eotfs(Out& o, std::uint8_t bits) {
    // Four is an upper limit; fewer names follow when some bits are clear.
    o.begin_array(4);
    for (unsigned bit = 0; bit < 4; ++bit)
        if (bits & (1u << bit)) o.string(EOTF_NAMES[bit]);
    o.end_array();
}

template <typename Out>
void write_timing(Out& o, const EdidTiming& t) {
    // The number is the member count, which TreeOut reserves and TextOut ignores. It must be
    // raised along with any member added. Each key is followed by exactly one value, which both
    // writers rely on.
    o.begin_object(5);
    o.key("width"), o.integer(t.width);
    o.key("height"), o.integer(t.height);
    o.key("refresh_hz");
    if (t.refresh_hz) o.real(*t.refresh_hz);
    else o.null();
    o.key("pixel_clock_mhz"), o.real(t.pixel_clock_mhz);
    o.key("interlaced"), o.boolean(t.interlaced);
    o.end_object();
}

template <typename Out>
void write_optional(Out& o, const std::optional<int>& value) {
    if (value) o.integer(*value);
    else o.null();
}

template <typename Out>
void write_text(Out& o, const EdidText& text) {
    if (text.empty()) o.null();
    else o.string(text.view());
}

template <typename Out>
void write_data_block(Out& o, const DecodedEdid& d, const EdidDataBlock& block) {
    const std::uint8_t* payload = d.bytes.data() + block.offset;
    const unsigned length = block.length;
    const bool has_oui = block.tag == 3 && length >= 3;
    const bool has_extended_tag = block.tag == 7 && length > 0;
    // Four members are common to all blocks. At most one of video codes, OUI and extended tag
    // joins them, and the EOTF list comes on top of the extended tag. The conditions count as 0 or
    // 1.
    o.begin_object(4 + (block.tag == 2 || has_oui || has_extended_tag) + block.has_eotfs);
    o.key("tag"), o.integer(block.tag);
    o.key("length"), o.integer(length);
    o.key("payload_hex"), o.hex(payload, length);
    o.key("type"), o.string(block.hdr ? "HDR static metadata" : data_block_type(block.tag));
    if (block.tag == 2) {
        o.key("video_codes");
        o.begin_array(length);
        // The low seven bits are the code and the top bit the native mark, so 0x90 is code 16,
        // native.
        for (unsigned i = 0; i < length; ++i) {
            o.begin_object(2);
            o.key("vic"), o.integer(payload[i] & 0x7F);
            o.key("native"), o.boolean((payload[i] & 0x80) != 0);
            o.end_object();
        }
        o.end_array();
    } else if (has_oui) {
        // The OUI is stored little-endian and shown most significant byte first.
        const std::uint8_t be[3] = {payload[2], payload[1], payload[0]};
        o.key("oui"), o.hex(be, 3);
    } else if (has_extended_tag) {
        o.key("extended_tag"), o.integer(block.extended_tag);
        if (block.has_eotfs) {
            o.key("eotfs");
            write_eotfs(o, block.eotf_bits);
        }
    }
    o.end_object();
}

template <typename Out>
void write_extension(Out& o, const DecodedEdid& d, const EdidExtension& ext) {
    // CTA extensions add five members to the common five, and a sixth when EOTFs were found.
    o.begin_object(ext.cta ? 10 + ext.has_hdr_eotfs : 5);
    o.key("block"), o.integer(static_cast<std::int64_t>(ext.block));
    o.key("tag"), o.integer(ext.tag);
    o.key("type"), o.string(ext.type);
    o.key("revision"), o.integer(ext.revision);
    // Covers bytes 2 to 126, leaving out the tag and revision, which have members of their own,
    // and the checksum at the end.
    o.key("payload_hex"), o.hex(d.bytes.data() + ext.block * BLOCK + 2, 125);
    if (ext.cta) {
        o.key("basic_audio"), o.boolean(ext.basic_audio);
        o.key("ycbcr_444"), o.boolean(ext.ycbcr_444);
        o.key("ycbcr_422"), o.boolean(ext.ycbcr_422);
        o.key("data_blocks");
        o.begin_array(ext.data_block_count);
        for (std::uint32_t i = 0; i < ext.data_block_count; ++i)
            write_data_block(o, d, d.data_blocks[ext.first_data_block + i]);
        o.end_array();
        o.key("timings");
        o.begin_array(ext.timing_count);
        for (std::size_t i = 0; i < ext.timing_count; ++i) write_timing(o, ext.timings[i]);
        o.end_array();
        if (ext.has_hdr_eotfs) {
            o.key("hdr_eotfs");
            write_eotfs(o, ext.hdr_eotf_bits);
        }
    }
    o.end_object();
}

template <typename Out>
void write_identity(Out& o, const DecodedEdid& d) {
    // Without a base block there is nothing to identify, so the object is empty instead of full of
    // nulls.
    if (!d.has_base) {
        o.begin_object(0);
        o.end_object();
        return;
    }
    o.begin_object(8);
    o.key("manufacturer"), o.string(std::string_view(d.manufacturer, 3));
    o.key("product_code"), o.integer(d.product_code);
    o.key("serial"), o.integer(d.serial);
    o.key("name"), write_text(o, d.name);
    o.key("serial_text"), write_text(o, d.serial_text);
    o.key("manufacture_week"), write_optional(o, d.manufacture_week);
    o.key("manufacture_year"), o.integer(d.manufacture_year);
    o.key("year_type"), o.string(d.model_year ? "model" : "manufacture");
    o.end_object();
}

template <typename Out>
void write_capabilities(Out& o, const DecodedEdid& d) {
    if (!d.has_base) {
        o.begin_object(1);
        o.key("extensions");
        o.begin_array(0);
        o.end_array();
        o.end_object();
        return;
    }
    // Nine members are fixed. The interface brings two because the depth is written along with it,
    // even if null.
    o.begin_object(9 + d.aspect_ratio.has_value() + 2 * (d.input_interface != nullptr) +
                   d.range_limits.has_value());
    o.key("edid_version");
    {
        // Both numbers come from single bytes, so the longest text is "255.255" with seven
        // characters.
        char version[8];
        char* end = std::to_chars(version, version + sizeof version, d.version_major).ptr;
        *end++ = '.';
        end = std::to_chars(end, version + sizeof version, d.version_revision).ptr;
        o.string(std::string_view(version, static_cast<std::size_t>(end - version)));
    }
    o.key("digital"), o.boolean(d.digital);
    o.key("width_cm"), write_optional(o, d.width_cm);
    o.key("height_cm"), write_optional(o, d.height_cm);
    o.key("gamma");
    if (d.gamma) o.real(*d.gamma);
    else o.null();
    o.key("preferred_timing");
    if (d.has_preferred) write_timing(o, d.detailed_timings[0]);
    else o.null();
    o.key("detailed_timings");
    o.begin_array(d.detailed_count);
    for (std::size_t i = 0; i < d.detailed_count; ++i) write_timing(o, d.detailed_timings[i]);
    o.end_array();
    o.key("standard_timings");
    o.begin_array(d.standard_count);
    for (std::size_t i = 0; i < d.standard_count; ++i) {
        const EdidStandardTiming& t = d.standard_timings[i];
        o.begin_object(3);
        o.key("width"), o.integer(t.width);
        o.key("height"), o.integer(t.height);
        o.key("refresh_hz"), o.integer(t.refresh_hz);
        o.end_object();
    }
    o.end_array();
    o.key("extensions");
    o.begin_array(d.extensions.size());
    for (const EdidExtension& ext : d.extensions) write_extension(o, d, ext);
    o.end_array();
    if (d.aspect_ratio) o.key("aspect_ratio"), o.real(*d.aspect_ratio);
    if (d.input_interface != nullptr) {
        o.key("bits_per_channel"), write_optional(o, d.bits_per_channel);
        o.key("interface"), o.string(d.input_interface);
    }
    if (d.range_limits) {
        const EdidRangeLimits& r = *d.range_limits;
        o.key("range_limits");
        o.begin_object(5);
        o.key("vertical_min_hz"), o.integer(r.vertical_min_hz);
        o.key("vertical_max_hz"), o.integer(r.vertical_max_hz);
        o.key("horizontal_min_khz"), o.integer(r.horizontal_min_khz);
        o.key("horizontal_max_khz"), o.integer(r.horizontal_max_khz);
        o.key("max_pixel_clock_mhz"), o.integer(r.max_pixel_clock_mhz);
        o.end_object();
    }
    o.end_object();
}

template <typename Out>
void write_problems(Out& o, const std::vector<EdidProblem>& problems) {
    o.begin_array(problems.size());
    for (const EdidProblem& p : problems) o.message(p);
    o.end_array();
}

template <typename Out>
void write_edid(Out& o, const DecodedEdid& d) {
    o.begin_object(9 + d.has_base);
    o.key("valid"), o.boolean(d.valid());
    o.key("sha256"), o.hex(d.sha256.data(), d.sha256.size());
    o.key("byte_length"), o.integer(static_cast<std::int64_t>(d.byte_length));
    // Counts whole blocks of the full input, so it can exceed the number of checksums when the
    // input is over the limit.
    o.key("block_count"), o.integer(static_cast<std::int64_t>(d.byte_length / BLOCK));
    o.key("checksums");
    o.begin_array(d.checksum_count);
    for (std::size_t block = 0; block < d.checksum_count; ++block) {
        o.begin_object(3);
        o.key("block"), o.integer(static_cast<std::int64_t>(block));
        o.key("valid"), o.boolean(d.checksum_sums[block] == 0);
        o.key("sum"), o.integer(d.checksum_sums[block]);
        o.end_object();
    }
    o.end_array();
    o.key("errors"), write_problems(o, d.errors);
    o.key("warnings"), write_problems(o, d.warnings);
    o.key("identity"), write_identity(o, d);
    o.key("capabilities"), write_capabilities(o, d);
    if (d.has_base) o.key("declared_extensions"), o.integer(d.declared_extensions);
    o.end_object();
}

// Builds the tree. Every object and list is sized up front and members are
// appended in place without a key search (each key is new).
class TreeOut {
public:
    Json take() { return std::move(root_); }

    template <std::size_t N>
    void key(const char (&key)[N]) {
        // N includes the literal's closing NUL, hence the minus one. Only a view is kept until the
        // value arrives, which is enough for a literal.
        key_ = std::string_view(key, N - 1);
    }
    void null() { add(nullptr); }
    void boolean(bool value) { add(value); }
    void integer(std::int64_t value) { add(value); }
    void real(double value) { add(value); }
    void string(std::string_view value) { add(std::string(value)); }
    void hex(const std::uint8_t* data, std::size_t size) { add(hex_encode(data, size)); }
    void message(const EdidProblem& problem) { add(edid_message(problem)); }

    void begin_object(std::size_t capacity) {
        Json& value = add(Json::value_t::object);
        value.get_ref<Json::object_t&>().reserve(capacity);
        // The container just added becomes the parent of what follows until its end call.
        open_[++depth_] = &value;
    }
    void begin_array(std::size_t capacity) {
        Json& value = add(Json::value_t::array);
        value.get_ref<Json::array_t&>().reserve(capacity);
        open_[++depth_] = &value;
    }
    void end_object() { --depth_; }
    void end_array() { --depth_; }

private:
    using Members = std::vector<Json::object_t::value_type>;

    // A container's items never move while it is open: only its own last
    // item, already closed, came before the next. Sizes given up front must be
    // enough: a member list that grows copies every member, subtrees and all
    // (its keys are const, so they cannot be moved).
    template <typename T>
    Json& add(T&& value) {
        if (depth_ < 0) {
            root_ = Json(std::forward<T>(value));
            return root_;
        }
        Json& parent = *open_[depth_];
        if (parent.is_object()) {
            // Going through the underlying vector avoids the key lookup of the object type. A
            // repeated key would therefore be stored twice instead of being refused.
            auto& members = static_cast<Members&>(parent.get_ref<Json::object_t&>());
            assert(members.size() < members.capacity());
            return members
                .emplace_back(std::piecewise_construct, std::forward_as_tuple(key_.data(), key_.size()),
                              std::forward_as_tuple(std::forward<T>(value)))
                .second;
        }
        assert(parent.get_ref<Json::array_t&>().size() < parent.get_ref<Json::array_t&>().capacity());
        return parent.get_ref<Json::array_t&>().emplace_back(std::forward<T>(value));
    }

    Json root_;
    // The deepest path has eight levels: result, capabilities, extension list, extension, block
    // list, block, code list, code. Depth is not checked, so deeper output needs larger arrays
    // here and in TextOut.
    std::array<Json*, 10> open_{};
    int depth_ = -1;
    std::string_view key_;
};

// Writes JSON text as append_json_text writes the tree: ", " and ": "
// separators, every non-ASCII character as \uXXXX, reals in value-text form.
class TextOut {
public:
    explicit TextOut(std::string& out) : out_(out) {}

    // Keys are literals of plain ASCII that need no escaping.
    template <std::size_t N>
    void key(const char (&key)[N]) {
        // The comma belongs before the key; the flag set at the end then keeps the value from
        // writing another.
        separate();
        out_.push_back('"');
        out_.append(key, N - 1);
        out_.append("\": ", 3);
        after_key_ = true;
    }
    void null() { separate(), out_.append("null", 4); }
    void boolean(bool value) {
        separate();
        if (value) out_.append("true", 4);
        else out_.append("false", 5);
    }
    void integer(std::int64_t value) {
        separate();
        char buf[24];
        out_.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
    }
    void real(double value) { separate(), append_real_text(out_, value); }
    void string(std::string_view value) {
        separate();
        append_json_string(out_, value);
    }
    void hex(const std::uint8_t* data, std::size_t size) {
        static constexpr char DIGITS[] = "0123456789abcdef";
        separate();
        out_.push_back('"');
        for (std::size_t i = 0; i < size; ++i) {
            const char pair[2] = {DIGITS[data[i] >> 4], DIGITS[data[i] & 0x0F]};
            out_.append(pair, 2);
        }
        out_.push_back('"');
    }
    // Messages are plain ASCII (fixed texts, decimal numbers, extension type
    // names), so they are written without escaping.
    void message(const EdidProblem& problem) {
        separate();
        out_.push_back('"');
        append_edid_message(out_, problem);
        out_.push_back('"');
    }

    void begin_object(std::size_t) { open('{'); }
    void begin_array(std::size_t) { open('['); }
    void end_object() { --depth_, out_.push_back('}'); }
    void end_array() { --depth_, out_.push_back(']'); }

private:
    void open(char bracket) {
        // Must run before the depth changes, because the comma belongs to the enclosing container.
        separate();
        out_.push_back(bracket);
        first_[++depth_] = true;
    }

    // The separator before a value: none after a key or first in its container.
    void separate() {
        // In {"a": 1, "b": [2, 3]} this writes a comma before "b" and before 3. The values after
        // keys use up the flag, and "a" and 2 are first in their containers.
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (depth_ < 0) return;
        if (!first_[depth_]) out_.append(", ", 2);
        first_[depth_] = false;
    }

    std::string& out_;
    std::array<bool, 10> first_{};
    int depth_ = -1;
    bool after_key_ = false;
};

}  // namespace

Json edid_json(const DecodedEdid& decoded) {
    TreeOut tree;
    write_edid(tree, decoded);
    return tree.take();
}

void append_edid_json(std::string& out, const DecodedEdid& decoded) {
    // Appends to the caller's string, so text already in it stays in front.
    TextOut text(out);
    write_edid(text, decoded);
}

namespace {

// One result per thread serves every parse_edid call, so decoding itself
// allocates nothing; only the tree does.
DecodedEdid& scratch() {
    // The reference is overwritten by the next call on the same thread. That does no harm because
    // each parse_edid builds its tree, with its own strings, before returning.
    thread_local DecodedEdid decoded;
    return decoded;
}

}  // namespace

Json parse_edid(std::string_view hex_text) {
    DecodedEdid& decoded = scratch();
    decode_edid(hex_text, decoded);
    return edid_json(decoded);
}

Json parse_edid(const std::uint8_t* data, std::size_t size) {
    DecodedEdid& decoded = scratch();
    decode_edid(data, size, decoded);
    return edid_json(decoded);
}

Json parse_edid(const Json& value) {
    DecodedEdid& decoded = scratch();
    decode_edid(value, decoded);
    return edid_json(decoded);
}

}  // namespace corvane
