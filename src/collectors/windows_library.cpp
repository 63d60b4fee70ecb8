/*
 * Holds the per-thread saved last-error value that bound calls update, and turns error codes into
 * text through a function bound the same way.
 */
#include "collectors/windows_library.h"

#include "util/errors.h"
#include "util/utf16.h"

namespace corvane {

thread_local std::uint32_t windows_detail::saved_last_error = 0;

std::uint32_t last_error() noexcept { return windows_detail::saved_last_error; }

void clear_last_error() noexcept { windows_detail::saved_last_error = 0; }

// Looking up the text is itself a bound call that replaces the saved value, so read last_error()
// before calling this.
std::string windows_error_message(std::uint32_t code) {
    const std::string fallback = "Windows error " + std::to_string(code);
    try {
        // No insert arguments are passed, so placeholders such as %1 in a system message must stay
        // unexpanded.
        static constexpr std::uint32_t FROM_SYSTEM = 0x1000, IGNORE_INSERTS = 0x200;
        const WindowsLibrary kernel32("kernel32");
        const auto format = kernel32.bind<std::uint32_t(std::uint32_t, const void*, std::uint32_t, std::uint32_t,
                                                        char16_t*, std::uint32_t, void*)>("FormatMessageW");
        char16_t buffer[512] = {};
        const std::uint32_t length =
            format(FROM_SYSTEM | IGNORE_INSERTS, nullptr, code, 0, buffer, std::size(buffer), nullptr);
        if (length == 0 || length >= std::size(buffer)) return fallback;
        // System messages usually end in "\r\n", which would otherwise split the text from the
        // code appended below.
        std::string text = utf16_to_utf8(buffer, length);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (text.empty()) return fallback;
        return text + " (error " + std::to_string(code) + ")";
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace corvane
