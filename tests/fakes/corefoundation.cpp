// A stand-in CoreFoundation: the run loop and its default mode, handing each
// slice to the stand-in CoreGraphics, which delivers reconfigurations then.
#include <cstdint>

#include "fakes/coregraphics_script.h"

extern "C" {

extern const char corvane_fake_default_mode_name[];

// An exported constant that holds the mode, as the system's does.
extern const void* const kCFRunLoopDefaultMode;
const void* const kCFRunLoopDefaultMode = corvane_fake_default_mode_name;

std::int32_t CFRunLoopRunInMode(const void* mode, double seconds, unsigned char) {
    corvane_fake_cg_run(mode, seconds);
    return 1;
}

}  // extern "C"
