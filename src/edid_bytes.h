// Byte readers that the EDID decoder and the EDID report share: block layout
// constants, little-endian numbers, the manufacturer letters, descriptor text
// and the fields of an 18-byte detailed timing. Pure functions over caller-owned
// bytes; nothing here allocates beyond the texts it returns.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "util/value_text.h"

namespace corvane::edid_bytes {

inline constexpr std::size_t BLOCK = 128;
inline constexpr std::size_t DESCRIPTOR = 18;
inline constexpr std::size_t DESCRIPTOR_SLOTS[] = {54, 72, 90, 108};
// CTA detailed timings must end before the checksum byte (127).
inline constexpr std::size_t CTA_TIMING_LIMIT = 110;

inline unsigned le16(const std::uint8_t* p) { return p[0] | (static_cast<unsigned>(p[1]) << 8); }
inline std::uint32_t le24(const std::uint8_t* p) {
    return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return le24(p) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// round_to(value, places) for places 2 and 3, without its decimal conversion
// when the scaled value is far from a tie. Below 2^31 the scaled product is off
// by at most 2^-22, so a distance from the nearest integer under 0.5 - 1e-6
// decides the rounding exactly, and k / scale is the double nearest to the
// decimal k / scale, which is what round_to returns. Anything else goes to round_to.
inline double round_places(double value, int places) {
    const double scale = places == 2 ? 100.0 : 1000.0;
    const double scaled = value * scale;
    if ((places == 2 || places == 3) && std::abs(scaled) < 2147483648.0) {
        const double nearest = std::nearbyint(scaled);
        if (std::abs(scaled - nearest) < 0.5 - 1e-6) return nearest / scale;
    }
    return round_to(value, places);
}

// Bytes 8 and 9: three letters of five bits each; '?' for a code outside 1 to
// 26. `valid` is false when bit 15 is set or any code is outside 1 to 26.
struct Manufacturer {
    char letters[4] = {'?', '?', '?', '\0'};
    bool valid = false;
};

inline Manufacturer manufacturer(std::uint8_t high, std::uint8_t low) {
    const unsigned vendor = (static_cast<unsigned>(high) << 8) | low;
    Manufacturer out;
    out.valid = (vendor & 0x8000) == 0;
    for (int i = 0; i < 3; ++i) {
        const unsigned code = (vendor >> (10 - 5 * i)) & 0x1F;
        if (code >= 1 && code <= 26)
            out.letters[i] = static_cast<char>('A' + code - 1);
        else
            out.valid = false;
    }
    return out;
}

// Descriptor text (bytes 5 to 17 of an 18-byte slot): cut at the first line
// feed, trailing blanks and NULs dropped, bytes above 0x7F shown as U+FFFD.
// Empty when nothing is left.
inline std::string descriptor_text(const std::uint8_t* slot) {
    const std::uint8_t* begin = slot + 5;
    const std::uint8_t* end = std::find(begin, slot + DESCRIPTOR, std::uint8_t{0x0A});
    while (end > begin && (end[-1] == 0x20 || end[-1] == 0x00)) --end;
    std::string text;
    text.reserve(static_cast<std::size_t>(end - begin) * 3);
    for (const std::uint8_t* p = begin; p < end; ++p) {
        if (*p < 0x80)
            text.push_back(static_cast<char>(*p));
        else
            text.append("\xEF\xBF\xBD");
    }
    return text;
}

// The fields of an 18-byte detailed timing, as the bytes hold them.
struct DetailedTiming {
    std::uint64_t clock_hz = 0;
    unsigned h_active = 0, h_blank = 0, v_active = 0, v_blank = 0;
    unsigned h_front = 0, h_sync = 0, v_front = 0, v_sync = 0;
    unsigned h_image_mm = 0, v_image_mm = 0, h_border = 0, v_border = 0;
    std::uint8_t flags = 0;
    bool interlaced() const { return (flags & 0x80) != 0; }
    // Pixels per field (lines per field, not doubled for interlacing).
    std::uint64_t field_pixels() const {
        return static_cast<std::uint64_t>(h_active + h_blank) * (v_active + v_blank);
    }
};

// Nothing when the slot's first two bytes are zero (a display descriptor).
inline std::optional<DetailedTiming> detailed_timing(const std::uint8_t* d) {
    if (d[0] == 0 && d[1] == 0) return std::nullopt;
    DetailedTiming t;
    t.clock_hz = static_cast<std::uint64_t>(le16(d)) * 10000;
    t.h_active = d[2] + ((d[4] >> 4) & 0x0F) * 256u;
    t.h_blank = d[3] + (d[4] & 0x0F) * 256u;
    t.v_active = d[5] + ((d[7] >> 4) & 0x0F) * 256u;
    t.v_blank = d[6] + (d[7] & 0x0F) * 256u;
    t.h_front = d[8] + ((d[11] >> 6) & 0x03) * 256u;
    t.h_sync = d[9] + ((d[11] >> 4) & 0x03) * 256u;
    t.v_front = ((d[10] >> 4) & 0x0F) + ((d[11] >> 2) & 0x03) * 16u;
    t.v_sync = (d[10] & 0x0F) + (d[11] & 0x03) * 16u;
    t.h_image_mm = d[12] + ((d[14] >> 4) & 0x0F) * 256u;
    t.v_image_mm = d[13] + (d[14] & 0x0F) * 256u;
    t.h_border = d[15];
    t.v_border = d[16];
    t.flags = d[17];
    return t;
}

inline const char* extension_type(std::uint8_t tag) {
    switch (tag) {
        case 0x02: return "CTA-861";
        case 0x70: return "DisplayID";
        case 0xF0: return "Block map";
        default: return "Unknown";
    }
}

}  // namespace corvane::edid_bytes
