/*
 * Builds a lasting wake-up on a pipe. Signals pile up as bytes, which wait() leaves in place and
 * drain() removes together, so three signals before a drain count as one. The read end is also
 * what native_handle() gives out, so other poll sets can watch it.
 */
#include "platform/waker.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <system_error>

namespace corvane::platform {

namespace {

int fd(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

// A non-blocking pipe: writing a byte makes the read end readable until the
// bytes are read, and write() is async-signal-safe.
Waker::Waker() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::system_error(errno, std::generic_category());
    for (const int end : fds) {
        ::fcntl(end, F_SETFD, ::fcntl(end, F_GETFD) | FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    read_ = fds[0];
    write_ = fds[1];
}

Waker::~Waker() {
    ::close(fd(read_));
    ::close(fd(write_));
}

void Waker::signal() const noexcept {
    // A signal handler may interrupt code that is about to read errno, so the old value is put
    // back after the write.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fd(write_), &byte, 1);  // a full pipe is set already
    errno = saved;
}

void Waker::drain() const noexcept {
    char bytes[64];
    // On an empty pipe the non-blocking read fails with EAGAIN and ends the loop; a blocking read
    // end would hang here.
    while (::read(fd(read_), bytes, sizeof bytes) > 0) {
    }
}

bool Waker::wait(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int wait_ms = -1;
        if (timeout.count() >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The time left is worked out on each pass, so a retry after EINTR waits only for the
            // rest. A passed deadline clamps to 0, a single look without blocking, because poll()
            // takes a negative value as no limit.
            wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        pollfd entry{fd(read_), POLLIN, 0};
        const int ready = ::poll(&entry, 1, wait_ms);
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) throw std::system_error(errno, std::generic_category());
    }
}

}  // namespace corvane::platform
