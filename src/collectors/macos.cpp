/*
 * Builds one snapshot of the attached displays by joining three sources: the online displays
 * CoreGraphics lists, the EDID profiles found in `ioreg` property lists, and System Profiler's
 * JSON entries. collect() gathers the profiles and records first, then links them to the online
 * displays by numeric identity, taking a link only when it is unambiguous; profiles left over are
 * listed as cached entries. A source that fails adds a note to the errors and the others still
 * contribute. Separately, start_watching() runs a thread that receives CoreGraphics
 * reconfiguration callbacks, and stop_watching() ends it or, after a bounded wait, lets it go.
 * Collector and thread share a MacWatchState whose mutex guards the flags and the callback.
 */
#include "collectors/macos.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "edid.h"
#include "platform/system.h"
#include "util/digest.h"
#include "util/encoding.h"
#include "util/left_behind.h"
#include "util/unicode.h"
#include "util/value_text.h"

namespace corvane {

namespace {

constexpr std::string_view PLATFORM = "macos";

// Counts code points, not bytes, so the cut falls between characters and the result stays valid
// UTF-8 when the input is. Text shorter than the count comes back whole.
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) next_code_point(text, pos);
    return std::string(text.substr(0, pos));
}

// The truth of a property-list value as a loosely typed reader takes it.
bool truthy(const PlistValue& value) {
    switch (value.kind) {
    case PlistValue::Kind::boolean: return value.boolean;
    case PlistValue::Kind::integer: return value.integer != 0;
    case PlistValue::Kind::real: return value.real != 0;
    case PlistValue::Kind::text:
    case PlistValue::Kind::data: return !value.text.empty();
    case PlistValue::Kind::array:
    case PlistValue::Kind::dict: return !value.items.empty();
    case PlistValue::Kind::other: return true;
    }
    return true;
}

// ---------------------------------------------------------------------------
// I/O Registry

struct RegistryKey {
    // The property is looked up in a registry node; the metadata name is the member its value is
    // stored under.
    std::string_view property;
    std::string_view metadata;
};
// Two registry names feed transport_type; the later one wins.
constexpr RegistryKey REGISTRY_KEYS[] = {
    {"ProductName", "product_name"},
    {"ManufacturerName", "manufacturer_name"},
    {"SerialNumber", "serial_text"},
    {"TransportDescription", "transport_description"},
    {"TransportTypeDescription", "transport_type"},
    {"TypeDescription", "transport_type"},
    {"LinkRateDescription", "link_rate"},
    {"LaneCount", "lane_count"},
    {"Tunneled", "tunneled"},
    {"Active", "registry_active"},
    {"ParentPortNumber", "parent_port_number"},
    {"ParentPortName", "parent_port_name"},
    {"ParentPortTypeDescription", "parent_port_type"},
};

// Used twice: as the `-k` argument of each ioreg run, and as the properties looked for in every
// dictionary of the answer.
constexpr std::string_view EDID_PROPERTIES[] = {"IODisplayEDID", "EDID"};

// Absent properties, and those holding data, arrays or dictionaries, get no member at all, so a
// reader can tell "not reported" from an empty or zero value.
Json registry_metadata(const PlistValue& node) {
    Json metadata = Json::object();
    for (const RegistryKey& key : REGISTRY_KEYS) {
        const PlistValue* value = node.find(key.property);
        if (value == nullptr) continue;
        switch (value->kind) {
        case PlistValue::Kind::text:
            // Sanitised before it is cut, because first_characters walks the text by code points
            // and the limit is meant for the text that is stored.
            set_member(metadata, key.metadata, first_characters(sanitize_utf8(value->text), MAX_MAC_METADATA_TEXT));
            break;
        case PlistValue::Kind::integer: set_member(metadata, key.metadata, value->integer); break;
        case PlistValue::Kind::boolean: set_member(metadata, key.metadata, value->boolean); break;
        case PlistValue::Kind::real:
            // JSON has no form for the non-finite reals.
            if (std::isfinite(value->real)) set_member(metadata, key.metadata, value->real);
            break;
        default: break;
        }
    }
    return metadata;
}

// The registry's own name for the display: ProductName, else the English (or
// first) of the localised DisplayProductName names.
std::string registry_name(const PlistValue& node) {
    const PlistValue* name = node.find("ProductName");
    // A ProductName that is present but empty counts as missing, so the localised names still get
    // their turn.
    if (name == nullptr || !truthy(*name)) name = node.find("DisplayProductName");
    if (name != nullptr && name->kind == PlistValue::Kind::dict) {
        const PlistValue* english = name->find("en_US");
        if (english != nullptr && truthy(*english)) {
            name = english;
        } else if (!name->items.empty()) {
            name = &name->items.front();
        } else {
            return "Display profile";
        }
    }
    // Reached with the plain text or with the chosen localised name; a value of some other kind
    // gives the placeholder too.
    if (name == nullptr || name->kind != PlistValue::Kind::text) return "Display profile";
    return sanitize_utf8(name->text);
}

