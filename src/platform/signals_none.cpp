/*
 * Fills in the stop request for a system without one: construction throws function_not_supported,
 * so no instance comes to exist and the other members only satisfy the linker.
 */
#include "platform/signals.h"

#include <exception>
#include <system_error>

namespace corvane::platform {

struct StopSignals::Saved {};

StopSignals::StopSignals() { throw std::system_error(std::make_error_code(std::errc::function_not_supported)); }
StopSignals::~StopSignals() = default;
void StopSignals::wait() const {}
bool StopSignals::stopped() const noexcept { return true; }
const Waker& StopSignals::waker() const noexcept { std::terminate(); }

}  // namespace corvane::platform
