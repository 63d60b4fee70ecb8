// The EDID report on the corpus of real monitors, checked two ways: every
// byte of every block is named by a field (what the page's hex view shows),
// and every fact that Debian's edid-decode also gives agrees with it: the VIC
// list, audio formats with channels, rates and sizes or bit rates, speaker
// allocation, HDR luminance, the HDMI physical address and TMDS limits, and
// detailed timings (base block, CTA-861, video timing blocks, DisplayID type I
// and VII) with porches, sync widths and polarities.
//
// Where the two readings differ on purpose the comparison follows a rule,
// never a file:
// - A CTA data block that runs past its collection (byte 2 of the block) is
//   an error here and not decoded; edid-decode decodes it from the bytes that
//   follow. For such a block the report's lists must be a leading part of
//   edid-decode's.
// - An 18-byte slot whose clock is nonzero but whose active size is 0 is
//   listed here as a broken timing (with an error); edid-decode shows it as
//   unknown bytes. Such timings are left out.
// - A timing with nonzero border bytes: edid-decode leaves the borders out of
//   its line totals, the report counts active plus blanking as the decoded
//   tree does; the rate is not compared (porches are: both take the borders
//   out of the blanking).
// - Sync polarities are compared only where the sync type is digital separate
//   (or DisplayID), where the bits are polarities; edid-decode prints them for
//   every sync type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "edid_report.h"
#include "support/edid_corpus.h"
#include "util/encoding.h"
#include "util/json.h"
#include "util/json_text.h"
#include "platform/child.h"

namespace corvane {
namespace {

// Filled by both readers and compared by same. The horizontal figures are in pixels and the
// vertical ones in lines.
struct Timing {
    long width = 0, height = 0;
    bool interlaced = false;
    double clock_mhz = 0, refresh_hz = 0;
    long h_front = 0, h_sync = 0, h_back = 0, v_front = 0, v_sync = 0, v_back = 0;
    std::string h_pol, v_pol;  // "P", "N", or empty when not known
    bool borders = false;      // nonzero border bytes (report side)
};

// The facts of one block, as canonical lines (timings apart).
struct BlockFacts {
    // Both readers must build these lines with identical wording, because they are compared as
    // plain text and by position. A change to a format in decode_reference needs the same change
    // in collect.
    std::vector<std::string> vics, audio, speakers, hdr, hdmi;
    std::vector<Timing> timings;
};

using Facts = std::map<int, BlockFacts>;

// Both sides print numbers through this function, so equal values give equal text however they
// were first written: "60.000000" and 60 both become "60.000" at three places.
std::string fixed(double value, int places) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return text;
}

// The separator goes in front of an item once something has been written, so an empty list gives
// an empty string.
std::string join(const std::vector<std::string>& items, const char* separator = ",") {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : separator) + item;
    return out;
}

// Audio format names of edid-decode, as "code" or "15/extension".
std::string audio_code(const std::string& name) {
    // The codes on the right are what collect builds from the report's numeric fields: the format
    // code alone, or 15 and the extension type.
    static const std::map<std::string, std::string> CODES = {
        {"Linear PCM", "1"}, {"AC-3", "2"}, {"MPEG 1 (Layers 1 & 2)", "3"}, {"MPEG 1 Layer 3 (MP3)", "4"},
        {"MPEG2 (multichannel)", "5"}, {"AAC LC", "6"}, {"DTS", "7"}, {"ATRAC", "8"}, {"One Bit Audio", "9"},
        {"Enhanced AC-3 (DD+)", "10"}, {"DTS-HD", "11"}, {"MAT (MLP)", "12"}, {"DST", "13"}, {"WMA Pro", "14"},
        {"MPEG-4 HE AAC", "15/4"}, {"MPEG-4 HE AAC v2", "15/5"}, {"MPEG-4 AAC LC", "15/6"}, {"DRA", "15/7"},
        {"MPEG-4 HE AAC + MPEG Surround", "15/8"}, {"MPEG-4 AAC LC + MPEG Surround", "15/10"},
        {"MPEG-H 3D Audio", "15/11"}, {"AC-4", "15/12"}, {"L-PCM 3D Audio", "15/13"}};
    const auto it = CODES.find(name);
    if (it != CODES.end()) return it->second;
    std::smatch m;
    // An extension type that edid-decode has no name for is printed in hex, so "(0x0e)" becomes
    // "15/14".
    if (std::regex_match(name, m, std::regex(R"(Unknown Audio Ext Format \(0x([0-9a-f]+)\))")))
        return "15/" + std::to_string(std::stoi(m[1].str(), nullptr, 16));
    // The question mark makes sure that an unlisted name cannot equal a line of the report, which
    // starts with a number or is "reserved". It then shows in the failure message.
    return "? " + name;
}

