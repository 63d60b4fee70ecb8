// The macOS back-ends of the capture probes: executable names from libproc
// (with `ps` as the fall-back when libproc cannot be loaded), the
// screen-capture save location from `defaults`, and the per-file
// screen-capture marker through getxattr. The system functions are opened at
// run time and called through looked-up pointers, so this code builds and is
// tested everywhere. Every failure is a TelemetryUnavailable; no process id,
// path or argument leaves this module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/capture_platforms.h"
#include "platform/library.h"

namespace corvane {

// Bytes of the buffer proc_name fills (a name of 256 bytes or more is refused).
inline constexpr std::size_t MAC_PROCESS_NAME_BUFFER = 256;
// Most bytes of the screen-capture attribute, and of the `defaults` answer.
inline constexpr std::size_t MAX_SCREENSHOT_ATTRIBUTE = 4096;
inline constexpr std::size_t MAX_DEFAULTS_OUTPUT = 4096;
inline constexpr const char* SCREEN_CAPTURE_ATTRIBUTE = "com.apple.metadata:kMDItemIsScreenCapture";
inline constexpr std::int32_t XATTR_NOFOLLOW_OPTION = 1;

// libproc's two functions.
struct Libproc {
    // proc_listallpids(buffer, buffer bytes): the count of identifiers.
    std::int32_t (*list_all_pids)(void* buffer, std::int32_t bytes);
    // proc_name(pid, buffer, buffer bytes): the name's length, 0 on failure (errno set).
    std::int32_t (*name)(std::int32_t pid, void* buffer, std::uint32_t bytes);
    std::shared_ptr<platform::SharedLibrary> library;
};

// getxattr(path, name, buffer, size, position, options): bytes, or -1 (errno set).
using GetxattrFunction = std::ptrdiff_t (*)(const char* path, const char* name, void* buffer, std::size_t size,
                                            std::uint32_t position, std::int32_t options);

namespace detail {

// The identifier buffer for a reported process count: the count plus a
// quarter (at least 128), at most MAX_PROCESSES.
std::size_t mac_pid_capacity(std::size_t count) noexcept;

// libproc at `path`, loaded once per process on success (a failure is tried
// again next time). NativeProcessUnsupported when it or a function is missing.
std::shared_ptr<const Libproc> mac_process_library(const std::string& path);

// The names of the listed processes; processes that are not permitted are
// counted in `unavailable_count` and make the inventory incomplete.
ProcessNames mac_process_names(const Libproc& libproc);

// A complete inventory from `{ps...} -A -o comm=`.
ProcessNames ps_process_names(const std::vector<std::string>& ps);

// The screen-capture save location that `{defaults...} read
// com.apple.screencapture location` reports, when it is an absolute path
// (after "~" expansion); nullopt for anything else.
std::optional<std::filesystem::path> mac_screenshot_location(const std::vector<std::string>& defaults,
                                                             const std::filesystem::path& home);

// The raw screen-capture attribute of `path` (the link itself for a symbolic
// link), through getxattr from `libsystem`; empty when absent, unreadable or
// longer than MAX_SCREENSHOT_ATTRIBUTE. Throws only when getxattr cannot be loaded.
std::string read_screenshot_attribute(const std::filesystem::path& path, const std::string& libsystem);

// True only for a property list (binary or XML) whose top-level value is the
// boolean true.
bool is_screenshot_marker(std::string_view attribute) noexcept;

}  // namespace detail

}  // namespace corvane
