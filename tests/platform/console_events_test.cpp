// Console control events on Windows: Ctrl+C, Ctrl+Break and closing the
// console each set the stop flag, so the run shuts down in order. The events
// are delivered as the console does it: a thread of their own starts in the
// system's dispatcher, kernelbase's CtrlRoutine, which calls the registered
// handlers newest first. (Wine's GenerateConsoleCtrlEvent sends only Ctrl+C,
// and nothing there closes a console, so the dispatcher is called directly.)
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "collectors/windows_library.h"
#include "platform/system.h"

namespace corvane::platform {
namespace {

constexpr std::uint32_t CTRL_C = 0, CTRL_BREAK = 1, CTRL_CLOSE = 2;
constexpr std::uint32_t WAIT_TIMEOUT_CODE = 258, INFINITE_WAIT = 0xffffffffu;

using Handler = int (*)(std::uint32_t);

// The handler in force before the run's: it takes every event and counts it.
std::atomic<int> previous_calls{0};
int previous_handler(std::uint32_t /*event*/) {
    ++previous_calls;
    return 1;
}

class Console {
public:
    Console() : kernel32_("kernel32") {
        set_handler_ = kernel32_.bind<int(Handler, int)>("SetConsoleCtrlHandler");
        const auto module = kernel32_.bind<void*(const char16_t*)>("GetModuleHandleW");
        const auto address = kernel32_.bind<void*(void*, const char*)>("GetProcAddress");
        dispatcher_ = address(module(u"kernelbase.dll"), "CtrlRoutine");
        create_thread_ = kernel32_.bind<void*(void*, std::size_t, void*, void*, std::uint32_t, std::uint32_t*)>(
            "CreateThread");
        wait_ = kernel32_.bind<std::uint32_t(void*, std::uint32_t)>("WaitForSingleObject");
        close_ = kernel32_.bind<int(void*)>("CloseHandle");
    }

    bool has_dispatcher() const { return dispatcher_ != nullptr; }
    bool set_handler(Handler handler, bool add) const { return set_handler_(handler, add ? 1 : 0) != 0; }

    // Starts the dispatcher for `event` on a new thread; its handle.
    void* deliver(std::uint32_t event) const {
        void* thread = create_thread_(nullptr, 0, dispatcher_, reinterpret_cast<void*>(std::uintptr_t{event}), 0,
                                      nullptr);
        EXPECT_NE(thread, nullptr);
        return thread;
    }
    // Whether the dispatcher's thread ended within `ms`.
    bool ended(void* thread, std::uint32_t ms) const { return wait_(thread, ms) != WAIT_TIMEOUT_CODE; }
    void release(void* thread) const {
        wait_(thread, INFINITE_WAIT);
        close_(thread);
    }

private:
    WindowsLibrary kernel32_;
    std::function<int(Handler, int)> set_handler_;
    void* dispatcher_ = nullptr;
    std::function<void*(void*, std::size_t, void*, void*, std::uint32_t, std::uint32_t*)> create_thread_;
    std::function<std::uint32_t(void*, std::uint32_t)> wait_;
    std::function<int(void*)> close_;
};

bool waker_set(const Waker& waker) { return waker.wait(std::chrono::milliseconds(0)); }

class ConsoleEvents : public ::testing::Test {
protected:
    void SetUp() override {
        if (running_os() != Os::windows) GTEST_SKIP() << "console control events are Windows'";
        console_.emplace();
        if (!console_->has_dispatcher()) GTEST_SKIP() << "this system's kernelbase exports no CtrlRoutine";
        previous_calls = 0;
        ASSERT_TRUE(console_->set_handler(previous_handler, true));
    }
    void TearDown() override {
        if (console_ && console_->has_dispatcher()) console_->set_handler(previous_handler, false);
    }
    std::optional<Console> console_;
};

TEST_F(ConsoleEvents, CtrlCAndCtrlBreakSetTheStopFlagAndTheHandlerReturnsAtOnce) {
    for (const std::uint32_t event : {CTRL_C, CTRL_BREAK}) {
        SCOPED_TRACE(event);
        {
            StopSignals signals;
            EXPECT_FALSE(signals.stopped());
            void* thread = console_->deliver(event);
            EXPECT_TRUE(console_->ended(thread, 5000));  // taken: nothing waits on the run
            console_->release(thread);
            EXPECT_TRUE(signals.stopped());
            EXPECT_TRUE(waker_set(signals.waker()));
            signals.wait();  // returns at once
            EXPECT_EQ(previous_calls, 0);  // the run's handler took it
        }
        // The previous handler is back in force.
        void* thread = console_->deliver(event);
        console_->release(thread);
        EXPECT_EQ(previous_calls, 1);
        previous_calls = 0;
    }
}

TEST_F(ConsoleEvents, ClosingTheConsoleSetsTheStopFlagAndHoldsOnForTheShutdown) {
    const auto started = std::chrono::steady_clock::now();
    std::optional<StopSignals> signals(std::in_place);
    void* thread = console_->deliver(CTRL_CLOSE);
    signals->wait();
    EXPECT_TRUE(signals->stopped());
    // The handler does not return while the run shuts down: its return
    // would let the system end the process before the run has.
    EXPECT_FALSE(console_->ended(thread, 300));
    // Ending the watch does not wait for the held handler.
    const auto ending = std::chrono::steady_clock::now();
    signals.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(1));
    // The hold gives up before the system's 5 seconds would run out.
    EXPECT_TRUE(console_->ended(thread, 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5000));
    console_->release(thread);
    EXPECT_EQ(previous_calls, 0);
}

}  // namespace
}  // namespace corvane::platform
