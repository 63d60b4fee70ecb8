#include "platform/system.h"

namespace corvane::platform {

std::string system_name() { return ""; }

std::optional<std::string> account_home(const std::string&) { return std::nullopt; }

std::optional<ProcessUsers> process_users() { return std::nullopt; }

std::optional<ResourceUsage> resource_usage() { return std::nullopt; }

}  // namespace corvane::platform
