// A stand-in CoreGraphics: the functions the macOS collector looks up, with
// the system's signatures, answering from a script the test sets. Built
// twice, the second time without CGDisplayRotation, for the missing-symbol case.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "fakes/coregraphics_script.h"

namespace {

// Answers display queries from a list the test supplies and delivers a display change when the
// test marks one. A test installs a script, callers then look up displays by id and register
// callbacks, and a marked change waits in a flag until a run-loop slice takes it. One mutex guards
// the script, counters and registrations, so the test and the run loop may use different threads.
// Display modes are heap objects, counted from handing out to release so that a leak shows.
struct Rect {
    double x, y, width, height;
};
struct Mode {
    std::size_t width, height;
    double refresh;
};
using Callback = void (*)(std::uint32_t, std::uint32_t, void*);
struct Registration {
    Callback callback;
    void* context;
};

std::mutex mutex;
std::condition_variable marked;
std::vector<FakeDisplay> displays;
FakeScript script{};
int modes_outstanding = 0;
int wrong_modes = 0;
// A flag rather than a count: several marks made before a slice collapse into one delivery.
bool pending = false;
std::vector<Registration> registrations;

// The caller must hold the mutex and keep it while using the result, which points into `displays`
// and dangles once a new script replaces them.
const FakeDisplay* find(std::uint32_t id) {
    for (const FakeDisplay& display : displays)
        if (display.id == id) return &display;
    return nullptr;
}

// Runs `read` under the lock. An unknown id yields T{}: 0 for the numbers, an all-zero Rect for
// the bounds.
template <class T, class F>
T answer(std::uint32_t id, F read) {
    const std::lock_guard lock(mutex);
    const FakeDisplay* display = find(id);
    return display != nullptr ? read(*display) : T{};
}

}  // namespace

