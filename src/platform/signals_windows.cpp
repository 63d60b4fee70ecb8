#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>

#include "platform/signals.h"
#include "platform/win32.h"

namespace corvane::platform {

namespace {

// Closing the console window (and logging off or shutting down) ends the
// process as soon as the handler returns, and at the latest about 5 seconds
// after the event. The handler therefore does not return: it holds on while
// the main thread shuts down in order and ends the process with its own exit
// status, and gives up just before the system would.
constexpr DWORD CLOSE_HOLD_MS = 4500;

// Console control handlers run on a thread of their own, so a mutex guards
// what they reach: the stop flag's waker, and whether a handler is holding.
std::mutex handler_mutex;
std::atomic<bool> stop_requested{false};
const Waker* stop_waker = nullptr;
bool holding = false;

bool ends_the_process(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI on_control_event(DWORD event) {
    {
        std::lock_guard lock(handler_mutex);
        if (stop_waker == nullptr) return FALSE;  // not ours any more: the next handler decides
        stop_requested = true;
        stop_waker->signal();
        if (!ends_the_process(event)) return TRUE;  // Ctrl+C, Ctrl+Break: the run goes on to its end
        holding = true;
    }
    Sleep(CLOSE_HOLD_MS);
    std::lock_guard lock(handler_mutex);
    holding = false;
    return TRUE;
}

}  // namespace

struct StopSignals::Saved {
    Waker waker;
};

StopSignals::StopSignals() : saved_(std::make_unique<Saved>()) {
    {
        std::lock_guard lock(handler_mutex);
        stop_requested = false;
        stop_waker = &saved_->waker;
    }
    if (!SetConsoleCtrlHandler(on_control_event, TRUE)) {
        const std::error_code error = win32::last_error();
        std::lock_guard lock(handler_mutex);
        stop_waker = nullptr;
        throw std::system_error(error, "Cannot watch for Ctrl+C");
    }
}

// Removing the handler puts the previous ones back in force. While a handler
// holds a close event, the system keeps its handler list locked until that
// handler returns, so taking ours out would wait for the hold to run out:
// it stays in the list, answering no more events, until the process ends.
StopSignals::~StopSignals() {
    bool held = false;
    {
        std::lock_guard lock(handler_mutex);
        stop_waker = nullptr;
        held = holding;
    }
    if (!held) SetConsoleCtrlHandler(on_control_event, FALSE);
}

void StopSignals::wait() const {
    while (!stop_requested) {
        saved_->waker.wait(std::chrono::milliseconds(-1));
        saved_->waker.drain();
    }
}

bool StopSignals::stopped() const noexcept { return stop_requested; }

const Waker& StopSignals::waker() const noexcept { return saved_->waker; }

}  // namespace corvane::platform
