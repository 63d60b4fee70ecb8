// Many threads use the core while its monitor loop runs and it is closed at a
// random moment: no deadlock, no crash, every call succeeds or reports that the
// core is closed. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "app.h"
#include "demo.h"
#include "support/core_fakes.h"
#include "support/paths.h"
#include "util/errors.h"
#include "util/json_text.h"

namespace corvane {
namespace {

TEST(ApplicationStress, ConcurrentCallsAndCloseAtARandomMoment) {
    std::random_device seed;
    const unsigned round_seed = seed();
    // Shows the seed when a check fails, so the same choices of calls and the same delay can be
    // used again. The interleaving of the threads is still up to the scheduler.
    SCOPED_TRACE("seed " + std::to_string(round_seed));
    std::mt19937 random(round_seed);

    test::TempDir dir;
    auto script = std::make_shared<FakeCollector::Script>();
    script->next = live_raw({live_display("linux:card0-DP-1"), live_display("linux:card0-eDP-1")});
    ApplicationOptions options;
    options.collector_factory = [script] { return std::make_unique<FakeCollector>(script); };
    options.capture_probe = std::make_shared<FakeProbe>();
    Application app(dir.path() / "history.sqlite3", Mode::live, options);
    app.start();

    const std::string session = json_text(demo_session());
    std::atomic<bool> done{false};
    std::atomic<int> succeeded{0};
    std::atomic<int> refused{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own generator, because std::mt19937 must not be shared without a
            // lock. Adding t gives every thread a different sequence.
            std::mt19937 local(round_seed + static_cast<unsigned>(t));
            while (!done) {
                try {
                    switch (local() % 9) {
                        case 0: app.state(); break;
                        case 7: app.prepared_state(); break;  // the kept text, mostly without the lock
                        case 1: app.action(Json::parse(R"({"action": "collect"})")); break;
                        case 2: app.action(Json::parse(R"({"action": "mode", "mode": "live"})")); break;
                        case 3: app.action(Json::parse(R"({"action": "mode", "mode": "demo"})")); break;
                        case 4: app.import_data(Json{{"encoding", "json"}, {"content", session}}); break;
                        case 5: app.export_session(); break;
                        case 6: app.action(Json::parse(R"({"action": "pause"})")); break;
                        default: {
                            std::function<void()> callback;
                            {
                                // The callback is copied under the mutex and called after its
                                // release, so the script is not locked while the core handles the
                                // event.
                                std::lock_guard guard(script->mutex);
                                callback = script->callback;
                            }
                            if (callback) callback();  // an OS display event
                            app.wait_revision(app.revision(), std::chrono::milliseconds(5));
                        }
                    }
                    ++succeeded;
                } catch (const ApplicationClosed&) {
                    // This handler must stand before the one for std::exception. A refusal after
                    // close is an expected result, while any other exception counts as a failure.
                    ++refused;
                } catch (const std::exception&) {
                    ++failed;
                }
            }
        });
    }
    // Between 500 and 1999 ms of load before the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(500 + random() % 1500));
    app.close();
    // The threads go on calling the closed core for a while, which is what lets refused rise above
    // zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Set only after that pause, and before the joins, since the worker loops end on this flag
    // alone. All threads must be joined before app and the counters they refer to go out of scope.
    done = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_GT(succeeded.load(), 0);
    EXPECT_GT(refused.load(), 0);
}

}  // namespace
}  // namespace corvane