// The display product name descriptor of the EDID base block, when it has one
// with text; a later descriptor wins.
std::optional<std::string> descriptor_name(std::string_view raw) {
    // The length is given because the tag holds NUL bytes, at which a plain C string would end.
    static constexpr std::string_view TAG("\0\0\0\xfc\0", 5);
    std::optional<std::string> found;
    // The four 18-byte descriptors begin at 54 and the last ends at 108 + 18 = 126, just before
    // the extension count and checksum. A truncated block is handled by the offset test and by the
    // tag comparison, which fails on a short piece; a matched tag also proves that the substr
    // after it starts within the data.
    const std::size_t end = std::min<std::size_t>(raw.size(), 126);
    for (const std::size_t offset : {54u, 72u, 90u, 108u}) {
        if (offset >= end || raw.substr(offset, TAG.size()) != TAG) continue;
        std::string text;
        for (const char c : raw.substr(offset + TAG.size(), 13)) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte > 127) {
                // The descriptor is single-byte text, so a high byte alone would make the name
                // invalid UTF-8; U+FFFD takes its place.
                append_utf8(text, 0xfffd);
            } else {
                text += c;
            }
        }
        // The 13 text bytes are padded, so "Panel A", a newline and five spaces come out as "Panel
        // A". Only the ends are trimmed, and a descriptor holding nothing but padding does not
        // replace a name found earlier.
        const std::size_t first = text.find_first_not_of(std::string_view("\n\0 ", 3));
        if (first == std::string::npos) continue;
        const std::size_t last = text.find_last_not_of(std::string_view("\n\0 ", 3));
        found = text.substr(first, last - first + 1);
    }
    return found;
}

// Reads the bytes from begin up to, not including, end as one unsigned number. A range that starts
// past the data gives 0, and one cut short is read from the bytes there are. The result holds four
// bytes, so a longer range would lose its leading ones.
std::uint32_t bytes_number(std::string_view raw, std::size_t begin, std::size_t end, bool big_endian) {
    if (begin >= raw.size()) return 0;
    const std::string_view range = raw.substr(begin, std::min(end, raw.size()) - begin);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < range.size(); ++i) {
        // Little-endian ranges are walked from the last byte back: for 34 12 the first round takes
        // 0x12 and the second makes 0x1234. Big-endian reads the same bytes as 0x3412.
        const auto byte = static_cast<unsigned char>(range[big_endian ? i : range.size() - 1 - i]);
        value = (value << 8) | byte;
    }
    return value;
}

// Keeps the list sorted and free of duplicates, so the reported keys do not depend on which
// property was found first. sorted_keys_json relies on this order.
void add_key(std::vector<std::string>& keys, std::string_view key) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.emplace_back(key);
    std::sort(keys.begin(), keys.end());
}

// On a shared key the value from `more` wins; members that only `into` has are kept.
void merge_metadata(Json& into, const Json& more) {
    for (const auto& [key, value] : more.items()) set_member(into, key, value);
}

// The digest of the raw bytes is a profile's identity, so the same EDID seen at several registry
// nodes or under both properties stays one entry. The first sighting keeps its name and its place
// in the list; later ones add their source keys, and their metadata overrides.
void add_profile(std::vector<RegistryProfile>& profiles, RegistryProfile profile) {
    for (RegistryProfile& known : profiles) {
        if (known.digest != profile.digest) continue;
        for (const std::string& key : profile.source_keys) add_key(known.source_keys, key);
        merge_metadata(known.metadata, profile.metadata);
        return;
    }
    profiles.push_back(std::move(profile));
}

// Walks the tree depth first, a node before its children, and recurses once per level of nesting.
// A dictionary may yield two profiles when its two EDID properties hold different bytes.
void visit_registry(const PlistValue& node, std::vector<RegistryProfile>& profiles) {
    if (node.kind == PlistValue::Kind::dict) {
        for (const std::string_view property : EDID_PROPERTIES) {
            const PlistValue* edid = node.find(property);
            // Anything but non-empty data within the size limit is passed over, and the walk goes
            // on to the other property and to the children.
            if (edid == nullptr || edid->kind != PlistValue::Kind::data || edid->text.empty() ||
                edid->text.size() > MAX_EDID_BYTES) {
                continue;
            }
            RegistryProfile profile;
            profile.raw = edid->text;
            // In the EDID layout the manufacturer code at bytes 8-9 is big-endian, while the
            // product code at 10-11 and the serial at 12-15 are little-endian. match_profile
            // compares these numbers directly with those of CoreGraphics, so the byte orders must
            // stay as they are.
            profile.vendor = bytes_number(profile.raw, 8, 10, true);
            profile.product = bytes_number(profile.raw, 10, 12, false);
            profile.serial = bytes_number(profile.raw, 12, 16, false);
            profile.digest = sha256_hex(profile.raw);
            // The name stored in the display's own descriptor is preferred; the registry's name
            // stands in when there is none.
            profile.name = descriptor_name(profile.raw).value_or(registry_name(node));
            profile.source_keys.emplace_back(property);
            profile.metadata = registry_metadata(node);
            add_profile(profiles, std::move(profile));
        }
    }
    if (node.kind == PlistValue::Kind::dict || node.kind == PlistValue::Kind::array) {
        for (const PlistValue& item : node.items) visit_registry(item, profiles);
    }
}

// ---------------------------------------------------------------------------
// System Profiler