// Takes a copy so that it can sort. One decimal is enough to keep 44.1 apart from 44, and {48, 32,
// 44.1} gives "32.0,44.1,48.0".
std::string rate_list(std::vector<double> rates) {
    std::sort(rates.begin(), rates.end());
    std::vector<std::string> out;
    for (double r : rates) out.push_back(fixed(r, 1));
    return join(out);
}

// ---- edid-decode's text ----

Facts decode_reference(const std::string& text) {
    // Reads the text line by line and keeps the current block, section, audio descriptor and
    // timing as state. What a detail line means depends on the headings before it, so the order of
    // the tests in the loop matters.
    Facts facts;
    // Stays negative until the first block heading, and lines before that are ignored.
    int block = -1;
    std::string section;
    std::string audio;  // the audio descriptor being read, flushed at its end
    std::vector<std::string> audio_parts;
    std::vector<double> rates;
    // Points at the last element of a block's timings. push_back can move the elements, so it is
    // set again after each one and cleared when a new block starts.
    Timing* timing = nullptr;
    // Finishes the open descriptor in the order collect uses: code and channels, rates, then sizes
    // or bit rate. It files under the current block, so it must run before block changes. With no
    // descriptor open it does nothing.
    const auto flush_audio = [&] {
        if (audio.empty()) return;
        std::string line = audio;
        if (!rates.empty()) line += " rates=" + rate_list(rates);
        for (const auto& part : audio_parts) line += " " + part;
        facts[block].audio.push_back(line);
        audio.clear();
        audio_parts.clear();
        rates.clear();
    };
    static const std::regex BLOCK(R"(^Block\s+(\d+), .*:$)");
    // Captures the section name without the colon and without a trailing OUI part, so the
    // comparisons below can use the bare name.
    static const std::regex SECTION(R"(^  (\S.*?)(, OUI .*)?:?$)");
    static const std::regex VIC(R"(^\s+VIC\s+(\d+):\s+(\d+)x(\d+)(i?)\s+([\d.]+) Hz\s+(\d+:\d+).*?( \(native\))?$)");
    static const std::regex AUDIO(R"(^    (\S.*):$)");
    static const std::regex RESERVED_AUDIO(R"(^    Reserved \(0x[0-9a-f]+\)$)");
    static const std::regex CHANNELS(R"(^      Max channels: (\d+)$)");
    static const std::regex RATES(R"(^      Supported sample rates \(kHz\): (.*)$)");
    static const std::regex SIZES(R"(^      Supported sample sizes \(bits\): (.*)$)");
    static const std::regex BITRATE(R"(^      Maximum bit rate: (\d+) kb/s$)");
    // Has no end anchor and is therefore used with regex_search: only the label before the dash
    // matters, such as "FL/FR" in "FL/FR - Front Left/Right".
    static const std::regex SPEAKER(R"(^    (\S+) - )");
    static const std::regex LUMINANCE(R"(^    Desired content (max|max frame-average|min) luminance: \d+ \(([\d.]+) cd/m\^2\)$)");
    static const std::regex ADDRESS(R"(^    Source physical address: (.*)$)");
    static const std::regex TMDS(R"(^    Maximum TMDS clock: (\d+) MHz$)");
    static const std::regex HF_TMDS(R"(^    Maximum TMDS Character Rate: (\d+) MHz$)");
    // The number after DTD is optional, as not all timing listings have one. The lazy gaps skip
    // whatever stands between the refresh rate and the pixel clock.
    static const std::regex DTD(R"(^\s+DTD(?:\s+\d+)?:\s+(\d+)x(\d+)(i?)\s+([\d.]+) Hz.*?\s([\d.]+) MHz)");
    // Porches may be negative, hence the optional minus sign. The polarity is optional too, and an
    // unmatched group reads as an empty string, which is how Timing marks it unknown.
    static const std::regex H_LINE(R"(^\s+Hfront\s+(-?\d+) Hsync\s+(\d+) Hback\s+(-?\d+)(?: Hpol (\S))?)");
    static const std::regex V_LINE(R"(^\s+Vfront\s+(-?\d+) Vsync\s+(\d+) Vback\s+(-?\d+)(?: Vpol (\S))?)");

    std::istringstream in(text);
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, m, BLOCK)) {
            // The last descriptor of the preceding block is still open here and belongs to the old
            // block number.
            flush_audio();
            block = std::stoi(m[1]);
            section.clear();
            timing = nullptr;
            continue;
        }
        if (block < 0) continue;
        // Exactly two spaces of indent mark a section heading. Deeper lines are details of the
        // section last seen.
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ') {
            flush_audio();
            section = std::regex_match(line, m, SECTION) ? m[1].str() : line;
            // The two HDMI vendor blocks get short names of their own, because the lines looked
            // for differ: a TMDS clock in one, a TMDS character rate in the other.
            if (line.find("Vendor-Specific Data Block (HDMI Forum)") != std::string::npos) section = "HDMI Forum";
            else if (line.find("Vendor-Specific Data Block (HDMI)") != std::string::npos) section = "HDMI";
            continue;
        }
        // Creates the block's entry even if no line of it yields a fact, so that a block without
        // facts still counts as seen.
        BlockFacts& f = facts[block];
        if (section == "Video Data Block" && std::regex_match(line, m, VIC)) {
            // The rate is read and printed again at three decimals to match the report's
            // precision. A native 1080p line becomes "VIC 16 1920x1080 60.000 16:9 native".
            f.vics.push_back("VIC " + m[1].str() + " " + m[2].str() + "x" + m[3].str() + m[4].str() + " " +
                             fixed(std::stod(m[5]), 3) + " " + m[6].str() + (m[7].matched ? " native" : ""));
        } else if (section == "Audio Data Block") {
            if (std::regex_match(line, m, RESERVED_AUDIO)) {
                // A reserved descriptor has no details to wait for, so it is written at once, but
                // only after the one before it, to keep the order of the list.
                flush_audio();
                f.audio.push_back("reserved");
            } else if (std::regex_match(line, m, AUDIO)) {
                flush_audio();
                audio = audio_code(m[1]);
            } else if (std::regex_match(line, m, CHANNELS)) {
                // Added to the code directly, while rates and sizes are held back until the flush,
                // so the channels come first in the line.
                audio += " ch=" + m[1].str();
            } else if (std::regex_match(line, m, RATES)) {
                std::istringstream list(m[1].str());
                // Extraction stops at the first thing that is not a number, which for a plain list
                // is the end of the line.
                for (double r; list >> r;) rates.push_back(r);
            } else if (std::regex_match(line, m, SIZES)) {
                std::vector<int> sizes;
                std::istringstream list(m[1].str());
                for (int s; list >> s;) sizes.push_back(s);
                // Sorted ascending as numbers, since sorting the text would put "8" after "16".
                std::sort(sizes.begin(), sizes.end());
                std::vector<std::string> text_sizes;
                for (int s : sizes) text_sizes.push_back(std::to_string(s));
                audio_parts.push_back("bits=" + join(text_sizes));
            } else if (std::regex_match(line, m, BITRATE)) {
                audio_parts.push_back("kbps=" + m[1].str());
            }
        } else if (section == "Speaker Allocation Data Block" && std::regex_search(line, m, SPEAKER)) {
            f.speakers.push_back(m[1]);
        } else if (section == "HDR Static Metadata Data Block" && std::regex_match(line, m, LUMINANCE)) {
            // The captured word becomes the label, so "max", "max frame-average" and "min" have to
            // be spelled the same way in collect.
            f.hdr.push_back(m[1].str() + " " + fixed(std::stod(m[2]), 3));
        } else if (section == "HDMI" && std::regex_match(line, m, ADDRESS)) {
            f.hdmi.push_back("address " + m[1].str());
        } else if (section == "HDMI" && std::regex_match(line, m, TMDS)) {
            f.hdmi.push_back("tmds " + m[1].str());
        } else if (section == "HDMI Forum" && std::regex_match(line, m, HF_TMDS)) {
            f.hdmi.push_back("character rate " + m[1].str());
        } else if (section.find("Detailed Timing") != std::string::npos ||
                   section.rfind("Video Timing Modes", 0) == 0) {
            if (std::regex_search(line, m, DTD)) {
                Timing t;
                t.width = std::stol(m[1]);
                t.height = std::stol(m[2]);
                t.interlaced = m[3].length() > 0;
                t.refresh_hz = std::stod(m[4]);
                t.clock_mhz = std::stod(m[5]);
                f.timings.push_back(t);
                timing = &f.timings.back();
            } else if (timing != nullptr && std::regex_search(line, m, H_LINE)) {
                timing->h_front = std::stol(m[1]);
                timing->h_sync = std::stol(m[2]);
                timing->h_back = std::stol(m[3]);
                timing->h_pol = m[4];
            } else if (timing != nullptr && std::regex_search(line, m, V_LINE)) {
                timing->v_front = std::stol(m[1]);
                timing->v_sync = std::stol(m[2]);
                timing->v_back = std::stol(m[3]);
                timing->v_pol = m[4];
            }
        }
    }
    // The end of the text has no heading to close the last descriptor, so it is closed here.
    flush_audio();
    return facts;
}

