// Timing tables the EDID report looks codes and bits up in: the CTA-861 video
// identification codes (VICs 1 to 127 and 193 to 219), the four HDMI 1.4
// extended codes, and the established timings of EDID 1.x.
#pragma once

#include <cstdint>

namespace corvane::edid_tables {

struct VideoCode {
    std::uint16_t vic;
    std::uint16_t width;
    std::uint16_t height;  // lines per frame
    bool interlaced;
    std::uint16_t h_total;
    std::uint16_t v_total;  // lines per frame
    std::uint32_t clock_khz;
    const char* aspect;  // picture aspect ratio, "16:9"
    // Frame rate, or field rate for interlaced codes.
    double refresh_hz() const;
};

// nullptr for a code the table does not hold (0, 128 to 192, 220 and up).
const VideoCode* video_code(unsigned vic);
// HDMI VICs 1 to 4 (3840x2160 at 30, 25 and 24 Hz, 4096x2160 at 24 Hz).
const VideoCode* hdmi_video_code(unsigned hdmi_vic);

struct EstablishedTiming {
    std::uint16_t width;
    std::uint16_t height;
    double refresh_hz;
    bool interlaced;
    bool reduced_blanking;
    const char* aspect;
};

extern const EstablishedTiming ESTABLISHED_I_II[17];
extern const EstablishedTiming ESTABLISHED_III[44];

}  // namespace corvane::edid_tables