bool ascii_digit(char c, int base) {
    // A base other than 16 is treated as decimal.
    if (c >= '0' && c <= '9') return true;
    return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// The character must have passed ascii_digit; anything else gives a meaningless number.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Accepts a sign, a 0x prefix in base 16 and single underscores between digits, and requires the
// whole text to be consumed: "+0x1_0" in base 16 is 16, while "12 " gives nullopt. Callers
// therefore strip white space first. Values out of range end at the nearest limit instead of
// failing.
std::optional<std::int64_t> parse_integer(std::string_view text, int base) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (base == 16 && i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
        // One underscore may follow the prefix, as it may sit between digits.
        if (i + 1 < text.size() && text[i] == '_' && ascii_digit(text[i + 1], base)) ++i;
    }
    // Catches empty text, a lone sign and a bare "0x", which would otherwise come out as 0.
    if (i >= text.size() || !ascii_digit(text[i], base)) return std::nullopt;
    // Accumulated negatively, so the most negative value fits; past the
    // limits the value stays at the limit.
    constexpr std::int64_t LOWEST = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '_') {
            // An underscore must have a digit right after it, so "10_" and "1__0" are refused.
            if (i + 1 >= text.size() || !ascii_digit(text[i + 1], base)) return std::nullopt;
            c = text[++i];
        }
        if (!ascii_digit(c, base)) return std::nullopt;
        const int digit = digit_value(c);
        // Tests before multiplying, since signed overflow is undefined. In base 10 the bound for
        // digit 8 is -922337203685477580, so that value may still take an 8 and reach the minimum
        // exactly; for digit 9 the bound is -922337203685477579 and the same value overflows. The
        // loop keeps going after an overflow so that a bad character further on still makes the
        // text invalid.
        if (value < (LOWEST + digit) / base) overflow = true;
        if (!overflow) value = value * base - digit;
    }
    if (overflow) return negative ? LOWEST : std::numeric_limits<std::int64_t>::max();
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign becomes
    // the maximum instead of being negated.
    if (!negative) return value == LOWEST ? std::numeric_limits<std::int64_t>::max() : -value;
    return value;
}

// Missing and empty text both give nullopt, so the caller leaves the member out.
std::optional<std::string> metadata_text(const Json& entry, std::string_view key) {
    const std::optional<std::string_view> text = get_text(entry, key);
    if (!text || text->empty()) return std::nullopt;
    return first_characters(*text, MAX_MAC_METADATA_TEXT);
}

// "2560 x 1440", "2560x1440 Retina": the leading width and height.
std::optional<std::pair<std::int64_t, std::int64_t>> pixel_size(std::string_view text) {
    std::size_t pos = 0;
    // Looks one code point ahead and moves `pos` only past white space, so the first other
    // character is left for the next step.
    const auto skip_space = [&] {
        while (pos < text.size()) {
            std::size_t next = pos;
            const char32_t c = next_code_point(text, next);
            if (!is_unicode_space(c)) break;
            pos = next;
        }
    };
    const auto digits = [&]() -> std::optional<std::int64_t> {
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        if (pos == start) return std::nullopt;
        // The run is non-empty and all digits, so parsing succeeds; a width too large for 64 bits
        // becomes the maximum.
        return parse_integer(text.substr(start, pos - start), 10);
    };
    skip_space();
    const auto width = digits();
    if (!width) return std::nullopt;
    skip_space();
    // Between the numbers either a lower-case "x" or the two UTF-8 bytes of the multiplication
    // sign is accepted. Whatever follows the height is ignored, which is how "2560x1440 Retina"
    // still gives 2560 and 1440.
    static constexpr std::string_view TIMES = "\xc3\x97";  // U+00D7
    if (pos < text.size() && text[pos] == 'x') {
        ++pos;
    } else if (text.substr(pos, TIMES.size()) == TIMES) {
        pos += TIMES.size();
    } else {
        return std::nullopt;
    }
    skip_space();
    const auto height = digits();
    if (!height) return std::nullopt;
    return std::pair{*width, *height};
}

ProfilerRecord profiler_record(const Json& entry) {
    ProfilerRecord record;
    // A missing member stays nullopt, which match_profiler treats differently from a number that
    // disagrees.
    const auto number = [&](std::string_view key, int base) -> std::optional<std::int64_t> {
        const Json* value = find_member(entry, key);
        return value == nullptr ? std::nullopt : read_profiler_integer(*value, base);
    };
    // The display id is written in decimal and the three identity numbers in hexadecimal, so the
    // text "610" is 610 as an id but 1552 as a vendor.
    record.display_id = number("_spdisplays_displayID", 10);
    record.vendor = number("_spdisplays_display-vendor-id", 16);
    record.product = number("_spdisplays_display-product-id", 16);
    record.serial = number("_spdisplays_display-serial-number", 16);
    // Members have the registry's names where the meaning is the same: in display_metadata the
    // record is merged last, so `_name` replaces a ProductName from the registry.
    static constexpr std::pair<std::string_view, std::string_view> TEXTS[] = {
        {"_name", "product_name"},
        {"spdisplays_display-serial-number", "serial_text"},
        {"spdisplays_display-fw-version", "firmware"},
        {"spdisplays_connection_type", "connection_type"},
    };
    for (const auto& [key, member] : TEXTS)
        if (auto text = metadata_text(entry, key)) append_member(record.metadata, std::string(member), std::move(*text));
    // Width and height are added together or not at all.
    if (const auto pixels = get_text(entry, "_spdisplays_pixels")) {
        if (const auto size = pixel_size(*pixels)) {
            append_member(record.metadata, "pixel_width", size->first);
            append_member(record.metadata, "pixel_height", size->second);
        }
    }
    return record;
}

}  // namespace

// The profiles come in the order they were first met, one per distinct EDID.
std::vector<RegistryProfile> registry_profiles(const PlistValue& tree) {
    std::vector<RegistryProfile> profiles;
    visit_registry(tree, profiles);
    return profiles;
}

// Folds by the same rule as within one tree: a known digest keeps its position and name, and
// metadata from `more` overrides.
void merge_profiles(std::vector<RegistryProfile>& profiles, std::vector<RegistryProfile> more) {
    for (RegistryProfile& profile : more) add_profile(profiles, std::move(profile));
}

// A JSON integer is taken as it is and the base plays no part; other values are turned into text
// and parsed in that base. So in base 16 the string "10" is 16 while the number 10 stays 10.
std::optional<std::int64_t> read_profiler_integer(const Json& value, int base) {
    if (value.is_number_integer()) {
        // Reading an unsigned value above the signed maximum as int64 would turn it negative, so
        // it is held at the maximum, as parse_integer does.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::numeric_limits<std::int64_t>::max();
        }
        return value.get<std::int64_t>();
    }
    return parse_integer(strip_text(value_text(value)), base);
}

