// Picks the display collector of the running system by the system's own name
// for itself. Only the chosen collector is constructed, so no other platform's
// interfaces are touched.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "collectors/base.h"

namespace corvane {

// The operating system's name for itself: "Linux", "Darwin", "Windows", or
// whatever else uname reports.
std::string system_name();

// A new collector for the running system; std::runtime_error
// "Unsupported platform: {system}" for any other system.
std::unique_ptr<Collector> create_collector();
// The same for a given system name.
std::unique_ptr<Collector> create_collector(std::string_view system);

}  // namespace corvane
