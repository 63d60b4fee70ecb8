/*
 * Builds the Windows display snapshot from three sources laid over one another: WMI monitor
 * descriptors read through PowerShell, the active layout from user32, and EDIDs stored in the
 * registry. The sources spell a monitor's identity differently, so normalize_instance reduces each
 * spelling to one key, and Records holds one record per key. The order matters: WMI creates the
 * records, user32 adds geometry and the displays WMI did not list, and the registry comes last
 * because it must know which displays are live. Each reader turns its exceptions into an entry in
 * the snapshot's errors, so one failing source leaves the others usable.
 */
#include "collectors/windows.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "edid.h"
#include "util/encoding.h"
#include "util/unicode.h"
#include "util/utf16.h"
#include "util/value_text.h"

namespace corvane {

// The script runs as one -Command argument. It holds no double quotes, so its
// text survives any command-line quoting unchanged.
const std::string_view WMI_SCRIPT = R"PS($ErrorActionPreference = 'Stop'
$utf8 = New-Object System.Text.UTF8Encoding -ArgumentList $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ids = @()
try { $ids = @(Get-CimInstance -Namespace 'root\wmi' -ClassName 'WmiMonitorID') } catch { $ids = @() }
$rows = New-Object System.Collections.ArrayList
foreach ($monitor in @(Get-CimInstance -Namespace 'root\wmi' -ClassName 'WmiMonitorDescriptorMethods')) {
    if ($monitor.Active -ne $true) { continue }
    $bytes = New-Object System.Collections.Generic.List[byte]
    $hex = $null
    $issue = $null
    try {
        $count = 0
        for ($block = 0; $block -le $count; $block++) {
            $read = Invoke-CimMethod -InputObject $monitor -MethodName 'WmiGetMonitorRawEEdidV1Block' -Arguments @{ BlockId = [byte]$block }
            if ($read.ReturnValue -ne 0) { throw ('EDID block {0} returned error {1}' -f $block, $read.ReturnValue) }
            $bytes.AddRange([byte[]]$read.BlockContent)
            if ($bytes.Count -gt 32768) { throw 'EDID longer than 32768 bytes' }
            if ($block -eq 0 -and $bytes.Count -ge 128) { $count = [int]$bytes[126] }
        }
    } catch {
        $issue = $_.Exception.Message
    }
    if ($bytes.Count -gt 0) { $hex = [System.BitConverter]::ToString($bytes.ToArray()).Replace('-', '').ToLowerInvariant() }
    $name = ''
    foreach ($id in $ids) {
        if ($id.InstanceName -eq $monitor.InstanceName) {
            if ($null -ne $id.UserFriendlyName) {
                $name = -join @($id.UserFriendlyName | Where-Object { $_ -ne 0 } | ForEach-Object { [char]$_ })
            }
            break
        }
    }
    [void]$rows.Add([ordered]@{ instance = $monitor.InstanceName; name = $name; edid_hex = $hex; issue = $issue })
}
ConvertTo-Json -InputObject @($rows) -Compress -Depth 5
)PS";

// Returns an array whatever the reply's shape: a lone object such as {"instance":"A"} becomes an
// array of one, so read_wmi can loop over rows without a special case. Leading byte order marks
// are dropped first, however many there are, since the parser is to see only JSON.
Json parse_wmi(std::string_view text) {
    static constexpr std::string_view BOM = "\xef\xbb\xbf";
    while (text.substr(0, BOM.size()) == BOM) text.remove_prefix(BOM.size());
    Json value = read_json(text);
    if (value.is_array()) return value;
    Json rows = Json::array();
    rows.push_back(std::move(value));
    return rows;
}

// A non-string instance is turned into text first, so that it still yields a key instead of
// failing the row.
std::string normalize_instance(const Json& value) {
    return normalize_instance(value.is_string() ? value.get_ref<const std::string&>() : value_text(value));
}

