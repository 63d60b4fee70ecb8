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
// after the event; the handler holds on for the ordered shutdown until just
// before that.
constexpr DWORD CLOSE_HOLD_MS = 4500;

// Console control handlers run on a thread of their own, so a mutex may
// guard what they reach: the stop flag's waker and the event that says the
// shutdown has finished.
std::mutex handler_mutex;
std::atomic<bool> stop_requested{false};
const Waker* stop_waker = nullptr;
HANDLE finished = nullptr;

BOOL WINAPI on_control_event(DWORD event) {
    HANDLE wait_for = nullptr;
    {
        std::lock_guard lock(handler_mutex);
        if (stop_waker == nullptr) return FALSE;  // not ours any more: the next handler decides
        stop_requested = true;
        stop_waker->signal();
        if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
            DuplicateHandle(GetCurrentProcess(), finished, GetCurrentProcess(), &wait_for, SYNCHRONIZE, FALSE, 0);
    }
    if (wait_for != nullptr) {
        WaitForSingleObject(wait_for, CLOSE_HOLD_MS);
        CloseHandle(wait_for);
    }
    return TRUE;
}

}  // namespace

struct StopSignals::Saved {
    Waker waker;
};

StopSignals::StopSignals() : saved_(std::make_unique<Saved>()) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) throw std::system_error(win32::last_error(), "Cannot watch for Ctrl+C");
    {
        std::lock_guard lock(handler_mutex);
        stop_requested = false;
        stop_waker = &saved_->waker;
        finished = event;
    }
    if (!SetConsoleCtrlHandler(on_control_event, TRUE)) {
        const std::error_code error = win32::last_error();
        std::lock_guard lock(handler_mutex);
        stop_waker = nullptr;
        finished = nullptr;
        CloseHandle(event);
        throw std::system_error(error, "Cannot watch for Ctrl+C");
    }
}

// Removing the handler puts the previous ones back in force; a handler
// still holding a close event is released, and the process then ends.
StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(on_control_event, FALSE);
    std::lock_guard lock(handler_mutex);
    SetEvent(finished);
    CloseHandle(finished);
    finished = nullptr;
    stop_waker = nullptr;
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