// ---- the report ----

const Json& field_value(const Json& section, std::string_view key) {
    // A missing field and a missing value both read as this null, which is static so that the
    // returned reference stays valid. Reading a number from null throws, so callers test has_field
    // first where a field is optional.
    static const Json none;
    const Json* fields = find_member(section, "fields");
    const Json* field = fields != nullptr ? find_member(*fields, key) : nullptr;
    const Json* value = field != nullptr ? find_member(*field, "value") : nullptr;
    return value != nullptr ? *value : none;
}

// Tells a missing field from one whose value is null, which field_value cannot do.
bool has_field(const Json& section, std::string_view key) {
    const Json* fields = find_member(section, "fields");
    return fields != nullptr && has_member(*fields, key);
}

std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : ""; }

// Adds the facts of this section and then of its children, depth first, so the lists keep the
// order of the report. Every section needs key, fields and sections, as these are dereferenced
// without a test.
void collect(const Json& section, BlockFacts& f) {
    const std::string key = text_of(*find_member(section, "key"));
    const Json& fields = *find_member(section, "fields");
    if (key == "video_data_block") {
        for (const auto& [name, field] : fields.items()) {
            const Json& v = *find_member(field, "value");
            // A code without a known size is left out, as the VIC pattern of decode_reference
            // accepts only lines that give a size. The object test has to come before the width is
            // looked up.
            if (name.rfind("svd_", 0) != 0 || !v.is_object() || find_member(v, "width")->is_null()) continue;
            f.vics.push_back("VIC " + std::to_string(v["vic"].get<int>()) + " " +
                             std::to_string(v["width"].get<int>()) + "x" + std::to_string(v["height"].get<int>()) +
                             (v["interlaced"].get<bool>() ? "i" : "") + " " +
                             fixed(v["refresh_hz"].get<double>(), 3) + " " + v["aspect"].get<std::string>() +
                             (v["native"].get<bool>() ? " native" : ""));
        }
    } else if (key == "short_audio_descriptor") {
        const int code = field_value(section, "format_code").get<int>();
        if (code == 0) {
            f.audio.push_back("reserved");
        } else {
            std::string line = std::to_string(code);
            // Extension formats need both numbers to be told apart: code 15 with type 11 gives
            // "15/11", the same text audio_code gives for MPEG-H 3D Audio.
            if (code == 15) line += "/" + std::to_string(field_value(section, "extension_type").get<int>());
            line += " ch=" + std::to_string(field_value(section, "channels").get<int>());
            std::vector<double> rates;
            for (const Json& r : field_value(section, "sample_rates")) rates.push_back(r.get<double>());
            if (!rates.empty()) line += " rates=" + rate_list(rates);
            // Sizes and bit rate are each written only if the descriptor has the field, just as
            // edid-decode's line for it may be missing.
            if (has_field(section, "bit_depths")) {
                std::vector<std::string> sizes;
                // Not sorted here, unlike in decode_reference, so the report has to list the
                // depths in ascending order for the two texts to match.
                for (const Json& s : field_value(section, "bit_depths")) sizes.push_back(std::to_string(s.get<int>()));
                if (!sizes.empty()) line += " bits=" + join(sizes);
            }
            if (has_field(section, "max_bitrate"))
                line += " kbps=" + std::to_string(field_value(section, "max_bitrate").get<int>());
            f.audio.push_back(line);
        }
    } else if (key == "speaker_allocation") {
        for (const Json& s : field_value(section, "speakers")) f.speakers.push_back(s.get<std::string>());
    } else if (key == "detailed_timing") {
        const Json& mode = field_value(section, "mode");
        Timing t;
        t.width = mode["width"].get<long>();
        t.height = mode["height"].get<long>();
        t.interlaced = mode["interlaced"].get<bool>();
        t.clock_mhz = field_value(section, "pixel_clock").get<double>();
        // The rate and the porches are read only inside this test, so a broken timing does not
        // need to have those fields.
        if (t.width != 0 && t.height != 0) {
            t.refresh_hz = field_value(section, "refresh_rate").get<double>();
            t.h_front = field_value(section, "horizontal_front_porch").get<long>();
            t.h_sync = field_value(section, "horizontal_sync_width").get<long>();
            t.h_back = field_value(section, "horizontal_back_porch").get<long>();
            t.v_front = field_value(section, "vertical_front_porch").get<long>();
            t.v_sync = field_value(section, "vertical_sync_width").get<long>();
            t.v_back = field_value(section, "vertical_back_porch").get<long>();
            // One nonzero border is enough to set the flag, which makes same skip the refresh rate
            // of this timing.
            for (const char* border : {"horizontal_border", "vertical_border"})
                if (has_field(section, border) && field_value(section, border).get<long>() != 0) t.borders = true;
            // Both polarities are taken or neither, so same can tell from h_pol alone whether to
            // compare them.
            if (has_field(section, "horizontal_sync_polarity") && has_field(section, "vertical_sync_polarity")) {
                t.h_pol = text_of(field_value(section, "horizontal_sync_polarity")) == "positive" ? "P" : "N";
                t.v_pol = text_of(field_value(section, "vertical_sync_polarity")) == "positive" ? "P" : "N";
            }
            f.timings.push_back(t);
        }
    }
    // From here on the fields are found by name in whatever section holds them, without a test of
    // its key. The order of the pushes must follow edid-decode's, since the lists are compared by
    // position.
    if (has_field(section, "max_luminance"))
        f.hdr.push_back("max " + fixed(field_value(section, "max_luminance").get<double>(), 3));
    if (has_field(section, "max_frame_average_luminance"))
        f.hdr.push_back("max frame-average " + fixed(field_value(section, "max_frame_average_luminance").get<double>(), 3));
    if (has_field(section, "min_luminance"))
        f.hdr.push_back("min " + fixed(field_value(section, "min_luminance").get<double>(), 3));
    if (has_field(section, "physical_address"))
        f.hdmi.push_back("address " + text_of(field_value(section, "physical_address")));
    // A null value means that the report gives no limit, and then no line is written. The same
    // holds for the character rate below.
    if (has_field(section, "max_tmds_clock") && !field_value(section, "max_tmds_clock").is_null())
        f.hdmi.push_back("tmds " + std::to_string(field_value(section, "max_tmds_clock").get<int>()));
    if (has_field(section, "max_tmds_character_rate") && !field_value(section, "max_tmds_character_rate").is_null())
        f.hdmi.push_back("character rate " + std::to_string(field_value(section, "max_tmds_character_rate").get<int>()));
    for (const Json& child : *find_member(section, "sections")) collect(child, f);
}

