// The native desktop window: a top-level window that hosts the dashboard in a
// web view. It is an optional component: the build includes it when it finds
// the platform's web view library, and that library is loaded only when a run
// asks for a window, so the browser mode never needs it.
//
// Windowing toolkits are single-threaded: every function here must be called
// on the main thread, and none of them is ever called from another thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/waker.h"

namespace corvane::desktop {

using platform::Waker;

// Whether a window can be opened in this process; when not, `reason` says why
// and how to get the component, in words for the user.
struct Availability {
    bool available = false;
    std::string reason;
};

// Loads the component and connects to the display on first call (later calls
// give the same answer). Call it before any other thread is started: the
// toolkit's set-up is not thread-safe.
Availability available();

struct WindowOptions {
    std::string title;
    std::string url;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
};

using WindowId = std::uint64_t;

// Creates a window showing `url`. A window created before `run` appears when
// the event loop starts. Requires available().
WindowId create_window(const WindowOptions& options);

struct RunOptions {
    // Private mode: an ephemeral web session, so no cookies, web storage or
    // cache outlive the run.
    bool private_mode = true;
    // While the loop runs, `on_wake` is called on the loop's thread each time
    // `waker` is set (nullptr: no such watch). This is how a signal handler,
    // which must not touch the toolkit, reaches the windows.
    const Waker* waker = nullptr;
    std::function<void()> on_wake;
};

// Runs the event loop on the calling thread until the last window has closed
// (at once when there is none).
void run(const RunOptions& options);

// The open windows, oldest first.
std::vector<WindowId> windows();

// Closes and frees a window; an unknown id is ignored.
void destroy_window(WindowId window);

}  // namespace corvane::desktop
