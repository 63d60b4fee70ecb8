#include "collectors/factory.h"

#include <stdexcept>

#if !defined(_WIN32)
#include <sys/utsname.h>
#endif

#include "collectors/linux.h"
#include "collectors/windows.h"

namespace corvane {

std::string system_name() {
#if defined(_WIN32)
    return "Windows";
#else
    utsname info{};
    if (::uname(&info) != 0) return "";
    return info.sysname;
#endif
}

std::unique_ptr<Collector> create_collector() { return create_collector(system_name()); }

std::unique_ptr<Collector> create_collector(std::string_view system) {
    if (system == "Linux") return std::make_unique<LinuxCollector>();
    // Building the Windows collector touches no system interface; its
    // sources are reached only when it collects.
    if (system == "Windows") return std::make_unique<WindowsCollector>();
    // The macOS collector is not part of this build yet; that system is
    // refused like any other until it is.
    throw std::runtime_error("Unsupported platform: " + std::string(system));
}

}  // namespace corvane
