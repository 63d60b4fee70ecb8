#include <windows.h>

#include <string>
#include <vector>

#include "platform/system.h"

namespace corvane::platform {

Os running_os() noexcept { return Os::windows; }

// Thread descriptions need Windows 10 1607; naming is a courtesy, so it is
// left out rather than loaded by hand.
void name_this_thread(const char*) noexcept {}

std::filesystem::path executable_dir() {
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return {};
    return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
}

void release_free_memory() noexcept {}

void map_large_blocks_apart(std::size_t) noexcept {}

}  // namespace corvane::platform
