#include "collectors/windows_library.h"

#include "util/errors.h"
#include "util/utf16.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace corvane {

namespace {

// Per thread, like the system's own value.
thread_local std::uint32_t saved_last_error = 0;

}  // namespace

std::uint32_t last_error() noexcept { return saved_last_error; }

void clear_last_error() noexcept { saved_last_error = 0; }

std::string windows_error_message(std::uint32_t code) {
    const std::string fallback = "Windows error " + std::to_string(code);
    try {
        static constexpr std::uint32_t FROM_SYSTEM = 0x1000, IGNORE_INSERTS = 0x200;
        const WindowsLibrary kernel32("kernel32");
        const auto format = kernel32.bind<std::uint32_t(std::uint32_t, const void*, std::uint32_t, std::uint32_t,
                                                        char16_t*, std::uint32_t, void*)>("FormatMessageW");
        char16_t buffer[512] = {};
        const std::uint32_t length =
            format(FROM_SYSTEM | IGNORE_INSERTS, nullptr, code, 0, buffer, std::size(buffer), nullptr);
        if (length == 0 || length >= std::size(buffer)) return fallback;
        std::string text = utf16_to_utf8(buffer, length);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (text.empty()) return fallback;
        return text + " (error " + std::to_string(code) + ")";
    } catch (const std::exception&) {
        return fallback;
    }
}

#if defined(_WIN32)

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

void WindowsLibrary::restore_last_error() noexcept { ::SetLastError(saved_last_error); }

void WindowsLibrary::save_last_error() noexcept { saved_last_error = ::GetLastError(); }

#else

// No Windows library loader here: every library is unavailable.
WindowsLibrary::WindowsLibrary(std::string_view /*name*/) { throw TelemetryUnavailable(WINDOWS_APIS_UNAVAILABLE); }

void* WindowsLibrary::symbol(const char* /*name*/) const { throw TelemetryUnavailable(WINDOWS_APIS_UNAVAILABLE); }

void WindowsLibrary::restore_last_error() noexcept {}

void WindowsLibrary::save_last_error() noexcept {}

#endif

}  // namespace corvane