// Reduces a WMI instance name, a user32 interface path or a registry path to one key. For example,
// \\?\DISPLAY#ABC1234#5&1&0&UID256#{guid} and DISPLAY\ABC1234\5&1&0&UID256_0 both become
// display\abc1234\5&1&0&uid256. Records are matched across sources by this key alone, so a change
// here must keep all three forms equal.
std::string normalize_instance(std::string_view value) {
    std::string key = strip_text(value);
    static constexpr std::string_view INTERFACE_PREFIX = "\\\\?\\";
    if (std::string_view(key).substr(0, INTERFACE_PREFIX.size()) == INTERFACE_PREFIX) {
        const std::string rest = key.substr(INTERFACE_PREFIX.size());
        std::string joined;
        std::size_t start = 0;
        // Only the first three '#' fields identify the monitor; the fourth, the interface class,
        // is dropped because the other sources do not carry it. A path with fewer fields keeps
        // what it has: the last one runs to the end of the text and the loop stops.
        for (int part = 0; part < 3; ++part) {
            const std::size_t hash = rest.find('#', start);
            if (part > 0) joined += '\\';
            joined.append(rest, start, hash == std::string::npos ? std::string::npos : hash - start);
            if (hash == std::string::npos) break;
            start = hash + 1;
        }
        key = std::move(joined);
    }
    // One "_<digits>" at the end (before a final line feed, should one be left).
    std::size_t end = key.size();
    if (end > 0 && key[end - 1] == '\n') --end;
    std::size_t digits = end;
    while (digits > 0 && key[digits - 1] >= '0' && key[digits - 1] <= '9') --digits;
    // The underscore must stand directly before the digits: UID256_0 loses "_0", while UID256
    // keeps its digits because a D precedes them. Only one suffix goes, so a_1_0 becomes a_1. The
    // digits > 0 test keeps an all-digit key from being read before its start.
    if (digits < end && digits > 0 && key[digits - 1] == '_') key.erase(digits - 1, end - digits + 1);
    return lowercase(key);
}

// ---------------------------------------------------------------------------
// user32