// Flattens the lists of all graphics devices into one. A missing list, or one of the wrong shape,
// is skipped and adds nothing; it is not an error.
std::vector<ProfilerRecord> profiler_displays(const Json& value) {
    std::vector<ProfilerRecord> records;
    const Json* devices = find_member(value, "SPDisplaysDataType");
    if (devices == nullptr || !devices->is_array()) return records;
    for (const Json& device : *devices) {
        const Json* displays = find_member(device, "spdisplays_ndrvs");
        if (displays == nullptr || !displays->is_array()) continue;
        for (const Json& entry : *displays)
            if (entry.is_object()) records.push_back(profiler_record(entry));
    }
    return records;
}

// Returns an index only when one profile alone can be meant. Vendor and product must agree; a
// non-zero serial then decides if exactly one candidate has it. Two identical panels without
// serials stay unmatched, because picking one could attach the wrong EDID.
std::optional<std::size_t> match_profile(std::uint32_t vendor, std::uint32_t product, std::uint32_t serial,
                                         const std::vector<RegistryProfile>& profiles) {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < profiles.size(); ++i)
        if (profiles[i].vendor == vendor && profiles[i].product == product) candidates.push_back(i);
    if (serial != 0) {
        std::optional<std::size_t> by_serial;
        std::size_t count = 0;
        for (const std::size_t i : candidates) {
            if (profiles[i].serial == serial) {
                by_serial = i;
                ++count;
            }
        }
        if (count == 1) return by_serial;
    }
    // A sole candidate is also accepted when either side lacks a serial. Serial 77 matches a lone
    // profile with serial 0, but not one with serial 78, since two known serials that differ mean
    // two different displays.
    if (candidates.size() == 1 && (serial == 0 || profiles[candidates.front()].serial == 0)) return candidates.front();
    return std::nullopt;
}

std::optional<std::size_t> match_profiler(std::uint32_t display_id, std::uint32_t vendor, std::uint32_t product,
                                          std::uint32_t serial, const std::vector<ProfilerRecord>& records) {
    // A record carrying this display id is the strongest link, so those are collected first; a
    // record without an id does not compare equal.
    std::vector<std::size_t> exact;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].display_id == std::int64_t{display_id}) exact.push_back(i);
    if (exact.size() == 1) {
        const ProfilerRecord& record = records[exact.front()];
        // A zero or missing number on either side is unknown and contradicts nothing; two known
        // numbers must be equal.
        const auto fits = [](std::uint32_t ours, const std::optional<std::int64_t>& theirs) {
            return ours == 0 || !theirs || *theirs == 0 || *theirs == std::int64_t{ours};
        };
        if (fits(vendor, record.vendor) && fits(product, record.product) && fits(serial, record.serial))
            return exact.front();
        // When the single id match disagrees on identity, the result is no match; the search by
        // vendor, product and serial is not tried.
        return std::nullopt;
    }
    // Several records with the same id are ambiguous. Without an id match all three numbers must
    // be known, because zeros would link displays that merely lack an identity.
    if (exact.size() > 1 || vendor == 0 || product == 0 || serial == 0) return std::nullopt;
    std::optional<std::size_t> found;
    std::size_t count = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ProfilerRecord& record = records[i];
        // Both sides are compared as 64-bit, so a 32-bit serial such as 4294967295 does not turn
        // negative. A field missing from the record does not compare equal.
        if (record.vendor == std::int64_t{vendor} && record.product == std::int64_t{product} &&
            record.serial == std::int64_t{serial}) {
            found = i;
            ++count;
        }
    }
    return count == 1 ? found : std::nullopt;
}

// ---------------------------------------------------------------------------
// The collector

namespace {

constexpr const char* NO_DISPLAYS =
    "CoreGraphics exposed no online displays. The session may be headless or restrict display metadata.";
constexpr const char* UNMATCHED_REASON =
    "Registry profile could not be uniquely linked to an online CoreGraphics display. Connection status is unknown.";

// Copies the keys in the order given; add_key has already sorted them.
Json sorted_keys_json(const std::vector<std::string>& keys) {
    Json list = Json::array();
    for (const std::string& key : keys) list.push_back(key);
    return list;
}

// The first of the metadata's members that holds a true value, as text.
std::optional<std::string> first_present(const Json& metadata, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        const Json* value = find_member(metadata, key);
        // The qualifier is needed: the PlistValue overload in this file's unnamed namespace would
        // hide the one for Json.
        if (value == nullptr || !corvane::truthy(*value)) continue;
        return value->is_string() ? value->get<std::string>() : value_text(*value);
    }
    return std::nullopt;
}

// Releases a copied display mode on every way out.
struct ModeHolder {
    // Holds a reference, so the CoreGraphics table must outlive the holder. The holder owns the
    // mode's one reference; a copy of it would release the mode twice.
    const CoreGraphics& api;
    DisplayModeHandle mode;
    ~ModeHolder() {
        if (mode != nullptr) api.mode_release(mode);
    }
};