Facts report_facts(const Json& report) {
    Facts facts;
    // Indexing the map creates an entry for every block of the report, even one that yields no
    // facts.
    for (const Json& block : *find_member(report, "blocks")) collect(block, facts[block["block"].get<int>()]);
    return facts;
}

// Blocks whose data block collection has a block running past its end.
std::set<int> overrun_blocks(const Json& report) {
    std::set<int> out;
    // The rule hangs on the wording of the message: if the report's text changes, these blocks
    // lose their leniency and are compared in full. The set keeps a block with several such
    // problems once.
    for (const Json& p : *find_member(report, "problems"))
        if (text_of(p["message"]).find("exceeds its collection boundary") != std::string::npos)
            out.insert(p["block"].get<int>());
    return out;
}

// Used only in failure messages. Six decimals let a reader see differences that the limits in same
// reject.
std::string show(const Timing& t) {
    return std::to_string(t.width) + "x" + std::to_string(t.height) + (t.interlaced ? "i" : "") + " " +
           fixed(t.refresh_hz, 6) + " Hz " + fixed(t.clock_mhz, 6) + " MHz H " + std::to_string(t.h_front) + "/" +
           std::to_string(t.h_sync) + "/" + std::to_string(t.h_back) + " " + t.h_pol + " V " +
           std::to_string(t.v_front) + "/" + std::to_string(t.v_sync) + "/" + std::to_string(t.v_back) + " " + t.v_pol;
}

