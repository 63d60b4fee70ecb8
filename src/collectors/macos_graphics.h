// The CoreGraphics and CoreFoundation functions the macOS collector calls,
// opened at run time and looked up by name, so that a missing library or
// function is a collection failure and never a start-up failure. Nothing
// here names a system type: the records are declared in the system's
// published layout under names of our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/library.h"

namespace corvane {

using CGDisplayId = std::uint32_t;
using CGStatus = std::int32_t;  // CGError: 0 is success
using DisplayModeHandle = void*;

// CGRect: origin then size, four 64-bit reals in global display points.
struct DisplayRect {
    double x;
    double y;
    double width;
    double height;
};
static_assert(sizeof(DisplayRect) == 32);

// CGDisplayReconfigurationCallBack: display id, change flags, context.
using ReconfigurationCallback = void (*)(CGDisplayId, std::uint32_t, void*);

struct CoreGraphics {
    CGStatus (*get_online_display_list)(std::uint32_t capacity, CGDisplayId* ids, std::uint32_t* count);
    DisplayRect (*display_bounds)(CGDisplayId);
    std::uint32_t (*vendor_number)(CGDisplayId);
    std::uint32_t (*model_number)(CGDisplayId);
    std::uint32_t (*serial_number)(CGDisplayId);
    CGDisplayId (*mirrors_display)(CGDisplayId);
    std::uint32_t (*is_builtin)(CGDisplayId);
    std::uint32_t (*is_main)(CGDisplayId);
    std::uint32_t (*is_active)(CGDisplayId);
    std::uint32_t (*is_in_mirror_set)(CGDisplayId);
    double (*rotation)(CGDisplayId);
    DisplayModeHandle (*copy_display_mode)(CGDisplayId);
    std::size_t (*mode_pixel_width)(DisplayModeHandle);
    std::size_t (*mode_pixel_height)(DisplayModeHandle);
    double (*mode_refresh_rate)(DisplayModeHandle);
    void (*mode_release)(DisplayModeHandle);
    CGStatus (*register_reconfiguration)(ReconfigurationCallback, void* context);
    CGStatus (*remove_reconfiguration)(ReconfigurationCallback, void* context);
    // Keeps the functions above loaded.
    std::shared_ptr<platform::SharedLibrary> library;

    // Opens the library at `path` and looks up every function; throws
    // std::runtime_error naming the library or the missing function.
    static std::shared_ptr<const CoreGraphics> load(const std::string& path);
};

struct CoreFoundation {
    // CFRunLoopRunInMode(mode, seconds, returnAfterSourceHandled).
    std::int32_t (*run_loop_run_in_mode)(const void* mode, double seconds, std::uint8_t return_after_source);
    // The value of the exported kCFRunLoopDefaultMode.
    const void* default_mode;
    std::shared_ptr<platform::SharedLibrary> library;

    static std::shared_ptr<const CoreFoundation> load(const std::string& path);
};

}  // namespace corvane
