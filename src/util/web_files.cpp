/*
 * Finds the folder of web pages relative to the running executable. The platform's own call gives
 * the executable's path, then its folder is tried for a web folder beside it and after that for an
 * installed share tree. An empty folder from the first step signals failure to the last.
 */
#include "util/web_files.h"

#include <system_error>
#include <vector>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace corvane {

std::filesystem::path executable_dir() {
    std::error_code error;
#if defined(__APPLE__)
    std::uint32_t size = 0;
    // Called with no buffer and size zero, this only stores the size needed for the second call.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
    const std::filesystem::path exe = std::filesystem::canonical(buffer.data(), error);
#elif defined(_WIN32)
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A result equal to the buffer size means the path was cut short.
    if (length == 0 || length >= buffer.size()) return {};
    const std::filesystem::path exe(std::wstring(buffer.data(), length));
#else
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
    if (error || exe.empty()) return {};
    return exe.parent_path();
}

std::filesystem::path web_dir_for(const std::filesystem::path& exe_dir) {
    std::error_code error;
    const std::filesystem::path beside = exe_dir / "web";
    if (std::filesystem::is_directory(beside, error)) return beside;
    const std::filesystem::path installed = exe_dir.parent_path() / "share" / "corvane" / "web";
    if (std::filesystem::is_directory(installed, error)) return installed;
    // With neither folder present the caller still gets the path beside the executable.
    return beside;
}

std::filesystem::path default_web_dir() {
    const std::filesystem::path exe_dir = executable_dir();
    // Without a known executable folder there is no safe place to look; a
    // path that cannot exist keeps every page at "not found".
    if (exe_dir.empty()) return std::filesystem::path("/nonexistent-corvane-web");
    return web_dir_for(exe_dir);
}

}  // namespace corvane