// The display's current mode: its pixels, refresh rate and the scale from
// points to pixels, beside the rotation.
Json display_settings(const CoreGraphics& api, CGDisplayId id, const DisplayRect& bounds) {
    Json settings = Json::object();
    append_member(settings, "rotation", api.rotation(id));
    // A null mode leaves the settings with the rotation alone. The holder is in place before any
    // member is appended, so an exception there still releases the mode.
    const ModeHolder mode{api, api.copy_display_mode(id)};
    if (mode.mode != nullptr) {
        const std::size_t width = api.mode_pixel_width(mode.mode);
        const std::size_t height = api.mode_pixel_height(mode.mode);
        const double refresh = api.mode_refresh_rate(mode.mode);
        append_member(settings, "width", static_cast<std::uint64_t>(width));
        append_member(settings, "height", static_cast<std::uint64_t>(height));
        // CoreGraphics reports 0 when a display has no fixed rate to give; that is stored as null,
        // not as 0 Hz.
        append_member(settings, "refresh_hz", refresh > 0 ? Json(refresh) : Json(nullptr));
        // The mode's width is in pixels and the bounds are in points: 2880 pixels over 1440 points
        // is a scale of 2. A zero width gives null instead of a division by zero.
        append_member(settings, "scale", bounds.width != 0
                                             ? Json(round_to(static_cast<double>(width) / bounds.width, 3))
                                             : Json(nullptr));
    }
    return settings;
}

// What CoreGraphics says of a display.
struct OnlineIdentity {
    // In matching, a zero serial is unknown, and match_profiler treats a zero vendor or product
    // the same way.
    CGDisplayId id = 0;
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
    std::uint32_t serial = 0;
    bool builtin = false;
    bool in_mirror_set = false;
};

// The matched profile's and record's metadata (the record's wins), then the
// numeric identity and where each part came from.
Json display_metadata(const CoreGraphics& api, const OnlineIdentity& online, const RegistryProfile* profile,
                      const ProfilerRecord* record) {
    // Works on a copy, because the same profile may match another display as well.
    Json metadata = profile != nullptr ? profile->metadata : Json::object();
    if (record != nullptr) merge_metadata(metadata, record->metadata);
    // Written after the merge, so the numbers CoreGraphics gives for this display replace any
    // member of the same name.
    set_member(metadata, "vendor", online.vendor);
    set_member(metadata, "product", online.product);
    set_member(metadata, "serial", online.serial);
    set_member(metadata, "builtin", online.builtin);
    set_member(metadata, "drawable", api.is_active(online.id) != 0);
    set_member(metadata, "in_mirror_set", online.in_mirror_set);
    set_member(metadata, "identity_source", record != nullptr
                                                ? "CoreGraphics numeric identity; System Profiler display metadata"
                                                : "CoreGraphics numeric identity");
    set_member(metadata, "edid_registry_keys",
               profile != nullptr ? sorted_keys_json(profile->source_keys) : Json::array());
    set_member(metadata, "edid_freshness",
               profile != nullptr ? "I/O Registry profile, uniquely matched by OS identity; not a direct DDC read."
                                  : "OS did not expose an unambiguous EDID match.");
    return metadata;
}

// Falls from the merged product name to the profile's own name, then to a generic label. It needs
// the finished metadata, in which System Profiler's name has already replaced the registry's.
std::string display_name(const Json& metadata, const OnlineIdentity& online, const RegistryProfile* profile) {
    if (auto product_name = first_present(metadata, {"product_name"})) return std::move(*product_name);
    if (profile != nullptr) return profile->name;
    if (online.builtin) return "Built-in display";
    return "Display " + std::to_string(online.id);
}

// Built-in wins over whatever transport the metadata mentions; otherwise the registry's transport
// comes before System Profiler's connection type.
std::string display_connection(const Json& metadata, const OnlineIdentity& online) {
    if (online.builtin) return "internal";
    return first_present(metadata, {"transport_type", "connection_type"}).value_or("external / unknown transport");
}

std::string display_source(const RegistryProfile* profile, const ProfilerRecord* record) {
    std::string source = "CoreGraphics";
    if (profile != nullptr) source += " + I/O Registry";
    if (record != nullptr) source += " + System Profiler";
    return source;
}

// Point coordinates in the global desktop space, so x and y may be negative for a display left of
// or above the main one.
Json bounds_json(const DisplayRect& bounds) {
    Json box = Json::object();
    append_member(box, "x", bounds.x);
    append_member(box, "y", bounds.y);
    append_member(box, "width", bounds.width);
    append_member(box, "height", bounds.height);
    return box;
}

// One online display, with the registry profile and the profiler record that
// match it uniquely (the profile is then marked used).
Json online_display(const CoreGraphics& api, CGDisplayId id, const std::vector<RegistryProfile>& profiles,
                    const std::vector<ProfilerRecord>& records, std::vector<bool>& used, bool& mirrored) {
    OnlineIdentity online;
    online.id = id;
    online.vendor = api.vendor_number(id);
    online.product = api.model_number(id);
    online.serial = api.serial_number(id);
    const std::optional<std::size_t> profile_index =
        match_profile(online.vendor, online.product, online.serial, profiles);
    const std::optional<std::size_t> record_index =
        match_profiler(id, online.vendor, online.product, online.serial, records);
    const RegistryProfile* profile = profile_index ? &profiles[*profile_index] : nullptr;
    const ProfilerRecord* record = record_index ? &records[*record_index] : nullptr;
    // The mark only keeps the profile from being listed again as unmatched. match_profile does not
    // look at it, so two displays without serials can share one profile.
    if (profile_index) used[*profile_index] = true;

    const DisplayRect bounds = api.display_bounds(id);
    const CGDisplayId mirrors = api.mirrors_display(id);
    online.in_mirror_set = api.is_in_mirror_set(id) != 0;
    // Set here and not cleared, so one mirrored display is enough for the whole snapshot.
    if (online.in_mirror_set) mirrored = true;
    online.builtin = api.is_builtin(id) != 0;

    Json settings = display_settings(api, id, bounds);
    // The name and the connection are read from the metadata, so it is built first, and it is
    // moved into the values only after both have been taken.
    Json metadata = display_metadata(api, online, profile, record);
    std::string name = display_name(metadata, online, profile);
    std::string connection = display_connection(metadata, online);

    const std::string identifier = "macos:" + std::to_string(id);
    Json values = Json::object();
    append_member(values, "name", std::move(name));
    append_member(values, "connection", std::move(connection));
    append_member(values, "status", "connected");
    // Null means that no profile was matched uniquely, not that the display has no EDID.
    append_member(values, "edid_hex", profile != nullptr ? Json(hex_encode(profile->raw)) : Json(nullptr));
    append_member(values, "bounds", bounds_json(bounds));
    append_member(values, "settings", std::move(settings));
    append_member(values, "primary", api.is_main(id) != 0);
    // Display id 0 is the null display: this one mirrors nothing.
    append_member(values, "mirrors", mirrors != 0 ? Json("macos:" + std::to_string(mirrors)) : Json(nullptr));
    append_member(values, "metadata", std::move(metadata));
    // Left null as unknown; the coverage rows say that macOS gives no authoritative
    // classification.
    append_member(values, "virtual", nullptr);
    return display(identifier, display_source(profile, record), values);
}

