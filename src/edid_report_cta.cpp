// The EDID report of a CTA-861 extension block: its header, the data block
// collection (video, audio, speaker allocation, vendor-specific blocks of HDMI
// and the HDMI Forum, colorimetry, video capability, HDR static metadata,
// YCbCr 4:2:0 and the rest by name), the detailed timings and the checksum.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "edid_bytes.h"
#include "edid_report_build.h"
#include "edid_tables.h"
#include "util/value_text.h"

namespace corvane::edid_report_detail {

using namespace edid_bytes;

namespace {

// Turns a CTA-861 block, or a bare data block collection, into report sections. cta_block splits
// the block at the offset in its header: collection walks the data blocks before it,
// descriptor_slot takes the 18-byte slots after it. data_block picks a reader by tag, and
// extended_block picks again by the first payload byte. Readers get the payload p, its length and
// its whole-EDID position at, so p[i] lies at at + i. This struct carries their shared state; a
// 4:2:0 map sees just the video blocks read before it, as svds grows in reading order.
struct Cta {
    Context& ctx;
    std::size_t block;
    const std::uint8_t* b;  // the block's 128 bytes
    std::size_t base;       // whole-EDID position of byte 0 of the block
    // The VICs of the block's video data blocks in order (0 for a reserved
    // code), which a YCbCr 4:2:0 capability map refers to by position.
    std::vector<unsigned> svds;
};

// Returns null for an identifier not listed here; callers test for that and then show the number
// alone or keep the generic title.
const char* oui_name(std::uint32_t oui) {
    switch (oui) {
        case 0x000C03: return "HDMI Licensing";
        case 0xC45DD8: return "HDMI Forum";
        case 0x00001A: return "AMD";
        case 0x00044B: return "NVIDIA";
        case 0x00D046: return "Dolby";
        case 0x90848B: return "HDR10+";
        case 0xCA125C: return "Microsoft";
        case 0x0010FA: return "Apple";
        case 0x8AC4B3: return "MediaTek";
        default: return nullptr;
    }
}

// Needs three readable bytes at p; callers check the payload length first. The value is the bare
// identifier and the text adds the name when there is one. The high byte is printed first, so
// 0x000C03 becomes "00-0C-03", eight characters that fit the buffer with room for the terminator.
void oui_field(Section& s, const std::uint8_t* p, std::size_t at) {
    const std::uint32_t oui = le24(p);
    const char* name = oui_name(oui);
    char id[16];
    std::snprintf(id, sizeof id, "%02X-%02X-%02X", (oui >> 16) & 0xFF, (oui >> 8) & 0xFF, oui & 0xFF);
    Text text;
    text << id;
    if (name != nullptr) text << " (" << name << ')';
    s.field("oui", "Organisation (OUI)", id, nullptr, text, at, 3);
}

// One short video descriptor byte: the VIC and whether it is a native mode.
struct Svd {
    // Zero also goes into Cta::svds as a placeholder, so that the positions of later formats do
    // not shift.
    unsigned vic = 0;  // 0 for a reserved code
    bool native = false;
};

// Splits the code range. 0, 128, 254 and 255 are reserved and give VIC 0. From 129 to 192 the top
// bit marks a native mode and is taken off, so 144 becomes VIC 16, native. The other codes, 1 to
// 127 and 193 to 253, are the VIC itself, so 193 stays 193 and is not flagged native.
Svd read_svd(std::uint8_t code) {
    if (code == 0 || code == 128 || code >= 254) return {};
    if (code >= 129 && code <= 192) return {code - 128u, true};
    return {code, false};
}

// The members of a VIC's value; the seventh is left for the caller.
std::array<Member, 7> vic_members(unsigned vic, const edid_tables::VideoCode* t) {
    // A VIC without a table entry keeps the same keys with null values, so the object has one
    // shape for known and unknown formats. The last slot has an empty key and must be filled or
    // cut off before the array is used.
    if (t == nullptr)
        return {{{"vic", vic},
                 {"width", nullptr},
                 {"height", nullptr},
                 {"refresh_hz", nullptr},
                 {"interlaced", nullptr},
                 {"aspect", nullptr},
                 {"", nullptr}}};
    // The members borrow the aspect text from the table entry, so the entry has to outlive the
    // array. The refresh rate is rounded to three decimals here and in append_vic_text, which
    // keeps value and text in agreement.
    return {{{"vic", vic},
             {"width", t->width},
             {"height", t->height},
             {"refresh_hz", round_places(t->refresh_hz(), 3)},
             {"interlaced", t->interlaced},
             {"aspect", t->aspect},
             {"", nullptr}}};
}

// Passes just the first six members, since the unfilled seventh would add a null under an empty
// key. The span points into the local array, which is fine because take() builds the Json before
// the array goes.
Json vic_value(unsigned vic, const edid_tables::VideoCode* t) {
    const auto members = vic_members(vic, t);
    return Value(std::span<const Member>(members.data(), 6)).take();
}

// Appends to the caller's buffer instead of returning a string. A null entry still names the VIC,
// as in "VIC 300: not in the CTA-861 table".
void append_vic_text(std::string& out, unsigned vic, const edid_tables::VideoCode* t) {
    out += "VIC ";
    out += std::to_string(vic);
    out += ": ";
    if (t == nullptr) {
        out += "not in the CTA-861 table";
        return;
    }
    append_mode_text(out, t->width, t->height, t->interlaced, round_places(t->refresh_hz(), 3));
    ((out += " (") += t->aspect) += ')';
}

// One field per SVD byte.
void svd_fields(Cta& c, Section& s, const std::uint8_t* p, std::size_t count, std::size_t at, bool collect,
                const char* key_prefix = "svd_") {
    // Keys and labels count from 1 while the byte offset counts from 0, so p[0] is "svd_1" at
    // position at.
    for (std::size_t i = 0; i < count; ++i) {
        const Svd svd = read_svd(p[i]);
        const std::string key = key_prefix + std::to_string(i + 1);
        const std::string label = "Video format " + std::to_string(i + 1);
        // Reserved codes are collected too, as 0. A 4:2:0 capability map addresses formats by
        // position, so leaving one out would shift every later bit to the wrong format. The push
        // therefore has to stay ahead of the reserved-code branch below.
        if (collect) {
            if (i == 0) c.svds.reserve(c.svds.size() + count);
            c.svds.push_back(svd.vic);
        }
        // A reserved code still gets its field, with a null value, so the byte stays visible in
        // the report next to the warning.
        if (svd.vic == 0) {
            s.field(key, label, nullptr, nullptr, "reserved code " + std::to_string(p[i]), at + i, 1);
            c.ctx.warning(c.block, at + i,
                          "Short video descriptor at byte " + std::to_string(at + i) + " holds the reserved code " +
                              std::to_string(p[i]) + ".");
            continue;
        }
        const auto* t = edid_tables::video_code(svd.vic);
        auto members = vic_members(svd.vic, t);
        // Fills the seventh slot that vic_members left open; from here on the whole array can be
        // passed as the value.
        members[6] = {"native", svd.native};
        Text text;
        append_vic_text(text.str(), svd.vic, t);
        if (svd.native) text << ", native";
        s.field(key, label, std::span<const Member>(members), nullptr, text, at + i, 1);
    }
}

// The mask keeps the index within the 16 names for any argument. In audio_block code 15 does not
// come here, as it is named by its extension type instead.
const char* audio_format(unsigned code) {
    static constexpr const char* NAMES[] = {"reserved",     "Linear PCM", "AC-3",     "MPEG-1 (layers 1 and 2)",
                                            "MP3",          "MPEG-2 multichannel",   "AAC LC",   "DTS",
                                            "ATRAC",        "One Bit Audio (DSD)",   "Enhanced AC-3", "DTS-HD",
                                            "MAT (MLP, Dolby TrueHD)", "DST", "WMA Pro", "extension"};
    return NAMES[code & 0x0F];
}

// Names the formats that sit behind format code 15. Null means a type without a name here, which
// audio_block shows as "reserved extension type" with its number.
const char* audio_extension(unsigned code) {
    switch (code) {
        case 4: return "MPEG-4 HE AAC";
        case 5: return "MPEG-4 HE AAC v2";
        case 6: return "MPEG-4 AAC LC";
        case 7: return "DRA";
        case 8: return "MPEG-4 HE AAC + MPEG Surround";
        case 10: return "MPEG-4 AAC LC + MPEG Surround";
        case 11: return "MPEG-H 3D Audio";
        case 12: return "AC-4";
        case 13: return "L-PCM 3D Audio";
        default: return nullptr;
    }
}

// Reads three-byte descriptors: byte 0 holds the format code and channel count, byte 1 the sample
// rates, and byte 2 something that depends on the format. Each becomes a child section. The
// position at - 1 in the message is the block's header byte, since at is where the payload starts.
void audio_block(Cta& c, Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    if (length % 3 != 0)
        c.ctx.error(c.block, at - 1, "CTA audio data block at byte " + std::to_string(at - 1) +
                                         " is not a multiple of three bytes.");
    // A leftover of one or two bytes is not read as a descriptor. With length 7 the loop runs for
    // i = 0 and 3, and data_block shows the seventh byte as undecoded.
    for (unsigned i = 0; i + 3 <= length; i += 3) {
        const std::uint8_t* d = p + i;
        const std::size_t o = at + i;
        // Bits 6 to 3 are the format code and bits 2 to 0 the channel count less one. So 0x09
        // gives code 1, Linear PCM, with (0x09 & 7) + 1 = 2 channels.
        const unsigned code = (d[0] >> 3) & 0x0F;
        Text name;
        // The top five bits of byte 2 are an extension type just when the code is 15. For other
        // formats the same bits belong to a bit rate, a profile or similar, so every use below is
        // tied to code 15.
        const unsigned extension = d[2] >> 3;
        const char* ext = code == 15 ? audio_extension(extension) : nullptr;
        if (code != 15)
            name << audio_format(code);
        else if (ext != nullptr)
            name << ext;
        else
            name << "reserved extension type " << extension;
        Text title;
        title << "Audio format " << i / 3 + 1 << ": " << name;
        Section sad("short_audio_descriptor", title, o, 3);
        sad.field("format", "Format", std::string_view(name), nullptr, name, o, 1);
        sad.integer("format_code", "Format code", code, nullptr, o, 1);
        if (code == 15) sad.integer("extension_type", "Extension type code", extension, nullptr, o + 2, 1);
        if (code == 0) c.ctx.warning(c.block, o, "Short audio descriptor at byte " + std::to_string(o) +
                                                     " has the reserved format code 0.");
        sad.integer("channels", "Maximum channels", (d[0] & 0x07) + 1, "channels", o, 1);
        static constexpr double RATES[] = {32, 44.1, 48, 88.2, 96, 176.4, 192};
        // Seven entries match the seven rate bits, so rate_count cannot pass the end. The span
        // handed to the field covers the filled part alone. A byte of 0x07 gives 32, 44.1 and 48
        // kHz.
        std::array<double, 7> rates{};
        std::size_t rate_count = 0;
        Text text;
        for (unsigned bit = 0; bit < 7; ++bit) {
            if (!(d[1] & (1u << bit))) continue;
            rates[rate_count++] = RATES[bit];
            if (!text.str().empty()) text << ", ";
            append_decimal(text.str(), RATES[bit], 1);
        }
        // The test runs before anything is appended, so an empty buffer means that no bit was set.
        // The unit is written once after the last number, as in "32, 44.1, 48 kHz".
        text << (text.str().empty() ? "none" : " kHz");
        sad.field("sample_rates", "Sample rates", std::span<const double>(rates.data(), rate_count), "kHz", text,
                  o + 1, 1);
        // From here byte 2 is read by format. Linear PCM and the 3D variant, extension 13, keep
        // sample sizes in the three low bits, which do not overlap the extension type in the five
        // high ones.
        if (code == 1 || (code == 15 && extension == 13)) {
            std::array<int, 3> depths{};
            std::size_t depth_count = 0;
            Text depth_text;
            static constexpr int DEPTHS[] = {16, 20, 24};
            for (unsigned bit = 0; bit < 3; ++bit) {
                if (!(d[2] & (1u << bit))) continue;
                depths[depth_count++] = DEPTHS[bit];
                if (!depth_text.str().empty()) depth_text << ", ";
                depth_text << DEPTHS[bit];
            }
            depth_text << (depth_text.str().empty() ? "none" : " bits");
            sad.field("bit_depths", "Sample sizes", std::span<const int>(depths.data(), depth_count), "bits",
                      depth_text, o + 2, 1);
        } else if (code >= 2 && code <= 8) {
            // The byte counts steps of 8 kbit/s, so 80 means 640 kbit/s.
            sad.integer("max_bitrate", "Maximum bit rate", d[2] * 8, "kbit/s", o + 2, 1);
        } else if (code == 14) {
            sad.integer("profile", "Profile", d[2] & 0x07, nullptr, o + 2, 1);
        } else if (code == 15 && (extension == 4 || extension == 5 || extension == 6 || extension == 8 ||
                                  extension == 10)) {
            // Bits 2 and 1 sit right below the extension type in the same byte. Bit 0 has a
            // meaning here for extensions 8 and 10, the two with MPEG Surround, and is reported
            // for those alone.
            std::vector<std::string> frames;
            if (d[2] & 0x04) frames.emplace_back("1024");
            if (d[2] & 0x02) frames.emplace_back("960");
            sad.list("frame_lengths", "Frame lengths (samples)", frames, o + 2, 1);
            if (extension == 8 || extension == 10)
                sad.text("mpeg_surround", "MPEG Surround", d[2] & 0x01 ? "implicit and explicit" : "implicit only",
                         o + 2, 1);
        } else {
            // Codes 0 and 9 to 13, and the remaining extension types, have no decoding here, so
            // the byte is given as a plain number.
            sad.integer("format_specific", "Format-specific value", d[2], nullptr, o + 2, 1);
        }
        s.add(std::move(sad));
    }
}

// Bit n of byte i selects SPEAKERS[i][n]. Null entries are bits without a name and are skipped,
// because building a string from null is not allowed. A payload shorter than three bytes is read
// as far as it goes, and the field claims just those bytes.
void speaker_block(Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    static constexpr const char* SPEAKERS[3][8] = {
        {"FL/FR", "LFE1", "FC", "BL/BR", "BC", "FLc/FRc", "RLC/RRC", "FLw/FRw"},
        {"TpFL/TpFR", "TpC", "TpFC", "LS/RS", "LFE2", "TpBC", "SiL/SiR", "TpSiL/TpSiR"},
        {"TpBL/TpBR", "BtFC", "BtFL/BtFR", "TpLS/TpRS", "LSd/RSd", nullptr, nullptr, nullptr}};
    std::vector<std::string> speakers;
    for (unsigned i = 0; i < 3 && i < length; ++i)
        for (unsigned bit = 0; bit < 8; ++bit)
            if ((p[i] & (1u << bit)) && SPEAKERS[i][bit] != nullptr) speakers.emplace_back(SPEAKERS[i][bit]);
    s.list("speakers", "Speakers", speakers, at, std::min(length, 3u));
    if (length > 3) s.raw("more", "Further bytes (not decoded)", p + 3, length - 3, at + 3);
}

// The byte holds half the milliseconds plus one, so 26 means (26 - 1) * 2 = 50 ms. 0 and 255 are
// not delays but the marks for "not given" and "no output", and must be tested before the
// arithmetic.
std::string latency_text(unsigned value, const char* what) {
    if (value == 0) return "not given";
    if (value == 255) return std::string("no ") + what + " output";
    return std::to_string((value - 1) * 2) + " ms";
}

void latency_field(Section& s, std::string_view key, std::string label, unsigned value, const char* what,
                   std::size_t at) {
    // The numeric value is null for the two marks and for anything above 251, which stands for
    // (251 - 1) * 2 = 500 ms. The text comes from latency_text separately.
    const bool has = value != 0 && value != 255 && value <= 251;
    s.field(key, std::move(label), has ? Json((value - 1) * 2) : Json(nullptr), "ms", latency_text(value, what), at, 1);
}

// Here p[0] to p[2] are the identifier that oui_field has already shown, and length counts them.
// The block may end after any later part, so each part is read behind its own length test. After
// an early return data_block shows what was left over.
void hdmi_vsdb(Cta& c, Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    if (length < 5) {
        c.ctx.error(c.block, at, "HDMI vendor data block at byte " + std::to_string(at - 1) +
                                     " is too short for a physical address.");
        return;
    }
    // The address is four nibbles, high one first: bytes 0x10 0x00 read as 1.0.0.0.
    const std::string address = std::to_string(p[3] >> 4) + "." + std::to_string(p[3] & 0x0F) + "." +
                                std::to_string(p[4] >> 4) + "." + std::to_string(p[4] & 0x0F);
    s.text("physical_address", "Source physical address", address, at + 3, 2);
    if (length >= 6) {
        const unsigned f = p[5];
        s.flag("supports_ai", "Supports ACP, ISRC1 and ISRC2 (Supports_AI)", (f & 0x80) != 0, at + 5, 1);
        std::vector<std::string> deep;
        if (f & 0x40) deep.emplace_back("48-bit");
        if (f & 0x20) deep.emplace_back("36-bit");
        if (f & 0x10) deep.emplace_back("30-bit");
        s.list("deep_color", "Deep colour (bits per pixel)", deep, at + 5, 1);
        s.flag("deep_color_ycbcr444", "Deep colour in YCbCr 4:4:4", (f & 0x08) != 0, at + 5, 1);
        s.flag("dvi_dual", "Dual-link DVI", (f & 0x01) != 0, at + 5, 1);
    }
    if (length >= 7) {
        // Zero means that no limit was stated and so gives null instead of 0 MHz. Other values
        // count steps of 5 MHz, so 60 is 300 MHz.
        if (p[6] == 0)
            s.field("max_tmds_clock", "Maximum TMDS clock", nullptr, "MHz", "not given", at + 6, 1);
        else
            s.integer("max_tmds_clock", "Maximum TMDS clock", p[6] * 5, "MHz", at + 6, 1);
    }
    if (length < 8) return;
    const unsigned f = p[7];
    std::vector<std::string> content;
    static constexpr const char* CONTENT[] = {"graphics", "photo", "cinema", "game"};
    for (unsigned bit = 0; bit < 4; ++bit)
        if (f & (1u << bit)) content.emplace_back(CONTENT[bit]);
    s.list("content_types", "Content types (CNC)", content, at + 7, 1);
    // From here positions are not fixed, because the latency pairs are optional. Without them the
    // 3D byte is p[8], with one pair p[10], with both p[12]. Each optional part must advance pos
    // by exactly what it used, or all that follows is read from the wrong byte.
    unsigned pos = 8;
    const bool latency = (f & 0x80) != 0;
    // The interlaced pair counts only together with the first pair; its bit alone does not move
    // pos.
    const bool interlaced_latency = (f & 0x40) != 0 && latency;
    if (latency && pos + 2 <= length) {
        latency_field(s, "video_latency", "Video latency", p[pos], "video", at + pos);
        latency_field(s, "audio_latency", "Audio latency", p[pos + 1], "audio", at + pos + 1);
        pos += 2;
    }
    if (interlaced_latency && pos + 2 <= length) {
        latency_field(s, "interlaced_video_latency", "Interlaced video latency", p[pos], "video", at + pos);
        latency_field(s, "interlaced_audio_latency", "Interlaced audio latency", p[pos + 1], "audio", at + pos + 1);
        pos += 2;
    }
    // Bit 5 announces the video part. Without it, or when the payload ends here, nothing more is
    // decoded.
    if (!(f & 0x20) || pos >= length) return;
    const unsigned v = p[pos];
    s.flag("3d_present", "3D formats supported", (v & 0x80) != 0, at + pos, 1);
    static constexpr const char* MULTI[] = {"none listed", "all listed formats (structure only)",
                                            "listed formats with a mask", "reserved"};
    s.text("3d_multi", "3D format list", MULTI[(v >> 5) & 0x03], at + pos, 1);
    static constexpr const char* IMAGE_SIZE[] = {"no information", "sizes are picture aspect only",
                                                 "sizes are accurate to 1 cm", "sizes are accurate to 5 cm"};
    s.text("image_size", "Image size meaning", IMAGE_SIZE[(v >> 3) & 0x03], at + pos, 1);
    ++pos;
    if (pos >= length) return;
    // One byte holds two counts, the number of HDMI VICs in the top three bits and the length of
    // the 3D data in the low five. 0x65 means 3 VICs and 5 bytes of 3D data.
    const unsigned vic_len = p[pos] >> 5;
    const unsigned len_3d = p[pos] & 0x1F;
    s.integer("hdmi_vic_count", "HDMI VIC count", vic_len, nullptr, at + pos, 1);
    s.integer("hdmi_3d_length", "3D data length", len_3d, "bytes", at + pos, 1);
    ++pos;
    // The announced count is limited by the real payload, so a count larger than the bytes present
    // stops at the end of the block. pos advances with i and is left on the first byte after the
    // list.
    for (unsigned i = 0; i < vic_len && pos < length; ++i, ++pos) {
        const auto* t = edid_tables::hdmi_video_code(p[pos]);
        Json value = Json::object();
        append_member(value, "hdmi_vic", p[pos]);
        // The entry carries its own CTA-861 VIC, which is used in the mode object, while
        // "hdmi_vic" keeps the code from the block. A code without an entry gives a null mode and
        // the text "reserved".
        Json mode = t != nullptr ? vic_value(t->vic, t) : Json(nullptr);
        append_member(value, "mode", std::move(mode));
        const std::string text = "HDMI VIC " + std::to_string(p[pos]) + ": " +
                                 (t != nullptr ? mode_text(t->width, t->height, false, round_places(t->refresh_hz(), 3)) +
                                                     " (" + t->aspect + ")"
                                               : std::string("reserved"));
        s.field("hdmi_vic_" + std::to_string(i + 1), "HDMI video format " + std::to_string(i + 1), std::move(value),
                nullptr, text, at + pos, 1);
    }
    // Shows all remaining bytes, whatever length was announced; that number is reported above but
    // does not bound this field.
    if (pos < length) s.raw("3d_data", "3D details (not decoded)", p + pos, length - pos, at + pos);
}

// The fields HDMI Forum blocks share, from their version byte on (payload index 3).
// The names of the bits of `byte` that are set, in the order given.
std::vector<std::string> named_bits(unsigned byte, std::initializer_list<std::pair<unsigned, const char*>> names) {
    // The result follows the order of the argument and not the bit order, so callers can list the
    // largest depth first. No match gives an empty list, which Section::list shows as "none" by
    // default.
    std::vector<std::string> out;
    for (const auto& [bit, name] : names)
        if ((byte & bit) != 0) out.emplace_back(name);
    return out;
}

// The fixed rate link rates of the HDMI Forum block (bytes 6 and 11).
constexpr const char* FRL[] = {"not supported",
                                "3 Gbit/s on 3 lanes",
                                "3 and 6 Gbit/s on 3 lanes",
                                "3 and 6 Gbit/s on 3 lanes, 6 Gbit/s on 4 lanes",
                                "3 and 6 Gbit/s on 3 lanes, 6 and 8 Gbit/s on 4 lanes",
                                "3 and 6 Gbit/s on 3 lanes, 6, 8 and 10 Gbit/s on 4 lanes",
                                "3 and 6 Gbit/s on 3 lanes, 6, 8, 10 and 12 Gbit/s on 4 lanes"};

// Bytes 8 and on of the HDMI Forum block (at least 10 bytes long): the VRR
// range and the DSC capabilities.
void vrr_dsc_fields(Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    // The minimum is the low six bits of byte 8. The maximum has ten bits: the top two bits of
    // byte 8 are moved up to bits 9 and 8, and byte 9 supplies the rest. With 0x70 and 0x2C the
    // minimum is 0x30 = 48 Hz and the maximum 0x100 + 0x2C = 300 Hz.
    const unsigned vrr_min = p[8] & 0x3F;
    const unsigned vrr_max = ((p[8] & 0xC0u) << 2) | p[9];
    s.field("vrr_min", "Minimum VRR rate", vrr_min != 0 ? Json(vrr_min) : Json(nullptr), "Hz",
            vrr_min != 0 ? std::to_string(vrr_min) + " Hz" : "no VRR", at + 8, 1);
    // Names both bytes, since part of the value lies in byte 8; that byte is therefore claimed by
    // the minimum as well.
    s.field("vrr_max", "Maximum VRR rate", vrr_max != 0 ? Json(vrr_max) : Json(nullptr), "Hz",
            vrr_max != 0 ? std::to_string(vrr_max) + " Hz" : "not given", at + 8, 2);
    if (length < 11) return;
    const unsigned d = p[10];
    s.flag("dsc_1p2", "VESA DSC 1.2a", (d & 0x80) != 0, at + 10, 1);
    s.flag("dsc_native_420", "DSC for YCbCr 4:2:0", (d & 0x40) != 0, at + 10, 1);
    s.flag("dsc_all_bpp", "DSC at any 1/16 bit per pixel", (d & 0x08) != 0, at + 10, 1);
    s.list("dsc_bpc", "DSC bits per component", named_bits(d, {{0x04, "16"}, {0x02, "12"}, {0x01, "10"}}), at + 10,
           1);
    if (length < 12) return;
    // Four bits allow 0 to 15 but FRL has seven entries, so 7 and above must not be used as an
    // index and are shown as reserved numbers. The slice count below is guarded the same way at 8.
    const unsigned dsc_frl = p[11] >> 4;
    s.field("dsc_max_frl_rate", "DSC maximum fixed rate link", dsc_frl, nullptr,
            dsc_frl < 7 ? FRL[dsc_frl] : "reserved value " + std::to_string(dsc_frl), at + 11, 1);
    static constexpr const char* SLICES[] = {"not supported",
                                             "1 slice, 340 MHz per slice",
                                             "2 slices, 340 MHz per slice",
                                             "4 slices, 340 MHz per slice",
                                             "8 slices, 340 MHz per slice",
                                             "8 slices, 400 MHz per slice",
                                             "12 slices, 400 MHz per slice",
                                             "16 slices, 400 MHz per slice"};
    const unsigned slices = p[11] & 0x0F;
    s.field("dsc_max_slices", "DSC maximum slices", slices, nullptr,
            slices < 8 ? SLICES[slices] : "reserved value " + std::to_string(slices), at + 11, 1);
    if (length < 13) return;
    // The six-bit value counts units of 1024 bytes less one, so 3 means (3 + 1) * 1024 = 4096
    // bytes.
    s.integer("dsc_total_chunk_bytes", "DSC bytes in a line of chunks", ((p[12] & 0x3F) + 1) * 1024, nullptr, at + 12,
              1);
    if (length > 13) s.raw("more", "Further bytes (not decoded)", p + 13, length - 13, at + 13);
}

void hdmi_forum_fields(Cta& c, Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    (void)c;
    // Serves two blocks with the same layout from index 3 on. In the vendor block the identifier
    // fills the first three bytes; in extended block 121 the extended tag and two reserved bytes
    // do. Callers show those bytes themselves, so reading starts at p[3].
    if (length < 5) {
        if (length > 3) s.raw("data", "Data (not decoded)", p + 3, length - 3, at + 3);
        return;
    }
    s.integer("version", "Version", p[3], nullptr, at + 3, 1);
    // Zero has a meaning of its own here, a rate that needs no further statement, and is given as
    // null with a text. Otherwise the unit is 5 MHz, so 120 is 600 MHz.
    if (p[4] == 0)
        s.field("max_tmds_character_rate", "Maximum TMDS character rate", nullptr, "MHz", "340 MHz or less", at + 4, 1);
    else
        s.integer("max_tmds_character_rate", "Maximum TMDS character rate", p[4] * 5, "MHz", at + 4, 1);
    // The length tests from here on go up one byte at a time. Shorter blocks are valid, so they
    // end the reading without a problem being reported.
    if (length < 6) return;
    const unsigned f = p[5];
    s.flag("scdc_present", "SCDC present", (f & 0x80) != 0, at + 5, 1);
    s.flag("scdc_read_request", "SCDC read request capable", (f & 0x40) != 0, at + 5, 1);
    s.flag("cable_status", "Cable status", (f & 0x20) != 0, at + 5, 1);
    s.flag("ccbpci", "Colour content bits per component indication", (f & 0x10) != 0, at + 5, 1);
    s.flag("lte_340_scramble", "Scrambling at 340 Mcsc and below", (f & 0x08) != 0, at + 5, 1);
    s.flag("independent_view", "3D independent view", (f & 0x04) != 0, at + 5, 1);
    s.flag("dual_view", "3D dual view", (f & 0x02) != 0, at + 5, 1);
    s.flag("osd_disparity", "3D OSD disparity", (f & 0x01) != 0, at + 5, 1);
    if (length < 7) return;
    const unsigned g = p[6];
    // The high nibble is the link rate and the low one holds separate flags, so 0x6F is rate 6
    // with all four low bits set. Rates from 7 on lie outside FRL and are shown by number.
    const unsigned frl = g >> 4;
    s.field("max_frl_rate", "Maximum fixed rate link", frl, nullptr,
            frl < 7 ? FRL[frl] : "reserved value " + std::to_string(frl), at + 6, 1);
    s.flag("uhd_vic", "UHD VIC", (g & 0x08) != 0, at + 6, 1);
    s.list("deep_color_420", "Deep colour in YCbCr 4:2:0 (bits per pixel)",
           named_bits(g, {{0x04, "48-bit"}, {0x02, "36-bit"}, {0x01, "30-bit"}}), at + 6, 1);
    if (length < 8) return;
    const unsigned h = p[7];
    s.flag("fapa_end_extended", "FAPA end extended", (h & 0x80) != 0, at + 7, 1);
    s.flag("qms", "Quick media switching (QMS)", (h & 0x40) != 0, at + 7, 1);
    s.flag("m_delta", "M delta", (h & 0x20) != 0, at + 7, 1);
    s.flag("cinema_vrr", "Cinema VRR", (h & 0x10) != 0, at + 7, 1);
    s.flag("negative_mvrr", "Negative Mvrr values", (h & 0x08) != 0, at + 7, 1);
    s.flag("fast_vactive", "Fast Vactive (FVA)", (h & 0x04) != 0, at + 7, 1);
    s.flag("allm", "Auto low-latency mode (ALLM)", (h & 0x02) != 0, at + 7, 1);
    s.flag("fapa_start_location", "FAPA after the first active line", (h & 0x01) != 0, at + 7, 1);
    // The VRR maximum needs p[8] and p[9] together, so a payload of nine bytes stops here. Its
    // last byte then appears as undecoded through data_block.
    if (length < 10) return;
    vrr_dsc_fields(s, p, length, at);
}

void vendor_block(Cta& c, Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    // Without three bytes there is no identifier to read, so this must come before oui_field. The
    // block still keeps its bytes as raw data.
    if (length < 3) {
        c.ctx.error(c.block, at - 1,
                    "CTA vendor data block at byte " + std::to_string(at - 1) + " lacks a three-byte OUI.");
        s.raw("data", "Data", p, length, at);
        return;
    }
    oui_field(s, p, at);
    // The identifier decides how the rest is laid out. A known organisation whose layout is not
    // decoded, or whose payload is too short for its branch, still gets its name in the title and
    // its bytes after the identifier as raw data.
    const std::uint32_t oui = le24(p);
    if (oui == 0x000C03) {
        s.set_title("HDMI 1.4 vendor-specific data block");
        hdmi_vsdb(c, s, p, length, at);
    } else if (oui == 0xC45DD8) {
        s.set_title("HDMI Forum vendor-specific data block");
        hdmi_forum_fields(c, s, p, length, at);
    } else if (oui == 0x00001A && length >= 7) {
        s.set_title("AMD vendor-specific data block (FreeSync)");
        s.text("version", "Version", std::to_string(p[3]) + "." + std::to_string(p[4]), at + 3, 2);
        s.integer("min_refresh", "Minimum refresh rate", p[5], "Hz", at + 5, 1);
        s.integer("max_refresh", "Maximum refresh rate", p[6], "Hz", at + 6, 1);
        if (length > 7) s.raw("more", "Further bytes (not decoded)", p + 7, length - 7, at + 7);
    } else {
        const char* name = oui_name(oui);
        if (name != nullptr) s.set_title(std::string(name) + " vendor-specific data block");
        s.raw("data", "Data (not decoded)", p + 3, length - 3, at + 3);
    }
}

void video_capability(Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    // p[0] is the extended tag, so the capability byte is p[1]. A block without it gets no fields
    // here and no problem.
    if (length < 2) return;
    const unsigned v = p[1];
    s.flag("ycc_quantization_selectable", "YCbCr quantization range selectable (QY)", (v & 0x80) != 0, at + 1, 1);
    s.flag("rgb_quantization_selectable", "RGB quantization range selectable (QS)", (v & 0x40) != 0, at + 1, 1);
    static constexpr const char* SCAN[] = {"not supported", "always overscanned", "always underscanned",
                                           "overscan and underscan"};
    // Three two-bit codes share the SCAN names: bits 5 and 4, 3 and 2, 1 and 0. Zero differs for
    // the first, where it means "no data" and not "not supported". A byte of 0x0A reads as no
    // data, always underscanned, always underscanned.
    s.text("pt_scan", "Preferred video format scan", (v & 0x30) == 0 ? "no data" : SCAN[(v >> 4) & 0x03], at + 1, 1);
    s.text("it_scan", "IT video format scan", SCAN[(v >> 2) & 0x03], at + 1, 1);
    s.text("ce_scan", "CE video format scan", SCAN[v & 0x03], at + 1, 1);
}

void colorimetry(Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    static constexpr const char* FIRST[] = {"xvYCC601", "xvYCC709", "sYCC601",    "opYCC601",
                                            "opRGB",    "BT2020cYCC", "BT2020YCC", "BT2020RGB"};
    static constexpr const char* SECOND[] = {"MD0", "MD1", "MD2", "MD3", "Default", "sRGB", "ICtCp", "ST2113RGB"};
    // Both bytes feed one list, first byte first and low bit first. Either byte may be absent, and
    // the length given to the list below follows: two bytes, one, or none when the block holds
    // just its tag.
    std::vector<std::string> names;
    if (length >= 2)
        for (unsigned bit = 0; bit < 8; ++bit)
            if (p[1] & (1u << bit)) names.emplace_back(FIRST[bit]);
    if (length >= 3)
        for (unsigned bit = 0; bit < 8; ++bit)
            if (p[2] & (1u << bit)) names.emplace_back(SECOND[bit]);
    s.list("colorimetry", "Colorimetry", names, at + 1, length >= 3 ? 2 : length >= 2 ? 1 : 0);
}

void hdr_static(Cta& c, Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    // The tag, transfer function and metadata type bytes are required. On this return
    // extended_block counts just the tag as decoded and shows a remaining byte raw.
    if (length < 3) {
        c.ctx.error(c.block, at - 1,
                    "CTA HDR data block at byte " + std::to_string(at - 1) + " is truncated.");
        return;
    }
    static constexpr const char* EOTFS[] = {"traditional gamma, SDR luminance", "traditional gamma, HDR luminance",
                                            "SMPTE ST 2084 (PQ)", "hybrid log-gamma (HLG)"};
    std::vector<std::string> eotfs;
    // Looks at bits 0 to 5. EOTFS has four names, so bits 4 and 5 are listed as reserved instead
    // of indexing past its end.
    for (unsigned bit = 0; bit < 6; ++bit)
        if (p[1] & (1u << bit)) eotfs.push_back(bit < 4 ? EOTFS[bit] : "reserved bit " + std::to_string(bit));
    s.list("eotfs", "Transfer functions (EOTF)", eotfs, at + 1, 1);
    std::vector<std::string> types;
    for (unsigned bit = 0; bit < 8; ++bit)
        if (p[2] & (1u << bit)) types.push_back("type " + std::to_string(bit + 1));
    s.list("metadata_types", "Static metadata types", types, at + 2, 1);
    // Declared outside the test because the minimum luminance further down is relative to it. A
    // length of at least 6 implies at least 4, so it has been set by the time it is used.
    double max_luminance = 0;
    if (length >= 4) {
        // The code is logarithmic: 32 steps double the luminance, starting from 50 cd/m². A code
        // of 96 gives 50 * 2^3 = 400 cd/m².
        max_luminance = 50.0 * std::pow(2.0, p[3] / 32.0);
        s.number("max_luminance", "Desired content maximum luminance", max_luminance, "cd/m²", at + 3, 1);
    }
    if (length >= 5)
        s.number("max_frame_average_luminance", "Desired content maximum frame-average luminance",
                 50.0 * std::pow(2.0, p[4] / 32.0), "cd/m²", at + 4, 1);
    if (length >= 6) {
        // The minimum is a fraction of the maximum: its code over 255, squared, then divided by
        // 100. With a maximum of 400 and a code of 51 the ratio is 0.2, giving 400 * 0.04 / 100 =
        // 0.16 cd/m².
        const double ratio = p[5] / 255.0;
        s.number("min_luminance", "Desired content minimum luminance", max_luminance * ratio * ratio / 100.0, "cd/m²",
                 at + 5, 1);
    }
}

void ycbcr420_map(Cta& c, Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    std::vector<std::string> vics;
    // A block with no map bytes means that the formats collected so far all support 4:2:0.
    // Reserved entries are left out of the list. It has no bytes of its own to name, so the field
    // points at the extended tag.
    if (length <= 1) {
        for (unsigned vic : c.svds)
            if (vic != 0) vics.push_back("VIC " + std::to_string(vic));
        s.list("vics", "Formats that also support YCbCr 4:2:0", vics, at, 1, "none");
        return;
    }
    for (unsigned i = 0; i + 1 < length; ++i)
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (!(p[1 + i] & (1u << bit))) continue;
            // Bit n of map byte i stands for position i * 8 + n in the collected formats. Bit 2 of
            // the second map byte gives 1 * 8 + 2 = 10, the eleventh format. A set bit past the
            // end of the list, or on a reserved code, is still reported, by its position counted
            // from 1.
            const std::size_t index = i * 8 + bit;
            if (index < c.svds.size() && c.svds[index] != 0)
                vics.push_back("VIC " + std::to_string(c.svds[index]));
            else
                vics.push_back("video format " + std::to_string(index + 1) + " (not listed)");
        }
    s.list("vics", "Formats that also support YCbCr 4:2:0", vics, at + 1, length - 1, "none");
}

// A name here does not mean that the block is decoded; extended_block decides that with its own
// switch. Null makes it show the tag as reserved.
const char* extended_name(unsigned tag) {
    switch (tag) {
        case 0: return "Video capability data block";
        case 1: return "Vendor-specific video data block";
        case 2: return "VESA display device data block";
        case 3: return "VESA video timing block extension";
        case 5: return "Colorimetry data block";
        case 6: return "HDR static metadata data block";
        case 7: return "HDR dynamic metadata data block";
        case 8: return "Native video resolution data block";
        case 13: return "Video format preference data block";
        case 14: return "YCbCr 4:2:0 video data block";
        case 15: return "YCbCr 4:2:0 capability map data block";
        case 17: return "Vendor-specific audio data block";
        case 18: return "HDMI audio data block";
        case 19: return "Room configuration data block";
        case 20: return "Speaker location data block";
        case 32: return "InfoFrame data block";
        case 34: return "DisplayID type VII timing data block";
        case 35: return "DisplayID type VIII timing data block";
        case 42: return "DisplayID type X timing data block";
        case 120: return "HDMI Forum EDID extension override data block";
        case 121: return "HDMI Forum sink capability data block";
        default: return nullptr;
    }
}

constexpr const char* EXPLAIN_VIDEO =
    "The CTA-861 video formats the display accepts, each named by its video identification code (VIC).";
constexpr const char* EXPLAIN_AUDIO = "The audio formats the display (or its speakers) accepts over HDMI or DisplayPort.";
constexpr const char* EXPLAIN_SPEAKERS = "Which speaker positions the display's audio output has.";
constexpr const char* EXPLAIN_VENDOR =
    "Data defined by an organisation named by its IEEE OUI, such as HDMI's physical address and link limits.";
constexpr const char* EXPLAIN_HDR =
    "High dynamic range support: the transfer functions the display accepts and the content luminance it prefers.";

void extended_block(Cta& c, Section& s, const std::uint8_t* p, unsigned length, std::size_t at) {
    // The extended tag is the first payload byte, so an empty payload has nothing to choose a
    // reader by. Below this test p[0] can be read.
    if (length == 0) {
        c.ctx.error(c.block, at - 1,
                    "CTA extended data block at byte " + std::to_string(at - 1) + " lacks an extended tag.");
        return;
    }
    const unsigned tag = p[0];
    const char* name = extended_name(tag);
    s.set_title(name != nullptr ? name : "Extended data block (tag " + std::to_string(tag) + ")");
    s.field("extended_tag", "Extended tag", tag, nullptr,
            std::to_string(tag) + (name != nullptr ? " (" + std::string(name) + ")" : " (reserved)"), at, 1);
    // Bytes past what is decoded here are shown as they are.
    unsigned decoded = length;
    // Each case must either account for the whole payload or lower decoded to the count it
    // handled, tag byte included. The step after the switch shows the rest raw, so a wrong count
    // would hide bytes or show them twice.
    switch (tag) {
        case 0:
            video_capability(s, p, length, at);
            decoded = std::min(length, 2u);
            break;
        case 5:
            colorimetry(s, p, length, at);
            decoded = std::min(length, 3u);
            break;
        case 6:
            hdr_static(c, s, p, length, at);
            // hdr_static decodes nothing below three bytes, so then just the tag counts as done.
            // Otherwise it knows at most six.
            decoded = length < 3 ? 1u : std::min(length, 6u);
            break;
        // Skips the tag byte and does not collect. These formats are not part of the list a
        // capability map refers to, and adding them would shift its positions.
        case 14: svd_fields(c, s, p + 1, length - 1, at + 1, false); break;
        case 15: ycbcr420_map(c, s, p, length, at); break;
        case 1:
        case 17:
            // Here the identifier follows the extended tag, so four bytes are needed, one more
            // than in a plain vendor block.
            if (length >= 4) {
                oui_field(s, p + 1, at + 1);
                s.raw("data", "Data (not decoded)", p + 4, length - 4, at + 4);
            } else {
                s.raw("data", "Data (not decoded)", p + 1, length - 1, at + 1);
            }
            break;
        case 120:
            if (length >= 2) s.integer("override_extension_count", "Extension count override", p[1], nullptr, at + 1, 1);
            if (length > 2) s.raw("more", "Further bytes (not decoded)", p + 2, length - 2, at + 2);
            break;
        case 121:
            // Shows payload bytes 1 and 2, or just byte 1 when length is 2. hdmi_forum_fields
            // starts at index 3, so the two calls neither overlap nor leave a gap.
            if (length > 1) s.raw("reserved", "Reserved", p + 1, std::min(length, 3u) - 1, at + 1);
            hdmi_forum_fields(c, s, p, length, at);
            break;
        default:
            if (length > 1) s.raw("data", "Data (not decoded)", p + 1, length - 1, at + 1);
            break;
    }
    if (decoded < length) s.raw("more", "Further bytes (not decoded)", p + decoded, length - decoded, at + decoded);
}

// One data block whose header is at `h` (whole-EDID position `at`) and whose
// payload lies inside the collection.
void data_block(Cta& c, Section& parent, const std::uint8_t* h, std::size_t at) {
    const std::uint8_t header = *h;
    // The top three bits are the tag and the low five the payload length, so 0x23 is an audio
    // block with 3 payload bytes and takes 4 bytes in all. The tag is at most 7, which keeps it
    // inside the eight-entry tables below.
    const unsigned tag = header >> 5;
    const unsigned length = header & 0x1F;
    const std::uint8_t* p = h + 1;
    static constexpr const char* NAMES[] = {"Reserved data block (tag 0)",    "Audio data block",
                                            "Video data block",               "Vendor-specific data block",
                                            "Speaker allocation data block",  "VESA display transfer characteristic",
                                            "Reserved data block (tag 6)",    "Extended data block"};
    static constexpr const char* KEYS[] = {"reserved_data_block", "audio_data_block", "video_data_block",
                                           "vendor_data_block",   "speaker_allocation", "vesa_dtc",
                                           "reserved_data_block", "extended_data_block"};
    static constexpr const char* EXPLAIN[] = {nullptr, EXPLAIN_AUDIO, EXPLAIN_VIDEO, EXPLAIN_VENDOR, EXPLAIN_SPEAKERS,
                                              nullptr, nullptr, nullptr};
    const char* explanation = EXPLAIN[tag];
    // The explanation is given to the Section constructor, so the extended tag is looked at ahead
    // of extended_block. The length test comes first because an empty payload has no p[0].
    if (tag == 7 && length > 0 && p[0] == 6) explanation = EXPLAIN_HDR;
    Section s(KEYS[tag], NAMES[tag], at, 1 + length, explanation);
    Text header_text;
    header_text << "tag " << tag << ", " << length << " payload bytes";
    s.field("header", "Block type and length", header, nullptr, header_text, at, 1);
    // Readers get the position after the header, at + 1, to match p. Where they need the header's
    // position for a message they take one off again.
    switch (tag) {
        case 1: audio_block(c, s, p, length, at + 1); break;
        case 2: svd_fields(c, s, p, length, at + 1, true); break;
        case 3: vendor_block(c, s, p, length, at + 1); break;
        case 4: speaker_block(s, p, length, at + 1); break;
        case 7: extended_block(c, s, p, length, at + 1); break;
        default:
            s.raw("data", "Data (not decoded)", p, length, at + 1);
            if (tag == 0 || tag == 6)
                c.ctx.warning(c.block, at, "CTA data block at byte " + std::to_string(at) + " has the reserved tag " +
                                               std::to_string(tag) + ".");
            break;
    }
    // Whatever the block's reader left over is shown as it is.
    const std::size_t end = at + 1 + length;
    // Relies on fields and children reporting how far they reached. For an audio block at 4 with
    // length 7 the end is 12 and two descriptors cover up to 11, so one byte from 11 is shown.
    // This finds a tail but no hole between fields, so readers have to name the bytes they skip.
    if (s.covered_end() < end && s.covered_end() > at) {
        const std::size_t from = s.covered_end();
        s.raw("rest", "Further bytes (not decoded)", h + (from - at), end - from, from);
    }
    parent.add(std::move(s));
}

// A data block collection: `size` bytes at `p`, whole-EDID position `at`.
void collection(Cta& c, Section& parent, const std::uint8_t* p, std::size_t size, std::size_t at) {
    // pos is at a block header on every pass. Each pass moves it on by at least one byte or
    // returns, so the loop ends for any input.
    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t header = p[pos];
        if (header == 0) {
            std::size_t run = pos;
            while (run < size && p[run] == 0) ++run;
            // Zeros up to the end of the collection are plain padding and give no warning, unlike
            // a run with more data behind it.
            if (run == size) {
                Section pad("padding", "Padding", at + pos, size - pos, nullptr);
                pad.raw("data", "Padding bytes", p + pos, size - pos, at + pos);
                parent.add(std::move(pad));
                return;
            }
            // CTA-861 has no padding inside the collection: a 0x00 header is an
            // empty block with the reserved tag 0, and real EDIDs keep their
            // HDMI and colorimetry blocks behind such bytes, so reading goes on.
            const std::size_t count = run - pos;
            Section empty("reserved_data_block",
                          count == 1 ? "Empty data block (reserved tag 0)" : "Empty data blocks (reserved tag 0)",
                          at + pos, count, nullptr);
            empty.raw("headers", count == 1 ? "Header (tag 0, no payload)" : "Headers (tag 0, no payload)", p + pos,
                      count, at + pos);
            c.ctx.warning(c.block, at + pos,
                          "CTA data block collection has " + std::to_string(count) +
                              (count == 1 ? " zero byte" : " zero bytes") + " at byte " + std::to_string(at + pos) +
                              ", read as empty blocks with the reserved tag 0; the blocks after them are still read.");
            parent.add(std::move(empty));
            // The run stopped at a nonzero byte inside the collection, so the next pass starts on
            // a real header.
            pos = run;
            continue;
        }
        const std::size_t length = header & 0x1F;
        // Guarantees the readers that the whole payload lies inside the collection. With size 10,
        // a header 0x23 at 8 would need 8 + 1 + 3 = 12 bytes. Where a next block would start
        // cannot be told from a wrong length, so the remainder is shown raw and reading stops.
        if (pos + 1 + length > size) {
            c.ctx.error(c.block, at + pos,
                        "CTA data block at byte " + std::to_string(at + pos) + " exceeds its collection boundary.");
            Section bad("invalid_data_block", "Data block running past the collection", at + pos, size - pos, nullptr);
            bad.raw("data", "Data (not decoded)", p + pos, size - pos, at + pos);
            parent.add(std::move(bad));
            return;
        }
        data_block(c, parent, p + pos, at + pos);
        pos += 1 + length;
    }
}

}  // namespace

