// The kernel's device-event broadcasts (Linux uevents over netlink) and a
// thread that receives datagrams from such a socket. Elsewhere there is no
// such socket and nothing starts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

namespace corvane::platform {

// A datagram socket subscribed to the kernel's device events; -1 when the
// system has none or refuses it.
std::intptr_t open_device_event_socket();

class DatagramWatcher {
public:
    struct Handlers {
        std::function<void(std::string_view datagram)> datagram;
        // The system dropped datagrams (its receive buffer overflowed).
        std::function<void()> lost;
        // The loop has ended: stopped, or the socket failed or hung up.
        std::function<void()> ended;
    };

    DatagramWatcher();
    ~DatagramWatcher();
    DatagramWatcher(const DatagramWatcher&) = delete;
    DatagramWatcher& operator=(const DatagramWatcher&) = delete;

    // Takes `socket` (closed when the watcher is stopped, or at once when it
    // cannot start) and receives on a thread named `thread_name` (named
    // before this returns). False when the thread cannot be started or a
    // previous one has not been stopped.
    bool start(std::intptr_t socket, const char* thread_name, Handlers handlers);
    // Whether a thread has been started and not yet stopped (it may have
    // ended by itself).
    bool started() const noexcept;
    // Wakes the thread, joins it and closes the socket; nothing when none runs.
    void stop() noexcept;

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace corvane::platform
