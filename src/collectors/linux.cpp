/*
 * Builds a snapshot of a Linux machine's displays and wakes a callback on display hotplug events.
 * LinuxCollector::collect gathers the raw material: xrandr text parsed into layouts keyed by
 * output name, and one record per DRM connector read from sysfs. build_linux_snapshot then joins
 * the two by connector name and adds coverage and observation rows. Failures travel as text inside
 * these structures, so one unreadable connector does not cost the others. Watching runs beside
 * this: a watcher passes kernel datagrams to handlers that filter them and keep the `watching_`
 * flag current.
 */
#include "collectors/linux.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <tuple>
#include <vector>

#include "edid.h"
#include "platform/device_events.h"
#include "platform/files.h"
#include "util/encoding.h"
#include "util/unicode.h"

namespace corvane {

namespace {

// ---------------------------------------------------------------------------
// xrandr text

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Takes a decoded code point, not a byte: 0xa0 is a no-break space here but also the second byte
// of "à" in UTF-8, so callers decode with next_code_point first. The zero-width space U+200B is
// not included.
bool is_space_code_point(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

// A run of ASCII digits as an integer; nullopt when it could overflow.
std::optional<long long> to_integer(std::string_view digits) {
    // Eighteen nines are below the long long maximum of about 9.22e18, so the loop cannot
    // overflow. An empty run gives nullopt too, which read_offset and find_geometry rely on to
    // reject a missing number.
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    long long value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

std::size_t digit_run(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    return pos;
}

// One signed offset of a geometry: "+N", "-N", or xrandr's own "+-N" for a
// negative position (it prints offsets with "+%d").
bool read_offset(std::string_view text, std::size_t& pos, long long& value) {
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return false;
    bool negative = text[pos] == '-';
    std::size_t at = pos + 1;
    // A minus after the plus decides the sign, so "+-1920" gives -1920. `pos` and `value` are
    // written only once a number has been read, which leaves the caller's position untouched on
    // failure.
    if (!negative && at < text.size() && text[at] == '-') {
        negative = true;
        ++at;
    }
    const std::size_t end = digit_run(text, at);
    const auto number = to_integer(text.substr(at, end - at));
    if (!number) return false;
    value = negative ? -*number : *number;
    pos = end;
    return true;
}

struct Geometry {
    long long width, height, x, y;
};

// The first "WxH+X+Y" in the text.
std::optional<Geometry> find_geometry(std::string_view text) {
    // Tries each digit as a possible start and moves on when the pattern breaks. In " primary
    // 2560x1440+1920+0 (normal left) 597mm x 336mm" the result is width 2560, height 1440, x 1920
    // and y 0. A size without both offsets is passed over.
    for (std::size_t start = 0; start < text.size(); ++start) {
        if (!is_digit(text[start])) continue;
        std::size_t pos = digit_run(text, start);
        const auto width = to_integer(text.substr(start, pos - start));
        if (!width || pos >= text.size() || text[pos] != 'x') continue;
        const std::size_t height_start = ++pos;
        pos = digit_run(text, pos);
        const auto height = to_integer(text.substr(height_start, pos - height_start));
        if (!height) continue;
        Geometry g{*width, *height, 0, 0};
        if (!read_offset(text, pos, g.x) || !read_offset(text, pos, g.y)) continue;
        return g;
    }
    return std::nullopt;
}

struct Header {
    std::string name;
    bool connected;
    // A view into the line given to read_header, so a Header must not outlive that line.
    std::string_view tail;
};

// "^(\S+) (connected|disconnected)(.*)$"
std::optional<Header> read_header(std::string_view line) {
    // The name runs to the first white space, which has to be a plain space. "DP-1 connected
    // primary" gives the name DP-1 and the tail " primary", while an indented mode line has an
    // empty name and is refused.
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t next = pos;
        if (is_space_code_point(next_code_point(line, next))) break;
        pos = next;
    }
    if (pos == 0 || pos >= line.size() || line[pos] != ' ') return std::nullopt;
    const std::string_view rest = line.substr(pos + 1);
    for (const std::string_view state : {std::string_view("connected"), std::string_view("disconnected")}) {
        if (rest.substr(0, state.size()) == state) {
            return Header{std::string(line.substr(0, pos)), state == "connected", rest.substr(state.size())};
        }
    }
    return std::nullopt;
}

bool is_rate_char(char c) { return is_digit(c) || c == '.'; }

struct ModeLine {
    long long width, height;
    std::optional<double> refresh;  // absent when the line names no rate
};

std::optional<double> to_real(std::string_view text) {
    double value = 0;
    // The whole text has to be consumed: "59.94" reads, but "1.2.3" stops after 1.2 and gives
    // nullopt. std::from_chars ignores the locale, so the decimal sign stays a point whatever the
    // process has set.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "\s+(\d+)x(\d+).*?([\d.]+)\*" matched at the start of the line: a mode size,
// then the first number that is immediately followed by "*". A star right
// after the size marks that mode current without naming a rate; the pattern
// would backtrack into the height there, so that case is read on its own.
std::optional<ModeLine> read_current_mode(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t next = pos;
        if (!is_space_code_point(next_code_point(line, next))) break;
        pos = next;
    }
    if (pos == 0) return std::nullopt;
    const std::size_t width_start = pos;
    pos = digit_run(line, pos);
    if (pos == width_start || pos >= line.size() || line[pos] != 'x') return std::nullopt;
    const auto width = to_integer(line.substr(width_start, pos - width_start));
    const std::size_t height_start = ++pos;
    const std::size_t height_end = digit_run(line, pos);
    if (height_end == height_start || !width) return std::nullopt;

    // The shortest run up to a number directly followed by "*".
    for (std::size_t j = height_end; j < line.size();) {
        // The scan starts behind the height, so the height's digits cannot be taken for a rate. In
        // "   1920x1080  59.94  60.00*+" the run 59.94 is followed by a space and skipped whole,
        // then 60.00 meets the star and becomes the refresh rate.
        if (!is_rate_char(line[j])) {
            ++j;
            continue;
        }
        std::size_t m = j;
        while (m < line.size() && is_rate_char(line[m])) ++m;
        if (m < line.size() && line[m] == '*') {
            const auto height = to_integer(line.substr(height_start, height_end - height_start));
            const auto refresh = to_real(line.substr(j, m - j));
            // A number that does not read (such as "1.2.3") leaves the line unread.
            if (!height || !refresh) return std::nullopt;
            return ModeLine{*width, *height, *refresh};
        }
        j = m;
    }
    // Reached when no later number carries a star, as for "  1920x1080*". The mode is current but
    // its rate stays absent, which makes parse_xrandr remove an earlier rate.
    if (height_end < line.size() && line[height_end] == '*') {
        const auto height = to_integer(line.substr(height_start, height_end - height_start));
        if (height) return ModeLine{*width, *height, std::nullopt};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// DRM sysfs

constexpr const char* EDID_FRESHNESS = "Kernel exposed profile; may be a driver override or cached probe.";
constexpr const char* LAYOUT_NOTE =
    "Multiple DRM cards expose this connector name; the X11 geometry was not assigned ambiguously.";

class FileTooLarge : public std::runtime_error {
public:
    explicit FileTooLarge(std::size_t limit)
        : std::runtime_error("file exceeds " + std::to_string(limit) + " bytes") {}
};

// Reads a small file whole; std::system_error for the operating system's
// failures, FileTooLarge past `limit`. A FIFO in its place reads as empty.
std::string read_attribute(const std::filesystem::path& path, std::size_t limit) {
    auto content = platform::read_whole(path, limit);
    if (!content) throw FileTooLarge(limit);
    return std::move(*content);
}

// Exception text may carry path bytes that are not valid UTF-8, and it ends up in the JSON result,
// so it is cleaned here.
std::string error_text(const std::exception& error) { return sanitize_utf8(error.what()); }

bool is_connector_entry(std::string_view name) {
    return name.substr(0, 4) == "card" && name.find('-', 4) != std::string_view::npos;
}

// The directory name without the prefix "^card\d+-".
std::string connector_name(std::string_view entry) {
    // card1-HDMI-A-1 gives HDMI-A-1: the hyphen after the digits is dropped and later ones stay.
    // Without digits, as in cardX-1, the entry comes back whole.
    if (entry.substr(0, 4) == "card") {
        const std::size_t end = digit_run(entry, 4);
        if (end > 4 && end < entry.size() && entry[end] == '-') return std::string(entry.substr(end + 1));
    }
    return std::string(entry);
}

bool starts_with_caseless(std::string_view text, std::string_view prefix) {
    const std::string lower = lowercase(text);
    return std::string_view(lower).substr(0, prefix.size()) == prefix;
}

struct Discovery {
    std::vector<std::string> entries;  // sorted connector directory names
    bool root_missing = false;
};

// Connector directories of the DRM root: "card*-*" entries holding a `status`
// entry. A status that exists but cannot be examined still counts, so that
// its failure is reported rather than the connector silently dropped.
bool path_missing(const std::filesystem::path& path) {
    // The error alone is examined. A permission failure is not among the two codes, so it answers
    // false and the entry stays in the inventory, where the later read can report it.
    std::error_code error;
    platform::file_facts(path, error);
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

std::vector<std::string> list_connectors(const std::filesystem::path& root) {
    std::vector<std::string> entries;
    std::optional<platform::Directory> dir;
    try {
        dir.emplace(root);
    } catch (const std::system_error& error) {
        // A missing root gives an empty list and no failure, because read_connectors records that
        // case separately in `root_missing`; other errors go up to it as exceptions.
        if (error.code() == std::errc::no_such_file_or_directory) return entries;
        throw;
    }
    while (auto entry = dir->next()) {
        if (!is_connector_entry(entry->name)) continue;
        if (path_missing(root / entry->name / "status")) continue;
        entries.push_back(std::move(entry->name));
    }
    // Directory order is not defined, so sorting keeps the output stable between runs. It compares
    // text, not numbers: card10-DP-1 comes before card2-DP-1.
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

ConnectorReading read_connectors(const std::filesystem::path& root) {
    // Three levels of failure are kept apart: `reading.failure` when the root cannot be listed,
    // `record.failure` when a connector's status cannot be read, and `record.errors` for optional
    // files, which leave the record usable. A record is added before its files are read, so a
    // failed connector still appears in the list.
    ConnectorReading reading;
    std::vector<std::string> entries;
    try {
        entries = list_connectors(root);
    } catch (const std::exception& error) {
        reading.failure = error_text(error);
    }
    for (const std::string& entry : entries) {
        ConnectorRecord& record = reading.connectors.emplace_back();
        record.entry = entry;
        const std::filesystem::path directory = root / entry;
        record.path = directory.string();
        const std::string label = sanitize_utf8(entry);
        try {
            try {
                record.status = strip_text(read_attribute(directory / "status", MAX_CONNECTOR_TEXT_BYTES));
            } catch (const std::exception& error) {
                throw std::runtime_error("status: " + error_text(error));
            }
            // A missing optional file is no error; an unreadable one is a line.
            auto optional_file = [&](const char* file, std::size_t limit) -> std::string {
                try {
                    return read_attribute(directory / file, limit);
                } catch (const std::system_error& error) {
                    if (error.code().value() != ENOENT) {
                        record.errors.push_back(label + "/" + file + ": " + error_text(error));
                    }
                } catch (const FileTooLarge& error) {
                    record.errors.push_back(label + "/" + file + ": " + error.what());
                }
                return std::string();
            };
            record.edid = optional_file("edid", MAX_EDID_BYTES);
            record.enabled = strip_text(optional_file("enabled", MAX_CONNECTOR_TEXT_BYTES));
            record.modes = optional_file("modes", MAX_CONNECTOR_TEXT_BYTES);
        } catch (const std::exception& error) {
            record.failure = error_text(error);
        }
    }
    reading.root_missing = path_missing(root);
    return reading;
}

namespace {

Json connector_display(const ConnectorRecord& record, const std::map<std::string, Json>& layouts,
                       const std::map<std::string, int>& name_counts) {
    const std::string name = sanitize_utf8(connector_name(record.entry));
    const std::string& status_text = record.status;
    const std::string status = status_text == "connected" || status_text == "disconnected" ? status_text : "unknown";
    const bool virtual_name = starts_with_caseless(name, "virtual") || starts_with_caseless(name, "writeback");

    Json metadata = Json::object();
    append_member(metadata, "path", sanitize_utf8(record.path));
    append_member(metadata, "enabled", record.enabled.empty() ? std::string("unknown") : record.enabled);
    Json advertised = Json::array();
    for (std::string& line : split_lines(record.modes)) advertised.push_back(std::move(line));
    append_member(metadata, "advertised_modes", std::move(advertised));
    append_member(metadata, "edid_freshness", EDID_FRESHNESS);

    Json values = Json::object();
    append_member(values, "name", name);
    // The part before the first hyphen: HDMI-A-1 gives HDMI. Without a hyphen, find returns npos
    // and the name is kept whole.
    append_member(values, "connection", name.substr(0, name.find('-')));
    append_member(values, "status", status);
    append_member(values, "provenance", status == "connected" ? "live" : "cached");
    append_member(values, "edid_hex", record.edid.empty() ? Json(nullptr) : Json(hex_encode(record.edid)));
    // The value is true or null, not false: a name with neither prefix does not prove a physical
    // display.
    append_member(values, "virtual", virtual_name ? Json(true) : Json(nullptr));

    const std::string output = connector_name(record.entry);
    const auto layout = layouts.find(output);
    if (layout != layouts.end()) {
        // card0-DP-1 and card1-DP-1 both reduce to DP-1, so the count is 2 and a note replaces the
        // geometry, as the bare name does not say which card is meant. Calling at() relies on the
        // counts covering the same connectors, as build_linux_snapshot ensures.
        if (name_counts.at(output) == 1) {
            for (const auto& [key, value] : layout->second.items()) {
                // The DRM status set above stands; xrandr contributes `primary`, `settings` and,
                // if it gave a geometry, `bounds`.
                if (key != "status") set_member(values, key, value);
            }
        } else {
            append_member(metadata, "layout_note", LAYOUT_NOTE);
        }
    }
    append_member(values, "metadata", std::move(metadata));
    return display("linux:" + sanitize_utf8(record.entry), "DRM sysfs", values);
}

void add_coverage(Json& result, const Json& displays, bool watching) {
    std::size_t connected = 0;
    std::size_t connected_with_bounds = 0;
    for (const Json& record : displays) {
        if (get_text(record, "status") != "connected") continue;
        ++connected;
        const Json* bounds = find_member(record, "bounds");
        if (bounds != nullptr && !bounds->is_null()) ++connected_with_bounds;
    }
    Json& coverage = *find_member(result, "coverage");
    coverage.push_back(coverage_row(
        "Identity & raw EDID", "partial",
        "Reads /sys/class/drm connector EDID and status. Drivers can omit or override EDID; disconnected records "
        "are cached, not proof of a current display."));
    // The test for a nonzero count keeps a machine without connected displays from passing as
    // available through 0 == 0. With two connected displays, bounds on both give available, on one
    // partial, on none unavailable.
    const char* layout_status = connected > 0 && connected_with_bounds == connected ? "available"
                                : connected_with_bounds > 0                       ? "partial"
                                                                                  : "unavailable";
    coverage.push_back(coverage_row(
        "Active settings & layout", layout_status,
        connected_with_bounds > 0
            ? "X11 xrandr current geometry and refresh rate, matched only to unique DRM connector names."
            : "Wayland compositor layout APIs are not implemented. DRM modes are advertised capabilities, not "
              "active settings. X11 geometry is unavailable if connector names cannot be uniquely matched."));
    coverage.push_back(coverage_row(
        "Connection events", watching ? "available" : "partial",
        "DRM netlink hotplug wakeups plus configurable polling. Mode and compositor changes may require polling."));
    coverage.push_back(coverage_row(
        "Permissions", "available",
        "Read access to DRM sysfs; optional xrandr in the local X11 session. No root or screen-capture permission "
        "requested."));
}

// Marks each connected display whose bounds equal an earlier one's; true when any did.
bool mark_mirrors(Json& displays) {
    // Maps each geometry to the id of the first connected display that has it. emplace does not
    // overwrite, so with three equal displays the second and third both point to the first.
    // Displays that overlap without matching in position and size are not marked.
    std::map<std::tuple<double, double, double, double>, std::string> holders;
    bool mirrored = false;
    for (Json& record : displays) {
        if (get_text(record, "status") != "connected") continue;
        const Json* bounds = find_member(record, "bounds");
        if (bounds == nullptr || !bounds->is_object()) continue;
        const auto key = std::make_tuple(number_value(bounds->at("x")), number_value(bounds->at("y")),
                                         number_value(bounds->at("width")), number_value(bounds->at("height")));
        const auto [holder, inserted] = holders.emplace(key, std::string(get_text(record, "id").value_or("")));
        if (!inserted) {
            set_member(record, "mirrors", holder->second);
            mirrored = true;
        }
    }
    return mirrored;
}

}  // namespace

Json build_linux_snapshot(const LinuxSources& sources, Json result) {
    // The result has to hold errors, displays, coverage and observations already, since the
    // pointers from find_member are used directly; collect passes in what snapshot("linux")
    // returns.
    Json& errors = *find_member(result, "errors");
    auto fail_inventory = [&result] { set_member(result, "display_inventory_complete", false); };
    if (sources.layout_error) errors.push_back(*sources.layout_error);

    Json& displays = *find_member(result, "displays");
    const ConnectorReading& drm = sources.drm;
    // A listing failure is reported further down instead. A missing root lands here as well, since
    // it gives an empty list without a failure, so that case can yield two messages.
    if (!drm.failure && drm.connectors.empty()) {
        fail_inventory();
        errors.push_back(
            "No DRM connectors were visible. This may be a headless session or unsupported GPU driver; it "
            "does not establish absence of displays.");
    }
    std::map<std::string, int> name_counts;
    // Counting has to finish before the first display is built, or a duplicate name would still
    // look unique when its first connector is handled.
    for (const ConnectorRecord& record : drm.connectors) ++name_counts[connector_name(record.entry)];
    for (const ConnectorRecord& record : drm.connectors) {
        const std::string label = sanitize_utf8(record.entry);
        // These optional-file errors do not mark the inventory incomplete by themselves, because
        // the display can still be listed.
        for (const std::string& line : record.errors) errors.push_back(line);
        try {
            // Throwing the stored failure sends it through the same handler as an error from
            // connector_display: the display is left out, the inventory is marked incomplete and
            // the loop goes on.
            if (record.failure) throw std::runtime_error(*record.failure);
            displays.push_back(connector_display(record, sources.layouts, name_counts));
        } catch (const std::exception& error) {
            fail_inventory();
            errors.push_back(label + ": " + error_text(error));
        }
    }
    if (drm.failure) {
        fail_inventory();
        errors.push_back("DRM access failed: " + *drm.failure);
    }
    if (drm.root_missing) {
        fail_inventory();
        errors.push_back("DRM sysfs directory is missing; container, VM or platform policy may hide displays.");
    }

    add_coverage(result, displays, sources.watching);
    const bool mirrored = mark_mirrors(displays);
    Json& observations = *find_member(result, "observations");
    observations.push_back(
        mirrored ? observation("mirroring", "indicator",
                               "X11 outputs have identical geometry; this may indicate cloning, but does not prove "
                               "a hardware mirror.",
                               "xrandr geometry", "medium")
                 : observation("mirroring", "unavailable",
                               "No authoritative mirroring observation is implemented for this compositor.",
                               "xrandr geometry", "medium"));
    observations.push_back(
        sources.ssh_connection
            ? observation("remote_session", "indicator",
                          "SSH_CONNECTION is set for this process; this identifies an SSH context, not remote "
                          "screen control.",
                          "process environment", "medium")
            : observation("remote_session", "unavailable",
                          "Remote desktop services and other user sessions are not enumerated.",
                          "process environment", "medium"));
    add_unavailable_observations(result);
    return result;
}

std::map<std::string, Json> parse_xrandr(std::string_view text) {
    std::map<std::string, Json> layouts;
    // Points at the record of the output whose mode lines follow. Map nodes stay in place on
    // insertion, so the pointer remains valid as further outputs are added.
    Json* current = nullptr;
    for (const std::string& line : split_lines(text)) {
        if (const auto header = read_header(line)) {
            Json record = Json::object();
            append_member(record, "status", header->connected ? "connected" : "disconnected");
            std::string padded(1, ' ');
            padded.append(header->tail).push_back(' ');
            append_member(record, "primary", padded.find(" primary ") != std::string::npos);
            Json settings = Json::object();
            const auto geometry = find_geometry(header->tail);
            if (geometry) {
                append_member(settings, "width", geometry->width);
                append_member(settings, "height", geometry->height);
            }
            append_member(record, "settings", std::move(settings));
            if (geometry) {
                Json bounds = Json::object();
                append_member(bounds, "x", geometry->x);
                append_member(bounds, "y", geometry->y);
                append_member(bounds, "width", geometry->width);
                append_member(bounds, "height", geometry->height);
                append_member(record, "bounds", std::move(bounds));
            }
            Json& slot = layouts[header->name];
            slot = std::move(record);
            current = &slot;
            continue;
        }
        // Mode lines before the first output have no record to go to. The star marks the mode in
        // use, so lines without one are merely advertised modes and are skipped.
        if (current == nullptr || line.find('*') == std::string::npos) continue;
        if (const auto mode = read_current_mode(line)) {
            Json* settings = find_member(*current, "settings");
            // The mode replaces the header's size in `settings`, while `bounds` keeps the header's
            // geometry. On a rotated output the two differ, for example settings of 1920x1080 with
            // bounds of 1080x1920.
            set_member(*settings, "width", mode->width);
            set_member(*settings, "height", mode->height);
            if (mode->refresh) set_member(*settings, "refresh_hz", *mode->refresh);
            else erase_member(*settings, "refresh_hz");  // the earlier rate belonged to another mode
        }
    }
    return layouts;
}

bool is_drm_uevent(std::string_view datagram) noexcept {
    // The length is given so that the closing NUL belongs to the key; a plain literal would end
    // before it. Uevent fields are NUL-terminated, so "SUBSYSTEM=drm" matches and a longer value
    // such as "drm_dp_aux_dev" does not.
    static constexpr std::string_view KEY("SUBSYSTEM=drm\0", 14);
    return datagram.find(KEY) != std::string_view::npos;
}

LinuxCollector::Hooks LinuxCollector::system_hooks() {
    Hooks hooks;
    hooks.environment = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    hooks.xrandr = [] { return command({"xrandr", "--query"}, 4); };
    hooks.event_socket = [] { return static_cast<int>(platform::open_device_event_socket()); };
    return hooks;
}

LinuxCollector::LinuxCollector(std::filesystem::path drm_root)
    : LinuxCollector(std::move(drm_root), system_hooks()) {}

LinuxCollector::LinuxCollector(std::filesystem::path drm_root, Hooks hooks)
    : drm_root_(std::move(drm_root)), hooks_(std::move(hooks)) {
    // Fills in the hooks left empty, so a caller can replace one source and keep the system's for
    // the rest, and the other methods may call them without testing.
    const Hooks defaults = system_hooks();
    if (!hooks_.environment) hooks_.environment = defaults.environment;
    if (!hooks_.xrandr) hooks_.xrandr = defaults.xrandr;
    if (!hooks_.event_socket) hooks_.event_socket = defaults.event_socket;
}

// The `ended` handler captures `this`, so the watcher has to be stopped before the members are
// destroyed.
LinuxCollector::~LinuxCollector() { stop_watching(); }

Json LinuxCollector::collect() {
    Json result = snapshot("linux");
    auto env = [this](const char* name) { return hooks_.environment(name).value_or(std::string()); };
    LinuxSources sources;
    // Either sign of Wayland is enough to skip xrandr, even with DISPLAY set: there it would
    // describe the Xwayland server's view and not the compositor's own layout.
    const bool wayland = lowercase(env("XDG_SESSION_TYPE")) == "wayland" || !env("WAYLAND_DISPLAY").empty();
    if (!env("DISPLAY").empty() && !wayland) {
        try {
            sources.layouts = parse_xrandr(sanitize_utf8(hooks_.xrandr()));
        } catch (const std::exception& error) {
            sources.layout_error = "X11 layout unavailable: " + error_text(error);
        }
    }
    sources.drm = read_connectors(drm_root_);
    sources.ssh_connection = !env("SSH_CONNECTION").empty();
    sources.watching = watching();
    return build_linux_snapshot(sources, std::move(result));
}

bool LinuxCollector::start_watching(std::function<void()> callback) {
    if (watcher_.started()) {
        if (watching()) return true;  // still running: nothing to do
        watcher_.stop();              // it ended by itself
    }
    const int fd = hooks_.event_socket();
    if (fd < 0) return false;
    // Set before the start so that an `ended` handler running at once has the last word; setting
    // it afterwards could overwrite that false with a true.
    watching_.store(true);
    platform::DatagramWatcher::Handlers handlers;
    // The callback is copied here and moved further down; the other order would leave this handler
    // with a moved-from function.
    handlers.datagram = [callback](std::string_view datagram) {
        if (callback && is_drm_uevent(datagram)) callback();
    };
    // Dropped uevents may have been about displays.
    handlers.lost = std::move(callback);
    handlers.ended = [this] { watching_.store(false); };
    if (!watcher_.start(fd, "corvane-drm", std::move(handlers))) {
        watching_.store(false);
        return false;
    }
    return true;
}

void LinuxCollector::stop_watching() {
    // The flag is cleared after the watcher stops, so it is false on return whether or not the
    // `ended` handler ran.
    watcher_.stop();
    watching_.store(false);
}

}  // namespace corvane
