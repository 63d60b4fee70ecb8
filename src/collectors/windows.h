// The Windows display collector: active monitors and their raw EDID from WMI
// (through a PowerShell child), the current layout of each monitor from
// user32, and the EDID copies the registry keeps of every display the system
// has seen, merged by one normalised device-instance key. Read-only, as an
// ordinary user; never reads screen contents and has no change notifications
// (the core polls it).
//
// Parsing and merging are plain functions over what the system calls
// returned, so they build and run on every system; the system calls sit
// behind `User32Display`, `RegistryView` and the collector's hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/base.h"

namespace corvane {

// What the collector runs to read the WMI monitor descriptors; prints one JSON
// array of {instance, name, edid_hex, issue} objects.
extern const std::string_view WMI_SCRIPT;
// Seconds the PowerShell child may take.
inline constexpr double WMI_TIMEOUT_SECONDS = 20;

// The rows of the script's output: leading byte-order marks dropped, an array
// as it is, any other JSON value as a list of one. ValueError for text that is
// not JSON.
Json parse_wmi(std::string_view text);

// The key one monitor has in all three sources: a device-interface path
// (\\?\DISPLAY#hw#instance#{class}) reduced to DISPLAY\hw\instance, one
// trailing "_<digits>" WMI suffix dropped, lower case. A non-text value is
// taken in its value-text form.
std::string normalize_instance(std::string_view value);
std::string normalize_instance(const Json& value);
inline std::string normalize_instance(const std::string& value) { return normalize_instance(std::string_view(value)); }
inline std::string normalize_instance(const char* value) { return normalize_instance(std::string_view(value)); }

// ---------------------------------------------------------------------------
// user32 records, declared field by field in the system's published layout.

struct DisplayDeviceW {
    std::uint32_t cb;  // the record's size, set before each call
    char16_t DeviceName[32];
    char16_t DeviceString[128];
    std::uint32_t StateFlags;
    char16_t DeviceID[128];
    char16_t DeviceKey[128];
};

struct PointL {
    std::int32_t x;
    std::int32_t y;
};

// DEVMODEW in its display form.
struct DevModeW {
    char16_t dmDeviceName[32];
    std::uint16_t dmSpecVersion;
    std::uint16_t dmDriverVersion;
    std::uint16_t dmSize;  // the record's size, set before the call
    std::uint16_t dmDriverExtra;
    std::uint32_t dmFields;
    PointL dmPosition;
    std::uint32_t dmDisplayOrientation;
    std::uint32_t dmDisplayFixedOutput;
    std::int16_t dmColor;
    std::int16_t dmDuplex;
    std::int16_t dmYResolution;
    std::int16_t dmTTOption;
    std::int16_t dmCollate;
    char16_t dmFormName[32];
    std::uint16_t dmLogPixels;
    std::uint32_t dmBitsPerPel;
    std::uint32_t dmPelsWidth;
    std::uint32_t dmPelsHeight;
    std::uint32_t dmDisplayFlags;
    std::uint32_t dmDisplayFrequency;
    std::uint32_t dmICMMethod;
    std::uint32_t dmICMIntent;
    std::uint32_t dmMediaType;
    std::uint32_t dmDitherType;
    std::uint32_t dmReserved1;
    std::uint32_t dmReserved2;
    std::uint32_t dmPanningWidth;
    std::uint32_t dmPanningHeight;
};

static_assert(sizeof(DisplayDeviceW) == 840, "DISPLAY_DEVICEW is 840 bytes");
static_assert(offsetof(DisplayDeviceW, StateFlags) == 324 && offsetof(DisplayDeviceW, DeviceID) == 328);
static_assert(sizeof(DevModeW) == 220, "DEVMODEW (display form) is 220 bytes");
static_assert(offsetof(DevModeW, dmPosition) == 76 && offsetof(DevModeW, dmDisplayOrientation) == 84);
static_assert(offsetof(DevModeW, dmPelsWidth) == 172 && offsetof(DevModeW, dmDisplayFrequency) == 184);

// The system's values, under names of our own: windows.h defines its names
// as macros.
inline constexpr std::uint32_t ADAPTER_ATTACHED_FLAG = 1;   // DISPLAY_DEVICE_ATTACHED_TO_DESKTOP
inline constexpr std::uint32_t ADAPTER_PRIMARY_FLAG = 4;    // DISPLAY_DEVICE_PRIMARY_DEVICE
inline constexpr std::uint32_t MONITOR_ACTIVE_FLAG = 1;     // DISPLAY_DEVICE_ACTIVE
inline constexpr std::uint32_t INTERFACE_NAME_FLAG = 1;     // EDD_GET_DEVICE_INTERFACE_NAME
inline constexpr std::uint32_t CURRENT_SETTINGS_MODE = 0xffffffffu;  // ENUM_CURRENT_SETTINGS
inline constexpr int REMOTE_SESSION_METRIC = 0x1000;        // SM_REMOTESESSION
// Most adapters, and most monitors per adapter, that are enumerated.
inline constexpr std::uint32_t MAX_DISPLAY_DEVICES = 128;

inline constexpr const char* DPI_NOTE =
    "Pixel geometry from EnumDisplaySettings; per-monitor UI scale is unavailable.";

// The three user32 functions the layout read calls, with the system's
// argument meanings (a null device name enumerates adapters).
struct User32Display {
    std::function<int(const char16_t* device, std::uint32_t index, DisplayDeviceW* record, std::uint32_t flags)>
        enum_display_devices;
    std::function<int(const char16_t* device, std::uint32_t mode, DevModeW* record)> enum_display_settings;
    std::function<int(int index)> get_system_metrics;
};

// One active monitor's layout entry, {name, primary, bounds, settings,
// metadata}, under its instance key.
struct LayoutEntry {
    std::string key;
    Json entry;
};

struct User32Layouts {
    std::vector<LayoutEntry> entries;  // enumeration order; a repeated key replaced in place
    bool remote_session = false;
};

// The active monitors of the attached adapters, each with its adapter's
// current mode, and whether this process runs in a remote session.
User32Layouts user32_layouts(const User32Display& user32);
// The same through the system's user32, loaded on first use; throws when it
// cannot be loaded or bound.
User32Layouts user32_layouts();

// ---------------------------------------------------------------------------
// The registry's cached EDID copies.

struct RegistryEntry {
    std::string path;   // "DISPLAY\{vendor}\{instance}", as the registry names it
    std::string bytes;  // the raw "EDID" value
    // When its "Device Parameters" key was last written (FILETIME ticks),
    // where the registry says.
    std::optional<std::uint64_t> last_written = std::nullopt;
};

// A registry failure with the system's error code.
class RegistryError : public std::runtime_error {
public:
    RegistryError(long code, const std::string& message) : std::runtime_error(message), code_(code) {}
    long code() const noexcept { return code_; }

private:
    long code_;
};

inline constexpr long REGISTRY_NOT_FOUND = 2;   // ERROR_FILE_NOT_FOUND
inline constexpr std::uint32_t REG_BINARY_TYPE = 3;
// HKEY_LOCAL_MACHINE as the system defines it (a sign-extended 32-bit value).
inline constexpr std::uintptr_t REGISTRY_LOCAL_MACHINE = static_cast<std::uintptr_t>(std::intptr_t{-2147483646});
inline constexpr std::u16string_view DISPLAY_ENUM_KEY = u"SYSTEM\\CurrentControlSet\\Enum\\DISPLAY";

// The registry reads the walk makes. Every failure throws RegistryError.
class RegistryView {
public:
    using Key = std::uintptr_t;
    virtual ~RegistryView() = default;
    // A subkey opened for reading; REGISTRY_NOT_FOUND when it does not exist.
    virtual Key open(Key parent, std::u16string_view path) = 0;
    virtual void close(Key key) noexcept = 0;
    virtual std::uint32_t subkey_count(Key key) = 0;
    // The name of the subkey at `index`; nullopt past the last one.
    virtual std::optional<std::u16string> subkey_name(Key key, std::uint32_t index) = 0;
    // The value's type and data, at most `limit` bytes of it (more is
    // reported as `oversize` with no data); REGISTRY_NOT_FOUND when missing.
    struct Value {
        std::uint32_t type = 0;
        std::string data;
        bool oversize = false;
    };
    virtual Value value(Key key, std::u16string_view name, std::size_t limit) = 0;
    // The key's last write time in FILETIME ticks; nullopt where unknown.
    virtual std::optional<std::uint64_t> last_written(Key key) = 0;
};

// Every "Device Parameters\EDID" value of HKLM\...\Enum\DISPLAY\{vendor}\{instance}
// that holds raw bytes, in enumeration order. Instances without that key or
// value are skipped, and so are empty values and values longer than
// MAX_EDID_BYTES (no descriptor is that long); any other failure propagates.
// Every opened key is closed on every way out.
std::vector<RegistryEntry> registry_cache(RegistryView& registry);
// The same on the system's registry (advapi32, loaded on first use).
std::vector<RegistryEntry> registry_cache();

// ---------------------------------------------------------------------------
// The collector.

class WindowsCollector final : public Collector {
public:
    // The three sources; each throws when it fails as a whole.
    struct Hooks {
        // The standard output of the PowerShell child running WMI_SCRIPT.
        std::function<std::string()> wmi;
        std::function<User32Layouts()> layouts;
        std::function<std::vector<RegistryEntry>()> registry;
    };
    // Runs a platform tool with a time-out and returns its standard output;
    // `command` (collectors/base.h) unless a test watches the call.
    using CommandRunner = std::function<std::string(const std::vector<std::string>& args, double timeout_seconds)>;
    // The system's sources; the WMI read runs powershell.exe through `run`.
    static Hooks system_hooks(const CommandRunner& run = default_runner());
    static CommandRunner default_runner();

    WindowsCollector();
    explicit WindowsCollector(Hooks hooks);

    Json collect() override;

private:
    Hooks hooks_;
};

}  // namespace corvane
