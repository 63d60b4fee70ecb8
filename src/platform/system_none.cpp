/*
 * Answers for a system without the usual services: facts that cannot be had come back empty or as
 * nullopt, and the console and input switches do nothing. Arguments and environment variables are
 * still read, through the standard library alone.
 */
#include "platform/system.h"

#include <cstdlib>

namespace corvane::platform {

std::string system_name() { return ""; }

std::optional<std::string> account_home(const std::string&) { return std::nullopt; }

std::vector<std::string> process_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    // A null entry becomes an empty string, since a std::string must not be built from a null
    // pointer.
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

std::optional<ProcessUsers> process_users() { return std::nullopt; }

std::optional<ResourceUsage> resource_usage() { return std::nullopt; }

}  // namespace corvane::platform
