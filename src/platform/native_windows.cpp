#include <windows.h>

#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/win32.h"

namespace corvane::platform {

Os running_os() noexcept { return Os::windows; }

// Thread descriptions came with Windows 10 1607, so the function is looked
// up rather than linked: on an older system a thread simply has no name.
void name_this_thread(const char* name) noexcept {
    using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = reinterpret_cast<SetThreadDescriptionFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description == nullptr || name == nullptr) return;
    try {
        set_description(GetCurrentThread(), win32::widen(name).c_str());
    } catch (...) {
        // Out of memory for a name: the thread goes unnamed.
    }
}

std::filesystem::path executable_dir() {
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return {};
    return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
}

void release_free_memory() noexcept {}

void map_large_blocks_apart(std::size_t) noexcept {}

}  // namespace corvane::platform