// The arguments are not interchangeable: ref comes from edid-decode and got from the report, and
// only got says whether borders or unknown polarities relax the comparison.
bool same(const Timing& ref, const Timing& got) {
    if (ref.width != got.width || ref.height != got.height || ref.interlaced != got.interlaced) return false;
    // The clock is compared even for timings with borders, since it does not depend on the line
    // totals.
    if (std::abs(ref.clock_mhz - got.clock_mhz) > 1e-6) return false;
    // edid-decode prints six decimals, the report keeps three. With borders
    // edid-decode takes them out of the line totals; the report keeps the
    // totals of active plus blanking.
    if (!got.borders && std::abs(ref.refresh_hz - got.refresh_hz) > 0.0006) return false;
    if (ref.h_front != got.h_front || ref.h_sync != got.h_sync || ref.h_back != got.h_back) return false;
    if (ref.v_front != got.v_front || ref.v_sync != got.v_sync || ref.v_back != got.v_back) return false;
    // An empty polarity on the report's side means that it is not known, and whatever edid-decode
    // printed is then accepted.
    return got.h_pol.empty() || (ref.h_pol == got.h_pol && ref.v_pol == got.v_pol);
}

template <typename T, typename Eq>
bool lists_agree(const std::vector<T>& ref, const std::vector<T>& got, bool prefix, Eq eq) {
    // As a prefix the report's list may be shorter but never longer. With {a, b, c} as reference,
    // {a, b} passes only under the prefix rule, and an empty list passes there too.
    if (prefix ? got.size() > ref.size() : got.size() != ref.size()) return false;
    // Runs over got, whose size is now known not to exceed that of ref, so both indexes stay in
    // range.
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!eq(ref[i], got[i])) return false;
    return true;
}

