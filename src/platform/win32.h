// Helpers the Windows files of this layer share: text between the UTF-8 used
// everywhere else and the UTF-16 Windows takes, and Windows error codes as
// the errno values the rest of the program reports (so a missing file reads
// "No such file or directory" on every system).
#pragma once

#include <string>
#include <string_view>
#include <system_error>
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

}  // namespace corvane::platform::win32
