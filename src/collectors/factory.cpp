#include "collectors/factory.h"

#include <stdexcept>

#include "collectors/linux.h"
#include "collectors/windows.h"
#include "platform/system.h"

namespace corvane {

std::string system_name() { return platform::system_name(); }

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
