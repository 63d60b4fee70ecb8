// The macOS collector end to end on Linux, through the same run-time loading
// a Mac does: stand-in CoreGraphics and CoreFoundation libraries built by the
// tests (tests/fakes) with scripted answers, and stand-in `ioreg` and
// `system_profiler` programs printing the fixture folders
// (tests/fixtures/collectors/macos).
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <gtest/gtest.h>

#include "collectors/macos.h"
#include "support/edid_corpus.h"
#include "support/mac_fakes.h"
#include "support/paths.h"
#include "util/digest.h"
#include "util/encoding.h"

namespace corvane {
namespace {

using namespace test::mac;

// Gives the EDID bytes of one profile in a fixture as hex, read by the collector's own
// registry_profiles. The tests that use it therefore check which display a profile is linked to,
// not how it is parsed. The index counts profiles in the order registry_profiles returns them, and
// at() throws if the fixture has fewer.
std::string edid_hex_of(const std::string& plist_name, std::size_t index) {
    const auto profiles = registry_profiles(read_plist(test::read_file_text(FIXTURES / plist_name)));
    return hex_encode(profiles.at(index).raw);
}

// A cached record has no CoreGraphics number to be named by, so its id is built from the content:
// the first 16 hex digits of the SHA-256 over the raw EDID bytes, not over their hex text. The
// argument must be valid hex, since the decoded result is dereferenced unchecked.
std::string profile_id(const std::string& hex) { return "macos:profile:" + sha256_hex(*hex_decode(hex)).substr(0, 16); }

// Returns a reference into the snapshot, so the snapshot must be a named object that outlives the
// result. A missing row throws, which ends the test with the kind in the message.
const Json& observation_of(const Json& snapshot, std::string_view kind) {
    for (const Json& row : snapshot["observations"])
        if (row["kind"] == kind) return row;
    throw std::runtime_error("no observation " + std::string(kind));
}

// Returns a copy, unlike observation_of, so it can be called directly on the temporary that
// collect() returns. A feature without a row gives "missing", which then fails the caller's
// comparison in a readable way instead of throwing.
std::string coverage_status(const Json& snapshot, std::string_view feature) {
    for (const Json& row : snapshot["coverage"])
        if (row["feature"] == feature) return row["status"].get<std::string>();
    return "missing";
}

TEST(MacCollect, BuildsTheRecordsOfADesk) {
    // The script is shared by all tests through controls(), so each test sets its own before the
    // collector asks CoreGraphics anything.
    controls().set(desk());
    MacOSCollector collector(sources("desk"));
    const Json result = collector.collect();
    // CoreGraphics hands out display modes as copies that the caller has to release. The count
    // must be back at zero once collect() has returned, or each poll would leak.
    EXPECT_EQ(controls().modes_outstanding(), 0);

    EXPECT_EQ(result["platform"], "macos");
    EXPECT_EQ(result["errors"], Json::array());
    EXPECT_EQ(result["display_inventory_complete"], true);
    const Json& displays = result["displays"];
    // Four online displays come first, in CoreGraphics order, then the two registry profiles that
    // could not be linked to one of them.
    ASSERT_EQ(displays.size(), 6u);

    const Json& panel = displays[0];
    EXPECT_EQ(panel["id"], "macos:1");
    EXPECT_EQ(panel["source"], "CoreGraphics + System Profiler");
    EXPECT_EQ(panel["name"], "Color LCD");
    EXPECT_EQ(panel["connection"], "internal");
    EXPECT_EQ(panel["status"], "connected");
    EXPECT_EQ(panel["edid_hex"], nullptr);
    EXPECT_EQ(panel["edid_provenance"], nullptr);
    EXPECT_EQ(panel["primary"], true);
    // Comparing the dumped text fixes the key order and the number form (0.0, not 0) along with
    // the values. Bounds are in points: 1440 x 900 at scale 2.0 is the 2880 x 1800 pixels of the
    // settings below.
    EXPECT_EQ(panel["bounds"].dump(), R"({"x":0.0,"y":0.0,"width":1440.0,"height":900.0})");
    // An unknown refresh rate is kept as an explicit null, so a reader cannot take it for a
    // measured 0 Hz.
    EXPECT_EQ(panel["settings"].dump(),
              R"({"rotation":0.0,"width":2880,"height":1800,"refresh_hz":null,"scale":2.0})");
    // The numbers are CoreGraphics's in decimal: vendor 1552 is 0x610 and product 41008 is 0xA030,
    // the same identity the profiler fixture gives in hex. No registry profile carries it, so the
    // key list is empty and the freshness text says why there is no EDID.
    EXPECT_EQ(panel["metadata"].dump(),
              R"({"product_name":"Color LCD","connection_type":"spdisplays_internal","pixel_width":2880,)"
              R"("pixel_height":1800,"vendor":1552,"product":41008,"serial":0,"builtin":true,"drawable":true,)"
              R"("in_mirror_set":false,"identity_source":"CoreGraphics numeric identity; System Profiler display )"
              R"(metadata","edid_registry_keys":[],"edid_freshness":"OS did not expose an unambiguous EDID match."})");

