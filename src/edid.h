// EDID decoder: turns raw EDID bytes (base block plus extensions) into a plain
// result (DecodedEdid) of identity, capabilities, checksums, errors and
// warnings, and writes that result as a tree or straight as JSON text.
// Conservative and total: it never throws on malformed input, decodes only the
// base block and a bounded subset of CTA-861, and never changes or keeps the
// caller's bytes (the result holds its own copy).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/encoding.h"
#include "util/json.h"

namespace corvane {

// 256 blocks of 128 bytes: the most a base block's extension count can declare.
inline constexpr std::size_t MAX_EDID_BYTES = 32768;

// The fixed first eight bytes of every base block: 00 FF FF FF FF FF FF 00.
extern const std::array<std::uint8_t, 8> HEADER;

// Every error and warning the decoder reports; the text is made only when it
// is written (edid_message), from the numbers of its EdidProblem.
enum class EdidMessage : std::uint8_t {
    BadHex,                // reading error of hex text
    BadValue,              // reading error of a JSON value
    NoBytes,
    TooLong,               // the maximum
    Truncated,             // a = bytes received
    NotMultiple,           // a = length
    BadHeader,
    BadChecksum,           // a = block, b = sum
    ExtensionCount,        // a = declared bytes, b = bytes supplied
    MajorVersion,          // a = major version
    NewerRevision,         // warning; a = revision
    BadManufacturer,
    OddWeek,               // warning; a = week
    ZeroDimensions,        // a = descriptor's byte
    ExtensionPreserved,    // warning; a = extension, type = its type
    CtaTimingOffset,       // a = extension, b = offset
    CtaPadding,            // warning; a = extension
    CtaBoundary,           // a = byte
    CtaAudioLength,        // a = extension
    CtaVendorOui,          // a = extension
    CtaExtendedTag,        // a = extension
    CtaHdrTruncated,       // a = extension
};

struct EdidProblem {
    EdidMessage message = EdidMessage::NoBytes;
    std::size_t a = 0;
    std::size_t b = 0;
    const char* type = nullptr;
};

// The message's text, exactly as the tree holds it.
std::string edid_message(const EdidProblem& problem);
void append_edid_message(std::string& out, const EdidProblem& problem);

// An 18-byte detailed timing as the tree shows it.
struct EdidTiming {
    int width = 0;
    int height = 0;
    std::optional<double> refresh_hz;
    double pixel_clock_mhz = 0;
    bool interlaced = false;
};

struct EdidStandardTiming {
    int width = 0;
    int height = 0;
    int refresh_hz = 0;
};

// Descriptor text in UTF-8 (13 bytes at most, each shown as at most three);
// empty stands for null.
struct EdidText {
    char bytes[39] = {};
    std::uint8_t size = 0;
    std::string_view view() const { return {bytes, size}; }
    bool empty() const { return size == 0; }
};

// A range limits descriptor, its offset flags not applied.
struct EdidRangeLimits {
    int vertical_min_hz = 0;
    int vertical_max_hz = 0;
    int horizontal_min_khz = 0;
    int horizontal_max_khz = 0;
    int max_pixel_clock_mhz = 0;
};

// A CTA data block whose payload lies inside its collection; the payload is
// `length` bytes at `offset` of DecodedEdid::bytes.
struct EdidDataBlock {
    std::uint32_t offset = 0;
    std::uint8_t tag = 0;  // 0 to 7
    std::uint8_t length = 0;
    std::uint8_t extended_tag = 0;  // the payload's first byte, when tag 7 has one
    bool hdr = false;               // extended tag 6
    bool has_eotfs = false;         // an HDR block with its EOTF byte
    std::uint8_t eotf_bits = 0;     // bits 0 to 3 of that byte
};

// One 128-byte extension block.
struct EdidExtension {
    std::size_t block = 0;  // 1 for the first extension
    std::uint8_t tag = 0;
    std::uint8_t revision = 0;
    const char* type = "";
    // CTA-861 only (tag 2):
    bool cta = false;
    bool basic_audio = false;
    bool ycbcr_444 = false;
    bool ycbcr_422 = false;
    // Its data blocks are DecodedEdid::data_blocks[first_data_block, +data_block_count).
    std::uint32_t first_data_block = 0;
    std::uint32_t data_block_count = 0;
    std::array<EdidTiming, 6> timings{};
    std::uint8_t timing_count = 0;
    // The EOTFs of the extension's last HDR block that lists them.
    bool has_hdr_eotfs = false;
    std::uint8_t hdr_eotf_bits = 0;
};

// Everything the decoder finds. Reused (decode_edid clears it and keeps its
// capacity), it is filled with no allocation.
struct DecodedEdid {
    // The bytes decoded (at most MAX_EDID_BYTES of them); payloads point into them.
    std::vector<std::uint8_t> bytes;
    std::size_t byte_length = 0;  // all bytes supplied
    std::array<std::uint8_t, 32> sha256{};
    // Sum modulo 256 of each whole block, at most 256 blocks.
    std::array<std::uint8_t, 256> checksum_sums{};
    std::size_t checksum_count = 0;
    std::vector<EdidProblem> errors;
    std::vector<EdidProblem> warnings;

