// Outside Windows there is no Windows library loader: every library is
// unavailable, so the Windows collector and probes fail like a system without
// the library would.
#include "collectors/windows_library.h"
#include "util/errors.h"

namespace corvane {

WindowsLibrary::WindowsLibrary(std::string_view /*name*/) { throw TelemetryUnavailable(WINDOWS_APIS_UNAVAILABLE); }

void* WindowsLibrary::symbol(const char* /*name*/) const { throw TelemetryUnavailable(WINDOWS_APIS_UNAVAILABLE); }

void WindowsLibrary::restore_last_error() noexcept {}

void WindowsLibrary::save_last_error() noexcept {}

}  // namespace corvane