TEST(EdidReportCorpus, AgreesWithEdidDecode) {
    const auto files = test::edid_corpus_files();
    ASSERT_FALSE(files.empty()) << "no .hex files in " << test::edid_report_corpus_dir();
    std::size_t facts_compared = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        platform::ChildResult decoded;
        try {
            platform::ChildOptions options;
            // Bounds the wait for the child process, so that a hanging decoder cannot stall the
            // test run forever.
            options.timeout_seconds = 30;
            decoded = platform::run_child({"edid-decode", path.string()}, options);
        } catch (const std::exception& e) {
            // Ends the whole test, as a tool that cannot be started for one file will not start
            // for the others either.
            FAIL() << "edid-decode could not run (scripts/setup.sh installs it): " << e.what();
        }
        const Facts reference = decode_reference(decoded.output);
        ASSERT_FALSE(reference.empty()) << "edid-decode gave no blocks:\n" << decoded.output << decoded.error;

        const auto bytes = hex_decode(test::read_file_text(path));
        ASSERT_TRUE(bytes);
        const Json report = edid_report(*bytes);
        const Facts got = report_facts(report);
        const std::set<int> overrun = overrun_blocks(report);

        // The union of both sides' blocks. A block that only one side knows is compared with an
        // empty one, so facts that only the report gives are noticed as well.
        std::set<int> blocks;
        for (const auto& [b, f] : reference) blocks.insert(b);
        for (const auto& [b, f] : got) blocks.insert(b);
        for (const int b : blocks) {
            static const BlockFacts empty;
            const BlockFacts& r = reference.count(b) ? reference.at(b) : empty;
            const BlockFacts& g = got.count(b) ? got.at(b) : empty;
            const bool prefix = overrun.count(b) != 0;
            const auto eq = [](const std::string& a, const std::string& c) { return a == c; };
            // Holds pointers to avoid copying the lists. They lead into reference and got, or to
            // the static empty block, which all outlive the loop body.
            const std::pair<const char*, std::pair<const std::vector<std::string>*, const std::vector<std::string>*>>
                lists[] = {{"VICs", {&r.vics, &g.vics}},
                           {"audio", {&r.audio, &g.audio}},
                           {"speakers", {&r.speakers, &g.speakers}},
                           {"HDR luminance", {&r.hdr, &g.hdr}},
                           {"HDMI", {&r.hdmi, &g.hdmi}}};
            for (const auto& [name, pair] : lists) {
                // Counts the report's facts only, including those of lists that turn out to
                // differ.
                facts_compared += pair.second->size();
                EXPECT_TRUE(lists_agree(*pair.first, *pair.second, prefix, eq))
                    << "block " << b << " " << name << "\n  edid-decode: " << join(*pair.first, " | ")
                    << "\n  report:      " << join(*pair.second, " | ");
            }
            facts_compared += g.timings.size();
            // The reference goes first, as both the prefix rule and same depend on which side is
            // which.
            if (!lists_agree(r.timings, g.timings, prefix, same)) {
                std::string a, c;
                for (const auto& t : r.timings) a += "\n    " + show(t);
                for (const auto& t : g.timings) c += "\n    " + show(t);
                ADD_FAILURE() << "block " << b << " timings\n  edid-decode:" << a << "\n  report:" << c;
            }
        }
    }
    // Two empty lists agree, so if both readers stopped finding anything all comparisons would
    // pass. Requiring more facts than files catches that.
    EXPECT_GT(facts_compared, files.size());
}

