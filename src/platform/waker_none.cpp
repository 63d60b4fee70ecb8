/*
 * With nothing to wait on, construction throws function_not_supported, so the other members are
 * there only for the linker.
 */
#include "platform/waker.h"

#include <system_error>

namespace corvane::platform {

Waker::Waker() { throw std::system_error(std::make_error_code(std::errc::function_not_supported)); }
Waker::~Waker() = default;
void Waker::signal() const noexcept {}
void Waker::drain() const noexcept {}
bool Waker::wait(std::chrono::milliseconds) const { return false; }

}  // namespace corvane::platform
