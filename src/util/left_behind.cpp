/*
 * Detaches joinable threads and counts them in one process-wide atomic; relaxed order is enough
 * because the count publishes no other data.
 */
#include "util/left_behind.h"

#include <atomic>

namespace corvane {

namespace {

std::atomic<std::uint64_t> left_behind_count{0};

}  // namespace

void leave_behind(std::thread& thread) noexcept {
    if (!thread.joinable()) return;
    thread.detach();
    left_behind_count.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t threads_left_behind() noexcept { return left_behind_count.load(std::memory_order_relaxed); }

}  // namespace corvane
