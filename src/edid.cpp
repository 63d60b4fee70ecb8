#include "edid.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "edid_bytes.h"
#include "util/digest.h"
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
constexpr std::size_t MAX_BLOCKS = MAX_EDID_BYTES / BLOCK;

constexpr const char* NO_BYTES = "No EDID bytes are available.";
constexpr const char* BAD_HEX = "EDID contains invalid hexadecimal data.";
constexpr const char* BAD_VALUE = "EDID must be bytes or a hexadecimal string.";

using Object = Json::object_t;
using Array = Json::array_t;

// The tree is rebuilt for every display on every normalisation, so objects and
// lists are sized up front and members appended without a key search.
Json object_of(std::size_t capacity) {
    Json value(Json::value_t::object);
    value.get_ref<Object&>().reserve(capacity);
    return value;
}

Json array_of(std::size_t capacity) {
    Json value(Json::value_t::array);
    value.get_ref<Array&>().reserve(capacity);
    return value;
}

// append_member without its checks (every object here comes from object_of and
// every key is new), building the key and the value in place in the member, so
// no temporary tree is made and destroyed.
// Keys are literals, so their length is known here and never measured.
template <std::size_t N, typename T>
void add(Json& object, const char (&key)[N], T&& value) {
    static_cast<std::vector<Object::value_type>&>(object.get_ref<Object&>())
        .emplace_back(std::piecewise_construct, std::forward_as_tuple(key, N - 1),
                      std::forward_as_tuple(std::forward<T>(value)));
}

// Integer members are written as signed JSON integers whatever the source type.
template <typename T>
constexpr std::int64_t integer(T value) {
    return static_cast<std::int64_t>(value);
}

// Errors and warnings in the order they are found.
struct Log {
    Json errors = Json(Json::value_t::array);
    Json warnings = Json(Json::value_t::array);

    void error(std::string message) { errors.get_ref<Array&>().emplace_back(std::move(message)); }
    void warning(std::string message) { warnings.get_ref<Array&>().emplace_back(std::move(message)); }
};

std::string num(std::size_t value) { return std::to_string(value); }

struct Timing {
    int width = 0;
    int height = 0;
    std::optional<double> refresh_hz;
    double pixel_clock_mhz = 0;
    bool interlaced = false;
};

// An 18-byte detailed timing; nothing for a wrong size or a zero clock field
// (which marks a display descriptor rather than a timing).
std::optional<Timing> read_timing(const std::uint8_t* d, std::size_t size) {
    if (size != DESCRIPTOR) return std::nullopt;
    const auto fields = edid_bytes::detailed_timing(d);
    if (!fields) return std::nullopt;
    Timing t;
    t.interlaced = fields->interlaced();
    t.width = static_cast<int>(fields->h_active);
    t.height = static_cast<int>(t.interlaced ? fields->v_active * 2 : fields->v_active);
    // Lines per field, not per frame: interlaced timings report their field rate.
    const std::uint64_t pixels = fields->field_pixels();
    if (pixels != 0)
        t.refresh_hz = round_places(static_cast<double>(fields->clock_hz) / static_cast<double>(pixels), 3);
    t.pixel_clock_mhz = round_places(static_cast<double>(fields->clock_hz) / 1e6, 3);
    return t;
}

Json timing_json(const Timing& t) {
    Json out = object_of(5);
    add(out, "width", integer(t.width));
    add(out, "height", integer(t.height));
    add(out, "refresh_hz", t.refresh_hz ? Json(*t.refresh_hz) : Json(nullptr));
    add(out, "pixel_clock_mhz", t.pixel_clock_mhz);
    add(out, "interlaced", t.interlaced);
    return out;
}

// Descriptor text; null when nothing is left.
Json descriptor_text(const std::uint8_t* slot) {
    std::string text = edid_bytes::descriptor_text(slot);
    if (text.empty()) return Json(nullptr);
    return Json(std::move(text));
}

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

constexpr const char* EOTF_NAMES[] = {"Traditional SDR", "Traditional HDR", "PQ", "HLG"};

