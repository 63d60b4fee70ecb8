#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/sockets.h"

namespace corvane::platform {

// Without accept4 the flags follow the accept: a child started by another
// thread in between could inherit the socket, which only delays its close.
SocketHandle accept_connection(SocketHandle listener, std::error_code& error) {
    error.clear();
    const int accepted = ::accept(static_cast<int>(listener), nullptr, nullptr);
    if (accepted < 0) {
        error.assign(errno, std::generic_category());
        return NO_SOCKET;
    }
    keep_from_children(accepted);
    ::fcntl(accepted, F_SETFL, ::fcntl(accepted, F_GETFL) | O_NONBLOCK);
    return accepted;
}

}  // namespace corvane::platform