void cta_data_blocks(Context& ctx, std::size_t block, const std::uint8_t* p, std::size_t size, std::size_t at,
                     Section& parent) {
    // Starts with an empty format list, so the positions in a capability map refer to video blocks
    // of this same collection and not to those of an earlier call.
    Cta c{ctx, block, ctx.data + block * BLOCK, block * BLOCK, {}};
    collection(c, parent, p, size, at);
}

// Reads in byte order: the four header bytes, the data blocks up to the offset in byte 2, the
// slots from there, padding, and the checksum in byte 127. Nothing here checks the EDID size, so
// the caller must make sure that the block's 128 bytes exist. Every return is preceded by
// checksum_field.
Section cta_block(Context& ctx, std::size_t block) {
    Cta c{ctx, block, ctx.data + block * BLOCK, block * BLOCK, {}};
    const std::uint8_t* b = c.b;
    const std::size_t o = c.base;
    Section s("cta", "Block " + std::to_string(block) + ": CTA-861 extension", o, BLOCK,
              "The consumer-electronics extension used over HDMI and DisplayPort: video formats, audio, HDR, "
              "colour and link capabilities.");
    s.field("tag", "Block tag", b[0], nullptr, "0x02 (CTA-861)", o, 1);
    s.integer("revision", "Revision", b[1], nullptr, o + 1, 1);
    const std::size_t d = b[2];
    s.field("dtd_offset", "Detailed timings start at", d, nullptr,
            d == 0 ? "0 (no detailed timings and no data blocks)" : "byte " + std::to_string(d) + " of the block",
            o + 2, 1);
    // Byte 3 has flags from revision 2 on, with the count of native timings in its low nibble.
    // Earlier it is shown raw.
    if (b[1] >= 2) {
        s.flag("underscan", "Underscans IT formats by default", (b[3] & 0x80) != 0, o + 3, 1);
        s.flag("basic_audio", "Basic audio", (b[3] & 0x40) != 0, o + 3, 1);
        s.flag("ycbcr_444", "YCbCr 4:4:4", (b[3] & 0x20) != 0, o + 3, 1);
        s.flag("ycbcr_422", "YCbCr 4:2:2", (b[3] & 0x10) != 0, o + 3, 1);
        s.integer("native_formats", "Native detailed timings", b[3] & 0x0F, nullptr, o + 3, 1);
    } else {
        s.raw("flags", "Byte 3 (unused in revision 1)", b + 3, 1, o + 3);
    }
    // Valid offsets are 0, for no timings and no data blocks, and 4 to 127. Values 1 to 3 would
    // point into the header, so the bytes behind it are not interpreted at all.
    if (d != 0 && (d < 4 || d > 127)) {
        ctx.error(block, o + 2,
                  "CTA extension " + std::to_string(block) + " has invalid detailed-timing offset " + std::to_string(d) +
                      ".");
        if (d < 4) {
            s.raw("data", "Data (not decoded)", b + 4, 123, o + 4);
            checksum_field(ctx, s, block);
            return s;
        }
        // Past the block: the data blocks are still read, up to the checksum, and no timings.
        if (b[1] >= 3)
            collection(c, s, b + 4, 123, o + 4);
        else
            s.raw("reserved", "Reserved bytes", b + 4, 123, o + 4);
        checksum_field(ctx, s, block);
        return s;
    }
    // An offset of 0 ends the data block area right at its start, so nothing is read as a
    // collection. With an offset of 32 the area is bytes 4 to 31, 28 bytes.
    const std::size_t end = d == 0 ? 4 : d;
    std::size_t pos = 4;
    if (b[1] < 3 && end > 4) {
        // Data blocks arrived with revision 3; earlier revisions reserve these bytes.
        s.raw("reserved", "Reserved bytes", b + 4, end - 4, o + 4);
        // Leaves pos equal to end, so the collection call below is skipped for bytes already shown
        // as reserved.
        pos = end;
    }
    if (pos < end) collection(c, s, b + pos, end - pos, o + pos);

    // Slots from d on are read until one is all zeros, which starts the
    // padding. A slot holds what a base-block slot may hold: a detailed
    // timing or a display descriptor (some monitors keep their serial number
    // text here).
    std::size_t after = d == 0 ? 4 : d;
    if (d != 0) {
        unsigned timings = 0;
        unsigned slot = 0;
        // A slot must end before the checksum at 127. From offset 32 slots start at 32, 50, 68, 86
        // and 104; one at 122 would end at 140 and is not read, which leaves bytes 122 to 126 as
        // padding.
        for (std::size_t start = d; start + DESCRIPTOR <= 127; start += DESCRIPTOR) {
            if (std::all_of(b + start, b + start + DESCRIPTOR, [](std::uint8_t x) { return x == 0; })) break;
            Text slot_title, timing_title;
            slot_title << "Descriptor " << ++slot;
            // Both titles are made up front because the kind of slot is not known until
            // descriptor_slot has read it. slot counts every slot and timings just the timings, so
            // timing, descriptor, timing become "Detailed timing 1", "Descriptor 2" and "Detailed
            // timing 2".
            timing_title << "Detailed timing " << timings + 1;
            const SlotTitles titles{slot_title, timing_title};
            if (descriptor_slot(ctx, block, o + start, titles, s) == SlotKind::timing) ++timings;
            // Set after the slot was read, so an all-zero slot that ends the loop counts as
            // padding.
            after = start + DESCRIPTOR;
        }
    }
    if (after < 127) {
        const bool nonzero = std::any_of(b + after, b + 127, [](std::uint8_t x) { return x != 0; });
        Section pad("padding", "Padding", o + after, 127 - after, nullptr);
        pad.raw("data", "Padding bytes", b + after, 127 - after, o + after);
        s.add(std::move(pad));
        // With offset 0 the bytes from 4 on are shown as padding too, but get no warning, since
        // there are no timings they could follow.
        if (nonzero && d != 0)
            ctx.warning(block, o + after, "CTA extension " + std::to_string(block) +
                                              " has nonzero padding after its detailed timings.");
    }
    checksum_field(ctx, s, block);
    return s;
}

}  // namespace corvane::edid_report_detail
