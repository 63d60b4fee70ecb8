/*
 * Reads facts about the process and its user from uname, the password database, getrusage and the
 * environment. The functions keep no state and ask again on each call. Where a query fails, the
 * result is an empty string, nullopt or, for the children's CPU time, zero.
 */
#include "platform/system.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace corvane::platform {

namespace {

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

std::string system_name() {
    utsname info{};
    if (::uname(&info) != 0) return "";
    return info.sysname;
}

std::optional<std::string> account_home(const std::string& user) {
    // sysconf only suggests a size and may return -1; the search then starts with 16384 bytes.
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(hint > 0 ? hint : 16384));
    passwd entry{};
    passwd* found = nullptr;
    for (;;) {
        const int rc = user.empty() ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                                    : ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit, so the buffer doubles, from 16384 to 32768 and on,
        // until it holds at least 1 MiB; an ERANGE after that ends as nullopt.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A user who is not in the database can give rc 0 with a null `found`, so both are tested.
        // pw_dir points into `buffer`, so the text is copied out before the buffer goes.
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
        return std::string(found->pw_dir);
    }
}

std::vector<std::string> process_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return args;
}

std::optional<std::string> environment_variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void use_utf8_console() noexcept {}

void binary_standard_input() noexcept {}

std::optional<ProcessUsers> process_users() {
    return ProcessUsers{static_cast<std::uint32_t>(::geteuid()), static_cast<std::uint32_t>(::getuid())};
}

std::optional<ResourceUsage> resource_usage() {
    rusage self{};
    if (::getrusage(RUSAGE_SELF, &self) != 0) return std::nullopt;
    ResourceUsage usage;
    usage.own_cpu_seconds = seconds(self.ru_utime) + seconds(self.ru_stime);
    // macOS counts the peak in bytes, Linux in KiB.
    const double unit = running_os() == Os::macos ? 1.0 : 1024.0;
    // On Linux a ru_maxrss of 51200 gives 51200 * 1024 / 1048576 = 50 MiB; on macOS 52428800 gives
    // the same 50.
    usage.peak_resident_mb = static_cast<double>(self.ru_maxrss) * unit / 1048576.0;
    rusage children{};
    if (::getrusage(RUSAGE_CHILDREN, &children) == 0)
        usage.child_cpu_seconds = seconds(children.ru_utime) + seconds(children.ru_stime);
    return usage;
}

}  // namespace corvane::platform