    // The rest is set only when a base block is present (128 bytes or more).
    bool has_base = false;
    char manufacturer[3] = {'?', '?', '?'};
    int product_code = 0;
    std::uint32_t serial = 0;
    EdidText name;
    EdidText serial_text;
    std::optional<int> manufacture_week;
    int manufacture_year = 0;
    bool model_year = false;

    int version_major = 0;
    int version_revision = 0;
    bool digital = false;
    std::optional<int> width_cm;
    std::optional<int> height_cm;
    std::optional<double> gamma;
    bool has_preferred = false;  // the preferred timing is detailed_timings[0]
    std::array<EdidTiming, 4> detailed_timings{};
    std::size_t detailed_count = 0;
    std::array<EdidStandardTiming, 8> standard_timings{};
    std::size_t standard_count = 0;
    std::vector<EdidExtension> extensions;
    std::vector<EdidDataBlock> data_blocks;
    std::optional<double> aspect_ratio;
    // EDID 1.4 digital inputs only; null otherwise. (Not named "interface",
    // which Windows headers define as a macro.)
    const char* input_interface = nullptr;
    std::optional<int> bits_per_channel;
    std::optional<EdidRangeLimits> range_limits;
    int declared_extensions = 0;

    bool valid() const { return errors.empty(); }
};

// Fills `out` from a byte sequence, taken as it is.
void decode_edid(const std::uint8_t* data, std::size_t size, DecodedEdid& out);
// Hexadecimal text (either case, ASCII white space between byte pairs and at
// the ends). Unreadable text is reported in `errors` and decodes as no bytes.
void decode_edid(std::string_view hex_text, DecodedEdid& out);
// A JSON text value is read as hexadecimal text and a JSON binary value as
// bytes; any other value is reported in `errors` and decodes as no bytes.
void decode_edid(const Json& value, DecodedEdid& out);

// The tree of a decoded EDID.
Json edid_json(const DecodedEdid& decoded);
// Appends json_text(edid_json(decoded)) without building the tree.
void append_edid_json(std::string& out, const DecodedEdid& decoded);

// decode_edid and edid_json in one call, for each form of input above.
Json parse_edid(std::string_view hex_text);
// Text arguments would otherwise be ambiguous between the text and JSON forms.
inline Json parse_edid(const char* hex_text) { return parse_edid(std::string_view(hex_text)); }
inline Json parse_edid(const std::string& hex_text) { return parse_edid(std::string_view(hex_text)); }
Json parse_edid(const std::uint8_t* data, std::size_t size);
inline Json parse_edid(const Bytes& bytes) { return parse_edid(bytes.data(), bytes.size()); }
Json parse_edid(const Json& value);

}  // namespace corvane
