/*
 * Names threads through pthreads, finds the program's folder through /proc and tunes glibc's heap;
 * with no error box here, standard error always counts as seen.
 */
#include <malloc.h>
#include <pthread.h>

#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/system.h"

namespace corvane::platform {

Os running_os() noexcept { return Os::linux; }

void name_this_thread(const char* name) noexcept {
    // Linux refuses names past 15 bytes instead of cutting them.
    char cut[16] = {};
    // strncpy adds no terminator when it fills all 15 bytes; the zeroed sixteenth ends the string.
    std::strncpy(cut, name, sizeof cut - 1);
    pthread_setname_np(pthread_self(), cut);
}

std::filesystem::path executable_dir() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) return {};
    return exe.parent_path();
}

void release_free_memory() noexcept { malloc_trim(0); }

void map_large_blocks_apart(std::size_t bytes) noexcept {
    static std::once_flag once;
    // Only the first call's size takes effect. Setting the threshold also stops glibc from
    // adjusting it by itself.
    std::call_once(once, [bytes] { mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes)); });
}

bool standard_error_seen() noexcept { return true; }

bool show_error_box(const std::string&, const std::string&) noexcept { return false; }

}  // namespace corvane::platform
