// The stand-in macOS libraries and programs (tests/fakes, and the scripts
// in tests/fixtures/collectors/macos) as the macOS tests drive them: where
// they are, the CoreGraphics script controls, and a desk of four displays.
#pragma once

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "collectors/macos.h"
#include "fakes/coregraphics_script.h"
#include "platform/library.h"
#include "support/paths.h"

namespace corvane::test::mac {

namespace fs = std::filesystem;

inline std::string fake_library(const char* name) { return (test::binary_dir() / "fakes" / name).string(); }

inline const fs::path FIXTURES = test::source_dir() / "tests/fixtures/collectors/macos";

// Each command runs /bin/sh with the script as its argument, so the scripts need no execute
// permission, and passes the scenario folder as the script's first parameter.
inline MacOSCollector::Sources sources(const std::string& scenario) {
    MacOSCollector::Sources s;
    s.ioreg = {"/bin/sh", (FIXTURES / "ioreg.sh").string(), (FIXTURES / scenario).string()};
    s.system_profiler = {"/bin/sh", (FIXTURES / "system_profiler.sh").string(), (FIXTURES / scenario).string()};
    // This must be the same file that Controls opens: the loader then hands both the one loaded
    // copy, and what a test scripts is what the collector reads.
    s.core_graphics = fake_library("libcorvane_fake_coregraphics.so");
    s.core_foundation = fake_library("libcorvane_fake_corefoundation.so");
    return s;
}

// The stand-in library's controls, reached the way the collector reaches
// its functions; the test's handle keeps the scripted state loaded.
struct Controls {
    // The function pointers below point into this library, so they may be called only while this
    // handle keeps it loaded.
    std::shared_ptr<platform::SharedLibrary> library;
    void (*script)(const FakeScript*);
    int (*modes_outstanding)();
    int (*callbacks_registered)();
    int (*wrong_modes)();
    void (*reconfigure)();

    // Throws when the library or one of the five symbols cannot be found, so a finished object has
    // no unset pointer.
    Controls() {
        std::string error;
        library = platform::SharedLibrary::open(fake_library("libcorvane_fake_coregraphics.so"), &error);
        if (!library) throw std::runtime_error(error);
        bind(script, "corvane_fake_cg_script");
        bind(modes_outstanding, "corvane_fake_cg_modes_outstanding");
        bind(callbacks_registered, "corvane_fake_cg_callbacks_registered");
        bind(wrong_modes, "corvane_fake_cg_wrong_modes");
        bind(reconfigure, "corvane_fake_cg_reconfigure");
    }

    template <class F>
    void bind(F& target, const char* name) {
        void* address = library->symbol(name);
        if (address == nullptr) throw std::runtime_error(name);
        // Copies the address bit for bit, since standard C++ does not promise a cast from an
        // object pointer to a function pointer. The target's type is not checked against the
        // symbol.
        std::memcpy(&target, &address, sizeof target);
    }

    // Replaces the scripted displays and error codes. The struct is local and points into the
    // caller's vector, so the pointer given to the library is good only during the call.
    void set(const std::vector<FakeDisplay>& displays, std::int32_t count_error = 0, std::int32_t list_error = 0,
             std::int32_t register_error = 0) {
        const FakeScript s{displays.data(), static_cast<std::uint32_t>(displays.size()), count_error, list_error,
                           register_error};
        script(&s);
    }
};

// Built on the first call and shared by the whole process, so a script set by one test stays in
// force until another set call.
inline Controls& controls() {
    static Controls instance;
    return instance;
}

// Fields not set here stay zero: a display starts active, at the origin, unrotated and with no
// mode.
inline FakeDisplay fake(std::uint32_t id, std::uint32_t vendor, std::uint32_t model, std::uint32_t serial) {
    FakeDisplay d{};
    d.id = id;
    d.vendor = vendor;
    d.model = model;
    d.serial = serial;
    d.active = 1;
    return d;
}

// The panel covers x 0 to 1440, the second display starts at its right edge, and the third spans x
// -1920 to 0. Displays 3 and 4 share vendor, model and a zero serial, so only id and geometry tell
// them apart.
inline std::vector<FakeDisplay> desk() {
    FakeDisplay panel = fake(1, 0x610, 0xA030, 0);
    panel.builtin = panel.main = 1;
    panel.width = 1440;
    panel.height = 900;
    panel.has_mode = 1;
    // Mode sizes are in pixels and differ from the desktop size: 2880 over 1440 is a scale of 2,
    // and 3840 over 2560 on the next display is 1.5.
    panel.mode_width = 2880;
    panel.mode_height = 1800;
    panel.refresh = 0;  // variable refresh: unknown
    FakeDisplay dell = fake(2, 0x10AC, 0x4270, 0x4C4C3442);
    dell.x = 1440;
    dell.width = 2560;
    dell.height = 1440;
    dell.has_mode = 1;
    dell.mode_width = 3840;
    dell.mode_height = 2160;
    dell.refresh = 60;
    FakeDisplay lg = fake(3, 0x1E6D, 0x5BD3, 0);
    lg.x = -1920;
    lg.width = 1920;
    lg.height = 1080;
    lg.has_mode = 1;
    lg.mode_width = 3840;
    lg.mode_height = 2160;
    lg.refresh = 59.94;
    // Width and height are already swapped for the 90 degree turn. This one is inactive, and its
    // has_mode stays 0.
    FakeDisplay lg_rotated = fake(4, 0x1E6D, 0x5BD3, 0);
    lg_rotated.y = 900;
    lg_rotated.width = 1080;
    lg_rotated.height = 1920;
    lg_rotated.rotation = 90;
    lg_rotated.active = 0;
    return {panel, dell, lg, lg_rotated};
}

}  // namespace corvane::test::mac