// One CTA data block whose payload lies inside the collection.
// `has_eotfs_out` is set when the block lists its EOTFs.
Json data_block_json(const std::uint8_t* payload, unsigned tag, unsigned length, std::size_t index, Log& log,
                     bool& has_eotfs_out) {
    const bool has_detail = tag == 2 || (tag == 3 && length >= 3) || (tag == 7 && length > 0);
    const bool is_hdr = tag == 7 && length > 0 && payload[0] == 6;
    const bool has_eotfs = is_hdr && length >= 3;
    Json out = object_of(4 + has_detail + has_eotfs);
    add(out, "tag", integer(tag));
    add(out, "length", integer(length));
    add(out, "payload_hex", hex_encode(payload, length));
    add(out, "type", is_hdr ? "HDR static metadata" : data_block_type(tag));
    switch (tag) {
        case 1:
            if (length % 3 != 0)
                log.error("CTA audio data block in extension " + num(index) + " is not a multiple of three bytes.");
            break;
        case 2: {
            Json codes = array_of(length);
            for (unsigned i = 0; i < length; ++i) {
                Json code = object_of(2);
                add(code, "vic", integer(payload[i] & 0x7F));
                add(code, "native", (payload[i] & 0x80) != 0);
                codes.get_ref<Array&>().push_back(std::move(code));
            }
            add(out, "video_codes", std::move(codes));
            break;
        }
        case 3:
            if (length < 3) {
                log.error("CTA vendor data block in extension " + num(index) + " lacks a three-byte OUI.");
            } else {
                static constexpr char DIGITS[] = "0123456789abcdef";
                const std::uint8_t be[3] = {payload[2], payload[1], payload[0]};
                std::string oui(6, '0');
                for (int i = 0; i < 3; ++i) {
                    oui[2 * i] = DIGITS[be[i] >> 4];
                    oui[2 * i + 1] = DIGITS[be[i] & 0x0F];
                }
                add(out, "oui", std::move(oui));
            }
            break;
        case 7:
            if (length == 0) {
                log.error("CTA extended data block in extension " + num(index) + " lacks an extended tag.");
                break;
            }
            add(out, "extended_tag", integer(payload[0]));
            if (is_hdr) {
                if (length < 3) {
                    log.error("CTA HDR data block in extension " + num(index) + " is truncated.");
                    break;
                }
                Json eotfs = array_of(4);
                for (unsigned bit = 0; bit < 4; ++bit)
                    if (payload[1] & (1u << bit)) eotfs.get_ref<Array&>().emplace_back(EOTF_NAMES[bit]);
                add(out, "eotfs", std::move(eotfs));
                has_eotfs_out = true;
            }
            break;
        default:
            break;
    }
    return out;
}

// One 128-byte extension block; `index` counts from 1 for the first extension.
Json extension_json(const std::uint8_t* b, std::size_t index, Log& log) {
    const std::uint8_t tag = b[0];
    const char* type = extension_type(tag);
    Json out = object_of(11);
    add(out, "block", integer(index));
    add(out, "tag", integer(tag));
    add(out, "type", type);
    add(out, "revision", integer(b[1]));
    add(out, "payload_hex", hex_encode(b + 2, 125));
    if (tag != 0x02) {
        log.warning("Extension " + num(index) + " (" + type + ") is preserved; its capabilities are not decoded.");
        return out;
    }

    const std::size_t d = b[2];
    add(out, "basic_audio", (b[3] & 0x40) != 0);
    add(out, "ycbcr_444", (b[3] & 0x20) != 0);
    add(out, "ycbcr_422", (b[3] & 0x10) != 0);
    if (d != 0 && (d < 4 || d > 127)) {
        log.error("CTA extension " + num(index) + " has invalid detailed-timing offset " + num(d) + ".");
        add(out, "data_blocks", Json::value_t::array);
        add(out, "timings", Json::value_t::array);
        return out;
    }

    Json blocks = array_of(d == 0 ? 0 : 8);
    // The last HDR block's list, copied once when the blocks are done.
    std::optional<std::size_t> hdr_block;
    std::size_t pos = 4;
    while (pos < d) {
        const std::uint8_t header = b[pos];
        if (header == 0) {
            if (std::any_of(b + pos, b + d, [](std::uint8_t x) { return x != 0; }))
                log.warning("CTA extension " + num(index) + " has nonzero bytes after padding.");
            break;
        }
        const unsigned block_tag = header >> 5;
        const unsigned length = header & 0x1F;
        if (pos + 1 + length > d) {
            log.error("CTA data block at byte " + num(index * BLOCK + pos) + " exceeds its collection boundary.");
            break;
        }
        bool has_eotfs = false;
        blocks.get_ref<Array&>().push_back(data_block_json(b + pos + 1, block_tag, length, index, log, has_eotfs));
        if (has_eotfs) hdr_block = blocks.get_ref<Array&>().size() - 1;
        pos += 1 + length;
    }
    const Json* hdr_eotfs = hdr_block ? find_member(blocks.get_ref<Array&>()[*hdr_block], "eotfs") : nullptr;
    // Moving the list keeps its items where they are, so `hdr_eotfs` stays valid.
    add(out, "data_blocks", std::move(blocks));

    Json timings = array_of(d == 0 ? 0 : 6);
    if (d != 0) {
        for (std::size_t start = d; start < CTA_TIMING_LIMIT; start += DESCRIPTOR)
            if (auto t = read_timing(b + start, DESCRIPTOR)) timings.get_ref<Array&>().push_back(timing_json(*t));
    }
    add(out, "timings", std::move(timings));
    if (hdr_eotfs != nullptr) add(out, "hdr_eotfs", Json(*hdr_eotfs));
    return out;
}

