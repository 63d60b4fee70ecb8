#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>

#include "platform/library.h"
#include "platform/system.h"
#include "platform/win32.h"

namespace corvane::platform {

namespace {

double seconds(const FILETIME& time) {
    const auto ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<double>(ticks) / 1e7;  // 100 ns steps
}

using GetProcessMemoryInfoFunction = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);

// psapi is loaded on first use, like every system library the program
// reads figures from: without it the figure is unknown, nothing fails.
GetProcessMemoryInfoFunction memory_info_function() {
    static const auto library = SharedLibrary::open("psapi.dll");
    static const auto function =
        library ? reinterpret_cast<GetProcessMemoryInfoFunction>(library->symbol("GetProcessMemoryInfo")) : nullptr;
    return function;
}

}  // namespace

std::string system_name() { return "Windows"; }

// Windows keeps no account database of home folders; the environment
// (USERPROFILE) is where they are found.
std::optional<std::string> account_home(const std::string&) { return std::nullopt; }

std::vector<std::string> process_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (wide == nullptr) {
        for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
        return args;
    }
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) args.push_back(win32::narrow(wide[i]));
    LocalFree(wide);
    return args;
}

std::optional<std::string> environment_variable(const std::string& name) {
    const std::wstring wide_name = win32::widen(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return win32::narrow(value);
        }
        value.resize(length);  // the size needed, with its terminator
    }
}

void use_utf8_console() noexcept {
    SetConsoleOutputCP(CP_UTF8);
}

void binary_standard_input() noexcept { _setmode(_fileno(stdin), _O_BINARY); }

// Windows has security identifiers, not numeric user ids.
std::optional<ProcessUsers> process_users() { return std::nullopt; }

// CPU time from the process's own times; child processes are not counted
// (their figures are not collected on Windows). Peak memory is the peak
// working set from psapi's process memory counters.
std::optional<ResourceUsage> resource_usage() {
    const GetProcessMemoryInfoFunction memory_info = memory_info_function();
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (memory_info == nullptr || !memory_info(GetCurrentProcess(), &counters, sizeof counters)) return std::nullopt;
    ResourceUsage usage;
    usage.peak_resident_mb = static_cast<double>(counters.PeakWorkingSetSize) / 1048576.0;
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        usage.own_cpu_seconds = seconds(kernel) + seconds(user);
    return usage;
}

}  // namespace corvane::platform
