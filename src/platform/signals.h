// The stop request from outside: Ctrl+C and the system's polite "terminate".
// While a StopSignals lives, those no longer end the process; they set the
// stop flag and its waker, and the program shuts down in order.
#pragma once

#include <memory>

#include "platform/waker.h"

namespace corvane::platform {

class StopSignals {
public:
    // Installs the handlers (one instance at a time); throws
    // std::system_error when they cannot be installed.
    StopSignals();
    // Puts the previous handlers back.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Blocks until a stop has been requested.
    void wait() const;
    bool stopped() const noexcept;
    // Set when a stop arrives; a desktop event loop watches it.
    const Waker& waker() const noexcept;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace corvane::platform
