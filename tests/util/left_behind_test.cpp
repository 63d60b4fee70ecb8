// A thread let go is counted, and it finishes on what it owns after
// everything of the code that started it is gone (the sanitizer build sees
// any use of freed memory).
#include "util/left_behind.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace corvane {
namespace {

// What the thread and the test share: the test lets the thread go on, the
// thread says when it has finished.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool go = false;
    bool finished = false;
    long sum = 0;
};

TEST(LeftBehind, CountsTheThreadsItLetsGo) {
    const std::uint64_t before = threads_left_behind();
    std::thread none;
    leave_behind(none);  // nothing to let go
    EXPECT_EQ(threads_left_behind(), before);

    std::thread ended([] {});
    ended.join();
    leave_behind(ended);
    EXPECT_EQ(threads_left_behind(), before);

    auto gate = std::make_shared<Gate>();
    {
        // Memory of the starting scope, freed before the thread goes on.
        auto scratch = std::make_unique<std::vector<long>>(1000, 1);
        std::thread worker([gate, own = *scratch] {
            std::unique_lock lock(gate->mutex);
            gate->changed.wait(lock, [&] { return gate->go; });
            gate->sum = std::accumulate(own.begin(), own.end(), 0L);
            gate->finished = true;
            gate->changed.notify_all();
        });
        leave_behind(worker);
        EXPECT_FALSE(worker.joinable());
        EXPECT_EQ(threads_left_behind(), before + 1);
    }
    {
        std::lock_guard lock(gate->mutex);
        gate->go = true;
    }
    gate->changed.notify_all();
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return gate->finished; });
    EXPECT_EQ(gate->sum, 1000);
    EXPECT_EQ(threads_left_behind(), before + 1);
}

}  // namespace
}  // namespace corvane
