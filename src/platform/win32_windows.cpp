/*
 * Converts text and error codes between their Windows forms and the portable ones, joins arguments
 * into one command line and closes kernel handles. command_line widens each argument before
 * append_quoted adds it, so quoting works on UTF-16 units. last_error passes the calling thread's
 * code to errno_code, where system and socket codes share one switch. The functions share no
 * state; a Handle holds just its pointer.
 */
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/win32.h"

namespace corvane::platform::win32 {

namespace {

// One argument as the C runtime's parser (and CommandLineToArgvW) reads it
// back: quoted when it holds blanks or quotes or is empty, backslashes
// doubled only where they precede a quote.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    // An empty argument has to take the quoting path: added bare, it would leave nothing between
    // the separators and vanish when the line is split.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote itself: for a\"b
        // the count is 1, so 1 * 2 + 1 = 3 backslashes go out ahead of the quote.
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::wstring command_line(const std::vector<std::string>& args) {
    std::wstring line;
    for (const std::string& arg : args) {
        // An empty first argument still adds two quotes, so an empty line here means that no
        // argument has been written yet.
        if (!line.empty()) line += L' ';
        append_quoted(line, widen(arg));
    }
    return line;
}

std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFFFFFF));
    // The first call has no buffer and just measures; the second fills a string of that size. With
    // an explicit length no terminator is counted, and a failed measurement (0) gives an empty
    // string.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
    return wide;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFFFFFF));
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

std::error_code errno_code(unsigned long error) noexcept {
    int value = EINVAL;
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
        value = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
    case WSAEACCES:
        value = EACCES;
        break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        value = EEXIST;
        break;
    case ERROR_DIRECTORY:
        value = ENOTDIR;
        break;
    case ERROR_DIR_NOT_EMPTY:
        value = ENOTEMPTY;
        break;
    case ERROR_TOO_MANY_OPEN_FILES:
    case WSAEMFILE:
        value = EMFILE;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        value = ENOMEM;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        value = ENOSPC;
        break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        value = EPIPE;
        break;
    case ERROR_BAD_EXE_FORMAT:
        value = ENOEXEC;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        value = ENAMETOOLONG;
        break;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
        value = ENOSYS;
        break;
    case WSAEWOULDBLOCK:
        value = EWOULDBLOCK;
        break;
    case WSAEINTR:
        value = EINTR;
        break;
    case WSAENOBUFS:
        value = ENOBUFS;
        break;
    case WSAEADDRINUSE:
        value = EADDRINUSE;
        break;
    case WSAEADDRNOTAVAIL:
        value = EADDRNOTAVAIL;
        break;
    case WSAECONNRESET:
        value = ECONNRESET;
        break;
    case WSAECONNABORTED:
        value = ECONNABORTED;
        break;
    case WSAENOTSOCK:
        value = ENOTSOCK;
        break;
    case WSAETIMEDOUT:
        value = ETIMEDOUT;
        break;
    default:
        break;
    }
    return {value, std::generic_category()};
}

std::error_code last_error() noexcept { return errno_code(GetLastError()); }

bool Handle::valid() const noexcept { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

// Clearing the pointer makes a second reset, or the destructor after a reset, close nothing.
void Handle::reset() noexcept {
    if (valid()) CloseHandle(handle_);
    handle_ = nullptr;
}

}  // namespace corvane::platform::win32
