#include "platform/device_events.h"

#include <linux/netlink.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/waker.h"

namespace corvane::platform {

std::intptr_t open_device_event_socket() {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_pid = 0;     // assigned by the kernel
    address.nl_groups = 1;  // the kernel's own uevent broadcasts
    // No receive time-out: the watcher waits in poll() with its waker.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct DatagramWatcher::Shared {
    int socket = -1;
    std::unique_ptr<Waker> stop;  // set by stop(); the thread waits on it with the socket
};

namespace {

void receive_loop(int fd, const Waker& stop, const DatagramWatcher::Handlers& handlers) {
    auto call = [](const auto& handler, auto... args) {
        try {
            if (handler) handler(args...);
        } catch (...) {
            // Handlers only set flags; a failure there must not end the watcher.
        }
    };
    std::vector<char> buffer(65536);
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {static_cast<int>(stop.native_handle()), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;                         // stop()
        if ((fds[0].revents & (POLLIN | POLLERR)) == 0) break;  // the socket hung up or is invalid
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            // The receive buffer overflowed and datagrams were dropped; the
            // socket itself is still good.
            if (errno == ENOBUFS) {
                call(handlers.lost);
                continue;
            }
            break;
        }
        if (n == 0 && (fds[0].revents & POLLHUP) != 0) break;  // the sending side is gone
        call(handlers.datagram, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    call(handlers.ended);
}

}  // namespace

DatagramWatcher::DatagramWatcher() : shared_(std::make_unique<Shared>()) {}

DatagramWatcher::~DatagramWatcher() { stop(); }

bool DatagramWatcher::start(std::intptr_t socket, const char* thread_name, Handlers handlers) {
    const int fd = static_cast<int>(socket);
    if (thread_.joinable()) {
        ::close(fd);
        return false;
    }
    try {
        shared_->stop = std::make_unique<Waker>();
        shared_->socket = fd;
        thread_ = std::thread([fd, stop = shared_->stop.get(), handlers = std::move(handlers)] {
            receive_loop(fd, *stop, handlers);
        });
    } catch (...) {
        shared_->stop.reset();
        shared_->socket = -1;
        ::close(fd);
        return false;
    }
    // Named from here, so the name is in place before start returns.
    pthread_setname_np(thread_.native_handle(), thread_name);
    return true;
}

bool DatagramWatcher::started() const noexcept { return thread_.joinable(); }

void DatagramWatcher::stop() noexcept {
    if (!thread_.joinable()) return;
    shared_->stop->signal();
    thread_.join();
    // Closed only once the thread is gone, so a descriptor can never be
    // reused under a running receive.
    ::close(shared_->socket);
    shared_->socket = -1;
    shared_->stop.reset();
}

}  // namespace corvane::platform
