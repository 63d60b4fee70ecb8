/*
 * Names threads and finds the program's folder by macOS's own calls; the heap functions do
 * nothing.
 */
#include <mach-o/dyld.h>
#include <pthread.h>

#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/system.h"

namespace corvane::platform {

Os running_os() noexcept { return Os::macos; }

// macOS can name only the calling thread, so the call takes no thread argument.
void name_this_thread(const char* name) noexcept { pthread_setname_np(name); }

std::filesystem::path executable_dir() {
    std::uint32_t size = 0;
    // With no room given, this call fails but stores the needed buffer size in size.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
    std::error_code error;
    // The reported path may pass through symbolic links; canonical resolves them, so the parent is
    // the real folder.
    const std::filesystem::path exe = std::filesystem::canonical(buffer.data(), error);
    if (error || exe.empty()) return {};
    return exe.parent_path();
}

// The system allocator returns freed pages by itself.
void release_free_memory() noexcept {}

void map_large_blocks_apart(std::size_t) noexcept {}

bool standard_error_seen() noexcept { return true; }

bool show_error_box(const std::string&, const std::string&) noexcept { return false; }

}  // namespace corvane::platform
