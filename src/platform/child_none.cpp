/*
 * Starts no process: run_child always throws, while open_in_browser returns 0, its could-not-start
 * value, leaving reap_if_ended nothing to collect.
 */
#include "platform/child.h"

#include <system_error>

namespace corvane::platform {

ChildResult run_child(const std::vector<std::string>&, const ChildOptions&) {
    throw std::system_error(std::make_error_code(std::errc::function_not_supported));
}

long open_in_browser(const std::string&) { return 0; }

void reap_if_ended(long) noexcept {}

}  // namespace corvane::platform