// The problems of the base block's fixed fields: the extension count against
// the bytes supplied, the version, the manufacturer letters, the week.
void check_base_fields(const std::uint8_t* e, std::size_t n, Log& log) {
    const std::size_t declared_bytes = (static_cast<std::size_t>(e[126]) + 1) * BLOCK;
    if (declared_bytes != n)
        log.error("Extension count declares " + num(declared_bytes) + " bytes; " + num(n) + " bytes were supplied.");

    const unsigned major = e[18];
    const unsigned revision = e[19];
    if (major != 1)
        log.error("Unsupported EDID major version " + num(major) + "; only EDID 1.x is decoded.");
    else if (revision > 4)
        log.warning("EDID revision 1." + num(revision) + " is newer than this parser's supported base revision.");

    if (!edid_bytes::manufacturer(e[8], e[9]).valid)
        log.error("Manufacturer identifier has invalid reserved bits or letter codes.");

    const unsigned week = e[16];
    if (week != 0 && week != 255 && week > 53)
        log.warning("Manufacture week " + num(week) + " is outside the normal range.");
}

// What the base block's four descriptor slots hold.
struct Descriptors {
    Json preferred = Json(nullptr);
    Json detailed = array_of(4);
    Json name = Json(nullptr);
    Json serial_text = Json(nullptr);
    std::optional<Json> range_limits;
};

// A range limits descriptor. The offset flags of byte 4 are deliberately not applied.
Json range_limits_json(const std::uint8_t* slot) {
    Json limits = object_of(5);
    add(limits, "vertical_min_hz", integer(slot[5]));
    add(limits, "vertical_max_hz", integer(slot[6]));
    add(limits, "horizontal_min_khz", integer(slot[7]));
    add(limits, "horizontal_max_khz", integer(slot[8]));
    add(limits, "max_pixel_clock_mhz", integer(slot[9] * 10));
    return limits;
}

// Detailed timings, names, serial text and range limits.
Descriptors read_descriptors(const std::uint8_t* e, Log& log) {
    Descriptors out;
    const bool preferred_flag = (e[24] & 0x02) != 0;
    for (const std::size_t start : DESCRIPTOR_SLOTS) {
        const std::uint8_t* slot = e + start;
        if (slot[0] != 0 || slot[1] != 0) {
            const auto t = read_timing(slot, DESCRIPTOR);
            if (!t) continue;
            Json timing = timing_json(*t);
            if (start == DESCRIPTOR_SLOTS[0] && preferred_flag) out.preferred = timing;
            out.detailed.get_ref<Array&>().push_back(std::move(timing));
            if (t->width == 0 || t->height == 0)
                log.error("Detailed timing at byte " + num(start) + " has zero active dimensions.");
        } else if (slot[2] == 0) {
            switch (slot[3]) {
                case 0xFC: out.name = descriptor_text(slot); break;
                case 0xFF: out.serial_text = descriptor_text(slot); break;
                case 0xFD: out.range_limits = range_limits_json(slot); break;
                default: break;
            }
        }
    }
    return out;
}