User32Layouts user32_layouts(const User32Display& user32) {
    // Walks adapters, then the monitors of each adapter, and returns one entry per active monitor.
    // A zero return from the enumeration ends a walk; the index limit bounds it if that never
    // comes.
    User32Layouts result;
    std::unordered_map<std::string, std::size_t> positions;
    for (std::uint32_t adapter_index = 0; adapter_index < MAX_DISPLAY_DEVICES; ++adapter_index) {
        DisplayDeviceW adapter{};
        // Windows uses cb to tell which version of the structure it was given, so it must be set
        // before the call; the same holds for dmSize and for the monitor record below.
        adapter.cb = sizeof adapter;
        if (user32.enum_display_devices(nullptr, adapter_index, &adapter, 0) == 0) break;
        if ((adapter.StateFlags & ADAPTER_ATTACHED_FLAG) == 0) continue;
        // The strings are NUL-terminated by contract; the last unit is forced
        // to NUL so a record that breaks it cannot be read past its end.
        adapter.DeviceName[31] = 0;

        DevModeW mode{};
        mode.dmSize = sizeof mode;
        // An adapter without current settings has no geometry to report, so its monitors are
        // skipped too.
        if (user32.enum_display_settings(adapter.DeviceName, CURRENT_SETTINGS_MODE, &mode) == 0) continue;

        const std::string adapter_name = utf16_to_utf8(adapter.DeviceName, std::size(adapter.DeviceName));
        const std::string adapter_string = utf16_to_utf8(adapter.DeviceString, std::size(adapter.DeviceString));
        // The primary flag belongs to the adapter, so every active monitor listed under a primary
        // adapter is marked primary.
        const bool primary = (adapter.StateFlags & ADAPTER_PRIMARY_FLAG) != 0;

        for (std::uint32_t monitor_index = 0; monitor_index < MAX_DISPLAY_DEVICES; ++monitor_index) {
            DisplayDeviceW monitor{};
            monitor.cb = sizeof monitor;
            if (user32.enum_display_devices(adapter.DeviceName, monitor_index, &monitor,
                                            INTERFACE_NAME_FLAG) == 0) {
                break;
            }
            if ((monitor.StateFlags & MONITOR_ACTIVE_FLAG) == 0) continue;

            const std::string interface_path = utf16_to_utf8(monitor.DeviceID, std::size(monitor.DeviceID));
            std::string key = normalize_instance(interface_path);
            // A monitor without an interface path is keyed by its adapter, \\.\DISPLAY1 becoming
            // \\.\display1. Such a key matches no WMI or registry record, so the display gets a
            // record of its own.
            if (key.empty()) key = lowercase(adapter_name);
            std::string name = utf16_to_utf8(monitor.DeviceString, std::size(monitor.DeviceString));
            if (name.empty()) name = adapter_string;

            // Geometry comes from the adapter's mode, so several monitors on one adapter get
            // identical bounds and settings.
            Json bounds = Json::object();
            append_member(bounds, "x", mode.dmPosition.x);
            append_member(bounds, "y", mode.dmPosition.y);
            append_member(bounds, "width", mode.dmPelsWidth);
            append_member(bounds, "height", mode.dmPelsHeight);
            Json settings = Json::object();
            append_member(settings, "width", mode.dmPelsWidth);
            append_member(settings, "height", mode.dmPelsHeight);
            // Windows reports 0 or 1 for the hardware's default rate, which is no real frequency,
            // so both become null; 60 stays 60.
            append_member(settings, "refresh_hz",
                          mode.dmDisplayFrequency > 1 ? Json(mode.dmDisplayFrequency) : Json(nullptr));
            // The orientation counts quarter turns, 0 to 3, so 1 gives 90 and 3 gives 270.
            append_member(settings, "rotation", static_cast<std::uint64_t>(mode.dmDisplayOrientation) * 90);
            Json metadata = Json::object();
            append_member(metadata, "adapter", adapter_name);
            append_member(metadata, "device_interface", interface_path);
            append_member(metadata, "dpi_note", DPI_NOTE);

            Json entry = Json::object();
            append_member(entry, "name", std::move(name));
            append_member(entry, "primary", primary);
            append_member(entry, "bounds", std::move(bounds));
            append_member(entry, "settings", std::move(settings));
            append_member(entry, "metadata", std::move(metadata));

            // try_emplace copies the key, which leaves it intact for the move below. The stored
            // position is the entry count before the push, which is the new entry's index. A key
            // seen again replaces the earlier entry but keeps its place.
            const auto [found, fresh] = positions.try_emplace(key, result.entries.size());
            if (fresh) {
                result.entries.push_back({std::move(key), std::move(entry)});
            } else {
                result.entries[found->second].entry = std::move(entry);
            }
        }
    }
    result.remote_session = user32.get_system_metrics(REMOTE_SESSION_METRIC) != 0;
    return result;
}

// ---------------------------------------------------------------------------
// Registry

namespace {

// Closes a registry key on every way out of its scope.
class OpenKey {
public:
    // Takes over a key that is already open. If registry.open throws, no OpenKey is built and
    // there is nothing to close. The registry is held by reference and must outlive this object.
    OpenKey(RegistryView& registry, RegistryView::Key key) : registry_(registry), key_(key) {}
    ~OpenKey() { registry_.close(key_); }
    // A copy would close the same key twice.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    RegistryView::Key get() const { return key_; }

private:
    RegistryView& registry_;
    RegistryView::Key key_;
};

}  // namespace

