// The Linux display collector: identity and raw EDID from the DRM sysfs tree,
// current X11 geometry from `xrandr --query` (only for unique connector names,
// never under Wayland), mirroring by identical geometry, the SSH context, and
// a kernel-uevent watcher thread that only wakes its caller. Read-only; asks
// for no root or screen-capture permission.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "collectors/base.h"

namespace corvane {

inline constexpr const char* DEFAULT_DRM_ROOT = "/sys/class/drm";

// Largest sysfs attribute read for a connector's text files (`status`,
// `enabled`, `modes`); EDID is bounded by MAX_EDID_BYTES.
inline constexpr std::size_t MAX_CONNECTOR_TEXT_BYTES = 65536;

// The current layout of each X11 output in `xrandr --query` text, by output
// name: {status, primary, settings{width, height[, refresh_hz]}[, bounds{x, y, width, height}]}.
// Advertised modes are not active settings, so only the current mode is read.
std::map<std::string, Json> parse_xrandr(std::string_view text);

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
    };
    static Hooks system_hooks();

    explicit LinuxCollector(std::filesystem::path drm_root = DEFAULT_DRM_ROOT);
    LinuxCollector(std::filesystem::path drm_root, Hooks hooks);
    ~LinuxCollector() override;

    const std::filesystem::path& drm_root() const { return drm_root_; }

    Json collect() override;

    // Listens on a kernel-uevent netlink socket (1 s receive time-out) on the
    // thread `corvane-drm`; the callback runs there for each DRM uevent.
    bool start_watching(std::function<void()> callback) override;
    // Stops the thread, waiting at most 2 s for it.
    void stop_watching() override;

private:
    void watch_loop(int socket, std::function<void()> callback);
    // Joins a finished watcher thread and closes its socket; false when the
    // thread is still running.
    bool reap_watcher();

    std::filesystem::path drm_root_;
    Hooks hooks_;

    std::atomic<bool> stop_{false};
    int socket_ = -1;
    std::thread thread_;
    std::mutex done_mutex_;
    std::condition_variable done_signal_;
    bool done_ = true;
};

}  // namespace corvane
