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

// A console program always has its console. A windowed one has standard
// handles only when whoever started it gave it some (a shell's redirection,
// a parent's pipe); started from the desktop it has none, and a handle it
// inherited from a console it is not attached to leads nowhere.
bool standard_error_seen() noexcept {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
    switch (GetFileType(error)) {
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE:
        return true;
    case FILE_TYPE_CHAR: {
        DWORD mode = 0;
        return GetConsoleMode(error, &mode) != 0 || GetConsoleWindow() != nullptr;
    }
    default:
        return false;
    }
}

bool show_error_box(const std::string& title, const std::string& text) noexcept {
    try {
        // The usage text is laid out for a console; the box keeps its lines
        // but not a final line break.
        std::string shown = text;
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
        return MessageBoxW(nullptr, win32::widen(shown).c_str(), win32::widen(title).c_str(),
                           MB_OK | MB_ICONERROR | MB_SETFOREGROUND) != 0;
    } catch (...) {
        return false;  // out of memory for the text
    }
}

}  // namespace corvane::platform