Json identity_json(const std::uint8_t* e, Descriptors& slots) {
    const unsigned week = e[16];
    Json identity = object_of(8);
    add(identity, "manufacturer", std::string(edid_bytes::manufacturer(e[8], e[9]).letters, 3));
    add(identity, "product_code", integer(e[10] | (e[11] << 8)));
    add(identity, "serial",
        integer(static_cast<std::int64_t>(e[12]) | (static_cast<std::int64_t>(e[13]) << 8) |
                (static_cast<std::int64_t>(e[14]) << 16) | (static_cast<std::int64_t>(e[15]) << 24)));
    add(identity, "name", std::move(slots.name));
    add(identity, "serial_text", std::move(slots.serial_text));
    add(identity, "manufacture_week", week == 0 || week == 255 ? Json(nullptr) : integer(week));
    add(identity, "manufacture_year", integer(e[17] + 1990));
    add(identity, "year_type", week == 255 && e[19] >= 4 ? "model" : "manufacture");
    return identity;
}

// The eight standard timing slots (bytes 38 to 53), unused ones left out.
Json standard_timings_json(const std::uint8_t* e) {
    const unsigned revision = e[19];
    Json standard = array_of(8);
    for (std::size_t i = 38; i < 54; i += 2) {
        const std::uint8_t first = e[i];
        const std::uint8_t second = e[i + 1];
        if ((first == 0x01 && second == 0x01) || (first == 0x00 && second == 0x00)) continue;
        const int width = (first + 31) * 8;
        int aspect_w = 16, aspect_h = 10;
        switch (second >> 6) {
            case 0:
                if (revision < 3) aspect_w = aspect_h = 1;
                break;
            case 1: aspect_w = 4, aspect_h = 3; break;
            case 2: aspect_w = 5, aspect_h = 4; break;
            default: aspect_w = 16, aspect_h = 9; break;
        }
        Json entry = object_of(3);
        add(entry, "width", integer(width));
        add(entry, "height", integer(width * aspect_h / aspect_w));
        add(entry, "refresh_hz", integer((second & 0x3F) + 60));
        standard.get_ref<Array&>().push_back(std::move(entry));
    }
    return standard;
}

// What EDID 1.4 adds: an aspect ratio in place of a size, and the colour
// depth and interface of digital inputs.
void add_revision4_facts(const std::uint8_t* e, Json& capabilities) {
    const unsigned width_cm = e[21];
    const unsigned height_cm = e[22];
    const bool digital = (e[20] & 0x80) != 0;
    if ((width_cm == 0) != (height_cm == 0)) {
        // One size byte alone is an aspect ratio: landscape in byte 21, portrait in byte 22.
        const double ratio = width_cm != 0 ? (width_cm + 99) / 100.0 : 100.0 / (height_cm + 99);
        add(capabilities, "aspect_ratio", round_places(ratio, 3));
    }
    if (digital) {
        static constexpr int DEPTHS[8] = {0, 6, 8, 10, 12, 14, 16, 0};
        const int depth = DEPTHS[(e[20] >> 4) & 0x07];
        add(capabilities, "bits_per_channel", depth == 0 ? Json(nullptr) : integer(depth));
        static constexpr const char* INTERFACES[] = {"Undefined", "DVI", "HDMI-a", "HDMI-b", "MDDI", "DisplayPort"};
        const unsigned code = e[20] & 0x0F;
        add(capabilities, "interface", code < 6 ? INTERFACES[code] : "Reserved");
    }
}

// The base block and the extensions behind it; `n` is at least 128.
void decode_blocks(const std::uint8_t* e, std::size_t n, Log& log, Json& identity, Json& capabilities) {
    check_base_fields(e, n, log);
    Descriptors slots = read_descriptors(e, log);
    identity = identity_json(e, slots);

    const unsigned revision = e[19];
    const unsigned width_cm = e[21];
    const unsigned height_cm = e[22];
    const bool has_size = width_cm != 0 && height_cm != 0;
    std::string version = num(e[18]);
    version.push_back('.');
    version += num(revision);

    capabilities = object_of(13);
    add(capabilities, "edid_version", std::move(version));
    add(capabilities, "digital", (e[20] & 0x80) != 0);
    add(capabilities, "width_cm", has_size ? integer(width_cm) : Json(nullptr));
    add(capabilities, "height_cm", has_size ? integer(height_cm) : Json(nullptr));
    add(capabilities, "gamma", e[23] == 255 ? Json(nullptr) : Json(round_places((e[23] + 100) / 100.0, 2)));
    add(capabilities, "preferred_timing", std::move(slots.preferred));
    add(capabilities, "detailed_timings", std::move(slots.detailed));
    add(capabilities, "standard_timings", standard_timings_json(e));

    const std::size_t blocks = std::min(n / BLOCK, MAX_BLOCKS);
    Json extensions = array_of(blocks - 1);
    for (std::size_t index = 1; index < blocks; ++index)
        extensions.get_ref<Array&>().push_back(extension_json(e + index * BLOCK, index, log));
    add(capabilities, "extensions", std::move(extensions));

    if (revision >= 4) add_revision4_facts(e, capabilities);
    if (slots.range_limits) add(capabilities, "range_limits", std::move(*slots.range_limits));
}

