/*
 * Gives neutral answers on a system that is none of the named ones: actions do nothing, and an
 * empty folder path means unknown.
 */
#include "platform/system.h"

namespace corvane::platform {

Os running_os() noexcept { return Os::other; }

void name_this_thread(const char*) noexcept {}

std::filesystem::path executable_dir() { return {}; }

void release_free_memory() noexcept {}

void map_large_blocks_apart(std::size_t) noexcept {}

bool standard_error_seen() noexcept { return true; }

bool show_error_box(const std::string&, const std::string&) noexcept { return false; }

}  // namespace corvane::platform
