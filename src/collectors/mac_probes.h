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
#include <map>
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

// Most pasteboard types examined, and most UTF-16 units of one type name.
inline constexpr long MAX_PASTEBOARD_TYPES = 256;
inline constexpr long MAX_PASTEBOARD_TYPE_LENGTH = 256;

// The Objective-C runtime, with AppKit loaded so that its pasteboard classes
// are registered. Messages go through objc_msgSend, called with the four
// fixed signatures below. Used on one thread at a time.
class ObjCMetadata {
public:
    // TelemetryUnavailable "Clipboard representation metadata is
    // unavailable." when a library or function is missing.
    ObjCMetadata(const std::string& appkit_path, const std::string& objc_path);

    void* get_class(const char* name) const;
    // The registered selector of an ASCII name, registered once.
    void* selector(const std::string& name);
    void* push_pool() const;
    void pop_pool(void* pool) const;
    // A message returning an object, with or without an unsigned index.
    void* pointer(void* target, const std::string& name);
    void* pointer(void* target, const std::string& name, unsigned long index);
    // A message returning a signed integer.
    long integer(void* target, const std::string& name);
    // The bytes of `UTF8String`; empty for a null answer.
    std::string utf8(void* target);

private:
    std::shared_ptr<platform::SharedLibrary> appkit_;
    std::shared_ptr<platform::SharedLibrary> objc_;
    void* (*get_class_)(const char*) = nullptr;
    void* (*register_name_)(const char*) = nullptr;
    void* (*pool_push_)() = nullptr;
    void (*pool_pop_)(void*) = nullptr;
    void* (*send_object_)(void*, void*) = nullptr;
    void* (*send_indexed_)(void*, void*, unsigned long) = nullptr;
    long (*send_integer_)(void*, void*) = nullptr;
    const char* (*send_text_)(void*, void*) = nullptr;
    std::map<std::string, void*> selectors_;
};

namespace detail {

// (change count, has-image) of the general pasteboard, each of at most two
// attempts inside its own autorelease pool; `cache` is returned as it is
// while the change count stays the same, and holds every new answer.
ClipboardState mac_clipboard(ObjCMetadata& objc, std::optional<ClipboardState>& cache);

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
