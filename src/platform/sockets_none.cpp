/*
 * Socket operations for a system without them: a connection wait throws function_not_supported, a
 * listener wait reports failure as nullopt, and the rest do nothing, with prepare_listener
 * returning no error.
 */
#include "platform/sockets.h"

namespace corvane::platform {

namespace {

[[noreturn]] void unsupported() { throw std::system_error(std::make_error_code(std::errc::function_not_supported)); }

}  // namespace

SocketWait wait_socket(SocketHandle, bool, const Waker&, std::chrono::milliseconds) { unsupported(); }

std::optional<ListenerReady> wait_listener(SocketHandle, const Waker&, const Waker&) { return std::nullopt; }

std::error_code prepare_listener(SocketHandle) noexcept { return {}; }
void keep_from_children(SocketHandle) noexcept {}
void shut_down(SocketHandle) noexcept {}
void close_socket(SocketHandle) noexcept {}

}  // namespace corvane::platform