// Walks DISPLAY, then vendor, then instance, and collects each stored EDID with the time its key
// was last written. Any registry error other than a missing parameters key or EDID value leaves
// this function, so the entries gathered so far are lost and read_registry reports a single error.
std::vector<RegistryEntry> registry_cache(RegistryView& registry) {
    std::vector<RegistryEntry> entries;
    const OpenKey root(registry, registry.open(REGISTRY_LOCAL_MACHINE, DISPLAY_ENUM_KEY));
    const std::uint32_t vendors = registry.subkey_count(root.get());
    for (std::uint32_t vendor_index = 0; vendor_index < vendors; ++vendor_index) {
        // A display removed since the count was taken ends the walk early.
        const std::optional<std::u16string> vendor_name = registry.subkey_name(root.get(), vendor_index);
        if (!vendor_name) break;
        const OpenKey vendor(registry, registry.open(root.get(), *vendor_name));
        // No count is taken at this level; the first index without a name ends the walk.
        for (std::uint32_t instance_index = 0;; ++instance_index) {
            const std::optional<std::u16string> instance_name = registry.subkey_name(vendor.get(), instance_index);
            if (!instance_name) break;
            // Declared outside the try block so that the handle can pass to an OpenKey that lives
            // for the rest of the iteration. An instance without this subkey is skipped; access
            // and other errors are passed on.
            RegistryView::Key parameters_key = 0;
            try {
                parameters_key = registry.open(vendor.get(), *instance_name + u"\\Device Parameters");
            } catch (const RegistryError& error) {
                if (error.code() == REGISTRY_NOT_FOUND) continue;
                throw;
            }
            const OpenKey parameters(registry, parameters_key);
            RegistryView::Value value;
            try {
                // The size limit is passed to the read, and a value beyond it comes back marked
                // oversize, which the check below drops along with empty and non-binary values.
                value = registry.value(parameters.get(), u"EDID", MAX_EDID_BYTES);
            } catch (const RegistryError& error) {
                if (error.code() == REGISTRY_NOT_FOUND) continue;
                throw;
            }
            if (value.type != REG_BINARY_TYPE || value.oversize || value.data.empty()) continue;
            // The path is put together in the DISPLAY\vendor\instance form of a WMI instance name,
            // so that normalize_instance gives the same key for both.
            entries.push_back({"DISPLAY\\" + utf16_to_utf8(*vendor_name) + "\\" + utf16_to_utf8(*instance_name),
                               std::move(value.data), registry.last_written(parameters.get())});
        }
    }
    return entries;
}

// ---------------------------------------------------------------------------
// The collector