// The identifier uses the first 16 hex digits of the digest, so the same bytes get the same
// identifier in every snapshot, whatever the order of discovery.
Json unmatched_profile(const RegistryProfile& profile) {
    Json metadata = profile.metadata;
    set_member(metadata, "edid_registry_keys", sorted_keys_json(profile.source_keys));
    set_member(metadata, "reason", UNMATCHED_REASON);
    Json values = Json::object();
    append_member(values, "name", profile.name);
    append_member(values, "provenance", "cached");
    append_member(values, "edid_hex", hex_encode(profile.raw));
    append_member(values, "metadata", std::move(metadata));
    return display("macos:profile:" + profile.digest.substr(0, 16), "I/O Registry", values);
}

// Lets callers take a blank answer as "nothing found" instead of handing it to a parser that
// expects a document.
bool more_than_white_space(std::string_view bytes) {
    return bytes.find_first_not_of(" \t\n\r\v\f") != std::string_view::npos;
}

// The EDID profiles that `ioreg` lists under each EDID property, merged by
// digest; a property that cannot be listed is noted in `errors`.
std::vector<RegistryProfile> ioreg_profiles(const std::vector<std::string>& ioreg, Json& errors) {
    std::vector<RegistryProfile> profiles;
    for (const std::string_view key : EDID_PROPERTIES) {
        // The try sits inside the loop, so a failure on one property keeps the profiles found
        // under the other.
        try {
            std::vector<std::string> args = ioreg;
            // `-a` asks for the property list that read_plist reads, and `-r` with `-k` lists the
            // subtrees of the entries that have the property. The subtrees of the two runs can
            // overlap, which is why the results are merged by digest.
            for (const char* argument : {"-a", "-l", "-w", "0", "-r", "-k"}) args.emplace_back(argument);
            args.emplace_back(key);
            const std::string output = command(args, IOREG_TIMEOUT_SECONDS);
            if (more_than_white_space(output)) merge_profiles(profiles, registry_profiles(read_plist(output)));
        } catch (const std::exception& error) {
            errors.push_back("I/O Registry " + std::string(key) + " unavailable: " + error.what());
        }
    }
    return profiles;
}

// System Profiler's display entries; none, and a note in `errors`, when it
// cannot be run or read.
std::vector<ProfilerRecord> system_profiler_records(const std::vector<std::string>& system_profiler, Json& errors) {
    std::vector<ProfilerRecord> records;
    try {
        std::vector<std::string> args = system_profiler;
        args.emplace_back("-json");
        args.emplace_back("SPDisplaysDataType");
        const std::string output = command(args, SYSTEM_PROFILER_TIMEOUT_SECONDS);
        if (more_than_white_space(output)) records = profiler_displays(read_json(output));
    } catch (const std::exception& error) {
        records.clear();
        errors.push_back(std::string("System Profiler display metadata unavailable: ") + error.what());
    }
    return records;
}

// The ids of the online displays, at most MAX_ONLINE_DISPLAYS of them.
std::vector<CGDisplayId> online_display_ids(const CoreGraphics& api) {
    // The first call, without a buffer, asks only for the count; the second fills a buffer of that
    // size. A status other than 0 throws, and collect() turns that into an error note.
    std::uint32_t count = 0;
    if (const CGStatus code = api.get_online_display_list(0, nullptr, &count); code != 0)
        throw std::runtime_error("CGGetOnlineDisplayList returned " + std::to_string(code));
    const std::uint32_t capacity = std::min(count, MAX_ONLINE_DISPLAYS);
    // At least one element, so that data() is a real pointer even when no display was counted.
    std::vector<CGDisplayId> ids(std::max<std::uint32_t>(capacity, 1), 0);
    std::uint32_t listed = 0;
    if (const CGStatus code = api.get_online_display_list(capacity, ids.data(), &listed); code != 0)
        throw std::runtime_error("CGGetOnlineDisplayList returned " + std::to_string(code));
    // Displays can come and go between the two calls. Cutting to the number actually listed drops
    // unused zero entries, and the capacity bounds it from above.
    ids.resize(std::min<std::size_t>(listed, capacity));
    return ids;
}

// Adds one mirroring row, chosen in the order confirmed, not observed, unavailable, so that having
// no displays to look at is not reported as an absence of mirroring.
void add_observations(Json& observations, bool usable, bool mirrored) {
    if (mirrored) {
        observations.push_back(observation("mirroring", "confirmed",
                                           "CoreGraphics reports one or more online displays in a mirror set.",
                                           "CGDisplayIsInMirrorSet"));
    } else if (usable) {
        observations.push_back(observation("mirroring", "not_observed",
                                           "CoreGraphics reports no online display in a mirror set; external "
                                           "downstream hardware is outside this observation.",
                                           "CGDisplayIsInMirrorSet"));
    } else {
        observations.push_back(observation("mirroring", "unavailable",
                                           "CoreGraphics mirroring telemetry is unavailable or no online displays "
                                           "were visible.",
                                           "CGDisplayIsInMirrorSet"));
    }
    observations.push_back(observation("remote_session", "unavailable",
                                       "No authoritative macOS remote-control/session observation is implemented. "
                                       "Sharing-service enablement would not prove an active session.",
                                       "macOS collector"));
}

