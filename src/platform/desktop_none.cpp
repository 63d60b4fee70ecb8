// The desktop window of a build without a web view library: never available,
// and the reason tells the user what works instead.
#include <stdexcept>

#include "platform/desktop.h"

namespace corvane::desktop {

namespace {

[[noreturn]] void absent() { throw std::logic_error("This build of Corvane has no desktop window"); }

}  // namespace

Availability available() {
#if defined(__linux__)
    return {false,
            "which this build of Corvane does not include: install WebKitGTK for building it (Debian: apt-get "
            "install libwebkit2gtk-4.1-dev) and rebuild Corvane."};
#else
    return {false, "which this build of Corvane does not include."};
#endif
}

WindowId create_window(const WindowOptions&) { absent(); }
void run(const RunOptions&) { absent(); }
std::vector<WindowId> windows() { return {}; }
void destroy_window(WindowId) {}

}  // namespace corvane::desktop