extern "C" {

// The run-loop mode the stand-in CoreFoundation exports.
extern const char corvane_fake_default_mode_name[];
// The extern declaration above gives this const external linkage; without it the name would stay
// private to this library. Modes are compared by this address, not by their text.
const char corvane_fake_default_mode_name[] = "kCFRunLoopDefaultMode";

void corvane_fake_cg_script(const FakeScript* next) {
    const std::lock_guard lock(mutex);
    script = *next;
    displays.assign(next->displays, next->displays + next->count);
    // The displays now live in the vector, and the caller's array may be gone after this call.
    script.displays = nullptr;
    // A mode still held here is forgotten by the count, so releasing it later gives -1.
    // Registrations are not reset: callbacks registered under the previous script stay in force.
    modes_outstanding = 0;
    wrong_modes = 0;
    pending = false;
}

int corvane_fake_cg_modes_outstanding(void) {
    const std::lock_guard lock(mutex);
    return modes_outstanding;
}

int corvane_fake_cg_callbacks_registered(void) {
    const std::lock_guard lock(mutex);
    return static_cast<int>(registrations.size());
}

int corvane_fake_cg_wrong_modes(void) {
    const std::lock_guard lock(mutex);
    return wrong_modes;
}

void corvane_fake_cg_reconfigure(void) {
    {
        const std::lock_guard lock(mutex);
        pending = true;
    }
    marked.notify_all();
}

void corvane_fake_cg_run(const void* mode, double seconds) {
    std::vector<Registration> targets;
    {
        std::unique_lock lock(mutex);
        if (mode != corvane_fake_default_mode_name) ++wrong_modes;
        // The predicate makes a change marked before the wait return at once, and keeps a spurious
        // wake-up from ending the slice early.
        marked.wait_for(lock, std::chrono::duration<double>(seconds), [] { return pending; });
        if (!pending) return;
        pending = false;
        targets = registrations;
    }
    // Works on a copy with the mutex released, since a callback that queries displays or removes
    // itself takes the same non-recursive mutex and would deadlock.
    for (const Registration& target : targets) target.callback(1, 0, target.context);
}

std::int32_t CGGetOnlineDisplayList(std::uint32_t capacity, std::uint32_t* ids, std::uint32_t* count) {
    const std::lock_guard lock(mutex);
    // Without a buffer this is the count query. The count is written even when the scripted error
    // is returned.
    if (ids == nullptr) {
        *count = static_cast<std::uint32_t>(displays.size());
        return script.count_error;
    }
    // A scripted failure leaves both `ids` and `count` untouched.
    if (script.list_error != 0) return script.list_error;
    // Never writes past the buffer: with three displays and a capacity of 2, two ids are written
    // and the count is 2.
    const std::uint32_t written = std::min<std::uint32_t>(capacity, static_cast<std::uint32_t>(displays.size()));
    for (std::uint32_t i = 0; i < written; ++i) ids[i] = displays[i].id;
    *count = written;
    return 0;
}

Rect CGDisplayBounds(std::uint32_t id) {
    return answer<Rect>(id, [](const FakeDisplay& d) { return Rect{d.x, d.y, d.width, d.height}; });
}
std::uint32_t CGDisplayVendorNumber(std::uint32_t id) {
    return answer<std::uint32_t>(id, [](const FakeDisplay& d) { return d.vendor; });
}
std::uint32_t CGDisplayModelNumber(std::uint32_t id) {
    return answer<std::uint32_t>(id, [](const FakeDisplay& d) { return d.model; });
}
std::uint32_t CGDisplaySerialNumber(std::uint32_t id) {
    return answer<std::uint32_t>(id, [](const FakeDisplay& d) { return d.serial; });
}
std::uint32_t CGDisplayMirrorsDisplay(std::uint32_t id) {
    return answer<std::uint32_t>(id, [](const FakeDisplay& d) { return d.mirrors; });
}
std::uint32_t CGDisplayIsBuiltin(std::uint32_t id) {
    return answer<std::uint32_t>(id, [](const FakeDisplay& d) { return d.builtin; });
}
std::uint32_t CGDisplayIsMain(std::uint32_t id) {
    return answer<std::uint32_t>(id, [](const FakeDisplay& d) { return d.main; });
}
std::uint32_t CGDisplayIsActive(std::uint32_t id) {
    return answer<std::uint32_t>(id, [](const FakeDisplay& d) { return d.active; });
}
std::uint32_t CGDisplayIsInMirrorSet(std::uint32_t id) {
    return answer<std::uint32_t>(id, [](const FakeDisplay& d) { return d.in_mirror_set; });
}
#ifndef FAKE_CG_WITHOUT_ROTATION
double CGDisplayRotation(std::uint32_t id) {
    return answer<double>(id, [](const FakeDisplay& d) { return d.rotation; });
}
#endif

// The mode holds copies of the values, so it outlives a change of script. The caller owns it and
// must hand it to CGDisplayModeRelease.
void* CGDisplayCopyDisplayMode(std::uint32_t id) {
    const std::lock_guard lock(mutex);
    const FakeDisplay* display = find(id);
    if (display == nullptr || display->has_mode == 0) return nullptr;
    ++modes_outstanding;
    return new Mode{display->mode_width, display->mode_height, display->refresh};
}
std::size_t CGDisplayModeGetPixelWidth(void* mode) { return static_cast<Mode*>(mode)->width; }
std::size_t CGDisplayModeGetPixelHeight(void* mode) { return static_cast<Mode*>(mode)->height; }
double CGDisplayModeGetRefreshRate(void* mode) { return static_cast<Mode*>(mode)->refresh; }
void CGDisplayModeRelease(void* mode) {
    if (mode == nullptr) return;
    delete static_cast<Mode*>(mode);
    const std::lock_guard lock(mutex);
    --modes_outstanding;
}

std::int32_t CGDisplayRegisterReconfigurationCallback(Callback callback, void* context) {
    const std::lock_guard lock(mutex);
    if (script.register_error != 0) return script.register_error;
    registrations.push_back({callback, context});
    return 0;
}

std::int32_t CGDisplayRemoveReconfigurationCallback(Callback callback, void* context) {
    const std::lock_guard lock(mutex);
    // Callback and context must both match. One entry goes per call, so a pair registered twice
    // needs two removals.
    const auto match = std::find_if(registrations.begin(), registrations.end(), [&](const Registration& r) {
        return r.callback == callback && r.context == context;
    });
    if (match == registrations.end()) return 1001;
    registrations.erase(match);
    return 0;
}

}  // extern "C"
