/*
 * Builds a made-up session in memory without reading any hardware. make_edid encodes two 128-byte
 * panel blocks, first_frame wraps them in a complete snapshot, and five small functions then edit
 * that same snapshot. demo_session stores a copy after each edit, so a frame carries the changes
 * before it, and session_of adds ids, times and the session header. The order of the edits
 * matters: they find records by id and use the result untested, so the virtual display must be
 * added before it can mirror, and must still be the last display when it is removed.
 */
#include "demo.h"

#include <array>
#include <stdexcept>
#include <string>

#include "collectors/base.h"
#include "util/timestamp.h"

namespace corvane {

namespace {

constexpr std::array<std::uint8_t, 8> EDID_HEADER = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// Blanking added to the active size of each panel. Both values fit one byte, so the high blanking
// bits merged into bytes 58 and 61 are zero.
constexpr std::uint32_t H_BLANK = 160;
constexpr std::uint32_t V_BLANK = 40;

// Descriptor text: at most 12 characters, a line feed, blanks up to 13 bytes.
void put_descriptor_text(Bytes& edid, std::size_t at, std::string_view text) {
    // Cutting at 12 leaves room for the line feed within the 13 bytes. "DELL U2723QE" has exactly
    // 12 characters, so it is followed by the line feed and no blanks.
    const std::string_view cut = text.substr(0, 12);
    std::size_t i = 0;
    for (const char c : cut) edid[at + i++] = static_cast<std::uint8_t>(c);
    edid[at + i++] = 0x0A;
    while (i < 13) edid[at + i++] = 0x20;
}

// (width + 160) × (height + 40) × 60 / 10,000, rounded to nearest, ties to even.
std::uint64_t pixel_clock_value(std::uint32_t width, std::uint32_t height) {
    // The product is widened to 64 bits before multiplying. For 2560 by 1600 it is 2720 × 1640 ×
    // 60 = 267,648,000, which gives 26764 with remainder 8000 and so rounds up to 26765.
    const std::uint64_t n = std::uint64_t{width + H_BLANK} * (height + V_BLANK) * 60;
    std::uint64_t q = n / 10000;
    const std::uint64_t r = n % 10000;
    if (r > 5000 || (r == 5000 && q % 2 == 1)) ++q;
    return q;
}

// Fills in what the fixtures share: 60 Hz, scale 1, no rotation, top edge at 0. The connection
// follows from `primary` alone, so a virtual display has to override it afterwards.
Json display(std::string_view id, std::string_view name, const Bytes& edid, int x,
             std::uint32_t width, std::uint32_t height, bool primary) {
    Json record = Json::object();
    append_member(record, "id", std::string(id));
    append_member(record, "name", std::string(name));
    append_member(record, "connection", primary ? "Internal" : "DisplayPort");
    append_member(record, "status", "connected");
    append_member(record, "provenance", "demo");
    append_member(record, "source", "Synthetic fixture");
    append_member(record, "edid_hex", hex_encode(edid));
    append_member(record, "primary", primary);
    append_member(record, "virtual", false);
    append_member(record, "mirrors", nullptr);
    Json settings = Json::object();
    append_member(settings, "width", width);
    append_member(settings, "height", height);
    append_member(settings, "refresh_hz", 60);
    append_member(settings, "scale", 1);
    append_member(settings, "rotation", 0);
    append_member(record, "settings", std::move(settings));
    Json bounds = Json::object();
    append_member(bounds, "x", x);
    append_member(bounds, "y", 0);
    append_member(bounds, "width", width);
    append_member(bounds, "height", height);
    append_member(record, "bounds", std::move(bounds));
    append_member(record, "metadata", Json::object());
    return record;
}

Json observation(std::string id, std::string_view kind, std::string_view status,
                 std::string_view evidence, std::string_view confidence, std::string_view source) {
    Json row = Json::object();
    append_member(row, "id", std::move(id));
    append_member(row, "kind", std::string(kind));
    append_member(row, "status", std::string(status));
    append_member(row, "evidence", std::string(evidence));
    append_member(row, "confidence", std::string(confidence));
    append_member(row, "source", std::string(source));
    return row;
}

// Returns null when no display has the id. The pointer leads into the snapshot's own list, so it
// must not be used after a display is added or removed.
Json* display_by_id(Json& snapshot, std::string_view id) {
    for (Json& record : *find_member(snapshot, "displays"))
        if (get_text(record, "id") == id) return &record;
    return nullptr;
}

Json* observation_by_id(Json& snapshot, std::string_view id) {
    for (Json& row : *find_member(snapshot, "observations"))
        if (get_text(row, "id") == id) return &row;
    return nullptr;
}

// Changes an existing row in place; kind, confidence and source stay as first_frame set them. The
// id must exist, because the pointer is used without a test.
void set_observation(Json& snapshot, std::string_view id, std::string_view status, std::string_view evidence) {
    Json* row = observation_by_id(snapshot, id);
    set_member(*row, "status", std::string(status));
    set_member(*row, "evidence", std::string(evidence));
}

constexpr const char* SYNTHETIC_FRAME =
    "No matching signal in this synthetic frame. This is not a global absence check.";
constexpr const char* NO_MIRROR = "No mirror relation in this synthetic topology.";

}  // namespace

Bytes make_edid(std::string_view manufacturer, std::uint32_t product, std::uint64_t serial,
                std::string_view name, std::uint32_t width, std::uint32_t height) {
    // The length comes first because the letters are later read by index 0 to 2.
    if (manufacturer.size() != 3) throw std::invalid_argument("manufacturer must be three letters A to Z");
    for (const char c : manufacturer)
        if (c < 'A' || c > 'Z') throw std::invalid_argument("manufacturer must be three letters A to Z");
    // The cast matters where char is signed: a byte above 0x7F would otherwise be negative and
    // pass the comparison.
    for (const char c : name)
        if (static_cast<unsigned char>(c) > 0x7F) throw std::invalid_argument("name must be ASCII text");
    if (product > 0xFFFF) throw std::invalid_argument("product must be at most 65535");
    if (serial > 0xFFFFFFFFu) throw std::invalid_argument("serial must be at most 4294967295");
    // Each size is stored in 12 bits, hence 4095. The clock check below is still needed: 4095 by
    // 4095 passes here but gives 105567, more than 16 bits hold.
    if (width > 4095 || height > 4095) throw std::invalid_argument("width and height must be at most 4095");
    const std::uint64_t clock = pixel_clock_value(width, height);
    if (clock > 0xFFFF) throw std::invalid_argument("pixel clock does not fit 16 bits");

    // Starting from zeros lets later steps skip bytes that must be zero, such as the extension
    // count in byte 126.
    Bytes e(128, 0);
    std::copy(EDID_HEADER.begin(), EDID_HEADER.end(), e.begin());
    // Three five-bit letters with A as 1, stored high byte first. "DEL" is 4, 5, 12, which packs
    // to 0x10AC. The product code and serial below go low byte first instead.
    const unsigned code = ((manufacturer[0] - 'A' + 1u) << 10) | ((manufacturer[1] - 'A' + 1u) << 5) |
                          (manufacturer[2] - 'A' + 1u);
    e[8] = static_cast<std::uint8_t>(code >> 8);
    e[9] = static_cast<std::uint8_t>(code & 0xFF);
    e[10] = static_cast<std::uint8_t>(product & 0xFF);
    e[11] = static_cast<std::uint8_t>(product >> 8);
    for (int i = 0; i < 4; ++i) e[12 + i] = static_cast<std::uint8_t>((serial >> (8 * i)) & 0xFF);
    constexpr std::uint8_t BASICS[] = {0x0C, 0x24, 0x01, 0x04, 0xA5, 0x3C, 0x22, 0x78, 0x0A};
    std::copy(std::begin(BASICS), std::end(BASICS), e.begin() + 16);
    // Fills the eight standard timing slots with the pair 01 01, which the decoder skips as
    // unused.
    for (std::size_t i = 38; i < 54; ++i) e[i] = 0x01;

    e[54] = static_cast<std::uint8_t>(clock & 0xFF);
    e[55] = static_cast<std::uint8_t>(clock >> 8);
    e[56] = static_cast<std::uint8_t>(width & 0xFF);
    e[57] = static_cast<std::uint8_t>(H_BLANK & 0xFF);
    // The upper four bits of the width share this byte with those of the blanking. A width of 2560
    // is 0xA00, so byte 56 holds 0x00 and this one 0xA0; the height is split the same way.
    e[58] = static_cast<std::uint8_t>(((width >> 8) << 4) | (H_BLANK >> 8));
    e[59] = static_cast<std::uint8_t>(height & 0xFF);
    e[60] = static_cast<std::uint8_t>(V_BLANK);
    e[61] = static_cast<std::uint8_t>(((height >> 8) << 4) | (V_BLANK >> 8));
    constexpr std::uint8_t TIMING_TAIL[] = {0x30, 0x20, 0x35, 0x00, 0x58, 0x54, 0x21, 0x00, 0x00, 0x1A};
    std::copy(std::begin(TIMING_TAIL), std::end(TIMING_TAIL), e.begin() + 62);

    // This descriptor starts at byte 72 and its first three bytes stay zero, which tells it apart
    // from a timing. The tag is the fourth byte and the text starts at the sixth; the serial
    // descriptor at byte 90 repeats the layout.
    e[75] = 0xFC;
    put_descriptor_text(e, 77, name);
    e[93] = 0xFF;
    put_descriptor_text(e, 95, std::to_string(serial));
    constexpr std::uint8_t RANGE[] = {0x00, 0x00, 0x00, 0xFD, 0x00, 0x18, 0x4B, 0x1E, 0xA0, 0x3C};
    std::copy(std::begin(RANGE), std::end(RANGE), e.begin() + 108);

    unsigned sum = 0;
    for (std::size_t i = 0; i < 127; ++i) sum += e[i];
    // Must come last, as it makes all 128 bytes add up to a multiple of 256. A sum of 1000 leaves
    // 232 and gives 24; the outer modulo turns 256 into 0 when the sum is already a multiple.
    e[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    return e;
}

namespace {

// demo-0: the built-in panel and the external one, nothing observed.
Json first_frame(const Bytes& internal, const Bytes& external) {
    Json s = Json::object();
    append_member(s, "platform", "demo");
    append_member(s, "source", "demo");
    Json displays = Json::array();
    // The displays stand side by side: the external one starts at x 2560, where the built-in one
    // ends.
    displays.push_back(display("demo-internal", "Studio Panel", internal, 0, 2560, 1600, true));
    displays.push_back(display("demo-dp1", "DELL U2723QE", external, 2560, 3840, 2160, false));
    append_member(s, "displays", std::move(displays));
    Json observations = Json::array();
    for (const char* kind : {"screenshot", "recording", "screen_sharing", "remote_session"})
        observations.push_back(observation(kind, kind, "unavailable",
                                           "Synthetic session; no OS capture telemetry.", "low", "demo"));
    // The "activity:" prefix is what external_disconnects matches to reset these rows together.
    for (const char* kind : {"screenshot_artifact", "recording_process", "sharing_process"})
        observations.push_back(observation(std::string("activity:") + kind, kind, "not_observed",
                                           SYNTHETIC_FRAME, "low", "Synthetic capture-metadata fixture"));
    observations.push_back(observation("mirroring", "mirroring", "not_observed", NO_MIRROR, "high", "demo"));
    append_member(s, "observations", std::move(observations));
    Json rows = Json::array();
    rows.push_back(coverage_row("Demo session", "simulated", "Six synthetic snapshots; no real hardware evidence."));
    rows.push_back(coverage_row("Capture metadata", "simulated",
                                "Synthetic screenshot-artifact and known-app metadata observations. These do "
                                "not query this computer or establish active capture."));
    rows.push_back(coverage_row("Capture hardware", "unavailable",
                                "EDID cannot reliably identify downstream capture devices."));
    append_member(s, "coverage", std::move(rows));
    append_member(s, "errors", Json::array());
    return s;
}

// demo-1: the external panel drops to 30 Hz; a screenshot-like artifact appears.
void refresh_drops(Json& s) {
    // The EDID still describes a 60 Hz timing, so from here on the setting and the panel's own
    // data disagree.
    set_member(*find_member(*display_by_id(s, "demo-dp1"), "settings"), "refresh_hz", 30);
    set_observation(s, "activity:screenshot_artifact", "indicator",
                    "Simulated new screenshot-like image artifact. A copied or edited image could "
                    "produce the same metadata; no screen contents were captured.");
}

// demo-2: a virtual display reusing the external panel's EDID.
void virtual_display_appears(Json& s, const Bytes& external) {
    // 6400 is 2560 + 3840, the right edge of the external panel. The helper would label this
    // display DisplayPort and not virtual, hence the overrides.
    Json virtual_display = display("demo-virtual", "Virtual workspace", external, 6400, 1920, 1080, false);
    set_member(virtual_display, "connection", "Virtual");
    set_member(virtual_display, "virtual", true);
    Json evidence = Json::object();
    append_member(evidence, "virtual_evidence", "Synthetic virtual connector");
    set_member(virtual_display, "metadata", std::move(evidence));
    find_member(s, "displays")->push_back(std::move(virtual_display));
    set_observation(s, "activity:recording_process", "indicator",
                    "Simulated recording-capable executable basename: obs. App presence does not "
                    "establish active recording.");
}

// demo-3: one flipped bit in the external panel's name text.
void name_bit_flips(Json& s, const Bytes& external) {
    Bytes damaged = external;
    // Byte 80 is the fourth character of the name, so "DELL" becomes "DELM" (0x4C to 0x4D). The
    // checksum is left as it was, so the block now sums to 1 modulo 256 and decoding reports it.
    // The virtual display keeps the intact bytes.
    damaged[80] ^= 0x01;
    set_member(*display_by_id(s, "demo-dp1"), "edid_hex", hex_encode(damaged));
    set_observation(s, "activity:sharing_process", "indicator",
                    "Simulated sharing-capable executable basename: zoom. App presence does not "
                    "establish active sharing.");
}

// demo-4: the virtual display mirrors the built-in one.
void virtual_display_mirrors(Json& s) {
    Json* mirror = display_by_id(s, "demo-virtual");
    set_member(*mirror, "mirrors", "demo-internal");
    // The mirror takes over the built-in display's area, 2560 by 1600 at x 0, while its own
    // settings stay at 1920 by 1080.
    set_member(*mirror, "bounds", *find_member(*display_by_id(s, "demo-internal"), "bounds"));
    set_observation(s, "mirroring", "confirmed",
                    "Synthetic mirror relation: demo-virtual \u2192 demo-internal.");
}

// demo-5: the external panel is reported disconnected from a cached record.
void external_disconnects(Json& s) {
    Json* dp1 = display_by_id(s, "demo-dp1");
    set_member(*dp1, "status", "disconnected");
    set_member(*dp1, "provenance", "cached");
    set_member(*dp1, "bounds", nullptr);
    // Removes the virtual display, which is last because it was appended last. `dp1` is not used
    // after this point, and the mirror observation is reset because its source is gone.
    find_member(s, "displays")->erase(find_member(s, "displays")->size() - 1);
    set_observation(s, "mirroring", "not_observed", NO_MIRROR);
    for (Json& row : *find_member(s, "observations")) {
        if (get_text(row, "id").value_or("").starts_with("activity:")) {
            set_member(row, "status", "not_observed");
            set_member(row, "evidence",
                       "No matching signal in this final synthetic frame. Capture outside these "
                       "simulated checks remains unknown.");
        }
    }
}

// The session document of `frames`: ids demo-0, demo-1, ... captured 90 s apart.
Json session_of(std::vector<Json> frames) {
    const UtcMicros start = parse_iso8601("2026-10-27T09:00:00+00:00")->micros;
    Json list = Json::array();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Json snapshot = Json::object();
        // The baseline_id below names the first of these ids, so both must change together.
        append_member(snapshot, "id", "demo-" + std::to_string(i));
        // Written without a fraction; normalisation adds ".000".
        std::string at = canonical_timestamp(start + static_cast<UtcMicros>(i) * 90'000'000);
        // Drops the point and three digits, relying on canonical_timestamp to write exactly three.
        at.replace(at.find('.'), 4, "");
        append_member(snapshot, "captured_at", std::move(at));
        // The members are moved out, which is fine because `frames` was taken by value.
        for (auto& [key, value] : frames[i].items()) append_member(snapshot, key, std::move(value));
        list.push_back(std::move(snapshot));
    }

    Json session = Json::object();
    append_member(session, "format", "corvane-session");
    append_member(session, "version", 1);
    append_member(session, "baseline_id", "demo-0");
    append_member(session, "snapshots", std::move(list));
    return session;
}

}  // namespace

// Each frame is the one before it with one more change.
Json demo_session() {
    const Bytes internal = make_edid();
    const Bytes external = make_edid("DEL", 41330, 718042, "DELL U2723QE", 3840, 2160);
    std::vector<Json> frames;
    Json s = first_frame(internal, external);
    // Stores a copy, so the edits that follow do not reach frames already in the list.
    frames.push_back(s);
    refresh_drops(s);
    frames.push_back(s);
    virtual_display_appears(s, external);
    frames.push_back(s);
    name_bit_flips(s, external);
    frames.push_back(s);
    virtual_display_mirrors(s);
    frames.push_back(s);
    external_disconnects(s);
    frames.push_back(s);
    return session_of(std::move(frames));
}

}  // namespace corvane