    const Json& dell = displays[1];
    const std::string dell_hex = edid_hex_of("desk/ioreg-EDID.plist", 0);
    EXPECT_EQ(dell["id"], "macos:2");
    // The source names just those inputs that contributed to this record. The panel above lacks
    // the I/O Registry part because no profile matched it.
    EXPECT_EQ(dell["source"], "CoreGraphics + I/O Registry + System Profiler");
    EXPECT_EQ(dell["name"], "DELL U2723QE");
    // The profiler entry for this monitor has no connection type, so the transport named in the
    // registry profile supplies the connection.
    EXPECT_EQ(dell["connection"], "DisplayPort");
    EXPECT_EQ(dell["edid_hex"], dell_hex);
    EXPECT_EQ(dell["edid_provenance"], "live");
    EXPECT_EQ(dell["primary"], false);
    EXPECT_EQ(dell["mirrors"], nullptr);
    // Null stands for "not known". The collector has no way to classify virtual displays, so false
    // would claim more than it can tell.
    EXPECT_EQ(dell["virtual"], nullptr);
    EXPECT_EQ(dell["settings"].dump(), R"({"rotation":0.0,"width":3840,"height":2160,"refresh_hz":60.0,"scale":1.5})");
    // Registry values come first, the profiler adds what is new (here the firmware and the pixel
    // size), and the CoreGraphics numbers follow. Serial 1280062530 is 0x4C4C3442, the one in the
    // EDID. Both registry keys are listed because the two ioreg runs returned the same bytes,
    // which were merged into one profile.
    EXPECT_EQ(dell["metadata"].dump(),
              R"({"product_name":"DELL U2723QE","serial_text":"CN0ABC123","transport_type":"DisplayPort",)"
              R"("link_rate":"HBR3","lane_count":4,"tunneled":true,"registry_active":true,"firmware":"M3T105",)"
              R"("pixel_width":3840,"pixel_height":2160,"vendor":4268,"product":17008,"serial":1280062530,)"
              R"("builtin":false,"drawable":true,"in_mirror_set":false,"identity_source":"CoreGraphics numeric )"
              R"(identity; System Profiler display metadata","edid_registry_keys":["EDID","IODisplayEDID"],)"
              R"("edid_freshness":"I/O Registry profile, uniquely matched by OS identity; not a direct DDC read."})");

    // Two identical monitors without serials: no EDID is guessed onto either.
    const Json& lg = displays[2];
    EXPECT_EQ(lg["source"], "CoreGraphics + System Profiler");
    // The name comes from a profiler entry that carries no serial. Such an entry can be matched by
    // display id but not by full identity, so this also shows that the id match works without
    // EDID.
    EXPECT_EQ(lg["name"], "LG HDR 4K");
    EXPECT_EQ(lg["connection"], "external / unknown transport");
    EXPECT_EQ(lg["edid_hex"], nullptr);
    EXPECT_EQ(lg["settings"].dump(), R"({"rotation":0.0,"width":3840,"height":2160,"refresh_hz":59.94,"scale":2.0})");
    const Json& rotated = displays[3];
    EXPECT_EQ(rotated["source"], "CoreGraphics");  // no profiler entry, no serial to match by
    EXPECT_EQ(rotated["name"], "Display 4");
    // Size, refresh rate and scale are left out altogether here, which differs from the panel,
    // where the refresh rate is present but null. Code reading the settings has to cope with both
    // forms.
    EXPECT_EQ(rotated["settings"].dump(), R"({"rotation":90.0})");
    EXPECT_EQ(rotated["metadata"]["drawable"], false);

    // The leftover profiles keep their registry order. Index 0 of the plist was linked to the
    // Dell, so records 4 and 5 correspond to profiles 1 and 2.
    for (std::size_t i = 0; i < 2; ++i) {
        const Json& cached = displays[4 + i];
        const std::string hex = edid_hex_of("desk/ioreg-EDID.plist", 1 + i);
        EXPECT_EQ(cached["id"], profile_id(hex));
        EXPECT_EQ(cached["source"], "I/O Registry");
        EXPECT_EQ(cached["name"], "LG HDR 4K");
        EXPECT_EQ(cached["provenance"], "cached");
        EXPECT_EQ(cached["edid_provenance"], "cached");
        // A registry entry does not prove that a monitor is plugged in now, so status and
        // connection stay unknown and there are no bounds.
        EXPECT_EQ(cached["status"], "unknown");
        EXPECT_EQ(cached["connection"], "unknown");
        EXPECT_EQ(cached["bounds"], nullptr);
        EXPECT_EQ(cached["edid_hex"], hex);
        // The two monitors share vendor, product and name; the parent port number, 1 and then 2,
        // is what tells the records apart for a reader.
        EXPECT_EQ(cached["metadata"].dump(),
                  R"({"transport_type":"HDMI","parent_port_number":)" + std::to_string(1 + i) +
                      R"(,"edid_registry_keys":["EDID"],"reason":"Registry profile could not be uniquely linked )"
                      R"(to an online CoreGraphics display. Connection status is unknown."})");
    }

    // Only the mirroring row depends on what CoreGraphics answered. The other four are fixed
    // statements that nothing was measured, and "unavailable" keeps them from being read as
    // "inactive". The dump also fixes the order of rows and keys.
    EXPECT_EQ(result["observations"].dump(),
              R"([{"id":"mirroring","kind":"mirroring","status":"not_observed","evidence":"CoreGraphics reports no )"
              R"(online display in a mirror set; external downstream hardware is outside this observation.",)"
              R"("source":"CGDisplayIsInMirrorSet","confidence":"high"},{"id":"remote_session","kind":)"
              R"("remote_session","status":"unavailable","evidence":"No authoritative macOS remote-control/session )"
              R"(observation is implemented. Sharing-service enablement would not prove an active session.",)"
              R"("source":"macOS collector","confidence":"high"},)"
              R"({"id":"screenshot","kind":"screenshot","status":"unavailable","evidence":"No authoritative )"
              R"(system-wide observation is implemented. Optional file, clipboard-format and app-presence )"
              R"(metadata probes have partial coverage only. Missing telemetry does not mean inactive.",)"
              R"("source":"macos collector","confidence":"high"},)"
              R"({"id":"recording","kind":"recording","status":"unavailable","evidence":"No authoritative )"
              R"(system-wide observation is implemented. Optional file, clipboard-format and app-presence )"
              R"(metadata probes have partial coverage only. Missing telemetry does not mean inactive.",)"
              R"("source":"macos collector","confidence":"high"},)"
              R"({"id":"screen_sharing","kind":"screen_sharing","status":"unavailable","evidence":"No )"
              R"(authoritative system-wide observation is implemented. Optional file, clipboard-format and )"
              R"(app-presence metadata probes have partial coverage only. Missing telemetry does not mean )"
              R"(inactive.","source":"macos collector","confidence":"high"}])");
    const Json& coverage = result["coverage"];
    ASSERT_EQ(coverage.size(), 6u);
    // The two arrays are paired by index and follow the order of the coverage rows, so a new or
    // moved row needs a change in both. "Connection events" is partial here because no watcher is
    // running; the watcher test sees it turn to available.
    const char* features[] = {"Identity & raw EDID", "Active settings & layout", "Connection events",
                              "Virtual displays", "Permissions", "Capture activity"};
    const char* statuses[] = {"partial", "available", "partial", "unavailable", "available", "unavailable"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(coverage[i]["feature"], features[i]);
        EXPECT_EQ(coverage[i]["status"], statuses[i]) << features[i];
    }
    EXPECT_EQ(coverage[0]["detail"],
              "CoreGraphics identity plus strictly matched System Profiler names/serials/firmware; legacy "
              "IODisplayEDID and Apple Silicon transport EDID profiles. Raw bytes only where exposed and uniquely "
              "matched. Built-in Apple Silicon panels may expose no EDID. Unmatched profiles are cached/unknown.");
    EXPECT_EQ(coverage[1]["detail"],
              "CoreGraphics online geometry, pixels, scale, rotation, primary and mirror relationship. Refresh may "
              "be unknown/variable. CG IDs may change across reboots.");
    EXPECT_EQ(coverage[2]["detail"], "CoreGraphics reconfiguration callbacks plus configurable fallback polling.");
    EXPECT_EQ(coverage[3]["detail"],
              "No authoritative virtual-display classification is implemented on macOS; missing EDID alone is not "
              "evidence of a virtual display.");
    EXPECT_EQ(coverage[4]["detail"],
              "Read-only CoreGraphics and ioreg metadata. No screen recording or accessibility permission "
              "requested.");
}

