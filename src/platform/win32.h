// Helpers the Windows files of this layer share: text between the UTF-8 used
// everywhere else and the UTF-16 Windows takes, an owned kernel handle, and
// Windows error codes as
// the errno values the rest of the program reports (so a missing file reads
// "No such file or directory" on every system).
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace corvane::platform::win32 {

// UTF-8 as UTF-16; invalid sequences become U+FFFD.
std::wstring widen(std::string_view text);
// UTF-16 as UTF-8; lone surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

// A command line that the C runtime's parser (and CommandLineToArgvW) splits
// back into exactly `args`, each quoted only where it needs to be.
std::wstring command_line(const std::vector<std::string>& args);

// A Windows error code (GetLastError, WSAGetLastError) as an errno value in
// std::generic_category(); codes without a counterpart give EINVAL, as the
// C runtime's own mapping does.
std::error_code errno_code(unsigned long error) noexcept;
// The same for the calling thread's last error.
std::error_code last_error() noexcept;

// A kernel object handle (HANDLE, which is a pointer) closed when its owner
// goes; null and INVALID_HANDLE_VALUE own nothing.
class Handle {
public:
    Handle() = default;
    explicit Handle(void* handle) noexcept : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    void* get() const noexcept { return handle_; }
    void** out() noexcept { return &handle_; }
    bool valid() const noexcept;
    void reset() noexcept;

private:
    void* handle_ = nullptr;
};

}  // namespace corvane::platform::win32
