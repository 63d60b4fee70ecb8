#include <sys/socket.h>

#include <cerrno>

#include "platform/sockets.h"

namespace corvane::platform {

// Flags set atomically with the accept, so no child started by another thread
// can inherit the socket.
SocketHandle accept_connection(SocketHandle listener, std::error_code& error) {
    error.clear();
    const int accepted = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0) {
        error.assign(errno, std::generic_category());
        return NO_SOCKET;
    }
    return accepted;
}

}  // namespace corvane::platform
