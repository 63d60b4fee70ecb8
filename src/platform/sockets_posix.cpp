/*
 * Waits on sockets and wakers together through poll(), and prepares, shuts down and closes
 * descriptors. Both waits put the wakers' read ends in the same poll set as the socket, so a
 * signal from another thread ends them. Neither drains a waker; it stays set for the caller to
 * clear.
 */
#include "platform/sockets.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace corvane::platform {

namespace {

using Clock = std::chrono::steady_clock;

int fd(SocketHandle handle) { return static_cast<int>(handle); }

}  // namespace

SocketWait wait_socket(SocketHandle socket, bool for_write, const Waker& waker, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Rounding up turns a remainder of 0.4 ms into a 1 ms poll instead of an early timeout.
        // The deadline is fixed, so retries after EINTR do not lengthen the wait. A timeout of
        // zero or less returns timed_out without polling.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return SocketWait::timed_out;
        const short events = for_write ? POLLOUT : POLLIN;
        pollfd fds[2] = {{fd(socket), events, 0}, {fd(waker.native_handle()), POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category());
        }
        // The waker is looked at first, so it wins when both are set. When poll() ran out of time
        // neither is, and the loop returns to the deadline check.
        if (fds[1].revents != 0) return SocketWait::woken;
        if (fds[0].revents != 0) return SocketWait::ready;
    }
}

std::optional<ListenerReady> wait_listener(SocketHandle listener, const Waker& first, const Waker& second) {
    // poll() skips a negative descriptor and leaves its revents at 0, so NO_SOCKET (-1) needs no
    // case of its own.
    pollfd fds[3] = {{fd(listener), POLLIN, 0},
                     {fd(first.native_handle()), POLLIN, 0},
                     {fd(second.native_handle()), POLLIN, 0}};
    const int ready = ::poll(fds, 3, -1);
    if (ready < 0) {
        if (errno == EINTR) return ListenerReady{};
        return std::nullopt;
    }
    return ListenerReady{fds[0].revents != 0, fds[1].revents != 0, fds[2].revents != 0};
}

// SO_REUSEADDR lets a restart bind while old connections wait out TIME_WAIT;
// a second listener on the address is still refused.
std::error_code prepare_listener(SocketHandle socket) noexcept {
    const int on = 1;
    if (::setsockopt(fd(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return {errno, std::generic_category()};
    return {};
}

void keep_from_children(SocketHandle socket) noexcept {
    ::fcntl(fd(socket), F_SETFD, ::fcntl(fd(socket), F_GETFD) | FD_CLOEXEC);
}

void shut_down(SocketHandle socket) noexcept { ::shutdown(fd(socket), SHUT_RDWR); }

void close_socket(SocketHandle socket) noexcept { ::close(fd(socket)); }

}  // namespace corvane::platform