namespace {

// These labels name the source that created a record. A record made from WMI keeps its label when
// user32 or registry data is laid over it later.
constexpr const char* WMI_SOURCE = "WMI active monitor descriptors";
constexpr const char* USER32_SOURCE = "EnumDisplayDevices";
constexpr const char* REGISTRY_SOURCE = "Windows registry cache";

// Display records by instance key, in the order the keys were first stored.
class Records {
public:
    // The pointer leads into a vector, so storing a record under a new key can invalidate it; look
    // the record up again after such a put.
    Json* find(const std::string& key) {
        const auto found = positions_.find(key);
        return found == positions_.end() ? nullptr : &records_[found->second].second;
    }
    // Stores a record; a known key keeps its place.
    void put(const std::string& key, Json record) {
        if (Json* existing = find(key)) {
            *existing = std::move(record);
            return;
        }
        // The index is taken before the append, so it is the position the new record is about to
        // get.
        positions_.emplace(key, records_.size());
        records_.emplace_back(key, std::move(record));
    }
    std::size_t size() const { return records_.size(); }
    // Moves the records out in stored order and leaves empty shells behind, so it must be the last
    // use of the object; collect() calls it after all three readers.
    Json take_all() {
        Json displays = Json::array();
        for (auto& [key, record] : records_) displays.push_back(std::move(record));
        return displays;
    }

private:
    std::vector<std::pair<std::string, Json>> records_;
    std::unordered_map<std::string, std::size_t> positions_;
};

std::string error_text(const std::exception& error) { return sanitize_utf8(error.what()); }

bool has_text(const Json* value) {
    return value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty();
}

// Matches case-insensitively anywhere in the name, so "Acme Virtual Display 2" counts. A name that
// is not a string matches nothing.
bool names_virtual_display(const Json& name) {
    if (!name.is_string()) return false;
    const std::string lower = lowercase(name.get_ref<const std::string&>());
    for (const char* marker : {"indirect display", "virtual display", "remote display"}) {
        if (lower.find(marker) != std::string::npos) return true;
    }
    return false;
}

// Creates the first records, one for each WMI row. The try block spans the whole loop: a malformed
// row ends the reading with one error, while the rows before it stay stored. Two rows with the
// same key leave only the later one.
void read_wmi(const WindowsCollector::Hooks& hooks, Records& records, Json& errors) {
    try {
        const Json rows = parse_wmi(sanitize_utf8(hooks.wmi()));
        for (const Json& row : rows) {
            const Json* instance = find_member(row, "instance");
            if (!row.is_object()) throw std::runtime_error("a monitor row is not an object");
            if (instance == nullptr) throw std::runtime_error("a monitor row has no instance");
            const std::string key = normalize_instance(*instance);
            const Json* name = find_member(row, "name");
            const Json* edid_hex = find_member(row, "edid_hex");
            // The script stops at the limit; a reply past it is refused here
            // too, as the registry's oversized values are.
            const bool oversize = edid_hex != nullptr && edid_hex->is_string() &&
                                  edid_hex->get_ref<const std::string&>().size() > 2 * MAX_EDID_BYTES;

            Json metadata = Json::object();
            append_member(metadata, "instance", *instance);
            append_member(metadata, "edid_freshness",
                          "OS/WMI descriptor read, not proof of a fresh physical DDC transaction.");
            Json values = Json::object();
            append_member(values, "name", has_text(name) ? *name : Json(key));
            append_member(values, "status", "connected");
            append_member(values, "edid_hex", edid_hex != nullptr && !oversize ? *edid_hex : Json(nullptr));
            append_member(values, "metadata", std::move(metadata));
            records.put(key, display("windows:" + key, WMI_SOURCE, values));

            // A row can carry both an issue and EDID text: the script keeps the blocks read before
            // a failure. If block 0 succeeds and block 1 fails, the record holds the first block's
            // hex and the errors name the failure.
            const Json* issue = find_member(row, "issue");
            if (issue != nullptr && truthy(*issue)) {
                errors.push_back(key + ": EDID read failed: " + value_text(*issue));
            } else if (oversize) {
                errors.push_back(key + ": EDID read failed: EDID longer than " + std::to_string(MAX_EDID_BYTES) +
                                 " bytes");
            }
        }
    } catch (const std::exception& error) {
        errors.push_back("WMI monitor collection failed: " + error_text(error));
    }
}

// Lays the user32 layouts over the records; returns whether user32 answered
// (remote-session flag) and whether it listed any monitor.
struct LayoutOutcome {
    // Empty when user32 could not be read at all, which collect() reports differently from a plain
    // false.
    std::optional<bool> remote_session;
    bool complete = false;
};

// Must run after read_wmi, since it overwrites what WMI stored: the user32 name, where present,
// replaces the WMI name, while the EDID is left alone. On failure the default outcome is returned,
// with no session flag and an incomplete inventory.
LayoutOutcome read_layouts(const WindowsCollector::Hooks& hooks, Records& records, Json& errors) {
    LayoutOutcome outcome;
    User32Layouts layouts;
    try {
        layouts = hooks.layouts();
    } catch (const std::exception& error) {
        errors.push_back("Windows active layout unavailable: " + error_text(error));
        return outcome;
    }
    outcome.remote_session = layouts.remote_session;
    outcome.complete = !layouts.entries.empty();
    for (const LayoutEntry& layout : layouts.entries) {
        Json* record = records.find(layout.key);
        if (record == nullptr) {
            records.put(layout.key, display("windows:" + layout.key, USER32_SOURCE, Json{{"status", "connected"}}));
            // Looked up again because put() returns no pointer and may have moved the records.
            record = records.find(layout.key);
        }
        // Relies on display() giving every record a metadata member; the pointer is not tested.
        Json& metadata = *find_member(*record, "metadata");
        if (const Json* extra = find_member(layout.entry, "metadata"); extra != nullptr && extra->is_object()) {
            // Merged member by member, so the instance and EDID notes from WMI survive next to the
            // adapter and interface path.
            for (const auto& [key, value] : extra->items()) set_member(metadata, key, value);
        }
        for (const char* member : {"name", "primary", "bounds", "settings"}) {
            if (const Json* value = find_member(layout.entry, member)) set_member(*record, member, *value);
        }
        // A name without a marker gives null, not false, because an ordinary name does not prove
        // the display is physical.
        set_member(*record, "virtual", names_virtual_display(*find_member(*record, "name")) ? Json(true) : Json(nullptr));
    }
    return outcome;
}

// Lays the registry's stored profiles over the records: a live display's
// profile becomes its fallback EDID, the others become records of their own
// while the snapshot has room. Windows keeps a profile for every monitor and
// port it has seen, so on a docked or shared laptop these can outnumber the
// displays a snapshot may hold; the most recently written are kept, and the
// number left out is returned.
std::size_t read_registry(const WindowsCollector::Hooks& hooks, Records& records, Json& errors) {
    std::vector<RegistryEntry> entries;
    try {
        entries = hooks.registry();
    } catch (const std::exception& error) {
        errors.push_back("Cached registry profiles unavailable: " + error_text(error));
        return 0;
    }
    // Holds pointers into entries, which must therefore stay unchanged until the last loop is
    // done.
    std::vector<std::pair<std::string, const RegistryEntry*>> cached_only;
    for (const RegistryEntry& entry : entries) {
        const std::string key = normalize_instance(sanitize_utf8(entry.path));
        const std::string hex = hex_encode(entry.bytes);
        if (Json* record = records.find(key)) {
            Json& metadata = *find_member(*record, "metadata");
            // The stored EDID is kept in the metadata even when a live one exists, so the two can
            // be compared.
            set_member(metadata, "cached_edid_hex", hex);
            // A live EDID is never replaced. The stored one fills in only when the record has no
            // EDID text, and the provenance is then set to cached, so it cannot pass for a live
            // read.
            if (!has_text(find_member(*record, "edid_hex"))) {
                set_member(metadata, "edid_provenance", "cached registry fallback");
                set_member(*record, "edid_provenance", "cached");
                set_member(metadata, "edid_freshness", "Cached registry fallback; not a live EDID read.");
                set_member(*record, "edid_hex", hex);
            }
            continue;
        }
        cached_only.emplace_back(key, &entry);
    }
    // Newest first; profiles without a time keep their order, after the rest.
    std::stable_sort(cached_only.begin(), cached_only.end(), [](const auto& a, const auto& b) {
        return a.second->last_written.value_or(0) > b.second->last_written.value_or(0);
    });
    std::size_t left_out = 0;
    for (const auto& [key, entry] : cached_only) {
        // Only a new key needs room; a key already present replaces its record and does not grow
        // the snapshot. With room for 3 and 5 distinct profiles, the newest 3 are stored and 2 are
        // returned as left out.
        if (records.find(key) == nullptr && records.size() >= MAX_DISPLAYS) {
            ++left_out;
            continue;
        }
        Json metadata = Json::object();
        append_member(metadata, "reason",
                      "Stored registry profile; no live WMI or user32 match. Connection state unknown.");
        Json values = Json::object();
        append_member(values, "name", sanitize_utf8(entry->path));
        append_member(values, "provenance", "cached");
        append_member(values, "edid_hex", hex_encode(entry->bytes));
        append_member(values, "metadata", std::move(metadata));
        records.put(key, display("windows:" + key, REGISTRY_SOURCE, values));
    }
    return left_out;
}

}  // namespace

