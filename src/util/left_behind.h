// Threads that shutdown stops waiting for. Closing must not hang on a call it
// cannot interrupt, so three kinds of thread may be let go instead of joined:
//
// - a collector or capture-probe call still running when the core's close
//   wait ends: at most one per core, since those calls run one at a time
//   under the core's lock, and none starts once close has given up on it;
// - a connection thread still inside a core call when the server's close
//   wait ends: at most one per open connection (ServerOptions::max_connections);
// - a macOS display watcher whose run-loop slice has not returned when its
//   collector's stop wait ends: at most one per collector, since a collector
//   starts no new watcher while its previous one still runs.
//
// A thread let go here holds only its own state: everything it still touches
// is owned by it, jointly through shared pointers, so nothing is freed under
// it when the object that started it goes. It ends when its call returns, or
// with the process. Nothing else in the program lets a thread go.
#pragma once

#include <cstdint>
#include <thread>

namespace corvane {

// Lets `thread` run on unjoined and counts it; a thread that is not joinable
// is neither let go nor counted.
void leave_behind(std::thread& thread) noexcept;

// How many threads this process has let go so far.
std::uint64_t threads_left_behind() noexcept;

}  // namespace corvane
