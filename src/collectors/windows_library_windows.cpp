// Loading system libraries with the Windows loader; only in the Windows build.
#include <windows.h>

#include "collectors/windows_library.h"
#include "util/errors.h"
#include "util/utf16.h"

namespace corvane {

WindowsLibrary::WindowsLibrary(std::string_view name) {
    const std::u16string file = utf8_to_utf16(std::string(name) + ".dll");
    // Only the system folder is searched, never the program's or the
    // working folder.
    HMODULE module = ::LoadLibraryExW(reinterpret_cast<const wchar_t*>(file.c_str()), nullptr,
                                      LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) throw TelemetryUnavailable(WINDOWS_APIS_UNAVAILABLE);
    handle_ = std::shared_ptr<void>(module, [](void* loaded) { ::FreeLibrary(static_cast<HMODULE>(loaded)); });
}

void* WindowsLibrary::symbol(const char* name) const {
    FARPROC address = ::GetProcAddress(static_cast<HMODULE>(handle_.get()), name);
    if (address == nullptr) throw TelemetryUnavailable(WINDOWS_APIS_UNAVAILABLE);
    void* pointer;
    static_assert(sizeof pointer == sizeof address);
    std::memcpy(&pointer, &address, sizeof pointer);
    return pointer;
}

void WindowsLibrary::restore_last_error() noexcept { ::SetLastError(windows_detail::saved_last_error); }

void WindowsLibrary::save_last_error() noexcept { windows_detail::saved_last_error = ::GetLastError(); }

}  // namespace corvane
