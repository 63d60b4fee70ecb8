/*
 * Translates the running_os() value into a string literal's view; Os::other leaves the switch and
 * gives an empty one.
 */
#include "platform/system.h"

namespace corvane::platform {

std::string_view platform_name() noexcept {
    switch (running_os()) {
    case Os::linux:
        return "linux";
    case Os::macos:
        return "darwin";
    case Os::windows:
        return "win32";
    case Os::other:
        break;
    }
    return {};
}

}  // namespace corvane::platform
