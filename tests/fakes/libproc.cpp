// A stand-in libproc: proc_listallpids and proc_name answering from a
// script, recording the buffer sizes asked for. Built a second time without
// proc_name, for the missing-function case.
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/mac_probe_script.h"

namespace {

// Answers process listings and name lookups from a script, and records the byte size of each
// listing call so a test can check how the caller grew its buffer. The listed identifiers are held
// apart from the processes, so a listing can contain one that the name lookup then fails to find.
// One mutex guards all of this state.
struct Process {
    std::int32_t pid;
    std::string name;
    std::int32_t error;
    std::int32_t length_override;
};

std::mutex mutex;
std::vector<Process> processes;
std::vector<std::int32_t> listed;
std::vector<std::int32_t> sizes;
std::int32_t reported_count = 0;
std::uint32_t full_calls = 0;

}  // namespace

extern "C" {

void corvane_fake_proc_script(const FakeProcessScript* script) {
    const std::lock_guard lock(mutex);
    processes.clear();
    for (std::uint32_t i = 0; i < script->count; ++i) {
        const FakeProcess& p = script->processes[i];
        // A null name becomes empty, because a std::string cannot be built from null.
        processes.push_back({p.pid, p.name != nullptr ? p.name : "", p.error, p.length_override});
    }
    listed.clear();
    if (script->listed != nullptr) {
        listed.assign(script->listed, script->listed + script->listed_count);
    } else {
        // Relies on `processes` having been filled above.
        for (const Process& p : processes) listed.push_back(p.pid);
    }
    reported_count = script->reported_count;
    full_calls = script->full_calls;
    sizes.clear();
}

std::uint32_t corvane_fake_proc_sizes(std::int32_t* out, std::uint32_t capacity) {
    const std::lock_guard lock(mutex);
    for (std::uint32_t i = 0; i < capacity && i < sizes.size(); ++i) out[i] = sizes[i];
    // Returns the full number recorded, even when `capacity` let fewer be copied.
    return static_cast<std::uint32_t>(sizes.size());
}

std::int32_t proc_listallpids(void* buffer, std::int32_t bytes) {
    const std::lock_guard lock(mutex);
    // Recorded before the null check, so count queries appear among the sizes too.
    sizes.push_back(bytes);
    if (buffer == nullptr) return reported_count;
    auto* ids = static_cast<std::int32_t*>(buffer);
    const std::size_t capacity = static_cast<std::size_t>(bytes) / sizeof(std::int32_t);
    if (full_calls > 0) {
        --full_calls;
        // Repeats the list to fill the buffer: 10 and 20 in 16 bytes give 10, 20, 10, 20 and the
        // answer 4, which looks like a list cut short.
        for (std::size_t i = 0; i < capacity; ++i) ids[i] = listed.empty() ? 1 : listed[i % listed.size()];
        return static_cast<std::int32_t>(capacity);
    }
    const std::size_t written = std::min(capacity, listed.size());
    for (std::size_t i = 0; i < written; ++i) ids[i] = listed[i];
    return static_cast<std::int32_t>(written);
}

#ifndef FAKE_LIBPROC_WITHOUT_NAME
std::int32_t proc_name(std::int32_t pid, void* buffer, std::uint32_t bytes) {
    const std::lock_guard lock(mutex);
    for (const Process& p : processes) {
        if (p.pid != pid) continue;
        if (p.error != 0) {
            errno = p.error;
            return 0;
        }
        const std::size_t length = std::min<std::size_t>(p.name.size(), bytes);
        std::memcpy(buffer, p.name.data(), length);
        // The override changes only the returned length, not the bytes copied. No terminating null
        // is written.
        return p.length_override != 0 ? p.length_override : static_cast<std::int32_t>(length);
    }
    errno = ESRCH;
    return 0;
}
#endif

}  // extern "C"