WindowsCollector::CommandRunner WindowsCollector::default_runner() {
    return [](const std::vector<std::string>& args, double timeout_seconds) { return command(args, timeout_seconds); };
}

// The runner is captured by value, so the hooks stay usable after the caller's runner is gone.
// Only the WMI hook starts a process; the other two call into the system directly.
WindowsCollector::Hooks WindowsCollector::system_hooks(const CommandRunner& run) {
    Hooks hooks;
    hooks.wmi = [run] {
        return run({"powershell.exe", "-NoLogo", "-NoProfile", "-NonInteractive", "-Command", std::string(WMI_SCRIPT)},
                   WMI_TIMEOUT_SECONDS);
    };
    hooks.layouts = [] { return user32_layouts(); };
    hooks.registry = [] { return registry_cache(); };
    return hooks;
}

WindowsCollector::WindowsCollector() : WindowsCollector(system_hooks()) {}

// Hooks left empty are filled with the system's own, so a caller can replace just one and the
// readers can call all three without testing them.
WindowsCollector::WindowsCollector(Hooks hooks) : hooks_(std::move(hooks)) {
    const Hooks defaults = system_hooks();
    if (!hooks_.wmi) hooks_.wmi = defaults.wmi;
    if (!hooks_.layouts) hooks_.layouts = defaults.layouts;
    if (!hooks_.registry) hooks_.registry = defaults.registry;
}

