// The few socket operations the loopback server needs beyond Asio's portable
// ones: waits on a socket together with a waker and a deadline, taking a
// pending connection without blocking, and ending a connection from another
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>

#include "platform/waker.h"

namespace corvane::platform {

// A socket as the system names it (Asio's native_handle()).
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle NO_SOCKET = -1;

enum class SocketWait { ready, woken, timed_out };

// Waits until `socket` can be read (or written, when `for_write`) or has an
// error or hang-up that the next call reports, until `waker` is set, or until
// `timeout` has passed. std::system_error when the wait itself fails.
SocketWait wait_socket(SocketHandle socket, bool for_write, const Waker& waker, std::chrono::milliseconds timeout);

struct ListenerReady {
    bool connection = false;  // the listener has a connection waiting
    bool first = false;       // the first waker is set
    bool second = false;      // the second waker is set
};

// Waits without limit until the listener (skipped when NO_SOCKET) has a
// connection or either waker is set; an interrupted wait reports nothing.
// nullopt when the wait fails.
std::optional<ListenerReady> wait_listener(SocketHandle listener, const Waker& first, const Waker& second);

// Takes one pending connection, non-blocking and not inherited by child
// processes; NO_SOCKET with `error` set when there is none or it failed.
SocketHandle accept_connection(SocketHandle listener, std::error_code& error);

// Prepares a listening socket before it binds: its address may be bound
// again at once after a restart, but never by a second socket while it
// listens. The system's error, or none.
std::error_code prepare_listener(SocketHandle socket) noexcept;

// Keeps a socket from being inherited by child processes.
void keep_from_children(SocketHandle socket) noexcept;

// Ends both directions of a connection, waking any thread waiting on it; the
// socket itself stays open for its owner to close.
void shut_down(SocketHandle socket) noexcept;

void close_socket(SocketHandle socket) noexcept;

}  // namespace corvane::platform