TEST(MacCollect, AMirrorSetIsConfirmed) {
    FakeDisplay dell = fake(2, 0x10AC, 0x4270, 0x4C4C3442);
    dell.in_mirror_set = 1;
    FakeDisplay projector = fake(5, 0x1E6D, 0x5BD3, 0);
    projector.in_mirror_set = 1;
    // The projector names display 2 as the one it copies. The Dell is in the set too but has no
    // such link, so its own "mirrors" field stays null below.
    projector.mirrors = 2;
    controls().set({dell, projector});
    MacOSCollector collector(sources("mirror"));
    const Json result = collector.collect();
    EXPECT_EQ(result["errors"], Json::array());  // a profiler that prints nothing is no failure
    const Json& mirroring = observation_of(result, "mirroring");
    EXPECT_EQ(mirroring["status"], "confirmed");
    EXPECT_EQ(mirroring["evidence"], "CoreGraphics reports one or more online displays in a mirror set.");
    EXPECT_EQ(result["displays"][0]["mirrors"], nullptr);
    // The CoreGraphics number is turned into the same form as a record id, so it can be looked up
    // directly among the displays.
    EXPECT_EQ(result["displays"][1]["mirrors"], "macos:2");
    EXPECT_EQ(result["displays"][1]["metadata"]["in_mirror_set"], true);
    // Without a serial on either side and with two such profiles, the
    // projector stays without EDID; the Dell's profile is used.
    EXPECT_EQ(result["displays"][1]["edid_hex"], nullptr);
    EXPECT_EQ(result["displays"][0]["source"], "CoreGraphics + I/O Registry");
    // In this fixture the profile is found under one property name only; on the desk the same
    // monitor is listed under both.
    EXPECT_EQ(result["displays"][0]["metadata"]["edid_registry_keys"], Json::array({"EDID"}));
    EXPECT_EQ(result["displays"].size(), 4u);  // two online, two cached
    EXPECT_EQ(coverage_status(result, "Active settings & layout"), "available");
}

