#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/sockets.h"
#include "platform/win32.h"

namespace corvane::platform {

namespace {

using Clock = std::chrono::steady_clock;

SOCKET sock(SocketHandle handle) { return static_cast<SOCKET>(handle); }

// A socket shut down by this process does not end a WSAPoll that another
// thread has in progress on it, so shut_down wakes the waiting thread itself:
// each waiting thread has a waker of its own, found here by the socket it
// waits on. A shut-down socket that nobody waits on yet is remembered, and
// its next wait returns at once (the read then reports the end); a stale
// mark only costs one more look at a socket.
std::mutex registry_mutex;
std::map<SOCKET, const Waker*> waiting;  // guarded by registry_mutex
std::set<SOCKET> shut;                   // guarded by registry_mutex

const Waker& thread_waker() {
    thread_local const std::unique_ptr<Waker> own = std::make_unique<Waker>();
    return *own;
}

class Registration {
public:
    Registration(SOCKET socket, const Waker& waker) : socket_(socket) {
        std::lock_guard lock(registry_mutex);
        already_shut_ = shut.erase(socket) > 0;
        if (!already_shut_) waiting[socket] = &waker;
    }
    ~Registration() {
        if (already_shut_) return;
        std::lock_guard lock(registry_mutex);
        waiting.erase(socket_);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    bool already_shut() const { return already_shut_; }

private:
    SOCKET socket_;
    bool already_shut_ = false;
};

}  // namespace

SocketWait wait_socket(SocketHandle socket, bool for_write, const Waker& waker, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const Waker& own = thread_waker();
    own.drain();  // before registering, so a shut_down from now on is seen
    const Registration registration(sock(socket), own);
    if (registration.already_shut()) return SocketWait::ready;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return SocketWait::timed_out;
        // WSAPoll refuses event bits it does not know (POLLPRI among them);
        // errors and hang-ups are reported without being asked for.
        const SHORT events = for_write ? POLLWRNORM : POLLRDNORM;
        WSAPOLLFD fds[3] = {{sock(socket), events, 0},
                            {sock(waker.native_handle()), POLLRDNORM, 0},
                            {sock(own.native_handle()), POLLRDNORM, 0}};
        const int ready = WSAPoll(fds, 3, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0) {
            const int error = WSAGetLastError();
            if (error == WSAEINTR) continue;
            throw std::system_error(win32::errno_code(error));
        }
        if (fds[1].revents != 0) return SocketWait::woken;
        if (fds[0].revents != 0 || fds[2].revents != 0) return SocketWait::ready;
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

void shut_down(SocketHandle socket) noexcept {
    shutdown(sock(socket), SD_BOTH);
    try {
        std::lock_guard lock(registry_mutex);
        if (const auto it = waiting.find(sock(socket)); it != waiting.end()) {
            it->second->signal();
        } else {
            shut.insert(sock(socket));
        }
    } catch (...) {
        // No memory for the mark: the waiter sees the end at its deadline.
    }
}

void close_socket(SocketHandle socket) noexcept {
    {
        std::lock_guard lock(registry_mutex);
        shut.erase(sock(socket));
    }
    closesocket(sock(socket));
}

}  // namespace corvane::platform
