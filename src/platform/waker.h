// A waker: something one thread (or a signal handler) sets and another's wait
// notices. Once signalled it stays set, so every wait that includes it ends,
// now and later, until it is drained.
#pragma once

#include <chrono>
#include <cstdint>

namespace corvane::platform {

class Waker {
public:
    // Throws std::system_error when the system has none to give.
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    // Sets the waker. Safe from any thread and inside a signal handler.
    void signal() const noexcept;
    // Clears it.
    void drain() const noexcept;
    // Waits until it is set or `timeout` has passed (a negative timeout
    // waits without limit); true when it is set. Does not clear it.
    bool wait(std::chrono::milliseconds timeout) const;

    // What a system event loop watches (a descriptor or a handle); only
    // other platform code looks at it.
    std::intptr_t native_handle() const noexcept { return read_; }

private:
    std::intptr_t read_ = -1;
    std::intptr_t write_ = -1;
};

}  // namespace corvane::platform
