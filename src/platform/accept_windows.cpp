#include <winsock2.h>
#include <windows.h>

#include "platform/sockets.h"
#include "platform/win32.h"

namespace corvane::platform {

// Winsock's accepted socket takes the listener's non-blocking mode; it is set
// again so that nothing depends on that.
SocketHandle accept_connection(SocketHandle listener, std::error_code& error) {
    error.clear();
    const SOCKET accepted = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (accepted == INVALID_SOCKET) {
        error = win32::errno_code(WSAGetLastError());
        return NO_SOCKET;
    }
    keep_from_children(static_cast<SocketHandle>(accepted));
    u_long non_blocking = 1;
    ioctlsocket(accepted, FIONBIO, &non_blocking);
    return static_cast<SocketHandle>(accepted);
}

}  // namespace corvane::platform
