/*
 * Accepts nothing: every call sets function_not_supported and returns NO_SOCKET, whatever the
 * listener.
 */
#include "platform/sockets.h"

namespace corvane::platform {

SocketHandle accept_connection(SocketHandle, std::error_code& error) {
    error = std::make_error_code(std::errc::function_not_supported);
    return NO_SOCKET;
}

}  // namespace corvane::platform