TEST(MacCollect, NoOnlineDisplaysGiveTheUnavailableRows) {
    controls().set({});
    MacOSCollector collector(sources("empty"));
    const Json result = collector.collect();
    // The list call succeeded, yet an empty answer does not count as a complete inventory, because
    // a headless or restricted session looks just the same.
    EXPECT_EQ(result["display_inventory_complete"], false);
    EXPECT_EQ(result["errors"],
              Json::array({"System Profiler display metadata unavailable: /bin/sh exited 1: Expecting value",
                           "CoreGraphics exposed no online displays. The session may be headless or restrict "
                           "display metadata."}));
    const Json& mirroring = observation_of(result, "mirroring");
    // With no display seen, nothing can be said about mirroring, so the row is "unavailable" and
    // not "not_observed", which is kept for displays that were seen and are not mirrored.
    EXPECT_EQ(mirroring["status"], "unavailable");
    EXPECT_EQ(mirroring["evidence"], "CoreGraphics mirroring telemetry is unavailable or no online displays were visible.");
    EXPECT_EQ(coverage_status(result, "Active settings & layout"), "unavailable");
    ASSERT_EQ(result["displays"].size(), 3u);  // every registry profile, cached
    for (const Json& cached : result["displays"]) EXPECT_EQ(cached["provenance"], "cached");
}