// Every byte of every whole block is named by a field of the part it belongs
// to, and no field names a byte outside the EDID: the hex view can name each
// byte. On real EDIDs no byte is left to the report's catch-all "Other bytes".
void cover(const Json& section, std::vector<int>& covered, std::size_t size, std::vector<std::string>& outside) {
    // Counts how many fields name each byte. Several fields may share one, such as flags packed
    // together, so only a count of zero matters to the caller.
    for (const auto& [key, field] : find_member(section, "fields")->items()) {
        // The outside list gathers every complaint about a field, not only those about its
        // position.
        if (key.rfind("other_", 0) == 0) outside.push_back("catch-all field " + key);
        const Json& offset = field["offset"];
        // A field without an offset names no bytes, so its length has to be 0 and there is nothing
        // to count.
        if (offset.is_null()) {
            if (field["length"].get<std::size_t>() != 0) outside.push_back(key + " has a length without an offset");
            continue;
        }
        const auto first = offset.get<std::size_t>();
        const auto length = field["length"].get<std::size_t>();
        // The end may equal the size: with 128 bytes, a field at 126 of length 2 fits, while
        // length 3 reaches 129 and is reported.
        if (first + length > size) outside.push_back(key + " at " + std::to_string(first));
        // The second bound keeps the index inside covered for a field that has just been reported
        // as too long.
        for (std::size_t i = first; i < first + length && i < size; ++i) ++covered[i];
    }
    for (const Json& child : *find_member(section, "sections")) cover(child, covered, size, outside);
}

TEST(EdidReportCorpus, EveryByteIsNamed) {
    for (const auto& path : test::edid_corpus_files()) {
        SCOPED_TRACE(path.filename().string());
        const auto bytes = hex_decode(test::read_file_text(path));
        ASSERT_TRUE(bytes);
        const Json report = edid_report(*bytes);
        // One array serves all blocks, because field offsets count from the start of the EDID and
        // not from the start of the block.
        std::vector<int> covered(bytes->size(), 0);
        std::vector<std::string> outside;
        for (const Json& block : report["blocks"]) cover(block, covered, bytes->size(), outside);
        EXPECT_TRUE(outside.empty()) << join(outside, "; ");
        std::vector<std::string> bare;
        // Collects the positions no field named, so that a failure lists all of them at once.
        for (std::size_t i = 0; i < covered.size(); ++i)
            if (covered[i] == 0) bare.push_back(std::to_string(i));
        EXPECT_TRUE(bare.empty()) << "bytes without a field: " << join(bare);
    }
}

// corvane-edid writes each report's text as the report is read, without the
// tree; it must be the tree's text to the byte, appended after what the line
// holds already.
TEST(EdidReportCorpus, WrittenTextIsTheTreesText) {
    const auto files = test::edid_corpus_files();
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const auto bytes = hex_decode(test::read_file_text(path));
        ASSERT_TRUE(bytes);
        // The text already in the string shows that the writer appends and leaves it alone. It
        // need not be complete JSON, since only bytes are compared.
        std::string written = "{\"name\": 1, \"report\": ";
        append_edid_report_json(written, bytes->data(), bytes->size());
        EXPECT_EQ(written, "{\"name\": 1, \"report\": " + json_text(edid_report(*bytes)));
    }
}

}  // namespace
}  // namespace corvane
