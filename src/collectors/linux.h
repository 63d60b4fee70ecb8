// The Linux display collector: identity and raw EDID from the DRM sysfs tree,
// current X11 geometry from `xrandr --query` (only for unique connector names,
// never under Wayland), mirroring by identical geometry, the SSH context, and
// a kernel-uevent watcher thread that only wakes its caller. Reading (into
// plain records) and building (records to a snapshot) are separate steps.
// Read-only; asks for no root or screen-capture permission.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/base.h"
#include "platform/device_events.h"

namespace corvane {

inline constexpr const char* DEFAULT_DRM_ROOT = "/sys/class/drm";

// Largest sysfs attribute read for a connector's text files (`status`,
// `enabled`, `modes`); EDID is bounded by MAX_EDID_BYTES.
inline constexpr std::size_t MAX_CONNECTOR_TEXT_BYTES = 65536;

// The current layout of each X11 output in `xrandr --query` text, by output
// name: {status, primary, settings{width, height[, refresh_hz]}[, bounds{x, y, width, height}]}.
// Advertised modes are not active settings, so only the current mode is read.
std::map<std::string, Json> parse_xrandr(std::string_view text);

// One DRM connector folder as read, before anything is made of it.
struct ConnectorRecord {
    std::string entry;  // the folder's name, such as "card0-HDMI-A-1"
    std::string path;   // the folder's path, as the system gives it
    // Why the connector could not be read (the text after its name in the
    // error line); nothing else of it is used then.
    std::optional<std::string> failure;
    std::string status;   // the `status` file, stripped
    std::string edid;     // raw bytes; empty when absent or unreadable
    std::string enabled;  // stripped; empty when absent or unreadable
    std::string modes;    // empty when absent or unreadable
    std::vector<std::string> errors;  // error lines for files that could not be read, in reading order
};

// The DRM tree as read.
struct ConnectorReading {
    std::vector<ConnectorRecord> connectors;  // "card*-*" folders with a `status`, in name order
    std::optional<std::string> failure;       // the tree could not be listed
    bool root_missing = false;
};

// Reads the connectors under `root`; failures become texts in the records.
ConnectorReading read_connectors(const std::filesystem::path& root);

// Everything a Linux snapshot is built from.
struct LinuxSources {
    ConnectorReading drm;
    std::map<std::string, Json> layouts;      // parse_xrandr's, by output name
    std::optional<std::string> layout_error;  // why the X11 layout could not be had
    bool ssh_connection = false;              // SSH_CONNECTION is set
    bool watching = false;                    // the uevent watcher runs
};

// Fills `result` (a fresh `snapshot("linux")`) from the sources: display
// records, error lines, inventory completeness, coverage rows, mirroring and
// the session observations. Reads nothing.
Json build_linux_snapshot(const LinuxSources& sources, Json result);

// True when a kernel uevent datagram concerns the DRM subsystem.
bool is_drm_uevent(std::string_view datagram) noexcept;

class LinuxCollector final : public Collector {
public:
    // Where collect() looks outside the DRM tree; tests replace both.
    struct Hooks {
        // An environment variable, or nullopt when unset.
        std::function<std::optional<std::string>(const std::string&)> environment;
        // The output of `xrandr --query`; throws when it cannot be had.
        std::function<std::string()> xrandr;
        // Opens the datagram socket the watcher receives uevents on (the
        // kernel's netlink broadcasts); -1 when there is none. The watcher
        // owns and closes what it returns.
        std::function<int()> event_socket;
    };
    static Hooks system_hooks();

    explicit LinuxCollector(std::filesystem::path drm_root = DEFAULT_DRM_ROOT);
    LinuxCollector(std::filesystem::path drm_root, Hooks hooks);
    ~LinuxCollector() override;

    const std::filesystem::path& drm_root() const { return drm_root_; }

    Json collect() override;

    // Listens on a kernel-uevent netlink socket on the thread `corvane-drm`;
    // the callback runs there for each DRM uevent.
    bool start_watching(std::function<void()> callback) override;
    // Wakes the thread and joins it: it ends at once (its callback only sets
    // flags), and `watching` stays true until it has.
    void stop_watching() override;

private:
    std::filesystem::path drm_root_;
    Hooks hooks_;
    platform::DatagramWatcher watcher_;
};

}  // namespace corvane