Json decode(const std::uint8_t* data, std::size_t n, const char* reading_error) {
    Log log;
    if (reading_error != nullptr) log.error(reading_error);
    const std::size_t checked_blocks = std::min(n / BLOCK, MAX_BLOCKS);
    Json checksums = array_of(checked_blocks);
    Json identity;
    Json capabilities;

    if (n == 0) {
        log.error(NO_BYTES);
    } else {
        if (n > MAX_EDID_BYTES)
            log.error("EDID exceeds the maximum " + num(MAX_EDID_BYTES) +
                      " bytes representable by its extension count.");
        if (n < BLOCK) log.error("Base EDID block is truncated: expected 128 bytes, received " + num(n) + ".");
        if (n % BLOCK != 0) log.error("EDID length " + num(n) + " is not a multiple of 128 bytes.");
        if (n < HEADER.size() || !std::equal(HEADER.begin(), HEADER.end(), data))
            log.error("Base EDID header is invalid.");
        for (std::size_t block = 0; block < checked_blocks; ++block) {
            unsigned sum = 0;
            for (const std::uint8_t* p = data + block * BLOCK, *end = p + BLOCK; p < end; ++p) sum += *p;
            sum &= 0xFF;
            Json entry = object_of(3);
            add(entry, "block", integer(block));
            add(entry, "valid", sum == 0);
            add(entry, "sum", integer(sum));
            checksums.get_ref<Array&>().push_back(std::move(entry));
            if (sum != 0)
                log.error("Block " + num(block) + " checksum is invalid (sum modulo 256 = " + num(sum) + ").");
        }
        if (n >= BLOCK) decode_blocks(data, n, log, identity, capabilities);
    }
    if (identity.is_null()) identity = Json::value_t::object;
    if (capabilities.is_null()) {
        capabilities = object_of(1);
        add(capabilities, "extensions", Json::value_t::array);
    }

    const bool valid = log.errors.empty();
    Json out = object_of(10);
    add(out, "valid", valid);
    add(out, "sha256", sha256_hex(data, n));
    add(out, "byte_length", integer(n));
    add(out, "block_count", integer(n / BLOCK));
    add(out, "checksums", std::move(checksums));
    add(out, "errors", std::move(log.errors));
    add(out, "warnings", std::move(log.warnings));
    add(out, "identity", std::move(identity));
    add(out, "capabilities", std::move(capabilities));
    if (n >= BLOCK) add(out, "declared_extensions", integer(data[126]));
    return out;
}

}  // namespace

Json parse_edid(std::string_view hex_text) {
    // The bytes are only read while decoding, so one buffer per thread serves
    // every call: no allocation per EDID, and none of an EDID's size.
    thread_local Bytes buffer;
    if (!hex_decode_into(hex_text, buffer)) return decode(nullptr, 0, BAD_HEX);
    Json out = decode(buffer.data(), buffer.size(), nullptr);
    // Text of more than the largest EDID is rare; its buffer is not kept.
    if (buffer.capacity() > MAX_EDID_BYTES) Bytes().swap(buffer);
    return out;
}

Json parse_edid(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr) size = 0;
    return decode(data, size, nullptr);
}

Json parse_edid(const Json& value) {
    if (value.is_string()) return parse_edid(std::string_view(value.get_ref<const std::string&>()));
    if (value.is_binary()) {
        const auto& bytes = value.get_binary();
        return decode(bytes.data(), bytes.size(), nullptr);
    }
    return decode(nullptr, 0, BAD_VALUE);
}

}  // namespace corvane