// `usable` decides the state of the layout row and `watching` that of the events row; the other
// rows are fixed.
void add_coverage(Json& coverage, bool usable, bool watching) {
    coverage.push_back(coverage_row(
        "Identity & raw EDID", "partial",
        "CoreGraphics identity plus strictly matched System Profiler names/serials/firmware; legacy IODisplayEDID "
        "and Apple Silicon transport EDID profiles. Raw bytes only where exposed and uniquely matched. Built-in "
        "Apple Silicon panels may expose no EDID. Unmatched profiles are cached/unknown."));
    coverage.push_back(coverage_row("Active settings & layout", usable ? "available" : "unavailable",
                                    "CoreGraphics online geometry, pixels, scale, rotation, primary and mirror "
                                    "relationship. Refresh may be unknown/variable. CG IDs may change across "
                                    "reboots."));
    coverage.push_back(coverage_row("Connection events", watching ? "available" : "partial",
                                    "CoreGraphics reconfiguration callbacks plus configurable fallback polling."));
    coverage.push_back(coverage_row("Virtual displays", "unavailable",
                                    "No authoritative virtual-display classification is implemented on macOS; "
                                    "missing EDID alone is not evidence of a virtual display."));
    coverage.push_back(coverage_row("Permissions", "available",
                                    "Read-only CoreGraphics and ioreg metadata. No screen recording or "
                                    "accessibility permission requested."));
}

}  // namespace

MacOSCollector::MacOSCollector() : MacOSCollector(Sources{}) {}

MacOSCollector::MacOSCollector(Sources sources) : sources_(std::move(sources)) {}

// The thread has to be joined or let go first: destroying a joinable std::thread ends the program,
// and the watcher writes to watching_.
MacOSCollector::~MacOSCollector() { stop_watching(); }

// Loads on first use and keeps the result. If loading throws, graphics_ stays empty and the next
// call tries again. There is no lock, so collect() and start_watching() must not run at the same
// time.
std::shared_ptr<const CoreGraphics> MacOSCollector::graphics() {
    if (!graphics_) graphics_ = CoreGraphics::load(sources_.core_graphics);
    return graphics_;
}

Json MacOSCollector::collect() {
    Json result = snapshot(PLATFORM);
    // Both are dereferenced unchecked, so snapshot() has to supply these members, as well as the
    // observations and coverage used below.
    Json& errors = *find_member(result, "errors");
    Json& displays = *find_member(result, "displays");

    const std::vector<RegistryProfile> profiles = ioreg_profiles(sources_.ioreg, errors);
    const std::vector<ProfilerRecord> records = system_profiler_records(sources_.system_profiler, errors);

    // Parallel to `profiles` by index; the profiles must not be reordered from here on.
    std::vector<bool> used(profiles.size(), false);
    bool usable = false;
    bool mirrored = false;
    try {
        const std::shared_ptr<const CoreGraphics> api = graphics();
        const std::vector<CGDisplayId> ids = online_display_ids(*api);
        usable = !ids.empty();
        if (!usable) {
            set_member(result, "display_inventory_complete", false);
            errors.push_back(NO_DISPLAYS);
        }
        for (const CGDisplayId id : ids) displays.push_back(online_display(*api, id, profiles, records, used, mirrored));
    } catch (const std::exception& error) {
        // Profiles and records gathered earlier survive this failure, as do displays already
        // added; the inventory is marked incomplete.
        set_member(result, "display_inventory_complete", false);
        errors.push_back(std::string("CoreGraphics collection failed: ") + error.what());
    }

    // Has to follow the display loop, when the marks are final. After a CoreGraphics failure it
    // lists the profiles that were not linked before it.
    for (std::size_t i = 0; i < profiles.size(); ++i)
        if (!used[i]) displays.push_back(unmatched_profile(profiles[i]));

    add_observations(*find_member(result, "observations"), usable, mirrored);
    add_coverage(*find_member(result, "coverage"), usable, watching());
    add_unavailable_observations(result);
    return result;
}

// ---------------------------------------------------------------------------
// The reconfiguration watcher

// What the watcher thread owns jointly with the collector, so that a thread
// let go at shutdown never touches the collector after it is gone.
struct MacWatchState {
    // Guarded by the mutex once the thread runs, like the flags and the `watching` pointer below.
    // The two library handles are set before the thread starts and not changed afterwards; holding
    // them here keeps the libraries loaded while the thread calls into them.
    std::function<void()> callback;
    std::shared_ptr<const CoreGraphics> graphics;
    std::shared_ptr<const CoreFoundation> foundation;
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    // Set once registration has been tried, whether or not it succeeded; start_watching waits for
    // it.
    bool attempted = false;
    // Set when the thread no longer calls CoreGraphics, so a join after it is short.
    bool finished = false;
    // The collector's `watching` flag; cleared when the collector lets the
    // thread go.
    std::atomic<bool>* watching = nullptr;

    // Takes the mutex itself, so it must not be called with the lock held. After the collector
    // clears the pointer this does nothing, which lets a thread that was left behind end without
    // writing into a destroyed object.
    void set_watching(bool value) {
        const std::lock_guard lock(mutex);
        if (watching != nullptr) watching->store(value);
    }
};

