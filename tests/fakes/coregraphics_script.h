// The scripted answers of the stand-in CoreGraphics library (fakes/
// coregraphics.cpp), shared by the library and the tests that drive it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct FakeDisplay {
    std::uint32_t id;
    std::uint32_t vendor, model, serial;
    std::uint32_t mirrors;  // the id of the display mirrored, 0 for none
    std::uint32_t builtin, main, active, in_mirror_set;
    double x, y, width, height;
    double rotation;
    int has_mode;
    std::size_t mode_width, mode_height;
    double refresh;
};

struct FakeScript {
    const FakeDisplay* displays;
    std::uint32_t count;
    std::int32_t count_error;     // answer of the call that asks for the count
    std::int32_t list_error;      // answer of the call that fills the list
    std::int32_t register_error;  // answer of CGDisplayRegisterReconfigurationCallback
};

// Replaces the script (the displays are copied) and clears the counters.
void corvane_fake_cg_script(const FakeScript* script);
// Display modes handed out and not yet released.
int corvane_fake_cg_modes_outstanding(void);
// Callbacks registered and not yet removed.
int corvane_fake_cg_callbacks_registered(void);
// Run-loop calls made with a mode other than kCFRunLoopDefaultMode.
int corvane_fake_cg_wrong_modes(void);
// Marks a reconfiguration; the next run-loop slice delivers it.
void corvane_fake_cg_reconfigure(void);
// What the stand-in run loop calls: waits up to `seconds` for a marked
// reconfiguration and delivers it to every registered callback.
void corvane_fake_cg_run(const void* mode, double seconds);
}
