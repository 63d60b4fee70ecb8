/*
 * Turns SIGINT and SIGTERM into a flag and a waker signal. The constructor publishes its waker
 * through a global before it installs the handler, which sets the flag and then signals. The
 * destructor puts the old handlers back before it clears that pointer and the waker is freed.
 */
#include "platform/signals.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace corvane::platform {

namespace {

// The handler can reach only globals; it records the stop and wakes.
std::atomic<bool> stop_requested{false};
std::atomic<const Waker*> stop_waker{nullptr};

void on_stop_signal(int) {
    stop_requested = true;
    if (const Waker* waker = stop_waker.load()) waker->signal();
}

}  // namespace

struct StopSignals::Saved {
    Waker waker;
    struct sigaction previous_int {};
    struct sigaction previous_term {};
};

StopSignals::StopSignals() : saved_(std::make_unique<Saved>()) {
    stop_requested = false;
    stop_waker = &saved_->waker;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGINT, &action, &saved_->previous_int) != 0 ||
        sigaction(SIGTERM, &action, &saved_->previous_term) != 0) {
        // errno is saved first, because the sigaction call that puts SIGINT back may overwrite it.
        const int error = errno;
        sigaction(SIGINT, &saved_->previous_int, nullptr);
        stop_waker = nullptr;
        throw std::system_error(error, std::generic_category(), "Cannot watch for Ctrl+C");
    }
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &saved_->previous_int, nullptr);
    sigaction(SIGTERM, &saved_->previous_term, nullptr);
    stop_waker = nullptr;
}

void StopSignals::wait() const {
    // The flag is tested first, so a stop that came before this call returns at once. Draining
    // before the retest loses no stop, because the handler sets the flag before it signals.
    while (!stop_requested) {
        saved_->waker.wait(std::chrono::milliseconds(-1));
        saved_->waker.drain();
    }
}

bool StopSignals::stopped() const noexcept { return stop_requested; }

const Waker& StopSignals::waker() const noexcept { return saved_->waker; }

}  // namespace corvane::platform
