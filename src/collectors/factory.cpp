#include "collectors/factory.h"

#include <stdexcept>

#include "collectors/linux.h"
#include "collectors/macos.h"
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
    // Likewise the macOS collector: CoreGraphics is opened on first use.
    if (system == "Darwin") return std::make_unique<MacOSCollector>();
    throw std::runtime_error("Unsupported platform: " + std::string(system));
}

}  // namespace corvane