namespace {

// CoreGraphics calls this on the watcher's thread, during its run loop; the
// context is the watcher's state.
void on_reconfiguration(CGDisplayId, std::uint32_t, void* context) {
    auto* state = static_cast<MacWatchState*>(context);
    // Under the lock, so that a collector that lets its watcher go can
    // disconnect the callback first; the callback only sets flags.
    const std::lock_guard lock(state->mutex);
    // Runs with the mutex held, so the callback must not call start_watching or stop_watching:
    // both lock the same mutex, which is not recursive.
    if (state->callback) state->callback();
}

void run_watcher(const std::shared_ptr<MacWatchState>& state) {
    platform::name_this_thread("corvane-coregraphics");
    const CoreGraphics& graphics = *state->graphics;
    // CoreGraphics gets a raw pointer. It stays valid because the thread's own shared_ptr keeps
    // the state alive until the callback is removed below.
    const bool registered = graphics.register_reconfiguration(on_reconfiguration, state.get()) == 0;
    // Set before `attempted`, so that start_watching, woken by that flag, returns the outcome of
    // the registration.
    state->set_watching(registered);
    {
        const std::lock_guard lock(state->mutex);
        state->attempted = true;
    }
    state->changed.notify_all();
    if (registered) {
        const auto slice = std::chrono::duration<double>(MAC_RUN_LOOP_SLICE_SECONDS);
        for (;;) {
            {
                const std::lock_guard lock(state->mutex);
                if (state->stop) break;
            }
            const auto started = std::chrono::steady_clock::now();
            // Called without the lock, because the reconfiguration callback takes it from inside
            // the run loop. A stop request does not interrupt this call, so the slice bounds how
            // long one can go unnoticed.
            state->foundation->run_loop_run_in_mode(state->foundation->default_mode, MAC_RUN_LOOP_SLICE_SECONDS, 0);
            // A run loop with nothing to run returns at once; the rest of the
            // slice is spent waiting for the stop flag instead.
            std::unique_lock lock(state->mutex);
            // If the run loop used up its slice, the deadline has passed and this returns at once.
            // If it came back early, this keeps the loop from spinning and still wakes as soon as
            // stop is set.
            state->changed.wait_until(lock, started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(slice),
                                      [&] { return state->stop; });
        }
        // Uses the same function and context as the registration, and comes before `finished`,
        // since the state may be released after that.
        graphics.remove_reconfiguration(on_reconfiguration, state.get());
    }
    // Cleared before `finished` is set, so whoever sees a finished thread also sees the flag as
    // false. A failed registration comes straight here.
    state->set_watching(false);
    {
        const std::lock_guard lock(state->mutex);
        state->finished = true;
    }
    state->changed.notify_all();
}

}  // namespace

bool MacOSCollector::start_watching(std::function<void()> callback) {
    // A joinable thread is either still running or has ended by itself, as it does when
    // registration fails; `finished` tells the two apart.
    if (thread_.joinable()) {
        bool finished = false;
        {
            const std::lock_guard lock(watch_->mutex);
            finished = watch_->finished;
        }
        // The running watcher keeps its first callback and the new one is dropped.
        if (!finished) return watching();
        // Needed before thread_ is assigned again, because assigning over a joinable std::thread
        // ends the program.
        thread_.join();
        watch_.reset();
    }
    // Each start gets a new state, so flags of an earlier run cannot be mistaken for this one's.
    auto state = std::make_shared<MacWatchState>();
    try {
        state->graphics = graphics();
        state->foundation = CoreFoundation::load(sources_.core_foundation);
    } catch (const std::exception&) {
        // Nothing has been started and no member of the watcher changed, so a later call can
        // simply try again.
        return false;
    }
    // No lock is needed here: the thread does not exist yet.
    state->callback = std::move(callback);
    state->watching = &watching_;
    watch_ = state;
    // The lambda holds its own shared_ptr, so the state outlives watch_ if the thread is left
    // behind.
    thread_ = std::thread([state] { run_watcher(state); });
    std::unique_lock lock(state->mutex);
    // The predicate covers a thread that reported before this wait began. On a timeout the current
    // flag is returned, and the thread may still set it to true later.
    state->changed.wait_for(lock, std::chrono::duration<double>(MAC_WATCHER_WAIT_SECONDS),
                            [&] { return state->attempted; });
    return watching();
}

// Does nothing but clear the flag when no thread was started, so it may be called repeatedly, and
// the destructor relies on that.
void MacOSCollector::stop_watching() {
    if (thread_.joinable()) {
        std::unique_lock lock(watch_->mutex);
        watch_->stop = true;
        watch_->changed.notify_all();
        // The wait releases the mutex, which the thread needs to see the stop flag and to report
        // that it has finished.
        const bool ended = watch_->changed.wait_for(lock, std::chrono::duration<double>(MAC_WATCHER_WAIT_SECONDS),
                                                    [&] { return watch_->finished; });
        // The thread no longer reports to this collector, nor wakes its owner.
        watch_->watching = nullptr;
        // A thread that has not ended may still be registered; with the callback emptied under the
        // lock, on_reconfiguration does nothing. A finished thread has already removed its
        // registration.
        if (!ended) watch_->callback = nullptr;
        // Released before the reset below, which may destroy the state and its mutex.
        lock.unlock();
        if (ended) {
            thread_.join();
        } else {
            // Joining a thread stuck in a system call could block shutdown without limit. The
            // thread keeps the state and the libraries alive through its own reference.
            leave_behind(thread_);
        }
        watch_.reset();
    }
    // Done here as well because a thread left behind has lost its pointer to the flag and can no
    // longer clear it.
    watching_.store(false);
}

}  // namespace corvane