TEST(MacCollect, CoreGraphicsFailuresBecomeErrorLines) {
    // Each case breaks CoreGraphics in one way. The first fragment must open the error line and
    // the others may stand anywhere in it, since the wording around a library or function name
    // comes from the system's loader.
    struct Case {
        const char* what;
        std::string library;
        // CGGetOnlineDisplayList is called twice, once for the number of displays and once for the
        // list. Different codes, 1000 and 1001, show in the message which of the two calls was
        // refused.
        std::int32_t count_error, list_error;
        std::vector<std::string> fragments;
    };
    const Case cases[] = {
        {"count refused", fake_library("libcorvane_fake_coregraphics.so"), 1000, 0,
         {"CoreGraphics collection failed: CGGetOnlineDisplayList returned 1000"}},
        {"list refused", fake_library("libcorvane_fake_coregraphics.so"), 0, 1001,
         {"CoreGraphics collection failed: CGGetOnlineDisplayList returned 1001"}},
        {"missing library", fake_library("libcorvane_no_such_coregraphics.so"), 0, 0,
         {"CoreGraphics collection failed: ", "libcorvane_no_such_coregraphics.so"}},
        {"missing function", fake_library("libcorvane_fake_coregraphics_partial.so"), 0, 0,
         {"CoreGraphics collection failed: ", "CGDisplayRotation"}},
    };
    for (const Case& c : cases) {
        controls().set(desk(), c.count_error, c.list_error);
        MacOSCollector::Sources s = sources("mirror");
        s.core_graphics = c.library;
        MacOSCollector collector(s);
        const Json result = collector.collect();
        EXPECT_EQ(result["display_inventory_complete"], false) << c.what;
        ASSERT_EQ(result["errors"].size(), 1u) << c.what << result["errors"].dump();
        const std::string line = result["errors"][0].get<std::string>();
        // Searching backwards from position 0 can match only at the start, so this is a "starts
        // with" test that does not scan the whole line.
        EXPECT_EQ(line.rfind(c.fragments[0], 0), 0u) << line;
        for (const std::string& fragment : c.fragments) EXPECT_NE(line.find(fragment), std::string::npos) << line;
        EXPECT_EQ(observation_of(result, "mirroring")["status"], "unavailable") << c.what;
        EXPECT_EQ(coverage_status(result, "Active settings & layout"), "unavailable") << c.what;
        ASSERT_EQ(result["displays"].size(), 3u) << c.what;  // the registry profiles stay, as cached records
        EXPECT_EQ(result["displays"][0]["provenance"], "cached");
    }
}

TEST(MacCollect, FailingToolsBecomeErrorLinesAndCollectionGoesOn) {
    controls().set(desk());
    MacOSCollector collector(sources("broken"));
    const Json result = collector.collect();
    const Json& errors = result["errors"];
    // The two ioreg runs and the profiler fail separately and are reported in the order they are
    // used. The first printed something that cannot be parsed; the second exited with an error,
    // and its own message is passed on.
    ASSERT_EQ(errors.size(), 3u) << errors.dump();
    EXPECT_EQ(errors[0], "I/O Registry IODisplayEDID unavailable: Invalid property list");
    EXPECT_EQ(errors[1], "I/O Registry EDID unavailable: /bin/sh exited 1: ioreg: could not open the I/O Registry");
    EXPECT_EQ(errors[2].get<std::string>().rfind("System Profiler display metadata unavailable: ", 0), 0u);
    EXPECT_EQ(result["display_inventory_complete"], true);  // only CoreGraphics can hide displays
    // With no registry profile read there are no cached records, so just the four online displays
    // remain.
    ASSERT_EQ(result["displays"].size(), 4u);
    // Without EDID or profiler data the name falls back to what CoreGraphics knows: built in or
    // not, and the display number.
    EXPECT_EQ(result["displays"][0]["name"], "Built-in display");
    EXPECT_EQ(result["displays"][0]["source"], "CoreGraphics");
    EXPECT_EQ(result["displays"][1]["name"], "Display 2");
    EXPECT_EQ(result["displays"][1]["connection"], "external / unknown transport");
    EXPECT_EQ(controls().modes_outstanding(), 0);
}

