// The core in live mode with the macOS collector and capture probe, built on
// Linux against the stand-in system libraries and programs: the first
// collection, a CoreGraphics reconfiguration that wakes the monitor loop,
// and what the history store then holds.
#include <gtest/gtest.h>

#include <chrono>

#include "app.h"
#include "collectors/capture.h"
#include "collectors/capture_platforms.h"
#include "config.h"
#include "lifecycle.h"
#include "storage.h"
#include "support/core_fakes.h"
#include "support/edid_corpus.h"
#include "support/mac_fakes.h"
#include "support/paths.h"
#include "util/encoding.h"
#include "util/json_text.h"

namespace corvane {
namespace {

using namespace test::mac;

// The result points into the snapshot passed in, so that object must stay alive and unchanged
// while the pointer is used. Null means that no display has the id.
const Json* display_by_id(const Json& snapshot, const std::string& id) {
    for (const Json& d : snapshot.at("displays"))
        if (d.at("id") == id) return &d;
    return nullptr;
}

// An absent observation gives the word "missing" instead of an exception, so a comparison reports
// it as an ordinary mismatch.
std::string status_of(const Json& snapshot, const std::string& id) {
    for (const Json& o : snapshot.at("observations"))
        if (o.at("id") == id) return o.at("status").get<std::string>();
    return "missing";
}

MacProbeSources probe_sources(const test::TempDir& dir) {
    MacProbeSources probe;
    probe.libproc = fake_library("libcorvane_no_such_libproc.so");  // names from ps
    probe.ps = {"/bin/sh", (FIXTURES / "ps.sh").string(), "sample"};
    // The script receives this run's shots folder as its argument. The same path is later handed
    // to mask_run_values, which takes it out of the collected row.
    probe.defaults = {"/bin/sh", (FIXTURES / "defaults.sh").string(), (dir.path() / "shots").string()};
    probe.libsystem = fake_library("libcorvane_fake_libsystem.so");
    probe.objc = fake_library("libcorvane_fake_objc.so");
    probe.appkit = fake_library("libcorvane_fake_appkit.so");
    return probe;
}

// What differs from run to run: the snapshot's id and times, and the
// temporary folder the capture location points into.
void mask_run_values(Json& node, const std::string& folder) {
    if (node.is_object()) {
        for (auto& [key, value] : node.items()) {
            // An id is masked only where captured_at stands beside it in the same object. Ids in
            // objects without that key stay as they are and take part in the comparison.
            if (value.is_string() && (key == "id" && node.contains("captured_at")))
                value = "<id>";
            else if (value.is_string() && (key == "captured_at" || key == "display_sampled_at"))
                value = "<time>";
            else
                mask_run_values(value, folder);
        }
    } else if (node.is_array()) {
        for (Json& value : node) mask_run_values(value, folder);
    } else if (node.is_string()) {
        std::string text = node.get<std::string>();
        // The search resumes where the marker was just written, so the folder must not be empty
        // and must not occur in "<shots>", or the loop would not end.
        for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
            text.replace(at, folder.size(), "<shots>");
        node = text;
    }
}

// The one-shot collection's output for the desk fixtures, beside the
// checked-in snapshot it must equal.
TEST(ApplicationMac, OneShotCollectionOfTheDeskIsTheExpectedSnapshot) {
    controls().set(desk());
    test::TempDir dir;
    // probe_sources only builds this path as text, so the folder itself is made here, before the
    // probe is used.
    std::filesystem::create_directories(dir.path() / "shots");
    MacOSCollector collector(sources("desk"));
    CaptureMonitor capture(default_config().capture, std::make_shared<PlatformProbe>("macos", probe_sources(dir)));
    Json row = collect_once(collector, capture);
    collector.stop_watching();
    capture.close();
    // Masking has to come before the row is turned into text, because the comparison below is
    // exact, down to the added final newline.
    mask_run_values(row, (dir.path() / "shots").string());
    const std::string actual = json_text(row, JSON_INDENTED) + "\n";
    EXPECT_EQ(actual, test::read_file_text(FIXTURES / "desk/expected-snapshot.json"));
}

TEST(ApplicationMac, AReconfigurationWakesTheCoreAndTheStoreHoldsWhatTheFixturesSay) {
    controls().set(desk());
    test::TempDir dir;
    ApplicationOptions options;
    options.collector_factory = [] { return std::make_unique<MacOSCollector>(sources("desk")); };
    options.capture_probe = std::make_shared<PlatformProbe>("macos", probe_sources(dir));

    Application app(dir.path() / "history.sqlite3", Mode::live, options);
    Json view = app.state();
    // A copy, because view is overwritten after start() while dell keeps pointing into this
    // snapshot until the end of the test.
    const Json first = view.at("snapshot");
    EXPECT_EQ(first.at("platform"), "macos");
    EXPECT_EQ(first.at("displays").size(), 6u);
    const Json* dell = display_by_id(first, "macos:2");
    ASSERT_NE(dell, nullptr);
    // The expected bytes are read from the fixture's own property list, so the check follows the
    // fixture if its EDID changes.
    const auto profiles = registry_profiles(read_plist(test::read_file_text(FIXTURES / "desk/ioreg-EDID.plist")));
    EXPECT_EQ(dell->at("edid_hex"), hex_encode(profiles.at(0).raw));
    EXPECT_EQ(dell->at("edid").at("identity").at("name"), "DELL U2723QE");
    EXPECT_EQ(status_of(first, "mirroring"), "not_observed");
    EXPECT_EQ(status_of(first, "activity:recording_process"), "indicator");  // obs, from ps

    app.start();
    view = app.state();
    EXPECT_EQ(view.at("watcher").at("active"), true);
    EXPECT_EQ(controls().callbacks_registered(), 1);

    // The Dell now mirrors to a projector; CoreGraphics calls back.
    std::vector<FakeDisplay> mirrored = desk();
    // Both displays carry mirror set 1, but only the projector names a source. Its mirrors value
    // of 2 is the Dell's number, which comes back below as "macos:2".
    mirrored[1].in_mirror_set = 1;
    FakeDisplay projector = fake(5, 0x4C2D, 0x0E43, 77);
    projector.in_mirror_set = 1;
    projector.mirrors = 2;
    projector.width = 2560;
    projector.height = 1440;
    mirrored.push_back(projector);
    controls().set(mirrored);
    // Read before the callback fires. Read afterwards, it could already include the new
    // collection, and the first wait would then have nothing left to wait for.
    const std::int64_t before = app.revision();
    controls().reconfigure();

    Json current;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::int64_t seen = before;
    // The loop ends when the projector appears, not at the first new revision, since some other
    // change may raise the revision first. The deadline turns a lost wake-up into the failed
    // assertion below instead of a hang.
    while (std::chrono::steady_clock::now() < deadline) {
        seen = app.wait_revision(seen, std::chrono::milliseconds(500));
        current = app.state().at("snapshot");
        if (display_by_id(current, "macos:5") != nullptr) break;
    }
    ASSERT_NE(display_by_id(current, "macos:5"), nullptr) << "the reconfiguration did not lead to a collection";
    EXPECT_GT(app.revision(), before);
    EXPECT_EQ(status_of(current, "mirroring"), "confirmed");
    EXPECT_EQ(display_by_id(current, "macos:5")->at("mirrors"), "macos:2");

    // The stored row is the one the state shows, EDID and observations included.
    const std::optional<Json> stored =
        ApplicationTestAccess(app).storage().load(current.at("id").get<std::string>());
    ASSERT_TRUE(stored.has_value());
    // The six displays of the desk plus the projector.
    EXPECT_EQ(stored->at("displays").size(), 7u);
    EXPECT_EQ(display_by_id(*stored, "macos:2")->at("edid_hex"), dell->at("edid_hex"));
    EXPECT_EQ(status_of(*stored, "mirroring"), "confirmed");
    EXPECT_EQ(status_of(*stored, "activity:recording_process"), "indicator");
    // The projector's arrival is an event of the timeline.
    const Json events = app.state().at("events");
    bool connected = false;
    for (const Json& event : events)
        if (event.at("kind") == "connection" && event.at("display_id") == "macos:5") connected = true;
    EXPECT_TRUE(connected) << events.dump();

    // Closed explicitly, while the fakes can still be asked whether the callback was unregistered.
    app.close();
    EXPECT_EQ(controls().callbacks_registered(), 0);
}

}  // namespace
}  // namespace corvane
