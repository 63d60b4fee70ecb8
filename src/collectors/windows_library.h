// Windows system libraries loaded at run time, on first use, so that a
// missing library or function is a collection or probe failure and never a
// start-up failure. Every call made through a bound function saves the
// thread's last-error value right after it (and hands the saved value back to
// the system right before it), so a caller can clear the value, make a call,
// and read what that call alone reported.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace corvane {

inline constexpr const char* WINDOWS_APIS_UNAVAILABLE = "Windows metadata APIs are unavailable.";

// The saved last-error value of this thread's most recent call through a
// bound function (0 where there is no Windows last-error value).
std::uint32_t last_error() noexcept;
// Sets this thread's saved value to 0, so that the next call starts from 0.
void clear_last_error() noexcept;

namespace windows_detail {
// The value last_error() reads; kept per thread, like the system's own.
extern thread_local std::uint32_t saved_last_error;
}  // namespace windows_detail

// The system's text for a Windows error code, with the code: "Access is
// denied. (error 5)"; "Windows error 5" when the text cannot be had.
std::string windows_error_message(std::uint32_t code);

class WindowsLibrary {
public:
    // A system library by its base name ("kernel32", "user32", "shell32",
    // "ole32", "advapi32"). TelemetryUnavailable WINDOWS_APIS_UNAVAILABLE when
    // the system has no Windows library loader or the library does not load.
    explicit WindowsLibrary(std::string_view name);

    // An exported function, bound with last-error capture; the signature is
    // the system's (Windows x64 has a single calling convention).
    // TelemetryUnavailable WINDOWS_APIS_UNAVAILABLE when it is not exported.
    template <class Signature>
    std::function<Signature> bind(const char* name) const {
        return bind_impl(static_cast<Signature*>(nullptr), name);
    }

private:
    template <class R, class... A>
    std::function<R(A...)> bind_impl(R (*)(A...), const char* name) const {
        using Function = R (*)(A...);
        void* address = symbol(name);
        Function function;
        static_assert(sizeof function == sizeof address);
        std::memcpy(&function, &address, sizeof function);
        // The library stays loaded while any bound function lives.
        return [library = handle_, function](A... args) -> R {
            restore_last_error();
            if constexpr (std::is_void_v<R>) {
                function(args...);
                save_last_error();
            } else {
                R result = function(args...);
                save_last_error();
                return result;
            }
        };
    }

    void* symbol(const char* name) const;
    static void restore_last_error() noexcept;
    static void save_last_error() noexcept;

    std::shared_ptr<void> handle_;
};

}  // namespace corvane
