#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <climits>

#include "platform/sockets.h"
#include "platform/win32.h"

namespace corvane::platform {

namespace {

using Clock = std::chrono::steady_clock;

SOCKET sock(SocketHandle handle) { return static_cast<SOCKET>(handle); }

}  // namespace

SocketWait wait_socket(SocketHandle socket, bool for_write, const Waker& waker, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return SocketWait::timed_out;
        // WSAPoll refuses event bits it does not know (POLLPRI among them);
        // errors and hang-ups are reported without being asked for.
        const SHORT events = for_write ? POLLWRNORM : POLLRDNORM;
        WSAPOLLFD fds[2] = {{sock(socket), events, 0}, {sock(waker.native_handle()), POLLRDNORM, 0}};
        const int ready = WSAPoll(fds, 2, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0) {
            const int error = WSAGetLastError();
            if (error == WSAEINTR) continue;
            throw std::system_error(win32::errno_code(error));
        }
        if (fds[1].revents != 0) return SocketWait::woken;
        if (fds[0].revents != 0) return SocketWait::ready;
    }
}

std::optional<ListenerReady> wait_listener(SocketHandle listener, const Waker& first, const Waker& second) {
    // A skipped listener is left out of the set rather than passed as -1.
    WSAPOLLFD fds[3] = {{sock(first.native_handle()), POLLRDNORM, 0},
                        {sock(second.native_handle()), POLLRDNORM, 0},
                        {sock(listener), POLLRDNORM, 0}};
    const ULONG count = listener == NO_SOCKET ? 2 : 3;
    const int ready = WSAPoll(fds, count, -1);
    if (ready < 0) {
        if (WSAGetLastError() == WSAEINTR) return ListenerReady{};
        return std::nullopt;
    }
    return ListenerReady{count == 3 && fds[2].revents != 0, fds[0].revents != 0, fds[1].revents != 0};
}

// SO_REUSEADDR on Windows would let another socket bind the same port and
// take connections meant for this one; exclusive use shuts that out.
std::error_code prepare_listener(SocketHandle socket) noexcept {
    const BOOL on = TRUE;
    if (setsockopt(sock(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) != 0)
        return win32::errno_code(WSAGetLastError());
    return {};
}

void keep_from_children(SocketHandle socket) noexcept {
    SetHandleInformation(reinterpret_cast<HANDLE>(sock(socket)), HANDLE_FLAG_INHERIT, 0);
}

void shut_down(SocketHandle socket) noexcept { shutdown(sock(socket), SD_BOTH); }

void close_socket(SocketHandle socket) noexcept { closesocket(sock(socket)); }

}  // namespace corvane::platform