// Runs the three readers in their required order, then adds what the snapshot says about its own
// limits. A failed source shows up in the errors and coverage rows, not as an exception from its
// reader.
Json WindowsCollector::collect() {
    Json result = snapshot("windows");
    Json& errors = *find_member(result, "errors");
    Records records;

    read_wmi(hooks_, records, errors);
    const LayoutOutcome layout = read_layouts(hooks_, records, errors);
    const std::size_t left_out = read_registry(hooks_, records, errors);

    set_member(result, "display_inventory_complete", layout.complete);
    // Added only when nothing else was reported: an empty layout with an error already listed
    // needs no second explanation.
    if (!layout.complete && errors.empty()) {
        errors.push_back(
            "No active monitor interfaces were exposed by user32; the display inventory may be incomplete or the "
            "session headless.");
    }
    set_member(result, "displays", records.take_all());

    Json& observations = *find_member(result, "observations");
    static constexpr const char* REMOTE_SOURCE = "GetSystemMetrics(SM_REMOTESESSION)";
    // Three outcomes are kept apart: no answer from user32, a remote session, and a session not
    // flagged as remote. Reading the optional as a plain bool would merge the first with the last.
    if (!layout.remote_session) {
        observations.push_back(observation("remote_session", "unavailable", "Current session type could not be queried.",
                                           REMOTE_SOURCE));
    } else if (*layout.remote_session) {
        observations.push_back(observation("remote_session", "confirmed",
                                           "SM_REMOTESESSION identifies the current process session as remote.",
                                           REMOTE_SOURCE));
    } else {
        observations.push_back(observation(
            "remote_session", "not_observed",
            "SM_REMOTESESSION is false for this process session; RemoteFX vGPU can produce false negatives. Other "
            "remote-control tools and other sessions are outside this observation.",
            REMOTE_SOURCE));
    }
    observations.push_back(observation(
        "mirroring", "unavailable",
        "QueryDisplayConfig clone-path analysis is not implemented. Matching positions do not confirm mirroring.",
        "Windows collector"));

    Json& coverage = *find_member(result, "coverage");
    coverage.push_back(coverage_row(
        "Identity & raw EDID", "partial",
        "Active WMI monitor EDID blocks; registry profiles are explicitly cached. Drivers may not provide descriptor "
        "methods. Registry fallback provenance is kept in profile metadata."));
    // Follows whether user32 listed a monitor, so a WMI record alone does not make the layout
    // available.
    coverage.push_back(coverage_row(
        "Active settings & layout", layout.complete ? "available" : "unavailable",
        "EnumDisplayDevices and EnumDisplaySettings current pixel geometry, refresh, rotation and primary. Scale and "
        "transport type unavailable."));
    coverage.push_back(coverage_row(
        "Connection events", "partial",
        "Configurable polling. Native Windows device/display-change notification subscription is not implemented."));
    coverage.push_back(coverage_row(
        "Virtual displays", "partial",
        "Only explicit indirect/virtual/remote driver labels yield an indicator; no comprehensive classification."));
    coverage.push_back(coverage_row(
        "Permissions", "available",
        "Normal user WMI, user32 and read access to HKLM display registry. No elevation or screen-capture "
        "permission requested."));
    if (left_out > 0) {
        const std::string detail = std::to_string(left_out) +
                                   " stored registry profile(s) of monitors not connected now were left out: a "
                                   "snapshot holds at most " +
                                   std::to_string(MAX_DISPLAYS) + " displays, and the most recently written were kept.";
        // coverage_row takes a C string, so detail must stay alive through the call.
        coverage.push_back(coverage_row("Cached registry profiles", "partial", detail.c_str()));
    }

    add_unavailable_observations(result);
    return result;
}

}  // namespace corvane