// ---------------------------------------------------------------------------
// The reconfiguration watcher

struct Wakeups {
    // Guards count, which the watcher's callback raises while the test thread reads it.
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    std::function<void()> callback() {
        // The returned function keeps a pointer to this object, so watching has to be stopped
        // before the object goes out of scope.
        return [this] {
            {
                const std::lock_guard lock(mutex);
                ++count;
            }
            // Notifying after the inner block has released the mutex lets the woken thread take it
            // at once.
            changed.notify_all();
        };
    }
    // Waits for the next wake-up; the bound only keeps a broken build from hanging.
    bool wait_for(int expected) {
        std::unique_lock lock(mutex);
        // The count is a running total that is never reset, so a wake-up that arrives before the
        // wait starts is not lost. Callers pass the total since construction: 1, 2, then 3 after a
        // restart.
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return count >= expected; });
    }
};

TEST(MacWatcher, AReconfigurationWakesTheCallerUntilStopped) {
    controls().set(desk());
    MacOSCollector collector(sources("desk"));
    Wakeups wakeups;
    ASSERT_TRUE(collector.start_watching(wakeups.callback()));
    EXPECT_TRUE(collector.watching());
    EXPECT_EQ(controls().callbacks_registered(), 1);
    // A second start while running starts nothing.
    EXPECT_TRUE(collector.start_watching(wakeups.callback()));
    EXPECT_EQ(controls().callbacks_registered(), 1);
    // Collecting works while the watcher runs, and the coverage row reflects the watcher's state
    // at that moment.
    EXPECT_EQ(coverage_status(collector.collect(), "Connection events"), "available");

    // Each change is waited for before the next one is made, so the test does not depend on
    // whether changes close together would be joined into one wake-up.
    controls().reconfigure();
    EXPECT_TRUE(wakeups.wait_for(1));
    controls().reconfigure();
    EXPECT_TRUE(wakeups.wait_for(2));

    collector.stop_watching();
    EXPECT_FALSE(collector.watching());
    // Stopping must also take the callback back from CoreGraphics; one left behind could still be
    // called after the collector is gone.
    EXPECT_EQ(controls().callbacks_registered(), 0);
    EXPECT_EQ(controls().wrong_modes(), 0);
    EXPECT_EQ(coverage_status(collector.collect(), "Connection events"), "partial");

    // It can start again after a stop.
    ASSERT_TRUE(collector.start_watching(wakeups.callback()));
    // The same Wakeups object is used again, so the third wake-up in total proves that the
    // restarted watcher delivers.
    controls().reconfigure();
    EXPECT_TRUE(wakeups.wait_for(3));
    collector.stop_watching();
    EXPECT_EQ(controls().callbacks_registered(), 0);
}

TEST(MacWatcher, ReportsFalseWhenItCannotWatch) {
    // The two codes for the list calls are zero and only the last argument is an error, so the
    // displays can be read and it is the start of watching that fails.
    controls().set(desk(), 0, 0, 1001);
    {
        MacOSCollector collector(sources("desk"));
        EXPECT_FALSE(collector.start_watching([] {}));
        EXPECT_FALSE(collector.watching());
        // A failed start must leave nothing registered behind.
        EXPECT_EQ(controls().callbacks_registered(), 0);
    }
    controls().set(desk());
    // Here CoreGraphics is usable and only CoreFoundation is missing. The other variant has a
    // CoreGraphics library that lacks a function. Both must end in a plain false, as an exception
    // would fail the test.
    MacOSCollector::Sources no_foundation = sources("desk");
    no_foundation.core_foundation = fake_library("libcorvane_no_such_corefoundation.so");
    MacOSCollector::Sources partial = sources("desk");
    partial.core_graphics = fake_library("libcorvane_fake_coregraphics_partial.so");
    for (const auto& s : {no_foundation, partial}) {
        MacOSCollector collector(s);
        EXPECT_FALSE(collector.start_watching([] {}));
        EXPECT_FALSE(collector.watching());
    }
    // Checked after both collectors have been destroyed, so it covers what their destructors leave
    // behind as well as the failed starts.
    EXPECT_EQ(controls().callbacks_registered(), 0);
}

}  // namespace
}  // namespace corvane
