#include "platform/system.h"

namespace corvane::platform {

std::string system_name() { return "Windows"; }

// Windows keeps no account database of home folders; the environment
// (USERPROFILE) is where they are found.
std::optional<std::string> account_home(const std::string&) { return std::nullopt; }

// Windows has security identifiers, not numeric user ids.
std::optional<ProcessUsers> process_users() { return std::nullopt; }

// Not measured on Windows yet.
std::optional<ResourceUsage> resource_usage() { return std::nullopt; }

}  // namespace corvane::platform
