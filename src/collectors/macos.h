// The macOS display collector: the live topology (ids, numeric identity,
// geometry, mode, rotation, primary, built-in and mirror relations) from
// CoreGraphics, raw EDID from the I/O Registry through `ioreg`, names and
// serial text from System Profiler. Registry and profiler data are attached
// to a display only when the match is unambiguous; registry profiles left
// over are reported as cached records. A thread of its own runs the
// CoreGraphics reconfiguration callbacks, which only wake the caller.
// Read-only; asks for no screen-recording or accessibility permission.
//
// Parsing and matching are plain functions, built and tested on every
// system. CoreGraphics and CoreFoundation are opened at run time and called
// through looked-up function pointers (collectors/macos_graphics.h), so the
// whole collector also builds and runs elsewhere, against stand-in libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "collectors/base.h"
#include "collectors/macos_graphics.h"
#include "util/plist.h"

namespace corvane {

inline constexpr const char* CORE_GRAPHICS_PATH = "/System/Library/Frameworks/CoreGraphics.framework/CoreGraphics";
inline constexpr const char* CORE_FOUNDATION_PATH =
    "/System/Library/Frameworks/CoreFoundation.framework/CoreFoundation";
inline constexpr double IOREG_TIMEOUT_SECONDS = 12;
inline constexpr double SYSTEM_PROFILER_TIMEOUT_SECONDS = 8;
// Most characters kept of one metadata text.
inline constexpr std::size_t MAX_MAC_METADATA_TEXT = 512;
// Most online displays asked of CoreGraphics; no Mac drives nearly as many.
inline constexpr std::uint32_t MAX_ONLINE_DISPLAYS = 1024;
// Seconds the watcher waits for its thread to register, and to end.
inline constexpr double MAC_WATCHER_WAIT_SECONDS = 2;
// Seconds of one watcher round: a run-loop slice, padded to this length.
inline constexpr double MAC_RUN_LOOP_SLICE_SECONDS = 0.5;

// One distinct EDID found in the I/O Registry.
struct RegistryProfile {
    std::string raw;             // the EDID bytes, 1 to MAX_EDID_BYTES
    std::uint32_t vendor = 0;    // bytes 8-9, big-endian (the packed manufacturer id)
    std::uint32_t product = 0;   // bytes 10-11, little-endian
    std::uint32_t serial = 0;    // bytes 12-15, little-endian
    std::string name;
    std::string digest;          // SHA-256 of raw, lowercase hex
    std::vector<std::string> source_keys;  // "EDID" and/or "IODisplayEDID", sorted
    Json metadata = Json::object();
};

// One display entry of System Profiler. The numbers are absent when missing
// or unreadable; one too large for 64 bits is kept as the nearest 64-bit
// limit, which still matches nothing a 32-bit CoreGraphics number holds.
struct ProfilerRecord {
    std::optional<std::int64_t> display_id;
    std::optional<std::int64_t> vendor;
    std::optional<std::int64_t> product;
    std::optional<std::int64_t> serial;
    Json metadata = Json::object();
};

// Every EDID property ("IODisplayEDID", "EDID") of an `ioreg -a` tree, one
// profile per distinct digest, in the order first seen.
std::vector<RegistryProfile> registry_profiles(const PlistValue& tree);

// Adds `more` to `profiles` by digest: a known digest gains the source keys
// and the metadata (new values win), a new one is appended.
void merge_profiles(std::vector<RegistryProfile>& profiles, std::vector<RegistryProfile> more);

// The display entries of `system_profiler -json SPDisplaysDataType` output.
std::vector<ProfilerRecord> profiler_displays(const Json& value);

// An integer as System Profiler writes one: a JSON integer as it is, any
// other value as text read in `base` (10 or 16) with surrounding white
// space, a sign, a "0x" prefix in base 16 and single underscores between
// digits; nullopt when it does not read.
std::optional<std::int64_t> read_profiler_integer(const Json& value, int base);

// The one registry profile for a CoreGraphics identity; nullopt when none or
// several fit (two identical monitors without serials stay unmatched).
std::optional<std::size_t> match_profile(std::uint32_t vendor, std::uint32_t product, std::uint32_t serial,
                                         const std::vector<RegistryProfile>& profiles);

// The one profiler record for a CoreGraphics display: by display id when
// exactly one record has it and its identity does not conflict, else by the
// full identity when all three numbers are known and exactly one fits.
std::optional<std::size_t> match_profiler(std::uint32_t display_id, std::uint32_t vendor, std::uint32_t product,
                                          std::uint32_t serial, const std::vector<ProfilerRecord>& records);

struct MacWatchState;

class MacOSCollector final : public Collector {
public:
    // Where the collector reads. The system's own by default; tests point
    // them at fixture programs and stand-in libraries.
    struct Sources {
        std::vector<std::string> ioreg{"/usr/sbin/ioreg"};
        std::vector<std::string> system_profiler{"/usr/sbin/system_profiler"};
        std::string core_graphics = CORE_GRAPHICS_PATH;
        std::string core_foundation = CORE_FOUNDATION_PATH;
    };

    MacOSCollector();
    explicit MacOSCollector(Sources sources);
    ~MacOSCollector() override;

    Json collect() override;

    // Registers a CoreGraphics reconfiguration callback on the thread
    // `corvane-coregraphics`, which runs its run loop in half-second slices.
    bool start_watching(std::function<void()> callback) override;
    // Ends the thread within one slice; waits for it at most two seconds.
    void stop_watching() override;

private:
    // CoreGraphics, loaded on first use and kept; throws while it cannot be.
    std::shared_ptr<const CoreGraphics> graphics();

    Sources sources_;
    std::shared_ptr<const CoreGraphics> graphics_;
    std::shared_ptr<MacWatchState> watch_;
    std::thread thread_;
};

}  // namespace corvane
