/*
 * Opens CoreGraphics and CoreFoundation at run time and fills a table of function pointers for
 * each. A load() opens the library, stores its handle in the new table, then binds the symbols one
 * after another. A failed open or lookup throws, which drops the half-filled table, so a caller
 * gets either a complete table or an exception.
 */
#include "collectors/macos_graphics.h"

#include <cstring>
#include <stdexcept>

namespace corvane {

namespace {

std::shared_ptr<platform::SharedLibrary> open_library(const std::string& path) {
    std::string error;
    auto library = platform::SharedLibrary::open(path, &error);
    // The loader's own text is preferred; the path stands in only when that text is empty, so the
    // exception always names a cause.
    if (!library) throw std::runtime_error(error.empty() ? path + ": cannot be opened" : error);
    return library;
}

void* find(const platform::SharedLibrary& library, const std::string& path, const char* name) {
    void* address = library.symbol(name);
    // A null address counts as a failed lookup, so no table entry is left null for a caller to
    // jump through.
    if (address == nullptr) throw std::runtime_error(path + ": symbol " + name + " not found");
    return address;
}

// A symbol's address as the function pointer `target` is declared with.
template <class Function>
void bind_symbol(Function& target, const platform::SharedLibrary& library, const std::string& path, const char* name) {
    void* address = find(library, path, name);
    // The copy below fills the whole function pointer from a data pointer, so a platform where the
    // two differ in size must fail to build.
    static_assert(sizeof target == sizeof address);
    std::memcpy(&target, &address, sizeof target);
}

}  // namespace

std::shared_ptr<const CoreGraphics> CoreGraphics::load(const std::string& path) {
    auto api = std::make_shared<CoreGraphics>();
    api->library = open_library(path);
    const platform::SharedLibrary& library = *api->library;
    bind_symbol(api->get_online_display_list, library, path, "CGGetOnlineDisplayList");
    bind_symbol(api->display_bounds, library, path, "CGDisplayBounds");
    bind_symbol(api->vendor_number, library, path, "CGDisplayVendorNumber");
    bind_symbol(api->model_number, library, path, "CGDisplayModelNumber");
    bind_symbol(api->serial_number, library, path, "CGDisplaySerialNumber");
    bind_symbol(api->mirrors_display, library, path, "CGDisplayMirrorsDisplay");
    bind_symbol(api->is_builtin, library, path, "CGDisplayIsBuiltin");
    bind_symbol(api->is_main, library, path, "CGDisplayIsMain");
    bind_symbol(api->is_active, library, path, "CGDisplayIsActive");
    bind_symbol(api->is_in_mirror_set, library, path, "CGDisplayIsInMirrorSet");
    bind_symbol(api->rotation, library, path, "CGDisplayRotation");
    bind_symbol(api->copy_display_mode, library, path, "CGDisplayCopyDisplayMode");
    bind_symbol(api->mode_pixel_width, library, path, "CGDisplayModeGetPixelWidth");
    bind_symbol(api->mode_pixel_height, library, path, "CGDisplayModeGetPixelHeight");
    bind_symbol(api->mode_refresh_rate, library, path, "CGDisplayModeGetRefreshRate");
    bind_symbol(api->mode_release, library, path, "CGDisplayModeRelease");
    bind_symbol(api->register_reconfiguration, library, path, "CGDisplayRegisterReconfigurationCallback");
    bind_symbol(api->remove_reconfiguration, library, path, "CGDisplayRemoveReconfigurationCallback");
    return api;
}

std::shared_ptr<const CoreFoundation> CoreFoundation::load(const std::string& path) {
    auto api = std::make_shared<CoreFoundation>();
    api->library = open_library(path);
    bind_symbol(api->run_loop_run_in_mode, *api->library, path, "CFRunLoopRunInMode");
    // A data symbol: the address of the exported constant, which holds the mode.
    const void* mode_address = find(*api->library, path, "kCFRunLoopDefaultMode");
    // The exported constant is itself a pointer, so its value is copied out; mode_address is only
    // where that value is stored.
    std::memcpy(&api->default_mode, mode_address, sizeof api->default_mode);
    return api;
}

}  // namespace corvane
