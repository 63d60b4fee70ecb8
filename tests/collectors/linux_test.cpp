// The Linux collector: xrandr text, DRM sysfs trees built in temporary
// folders, the X11/Wayland rules, mirroring, the SSH context, the snapshot
// built from records alone, a real collection on this machine, and the
// uevent watcher.
#include "collectors/linux.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/netlink.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "models.h"
#include "support/paths.h"
#include "util/encoding.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A path that cannot be opened gives an empty string, not an exception. A test that reads an
// absent fixture therefore fails later, where the parsed layouts are compared, and corpus_edid
// checks for emptiness itself.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string fixture(const std::string& name) {
    return read_text(test::source_dir() / "tests/fixtures/collectors/xrandr" / name);
}

// Builds one output's record in the shape parse_xrandr returns, and the LinuxBuild tests feed the
// same shape back in as input. When no bounds are given the member is left out altogether, not set
// to null. Settings written as a braced list of name and value pairs become a JSON object, so
// tests can pass a size with no refresh rate.
Json layout(const char* status, bool primary, Json settings, Json bounds = nullptr) {
    Json record = {{"status", status}, {"primary", primary}, {"settings", std::move(settings)}};
    if (!bounds.is_null()) record["bounds"] = std::move(bounds);
    return record;
}

// Integer parameters keep the four members JSON integers, the number type the parser gives for
// bounds.
Json rect(long long x, long long y, long long w, long long h) {
    return {{"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

// The rate is a double even when whole, so mode(1920, 1080, 60.0) holds a real 60.0 and not an
// integer, as the parser does.
Json mode(long long w, long long h, double hz) { return {{"width", w}, {"height", h}, {"refresh_hz", hz}}; }

// Equal sizes plus every expected name being found means both maps hold the same outputs. A failed
// ASSERT leaves only this helper, before a missing entry could be dereferenced, and the calling
// test goes on.
void expect_layouts(const std::map<std::string, Json>& actual, const std::map<std::string, Json>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [name, record] : expected) {
        const auto found = actual.find(name);
        ASSERT_NE(found, actual.end()) << name;
        EXPECT_TRUE(json_equal(found->second, record)) << name << ": " << found->second.dump() << " vs " << record.dump();
    }
}

// ---------------------------------------------------------------------------
// parse_xrandr

TEST(ParseXrandr, HeaderAndCurrentModeLine) {
    // The header line supplies status, primary and bounds, and the indented line supplies the
    // settings. Of its two rates only 60.00 is followed by a star, so 50.00 plays no part.
    const auto layouts = parse_xrandr(
        "HDMI-1 connected primary 1920x1080+0+0 (normal left inverted right x axis y axis) 527mm x 296mm\n"
        "   1920x1080     60.00*+  50.00\n");
    expect_layouts(layouts, {{"HDMI-1", layout("connected", true, mode(1920, 1080, 60.0), rect(0, 0, 1920, 1080))}});
    // The refresh rate is a real even when it is whole.
    EXPECT_TRUE(layouts.at("HDMI-1").at("settings").at("refresh_hz").is_number_float());
    EXPECT_TRUE(layouts.at("HDMI-1").at("bounds").at("x").is_number_integer());
}

TEST(ParseXrandr, DisconnectedOutputIgnoresStarLinesThatAreNotModeLines) {
    // The second line has a size and a starred number but begins with a word instead of white
    // space, so the output's settings stay an empty object.
    const auto layouts = parse_xrandr(
        "DP-2 disconnected (normal left inverted right x axis y axis)\n"
        "note* 1920x1080 60.00*\n");
    expect_layouts(layouts, {{"DP-2", layout("disconnected", false, Json::object())}});
}

TEST(ParseXrandr, LineByLineRules) {
    struct Case {
        const char* label;
        const char* text;
        std::map<std::string, Json> expected;
    };
    // A header with geometry but no current mode line gives settings with the size and no
    // refresh_hz. A starred mode line then replaces the settings but not the bounds: after
    // "800x600+0+0", a line "640x480 75.00*" leaves 640x480 at 75.0 in settings and 800x600 in
    // bounds. Offsets take their own sign, so "-1920-1080" reads as x -1920, y -1080, and
    // "+-1920+-5" as x -1920, y -5.
    const Case cases[] = {
        {"mode lines before any header are ignored", "   1920x1080 60.00*+\n", {}},
        {"the word primary must stand alone",
         "A connected primaryX 800x600+0+0\nB connected 800x600+0+0 primary\n",
         {{"A", layout("connected", false, {{"width", 800}, {"height", 600}}, rect(0, 0, 800, 600))},
          {"B", layout("connected", true, {{"width", 800}, {"height", 600}}, rect(0, 0, 800, 600))}}},
        {"a later mode line of the same output wins",
         "A connected 800x600+0+0\n   800x600 60.00*\n   640x480 75.00*\n",
         {{"A", layout("connected", false, mode(640, 480, 75.0), rect(0, 0, 800, 600))}}},
        {"the first number followed by a star is the rate",
         "A connected\n   1280x720 59.94 50.00* 60.00\n",
         {{"A", layout("connected", false, mode(1280, 720, 50.0))}}},
        {"interlaced mode names still read", "A connected\n   1920x1080i    30.00*   25.00\n",
         {{"A", layout("connected", false, mode(1920, 1080, 30.0))}}},
        {"a star right after the size marks the mode current without a rate",
         "A connected 1920x1080+0+0\n   1920x1080*\n",
         {{"A", layout("connected", false, {{"width", 1920}, {"height", 1080}}, rect(0, 0, 1920, 1080))}}},
        {"such a line also drops the rate of an earlier current mode",
         "A connected\n   800x600 60.00*\n   1920x1080*+\n",
         {{"A", layout("connected", false, {{"width", 1920}, {"height", 1080}})}}},
        {"a mode line must begin with white space", "A connected\n1920x1080 60.00*\n",
         {{"A", layout("connected", false, Json::object())}}},
        {"a later header of the same name replaces the record",
         "A connected 800x600+0+0\n   800x600 60.00*\nA disconnected\n",
         {{"A", layout("disconnected", false, Json::object())}}},
        {"unknown connection is no header; its lines belong to the previous output",
         "A connected\nB unknown connection\n   1024x768 70.00*\n",
         {{"A", layout("connected", false, mode(1024, 768, 70.0))}}},
        {"a header needs one plain space after the name", "A\tconnected 800x600+0+0\n", {}},
        {"X geometry signs: minus offsets", "A connected 1920x1080-1920-1080\n",
         {{"A", layout("connected", false, {{"width", 1920}, {"height", 1080}}, rect(-1920, -1080, 1920, 1080))}}},
        {"xrandr's own negative form +-N", "A connected 1920x1080+-1920+-5\n",
         {{"A", layout("connected", false, {{"width", 1920}, {"height", 1080}}, rect(-1920, -5, 1920, 1080))}}},
        {"a rate that is not a number leaves the line unread", "A connected\n   800x600 1.2.3*\n",
         {{"A", layout("connected", false, Json::object())}}},
        {"carriage returns end lines too", "A connected 800x600+0+0\r\n   800x600 60.00*\r\n",
         {{"A", layout("connected", false, mode(800, 600, 60.0), rect(0, 0, 800, 600))}}},
    };
    for (const Case& c : cases) {
        // A failure inside expect_layouts is reported at the helper's own line, so the label is
        // what tells which case broke.
        SCOPED_TRACE(c.label);
        expect_layouts(parse_xrandr(c.text), c.expected);
    }
}

TEST(ParseXrandr, RecordedLaptopOnDock) {
    // The offsets fit together and help when checking the fixture by eye. The 1080-high panel sits
    // at y 360, level with the bottom of the 1440-high screen (1440 - 1080). HDMI-1 starts at x
    // 4480, which is 1920 + 2560.
    expect_layouts(parse_xrandr(fixture("laptop-dock.txt")),
                   {{"eDP-1", layout("connected", true, mode(1920, 1080, 60.02), rect(0, 360, 1920, 1080))},
                    {"DP-1", layout("disconnected", false, Json::object())},
                    {"DP-2", layout("disconnected", false, Json::object())},
                    {"DP-3", layout("connected", false, mode(2560, 1440, 59.95), rect(1920, 0, 2560, 1440))},
                    {"HDMI-1", layout("connected", false, mode(1280, 1024, 60.02), rect(4480, 0, 1280, 1024))},
                    {"HDMI-2", layout("disconnected", false, Json::object())}});
}

// DP-2 shows why settings and bounds are separate: its settings say 1920x1080 while its bounds are
// 1080 wide and 1920 high. HDMI-0 lies left of the origin, from x -1920 up to 0, where DP-0
// begins.
TEST(ParseXrandr, RecordedRotationAndNegativePosition) {
    // A rotated output's header is portrait; its current mode stays the
    // landscape mode, and the mode line sets the settings.
    expect_layouts(parse_xrandr(fixture("rotated-negative.txt")),
                   {{"DVI-D-0", layout("disconnected", false, Json::object())},
                    {"HDMI-0", layout("connected", false, mode(1920, 1080, 60.0), rect(-1920, 420, 1920, 1080))},
                    {"DP-0", layout("connected", true, mode(2560, 1440, 143.97), rect(0, 240, 2560, 1440))},
                    {"DP-1", layout("disconnected", false, Json::object())},
                    {"DP-2", layout("connected", false, mode(1920, 1080, 60.0), rect(2560, 0, 1080, 1920))},
                    {"DP-3", layout("disconnected", false, Json::object())},
                    {"DP-4", layout("disconnected", false, Json::object())},
                    {"DP-5", layout("disconnected", false, Json::object())},
                    {"USB-C-0", layout("disconnected", false, Json::object())}});
}

// The parser reports two outputs at the same place as two plain records and says nothing of
// mirroring, which is decided later, when the snapshot is built. DP-1 is connected but has no
// geometry and no current mode, so it gets empty settings and no bounds.
TEST(ParseXrandr, RecordedMirroredOutputs) {
    expect_layouts(parse_xrandr(fixture("mirrored.txt")),
                   {{"eDP-1", layout("connected", true, mode(1920, 1080, 60.01), rect(0, 0, 1920, 1080))},
                    {"HDMI-1", layout("connected", false, mode(1920, 1080, 60.0), rect(0, 0, 1920, 1080))},
                    {"DP-1", layout("connected", false, Json::object())},
                    {"VIRTUAL1", layout("disconnected", false, Json::object())}});
}

// ---------------------------------------------------------------------------
// Fake DRM trees

struct Connector {
    // The members are filled by position in braced lists, so changing their order changes what the
    // tests below write to disk.
    std::string directory;
    // Contents of the file of this name, with the trailing newline as sysfs gives it. Here and in
    // the members below, nullopt means the file is not created, which is a different case from an
    // empty string, which creates an empty file.
    std::optional<std::string> status = "connected\n";
    std::optional<std::string> edid = std::nullopt;
    std::optional<std::string> enabled = "enabled\n";
    std::optional<std::string> modes = std::nullopt;
};

// The parent directory must already exist, because opening an ofstream does not create it. The
// stream's destructor flushes and closes the file, so the content is on disk when this returns.
void write_file(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Creates the directory even when every optional is empty. Tests use that to put something else,
// such as a directory, where a file would normally be.
void add_connector(const fs::path& root, const Connector& c) {
    const fs::path dir = root / c.directory;
    fs::create_directories(dir);
    if (c.status) write_file(dir / "status", *c.status);
    if (c.edid) write_file(dir / "edid", *c.edid);
    if (c.enabled) write_file(dir / "enabled", *c.enabled);
    if (c.modes) write_file(dir / "modes", *c.modes);
}

std::string corpus_edid() {
    const std::string hex = read_text(test::edid_corpus_dir() / "A_ACR0025_F59D70DDF271.hex");
    const auto bytes = hex_decode(hex);
    // Throwing here stops the test at the cause. An absent corpus file reads as empty text, and
    // without this check it would look like a connector that has no EDID.
    if (!bytes || bytes->empty()) throw std::runtime_error("EDID corpus file unreadable");
    return std::string(bytes->begin(), bytes->end());
}

// Stands in for the process environment and the xrandr program. The collector's hooks refer to
// this object and do not copy it, so it must outlive the collector, and a test can read the run
// count afterwards.
struct FakeEnvironment {
    std::map<std::string, std::string> variables;
    std::optional<std::string> xrandr_output;  // nullopt: xrandr fails
    int xrandr_runs = 0;
};

// Builds a collector over a fake sysfs root. Both hooks capture env by reference, so the variables
// and the xrandr text are looked up during collect(), not when the collector is made.
LinuxCollector make_collector(const fs::path& root, FakeEnvironment& env) {
    LinuxCollector::Hooks hooks;
    // Keeps an unset variable (nullopt) apart from one set to an empty string, since the display
    // rules are tested with both.
    hooks.environment = [&env](const std::string& name) -> std::optional<std::string> {
        const auto found = env.variables.find(name);
        if (found == env.variables.end()) return std::nullopt;
        return found->second;
    };
    hooks.xrandr = [&env]() -> std::string {
        // Counted before the possible throw, so a failing run is a run too.
        ++env.xrandr_runs;
        // The text of this exception ends up in the snapshot's errors, after the prefix "X11
        // layout unavailable: ".
        if (!env.xrandr_output) throw std::runtime_error("xrandr exited 1: Can't open display :0");
        return *env.xrandr_output;
    };
    return LinuxCollector(root, hooks);
}

// Returns a reference into the snapshot, so callers must keep the snapshot in a named variable
// while they use the record. An unknown id throws, which the test framework reports as a failure
// of that test.
const Json& display_by_id(const Json& snapshot, const std::string& id) {
    for (const Json& record : snapshot.at("displays")) {
        if (record.at("id") == id) return record;
    }
    throw std::runtime_error("no display " + id);
}

// Returns a copy, unlike display_by_id, so it can be called on a temporary such as the result of
// collector.collect().
Json coverage_row(const Json& snapshot, const std::string& feature) {
    for (const Json& row : snapshot.at("coverage")) {
        if (row.at("feature") == feature) return row;
    }
    throw std::runtime_error("no coverage row " + feature);
}

// Gives a copy of the first observation of this kind, and throws when there is none, so that a
// lost row is not taken for an empty one.
Json observation_of(const Json& snapshot, const std::string& kind) {
    for (const Json& row : snapshot.at("observations")) {
        if (row.at("kind") == kind) return row;
    }
    throw std::runtime_error("no observation " + kind);
}

// Covers one connector of each sort in a single tree, together with entries that must not become
// displays. An unknown or disconnected status counts as read, so the inventory is still complete
// and no error is listed.
TEST(LinuxCollectorDrm, ConnectorRecordsFromStatusEdidEnabledAndModes) {
    TempDir tmp;
    const std::string edid = corpus_edid();
    add_connector(tmp.path(), {"card0-HDMI-A-1", "connected\n", edid, "enabled\n", "1920x1080\n1280x720\n"});
    add_connector(tmp.path(), {"card0-DP-1", "disconnected\n", "", std::nullopt, std::nullopt});
    add_connector(tmp.path(), {"card0-eDP-1", "unknown\n", std::nullopt, "", "1920x1080\n"});
    add_connector(tmp.path(), {"card0-Writeback-1", "unknown\n", std::nullopt, "disabled\n", std::nullopt});
    add_connector(tmp.path(), {"card0-Virtual-1", "connected\n", std::nullopt, "enabled\n", std::nullopt});
    add_connector(tmp.path(), {"card0-DP-9", std::nullopt});  // no status: not a connector
    // Neither directory has a status file and version is a plain file, so none of the three may
    // turn into a display or an error.
    fs::create_directories(tmp.path() / "renderD128");
    fs::create_directories(tmp.path() / "card0");
    write_file(tmp.path() / "version", "drm 1.1.0 20060810\n");

    FakeEnvironment env;
    const Json result = make_collector(tmp.path(), env).collect();
    EXPECT_EQ(env.xrandr_runs, 0);  // no DISPLAY
    EXPECT_EQ(result.at("platform"), "linux");
    EXPECT_EQ(result.at("display_inventory_complete"), true);
    EXPECT_TRUE(result.at("errors").empty()) << result.at("errors").dump();

    // Sorted by directory name in code-point order.
    std::vector<std::string> ids;
    for (const Json& record : result.at("displays")) ids.push_back(record.at("id").get<std::string>());
    // Capital letters come before small ones in code-point order, which is why eDP lands after
    // Writeback. A locale-aware or case-blind sort would put it elsewhere.
    EXPECT_EQ(ids, (std::vector<std::string>{"linux:card0-DP-1", "linux:card0-HDMI-A-1", "linux:card0-Virtual-1",
                                             "linux:card0-Writeback-1", "linux:card0-eDP-1"}));

    // The id keeps the whole directory name, while the name drops the "card0-" prefix and the
    // connection is the part before the next hyphen, so card0-HDMI-A-1 gives HDMI-A-1 and HDMI.
    // Settings and bounds are empty because DRM modes are only advertised, and nothing was read
    // from X11.
    const Json expected_hdmi = {
        {"id", "linux:card0-HDMI-A-1"},
        {"name", "HDMI-A-1"},
        {"connection", "HDMI"},
        {"status", "connected"},
        {"provenance", "live"},
        {"source", "DRM sysfs"},
        {"edid_hex", hex_encode(edid)},
        {"settings", Json::object()},
        {"bounds", nullptr},
        {"primary", false},
        {"virtual", nullptr},
        {"mirrors", nullptr},
        {"metadata",
         {{"path", (tmp.path() / "card0-HDMI-A-1").string()},
          {"enabled", "enabled"},
          {"advertised_modes", {"1920x1080", "1280x720"}},
          {"edid_freshness", "Kernel exposed profile; may be a driver override or cached probe."}}},
        {"edid_provenance", "live"}};
    const Json& hdmi = display_by_id(result, "linux:card0-HDMI-A-1");
    EXPECT_EQ(hdmi.dump(), expected_hdmi.dump());  // members and their order

    const Json& dp = display_by_id(result, "linux:card0-DP-1");
    EXPECT_EQ(dp.at("status"), "disconnected");
    EXPECT_EQ(dp.at("provenance"), "cached");
    EXPECT_TRUE(dp.at("edid_hex").is_null());        // empty edid file
    EXPECT_TRUE(dp.at("edid_provenance").is_null());
    EXPECT_EQ(dp.at("metadata").at("enabled"), "unknown");  // missing enabled file
    EXPECT_EQ(dp.at("metadata").at("advertised_modes"), Json::array());

    const Json& edp = display_by_id(result, "linux:card0-eDP-1");
    EXPECT_EQ(edp.at("status"), "unknown");
    EXPECT_EQ(edp.at("provenance"), "cached");
    EXPECT_EQ(edp.at("connection"), "eDP");
    EXPECT_EQ(edp.at("metadata").at("enabled"), "unknown");  // empty enabled file
    EXPECT_TRUE(edp.at("virtual").is_null());

    // The virtual member is either true or null. A connector with an ordinary name gets null, not
    // false, as the HDMI and eDP records show.
    EXPECT_EQ(display_by_id(result, "linux:card0-Writeback-1").at("virtual"), true);
    EXPECT_EQ(display_by_id(result, "linux:card0-Virtual-1").at("virtual"), true);

    // The snapshot passes the trust boundary.
    EXPECT_NO_THROW(normalize_snapshot(result));
}

// Pins the fixed rows word for word. With no DISPLAY and no SSH variable in the fake environment,
// this is the snapshot with no layout and no session indicator.
TEST(LinuxCollectorDrm, CoverageObservationsAndSnapshotShapeWithoutX11) {
    TempDir tmp;
    add_connector(tmp.path(), {"card0-HDMI-A-1"});
    FakeEnvironment env;
    const Json result = make_collector(tmp.path(), env).collect();

    std::vector<std::string> keys;
    for (const auto& item : result.items()) keys.push_back(item.key());
    // The order of the top-level members is compared as well as their names, so adding or moving
    // one needs a change here.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "captured_at", "platform", "source", "display_inventory_complete",
                                              "displays", "observations", "coverage", "errors"}));
    const Json expected_coverage = Json::array(
        {{{"feature", "Identity & raw EDID"},
          {"status", "partial"},
          {"detail",
           "Reads /sys/class/drm connector EDID and status. Drivers can omit or override EDID; disconnected records "
           "are cached, not proof of a current display."}},
         {{"feature", "Active settings & layout"},
          {"status", "unavailable"},
          {"detail",
           "Wayland compositor layout APIs are not implemented. DRM modes are advertised capabilities, not active "
           "settings. X11 geometry is unavailable if connector names cannot be uniquely matched."}},
         {{"feature", "Connection events"},
          {"status", "partial"},
          {"detail",
           "DRM netlink hotplug wakeups plus configurable polling. Mode and compositor changes may require "
           "polling."}},
         {{"feature", "Permissions"},
          {"status", "available"},
          {"detail",
           "Read access to DRM sysfs; optional xrandr in the local X11 session. No root or screen-capture permission "
           "requested."}},
         {{"feature", "Capture activity"},
          {"status", "unavailable"},
          {"detail",
           "Global screenshots, recording and sharing cannot be ruled out. Separate metadata probes report indirect "
           "file/app/clipboard clues where enabled. No screen contents are captured. EDID cannot establish "
           "downstream capture hardware."}}});
    // Comparing the dumped text checks row order, member order and wording at once. Editing any of
    // these sentences in the collector means editing them here too.
    EXPECT_EQ(result.at("coverage").dump(), expected_coverage.dump());

    std::vector<std::string> kinds;
    for (const Json& row : result.at("observations")) kinds.push_back(row.at("kind").get<std::string>());
    EXPECT_EQ(kinds, (std::vector<std::string>{"mirroring", "remote_session", "screenshot", "recording",
                                               "screen_sharing"}));
    EXPECT_EQ(observation_of(result, "mirroring").dump(),
              Json({{"id", "mirroring"},
                    {"kind", "mirroring"},
                    {"status", "unavailable"},
                    {"evidence", "No authoritative mirroring observation is implemented for this compositor."},
                    {"source", "xrandr geometry"},
                    {"confidence", "medium"}})
                  .dump());
    EXPECT_EQ(observation_of(result, "remote_session").dump(),
              Json({{"id", "remote_session"},
                    {"kind", "remote_session"},
                    {"status", "unavailable"},
                    {"evidence", "Remote desktop services and other user sessions are not enumerated."},
                    {"source", "process environment"},
                    {"confidence", "medium"}})
                  .dump());
}

// The folder "absent" is never created. The general line about no visible connectors comes first
// and the specific reason second, and a snapshot with no displays must still pass normalisation.
TEST(LinuxCollectorDrm, MissingRootGivesBothErrorsInOrder) {
    TempDir tmp;
    FakeEnvironment env;
    const Json result = make_collector(tmp.path() / "absent", env).collect();
    EXPECT_EQ(result.at("display_inventory_complete"), false);
    EXPECT_EQ(result.at("displays"), Json::array());
    EXPECT_EQ(result.at("errors"),
              Json::array({"No DRM connectors were visible. This may be a headless session or unsupported GPU "
                           "driver; it does not establish absence of displays.",
                           "DRM sysfs directory is missing; container, VM or platform policy may hide displays."}));
    EXPECT_NO_THROW(normalize_snapshot(result));
}

// An existing but empty folder gives only the general line. That is the one difference from a root
// that is missing, and the inventory is incomplete in both cases.
TEST(LinuxCollectorDrm, EmptyRootHasNoConnectors) {
    TempDir tmp;
    FakeEnvironment env;
    const Json result = make_collector(tmp.path(), env).collect();
    EXPECT_EQ(result.at("display_inventory_complete"), false);
    EXPECT_EQ(result.at("errors"),
              Json::array({"No DRM connectors were visible. This may be a headless session or unsupported GPU "
                           "driver; it does not establish absence of displays."}));
}

TEST(LinuxCollectorDrm, RootThatIsNotADirectoryIsADiscoveryFailure) {
    TempDir tmp;
    write_file(tmp.path() / "drm", "not a directory");
    FakeEnvironment env;
    const Json result = make_collector(tmp.path() / "drm", env).collect();
    EXPECT_EQ(result.at("display_inventory_complete"), false);
    // Exactly one error: when the listing itself fails, the line about no visible connectors is
    // not added, since nothing is known about the connectors.
    ASSERT_EQ(result.at("errors").size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this is a test for the
    // prefix. The rest of the message is not compared.
    EXPECT_EQ(result.at("errors").at(0).get<std::string>().rfind("DRM access failed: ", 0), 0u);
}

TEST(LinuxCollectorDrm, UnreadableStatusSkipsTheConnectorAndMarksTheInventoryIncomplete) {
    // A directory where the status file belongs fails to read even for root.
    TempDir tmp;
    add_connector(tmp.path(), {"card0-DP-1", std::nullopt});
    // The status entry exists but cannot be read as a file. That differs from having no status at
    // all, which means the directory is not a connector and is skipped without an error.
    fs::create_directories(tmp.path() / "card0-DP-1" / "status");
    add_connector(tmp.path(), {"card0-HDMI-A-1"});
    FakeEnvironment env;
    const Json result = make_collector(tmp.path(), env).collect();
    EXPECT_EQ(result.at("display_inventory_complete"), false);
    ASSERT_EQ(result.at("displays").size(), 1u);
    EXPECT_EQ(result.at("displays").at(0).at("id"), "linux:card0-HDMI-A-1");
    ASSERT_EQ(result.at("errors").size(), 1u);
    EXPECT_EQ(result.at("errors").at(0), "card0-DP-1: status: Is a directory");
}

TEST(LinuxCollectorDrm, StatusWithoutReadPermission) {
    // Root reads any file, so the permission check runs as an unprivileged
    // user in a child process.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    TempDir tmp;
    // The child process runs as another user, who must be able to enter and list this folder.
    // Otherwise the whole listing would fail instead of the one status file.
    fs::permissions(tmp.path(), fs::perms::all);
    add_connector(tmp.path(), {"card0-DP-1"});
    add_connector(tmp.path(), {"card0-HDMI-A-1"});
    fs::permissions(tmp.path() / "card0-DP-1" / "status", fs::perms::none);
    // The statement runs in a child process, so giving up root there does not affect the tests
    // that follow. The group is changed before the user, because after setuid the process no
    // longer has the right to change its group. Exit code 3 means the switch failed, 1 a wrong
    // snapshot, 0 success, and std::_Exit ends the child without running destructors.
    EXPECT_EXIT(
        {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
            FakeEnvironment env;
            const Json result = make_collector(tmp.path(), env).collect();
            const bool ok = result.at("display_inventory_complete") == false && result.at("displays").size() == 1 &&
                            result.at("errors") == Json::array({"card0-DP-1: status: Permission denied"});
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LinuxCollectorDrm, UnreadableOptionalFilesAreReportedButKeepTheConnector) {
    TempDir tmp;
    add_connector(tmp.path(), {"card0-DP-1", "connected\n", std::nullopt, std::nullopt, std::nullopt});
    fs::create_directories(tmp.path() / "card0-DP-1" / "edid");
    fs::create_directories(tmp.path() / "card0-DP-1" / "modes");
    // An oversized EDID cannot pass normalisation; it is refused here instead.
    add_connector(tmp.path(), {"card1-DP-1", "connected\n", std::string(40000, '\x01')});
    FakeEnvironment env;
    const Json result = make_collector(tmp.path(), env).collect();
    // Completeness depends on the status files alone. Both were read here, so failures in edid and
    // modes add errors without making the inventory incomplete.
    EXPECT_EQ(result.at("display_inventory_complete"), true);
    ASSERT_EQ(result.at("displays").size(), 2u);
    EXPECT_TRUE(result.at("displays").at(0).at("edid_hex").is_null());
    EXPECT_TRUE(result.at("displays").at(1).at("edid_hex").is_null());
    // Errors follow the sorted connectors, with edid before modes within one of them. The
    // 40000-byte EDID is over the 32768-byte limit, so the record keeps a null edid_hex and the
    // limit is named in the error.
    EXPECT_EQ(result.at("errors"), Json::array({"card0-DP-1/edid: Is a directory", "card0-DP-1/modes: Is a directory",
                                                "card1-DP-1/edid: file exceeds 32768 bytes"}));
    EXPECT_NO_THROW(normalize_snapshot(result));
}

// Layouts are matched by connector name without the card prefix. HDMI-A-1 exists on card0 and
// card1, so the xrandr record for it could belong to either and goes to neither, while DP-1 and
// DP-2 exist once and can be matched.
TEST(LinuxCollectorX11, UniqueNamesTakeTheLayoutDuplicatesGetTheNote) {
    TempDir tmp;
    add_connector(tmp.path(), {"card0-HDMI-A-1"});
    add_connector(tmp.path(), {"card1-HDMI-A-1"});
    add_connector(tmp.path(), {"card0-DP-1"});
    add_connector(tmp.path(), {"card0-DP-2", "disconnected\n"});
    FakeEnvironment env;
    env.variables = {{"DISPLAY", ":0"}};
    env.xrandr_output =
        "Screen 0: minimum 320 x 200, current 3840 x 1080, maximum 16384 x 16384\n"
        "HDMI-A-1 connected primary 1920x1080+0+0 (normal left inverted right x axis y axis) 527mm x 296mm\n"
        "   1920x1080     60.00*+\n"
        "DP-1 connected 1920x1080+1920+0 (normal left inverted right x axis y axis) 527mm x 296mm\n"
        "   1920x1080     74.97*+  60.00\n"
        "DP-2 disconnected (normal left inverted right x axis y axis)\n";
    const Json result = make_collector(tmp.path(), env).collect();
    // One collect() runs xrandr once, however many connectors there are.
    EXPECT_EQ(env.xrandr_runs, 1);
    EXPECT_TRUE(result.at("errors").empty());

    constexpr const char* NOTE =
        "Multiple DRM cards expose this connector name; the X11 geometry was not assigned ambiguously.";
    for (const char* id : {"linux:card0-HDMI-A-1", "linux:card1-HDMI-A-1"}) {
        const Json& record = display_by_id(result, id);
        EXPECT_EQ(record.at("metadata").at("layout_note"), NOTE) << id;
        EXPECT_EQ(record.at("settings"), Json::object()) << id;
        EXPECT_TRUE(record.at("bounds").is_null()) << id;
        EXPECT_EQ(record.at("primary"), false) << id;
    }
    const Json& dp = display_by_id(result, "linux:card0-DP-1");
    EXPECT_FALSE(has_member(dp.at("metadata"), "layout_note"));
    EXPECT_TRUE(json_equal(dp.at("settings"), mode(1920, 1080, 74.97)));
    EXPECT_TRUE(json_equal(dp.at("bounds"), rect(1920, 0, 1920, 1080)));
    EXPECT_EQ(dp.at("status"), "connected");  // the DRM status, never X11's
    const Json& dp2 = display_by_id(result, "linux:card0-DP-2");
    EXPECT_TRUE(dp2.at("bounds").is_null());

    // Three connected displays, one with bounds.
    EXPECT_EQ(coverage_row(result, "Active settings & layout").at("status"), "partial");
    EXPECT_EQ(coverage_row(result, "Active settings & layout").at("detail"),
              "X11 xrandr current geometry and refresh rate, matched only to unique DRM connector names.");
    // Only DP-1 received bounds, so there is no second geometry to compare it with.
    EXPECT_EQ(observation_of(result, "mirroring").at("status"), "unavailable");
}

TEST(LinuxCollectorX11, IdenticalGeometryIsMirroring) {
    TempDir tmp;
    add_connector(tmp.path(), {"card0-HDMI-A-1"});
    add_connector(tmp.path(), {"card0-eDP-1"});
    FakeEnvironment env;
    env.variables = {{"DISPLAY", ":0"}};
    env.xrandr_output =
        "eDP-1 connected primary 1920x1080+0+0 (normal left inverted right x axis y axis) 344mm x 194mm\n"
        "   1920x1080     60.01*+\n"
        "HDMI-A-1 connected 1920x1080+0+0 (normal left inverted right x axis y axis) 0mm x 0mm\n"
        "   1920x1080     60.00*+\n";
    const Json result = make_collector(tmp.path(), env).collect();
    // Sorted order puts HDMI first; the later eDP mirrors it.
    EXPECT_TRUE(display_by_id(result, "linux:card0-HDMI-A-1").at("mirrors").is_null());
    // The mirrors member holds the id of an earlier display with equal bounds, so only the later
    // one of a pair points at the other. The rates differ here (60.01 and 60.00), which shows that
    // the rate does not count.
    EXPECT_EQ(display_by_id(result, "linux:card0-eDP-1").at("mirrors"), "linux:card0-HDMI-A-1");
    EXPECT_EQ(display_by_id(result, "linux:card0-eDP-1").at("primary"), true);
    EXPECT_EQ(observation_of(result, "mirroring").dump(),
              Json({{"id", "mirroring"},
                    {"kind", "mirroring"},
                    {"status", "indicator"},
                    {"evidence",
                     "X11 outputs have identical geometry; this may indicate cloning, but does not prove a hardware "
                     "mirror."},
                    {"source", "xrandr geometry"},
                    {"confidence", "medium"}})
                  .dump());
    EXPECT_EQ(coverage_row(result, "Active settings & layout").at("status"), "available");
    EXPECT_NO_THROW(normalize_snapshot(result));
}

// Both outputs are given the same geometry, so the DRM status of DP-1 is what must keep the pair
// from being taken for mirrors.
TEST(LinuxCollectorX11, DisconnectedDisplaysDoNotMirror) {
    TempDir tmp;
    add_connector(tmp.path(), {"card0-DP-1", "disconnected\n"});
    add_connector(tmp.path(), {"card0-DP-2"});
    FakeEnvironment env;
    env.variables = {{"DISPLAY", ":0"}};
    env.xrandr_output = "DP-1 disconnected 800x600+0+0\nDP-2 connected 800x600+0+0\n";
    const Json result = make_collector(tmp.path(), env).collect();
    EXPECT_TRUE(display_by_id(result, "linux:card0-DP-2").at("mirrors").is_null());
    EXPECT_EQ(observation_of(result, "mirroring").at("status"), "unavailable");
}

TEST(LinuxCollectorX11, WaylandAndDisplayRules) {
    struct Case {
        const char* label;
        std::map<std::string, std::string> variables;
        // Expected number of xrandr runs, which is 0 or 1 and also tells whether the display must
        // end up with bounds.
        int runs;
    };
    // Together the cases say that xrandr runs when DISPLAY is set and not empty, WAYLAND_DISPLAY
    // is unset or empty, and the session type is not wayland in any letter case. DISPLAY alone is
    // not enough, because several Wayland rows set it as well.
    const Case cases[] = {
        {"no DISPLAY", {}, 0},
        {"empty DISPLAY", {{"DISPLAY", ""}}, 0},
        {"X11", {{"DISPLAY", ":0"}}, 1},
        {"WAYLAND_DISPLAY set", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, 0},
        {"empty WAYLAND_DISPLAY", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", ""}}, 1},
        {"session type Wayland in any case", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "Wayland"}}, 0},
        {"session type x11", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, 1},
    };
    TempDir tmp;
    add_connector(tmp.path(), {"card0-DP-1"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh environment for each case starts the run count at 0 again.
        FakeEnvironment env;
        env.variables = c.variables;
        // Usable output is supplied in every case, so null bounds can only mean that xrandr was
        // not asked.
        env.xrandr_output = "DP-1 connected 800x600+0+0\n";
        const Json result = make_collector(tmp.path(), env).collect();
        EXPECT_EQ(env.xrandr_runs, c.runs);
        EXPECT_EQ(display_by_id(result, "linux:card0-DP-1").at("bounds").is_null(), c.runs == 0);
    }
}

TEST(LinuxCollectorX11, FailingXrandrIsAnErrorLineOnly) {
    TempDir tmp;
    add_connector(tmp.path(), {"card0-DP-1"});
    FakeEnvironment env;
    env.variables = {{"DISPLAY", ":0"}};
    // xrandr_output was left unset, so the hook throws. The collector must catch that and still
    // return the DRM displays with a complete inventory, as the layout is only an addition to
    // them.
    const Json result = make_collector(tmp.path(), env).collect();
    EXPECT_EQ(result.at("display_inventory_complete"), true);
    EXPECT_EQ(result.at("errors"), Json::array({"X11 layout unavailable: xrandr exited 1: Can't open display :0"}));
    EXPECT_EQ(result.at("displays").size(), 1u);
}

TEST(LinuxCollectorX11, MissingXrandrProgramIsAnErrorLine) {
    // The real runner, with a PATH where no xrandr can be found.
    TempDir tmp;
    add_connector(tmp.path(), {"card0-DP-1"});
    const char* old_path = std::getenv("PATH");
    // Copied before setenv runs, since the pointer from getenv may no longer be valid once the
    // variable is changed. PATH belongs to the whole process, so it is put back right after the
    // collection for the sake of later tests.
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", tmp.path().c_str(), 1);
    // Only the environment hook is set. With the xrandr hook left empty, the collector uses its
    // own runner and looks for the program along PATH, which now names a folder without it.
    LinuxCollector::Hooks hooks;
    hooks.environment = [](const std::string& name) -> std::optional<std::string> {
        if (name == "DISPLAY") return std::string(":0");
        return std::nullopt;
    };
    const Json result = LinuxCollector(tmp.path(), hooks).collect();
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_EQ(result.at("errors").size(), 1u);
    EXPECT_EQ(result.at("errors").at(0), "X11 layout unavailable: xrandr: No such file or directory");
}

TEST(LinuxCollectorSession, SshConnectionIsAnIndicator) {
    TempDir tmp;
    add_connector(tmp.path(), {"card0-DP-1"});
    FakeEnvironment env;
    // Only the presence of the variable matters for the result; its value does not appear in the
    // expected observation.
    env.variables = {{"SSH_CONNECTION", "192.0.2.10 53422 192.0.2.1 22"}};
    const Json result = make_collector(tmp.path(), env).collect();
    EXPECT_EQ(observation_of(result, "remote_session").dump(),
              Json({{"id", "remote_session"},
                    {"kind", "remote_session"},
                    {"status", "indicator"},
                    {"evidence",
                     "SSH_CONNECTION is set for this process; this identifies an SSH context, not remote screen "
                     "control."},
                    {"source", "process environment"},
                    {"confidence", "medium"}})
                  .dump());
}

// ---------------------------------------------------------------------------
// Building a snapshot from records, with nothing read

constexpr const char* NO_CONNECTORS =
    "No DRM connectors were visible. This may be a headless session or unsupported GPU driver; it does not "
    "establish absence of displays.";
// Expected after NO_CONNECTORS, never in place of it, when the DRM root does not exist.
constexpr const char* MISSING_ROOT =
    "DRM sysfs directory is missing; container, VM or platform policy may hide displays.";

// Makes the record that a successful read of a connector would give. The status has no trailing
// newline, unlike the text that add_connector writes to disk.
ConnectorRecord connector(std::string entry, std::string status = "connected") {
    ConnectorRecord record;
    // Must come before the next line, which moves entry away and leaves it unusable for building
    // the path.
    record.path = "/sys/class/drm/" + entry;
    record.entry = std::move(entry);
    record.status = std::move(status);
    return record;
}

// A connector whose status could not be read. The builder leaves it out of the displays, marks the
// inventory incomplete and prefixes the failure with the entry name, as in "card0-DP-1: status:
// Permission denied".
ConnectorRecord unreadable(std::string entry, std::string failure) {
    ConnectorRecord record = connector(std::move(entry), "");
    record.failure = std::move(failure);
    return record;
}

// These errors are complete lines that already name the file, such as "card0-DP-2/edid:
// Input/output error", and are passed through unchanged. The connector itself stays among the
// displays, unlike one with a failure.
ConnectorRecord with_errors(ConnectorRecord record, std::vector<std::string> errors) {
    record.errors = std::move(errors);
    return record;
}

// The layouts are keyed by the X11 output name, for example "DP-1", while the connectors carry the
// full entry "card0-DP-1".
LinuxSources sources_of(std::vector<ConnectorRecord> connectors, std::map<std::string, Json> layouts = {}) {
    LinuxSources sources;
    sources.drm.connectors = std::move(connectors);
    sources.layouts = std::move(layouts);
    return sources;
}

// Runs the builder on a new base snapshot each time, so no case can see the rows of another.
Json build(const LinuxSources& sources) { return build_linux_snapshot(sources, snapshot("linux")); }

// A layout with a position and no mode, for cases where only the bounds matter.
Json placed(Json bounds) { return layout("connected", false, Json::object(), std::move(bounds)); }

std::vector<std::string> display_ids(const Json& result) {
    std::vector<std::string> ids;
    for (const Json& record : result.at("displays")) ids.push_back(record.at("id").get<std::string>());
    return ids;
}

// Each case lists the exact errors, in order, since the builder joins them from several places:
// the layout error comes first, then what went wrong with the connectors.
TEST(LinuxBuild, ErrorLinesInOrderAndInventoryCompleteness) {
    struct Case {
        const char* what;
        LinuxSources sources;
        std::vector<std::string> errors;
        bool complete;
        std::vector<std::string> ids;
    };
    LinuxSources layout_failed = sources_of({connector("card0-DP-1")});
    layout_failed.layout_error = "X11 layout unavailable: xrandr exited 1: Can't open display";
    LinuxSources root_missing;
    root_missing.drm.root_missing = true;
    LinuxSources listing_failed;
    listing_failed.drm.failure = "Permission denied";
    // Puts all three sources of errors in one snapshot to fix their order. Of the two connectors
    // only card0-DP-2 remains as a display, and the unreadable card0-DP-1 is what makes the
    // inventory incomplete.
    LinuxSources mixed = sources_of({unreadable("card0-DP-1", "status: Permission denied"),
                                     with_errors(connector("card0-DP-2"), {"card0-DP-2/edid: Input/output error"})});
    mixed.layout_error = "X11 layout unavailable: xrandr exceeded 4s";
    const Case cases[] = {
        {"all read", sources_of({connector("card0-DP-1")}), {}, true, {"linux:card0-DP-1"}},
        {"layout unavailable", layout_failed, {*layout_failed.layout_error}, true, {"linux:card0-DP-1"}},
        {"no connectors", sources_of({}), {NO_CONNECTORS}, false, {}},
        {"root missing", root_missing, {NO_CONNECTORS, MISSING_ROOT}, false, {}},
        {"listing failed", listing_failed, {"DRM access failed: Permission denied"}, false, {}},
        {"one connector unreadable, one file unreadable",
         mixed,
         {*mixed.layout_error, "card0-DP-1: status: Permission denied", "card0-DP-2/edid: Input/output error"},
         false,
         {"linux:card0-DP-2"}},
    };
    for (const Case& c : cases) {
        const Json result = build(c.sources);
        // An empty vector converts to an empty JSON array, so cases without errors are compared
        // with [] and not with null.
        EXPECT_EQ(result.at("errors"), Json(c.errors)) << c.what;
        EXPECT_EQ(result.at("display_inventory_complete"), c.complete) << c.what;
        EXPECT_EQ(display_ids(result), c.ids) << c.what;
        EXPECT_NO_THROW(normalize_snapshot(result)) << c.what;
    }
}

TEST(LinuxBuild, LayoutCoverageAndMirroring) {
    struct Case {
        const char* what;
        std::vector<ConnectorRecord> connectors;
        std::map<std::string, Json> layouts;
        const char* layout_status;
        const char* mirroring;
        // Ids that are not listed here are expected to mirror nothing.
        std::map<std::string, std::string> mirrors;  // id -> the id it mirrors
    };
    const Json left = rect(0, 0, 1920, 1080);
    const Json right = rect(1920, 0, 1920, 1080);
    // The layout status compares the connected displays that have bounds with all connected
    // displays. Two of two is available even though a disconnected HDMI output has no place, one
    // of two is partial, and none is unavailable. With one name on two cards the count is none of
    // two, although a layout for that name exists.
    const Case cases[] = {
        {"no layout", {connector("card0-DP-1")}, {}, "unavailable", "unavailable", {}},
        {"every connected display placed",
         {connector("card0-DP-1"), connector("card0-DP-2"), connector("card0-HDMI-A-1", "disconnected")},
         {{"DP-1", placed(left)}, {"DP-2", placed(right)}},
         "available",
         "unavailable",
         {}},
        {"one of two placed", {connector("card0-DP-1"), connector("card0-DP-2")}, {{"DP-1", placed(left)}}, "partial",
         "unavailable", {}},
        {"same bounds",
         {connector("card0-DP-1"), connector("card0-DP-2"), connector("card0-DP-3")},
         {{"DP-1", placed(left)}, {"DP-2", placed(right)}, {"DP-3", placed(left)}},
         "available",
         "indicator",
         {{"linux:card0-DP-3", "linux:card0-DP-1"}}},
        {"a disconnected display with the same bounds mirrors nothing",
         {connector("card0-DP-1"), connector("card0-DP-2", "disconnected")},
         {{"DP-1", placed(left)}, {"DP-2", placed(left)}},
         "available",
         "unavailable",
         {}},
        {"a name on two cards takes no layout",
         {connector("card0-DP-1"), connector("card1-DP-1")},
         {{"DP-1", placed(left)}},
         "unavailable",
         "unavailable",
         {}},
    };
    for (const Case& c : cases) {
        const Json result = build(sources_of(c.connectors, c.layouts));
        EXPECT_EQ(coverage_row(result, "Active settings & layout").at("status"), c.layout_status) << c.what;
        EXPECT_EQ(observation_of(result, "mirroring").at("status"), c.mirroring) << c.what;
        for (const Json& record : result.at("displays")) {
            const std::string id = record.at("id").get<std::string>();
            // Every display is checked, not just the listed ones, so an unexpected mirror on
            // another display fails the case too.
            const auto expected = c.mirrors.find(id);
            EXPECT_EQ(record.at("mirrors"), expected == c.mirrors.end() ? Json(nullptr) : Json(expected->second))
                << c.what << ": " << id;
        }
    }
}

// The shared name comes from card0 and card1 both having HDMI-A-1. Each of the two records gets
// the note, not only the later one, while the unique DP-1 takes primary, settings and bounds from
// its layout.
TEST(LinuxBuild, LayoutIsCopiedForUniqueNamesAndNotedForShared) {
    ConnectorRecord shared = connector("card1-HDMI-A-1");
    const Json result = build(sources_of(
        {connector("card0-DP-1"), connector("card0-HDMI-A-1"), shared},
        {{"DP-1", layout("connected", true, mode(2560, 1440, 59.95), rect(0, 0, 2560, 1440))},
         {"HDMI-A-1", placed(rect(2560, 0, 1920, 1080))}}));
    const Json& unique = display_by_id(result, "linux:card0-DP-1");
    EXPECT_EQ(unique.at("primary"), true);
    EXPECT_EQ(unique.at("settings"), mode(2560, 1440, 59.95));
    EXPECT_EQ(unique.at("bounds"), rect(0, 0, 2560, 1440));
    EXPECT_EQ(unique.at("status"), "connected");  // the connector's, never the layout's
    EXPECT_FALSE(unique.at("metadata").contains("layout_note"));
    for (const char* id : {"linux:card0-HDMI-A-1", "linux:card1-HDMI-A-1"}) {
        const Json& record = display_by_id(result, id);
        EXPECT_TRUE(record.at("bounds").is_null()) << id;
        EXPECT_EQ(record.at("metadata").at("layout_note"),
                  "Multiple DRM cards expose this connector name; the X11 geometry was not assigned ambiguously.")
            << id;
    }
}

TEST(LinuxBuild, ConnectorFieldsFromTheRecord) {
    struct Case {
        const char* entry;
        const char* status_file;
        const char* status;
        const char* provenance;
        // Either true or null, since the builder does not write false for an ordinary connector.
        Json virtual_name;
        const char* connection;
    };
    // The status must match exactly, so "Connected" with a capital and an empty text both become
    // unknown, and only "connected" counts as live. The virtual names are matched in any letter
    // case, as WRITEBACK shows. The card number may have more than one digit, so card12-eDP-1
    // still gives eDP.
    const Case cases[] = {
        {"card0-DP-1", "connected", "connected", "live", nullptr, "DP"},
        {"card0-DP-1", "disconnected", "disconnected", "cached", nullptr, "DP"},
        {"card0-DP-1", "Connected", "unknown", "cached", nullptr, "DP"},
        {"card0-DP-1", "", "unknown", "cached", nullptr, "DP"},
        {"card0-Virtual-1", "connected", "connected", "live", true, "Virtual"},
        {"card0-WRITEBACK-1", "unknown", "unknown", "cached", true, "WRITEBACK"},
        {"card12-eDP-1", "connected", "connected", "live", nullptr, "eDP"},
    };
    for (const Case& c : cases) {
        // Kept in a variable because the record below is a reference into it.
        const Json result = build(sources_of({connector(c.entry, c.status_file)}));
        const Json& record = result.at("displays").at(0);
        EXPECT_EQ(record.at("status"), c.status) << c.entry << " " << c.status_file;
        EXPECT_EQ(record.at("provenance"), c.provenance) << c.entry << " " << c.status_file;
        EXPECT_EQ(record.at("virtual"), c.virtual_name) << c.entry;
        EXPECT_EQ(record.at("connection"), c.connection) << c.entry;
    }

    ConnectorRecord full = connector("card0-HDMI-A-1");
    // The explicit length is needed because the first byte is zero: built from the literal alone,
    // the string would end there and be empty. The three bytes become "00ffff".
    full.edid = std::string("\x00\xff\xff", 3);
    full.enabled = "enabled";
    // Split at line ends, and the last newline adds no empty third mode.
    full.modes = "1920x1080\n1280x720\n";
    const Json full_result = build(sources_of({full}));
    const Json& record = full_result.at("displays").at(0);
    EXPECT_EQ(record.at("edid_hex"), "00ffff");
    EXPECT_EQ(record.at("metadata"),
              Json({{"path", "/sys/class/drm/card0-HDMI-A-1"},
                    {"enabled", "enabled"},
                    {"advertised_modes", {"1920x1080", "1280x720"}},
                    {"edid_freshness", "Kernel exposed profile; may be a driver override or cached probe."}}));
    // A record with nothing but entry, path and status shows the defaults: null for the EDID,
    // "unknown" for enabled and an empty array, not null, for the modes.
    const Json bare_result = build(sources_of({connector("card0-DP-1")}));
    const Json& bare = bare_result.at("displays").at(0);
    EXPECT_TRUE(bare.at("edid_hex").is_null());
    EXPECT_EQ(bare.at("metadata").at("enabled"), "unknown");
    EXPECT_EQ(bare.at("metadata").at("advertised_modes"), Json::array());
}

// Runs all four combinations, so neither flag can affect the row that belongs to the other.
TEST(LinuxBuild, SessionObservationsAndEventCoverage) {
    for (const bool ssh : {false, true}) {
        for (const bool watching : {false, true}) {
            LinuxSources sources = sources_of({connector("card0-DP-1")});
            sources.ssh_connection = ssh;
            sources.watching = watching;
            const Json result = build(sources);
            EXPECT_EQ(observation_of(result, "remote_session").at("status"), ssh ? "indicator" : "unavailable");
            EXPECT_EQ(coverage_row(result, "Connection events").at("status"), watching ? "available" : "partial");
        }
    }
}

TEST(LinuxCollectorLive, CollectOnThisMachineGivesAValidSnapshot) {
    // Whatever this machine has (no DRM at all is a valid case), the result
    // is a well-formed snapshot that passes normalisation.
    LinuxCollector collector;
    const Json result = collector.collect();
    EXPECT_EQ(result.at("platform"), "linux");
    EXPECT_EQ(result.at("source"), "live");
    EXPECT_TRUE(result.at("display_inventory_complete").is_boolean());
    EXPECT_TRUE(result.at("displays").is_array());
    EXPECT_TRUE(result.at("errors").is_array());
    for (const Json& record : result.at("displays")) {
        EXPECT_EQ(record.at("id").get<std::string>().rfind("linux:", 0), 0u);
        EXPECT_EQ(record.at("source"), "DRM sysfs");
    }
    // Having no displays never counts as a complete inventory, even when nothing failed, because
    // seeing no connector does not prove there is no display.
    if (result.at("displays").empty()) {
        EXPECT_EQ(result.at("display_inventory_complete"), false);
    }
    EXPECT_EQ(result.at("coverage").size(), 5u);
    EXPECT_EQ(result.at("observations").size(), 5u);
    const Json normal = normalize_snapshot(result);
    // Normalisation must not drop any display that the collector itself produced.
    EXPECT_EQ(normal.at("displays").size(), result.at("displays").size());
}

// ---------------------------------------------------------------------------
// The uevent watcher

TEST(UeventFilter, OnlyDrmSubsystemFollowedByNulMatches) {
    using namespace std::string_literals;
    struct Case {
        // Holds zero bytes between the fields, so the cases use the s suffix. A plain literal
        // would be cut off at the first zero byte.
        std::string datagram;
        bool drm;
    };
    // The field must match in full. "SUBSYSTEM=drm_dp_aux_dev" starts the same way but has an
    // underscore where the zero byte belongs, and the lower-case key is a different key. The
    // second case shows that the field may stand at the very start of the datagram.
    const Case cases[] = {
        {"change@/devices/pci0000:00/0000:00:02.0/drm/card0\0ACTION=change\0DEVPATH=/devices/pci0000:00/0000:00:02.0/"
         "drm/card0\0SUBSYSTEM=drm\0HOTPLUG=1\0SEQNUM=4211\0"s,
         true},
        {"SUBSYSTEM=drm\0"s, true},
        {"add@/devices/usb1\0ACTION=add\0SUBSYSTEM=usb\0SEQNUM=12\0"s, false},
        {"change@/x\0SUBSYSTEM=drm_dp_aux_dev\0"s, false},
        {"change@/x\0SUBSYSTEM=drm"s, false},  // no NUL after it
        {"change@/x\0subsystem=drm\0"s, false},
        {""s, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_drm_uevent(c.datagram), c.drm) << c.datagram;
}

// Looks through the names of all threads of this process. The kernel keeps at most 15 characters
// of a thread name, which "corvane-drm" fits. A thread that ends between the listing and the read
// leaves comm empty, so it simply does not match.
bool thread_named(const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(entry.path() / "comm");
        std::string comm;
        std::getline(in, comm);
        if (comm == name) return true;
    }
    return false;
}

// Sends a datagram to the kernel-uevent multicast group, as the kernel would.
// Needs CAP_NET_ADMIN; false when not permitted.
bool broadcast_uevent(const std::string& datagram) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) return false;
    sockaddr_nl to{};
    to.nl_family = AF_NETLINK;
    // This is a bit mask of groups, and its lowest bit is group 1, where kernel uevents are sent.
    to.nl_groups = 1;
    const ssize_t sent =
        ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::close(fd);
    // A failed send returns -1 and so differs from any real size. The cast keeps the comparison
    // signed.
    return sent == static_cast<ssize_t>(datagram.size());
}

// Polls every 5 ms on a steady clock, so changes to the system time do not shift the limit. The
// condition is tested once more after the deadline, which catches a change during the last sleep.
bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

TEST(UeventWatcher, StartStopWithinTwoSecondsAndRestart) {
    TempDir tmp;
    LinuxCollector collector(tmp.path());
    // Atomic because the callback runs on the watcher's thread while the test reads it here.
    std::atomic<int> calls{0};
    if (!collector.start_watching([&calls] { ++calls; })) GTEST_SKIP() << "no kernel-uevent netlink socket here";
    EXPECT_TRUE(collector.watching());
    EXPECT_TRUE(thread_named("corvane-drm"));
    // While it runs, a second start starts nothing.
    EXPECT_TRUE(collector.start_watching([] {}));
    EXPECT_EQ(coverage_row(collector.collect(), "Connection events").at("status"), "available");

    auto started = std::chrono::steady_clock::now();
    collector.stop_watching();
    // No callback is running, so the stop has only to wake the thread and wait for its end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_FALSE(collector.watching());
    // The thread must be gone by the time stop_watching returns, not merely asked to end.
    EXPECT_FALSE(thread_named("corvane-drm"));
    EXPECT_EQ(coverage_row(collector.collect(), "Connection events").at("status"), "partial");
    collector.stop_watching();  // harmless when idle

    // The same collector can be started again after a stop, so stopping must leave no state behind
    // that blocks a new start.
    ASSERT_TRUE(collector.start_watching([&calls] { ++calls; }));
    EXPECT_TRUE(collector.watching());
    started = std::chrono::steady_clock::now();
    collector.stop_watching();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_FALSE(collector.watching());
}

TEST(UeventWatcher, DrmUeventsCallBackOthersDoNot) {
    using namespace std::string_literals;
    TempDir tmp;
    LinuxCollector collector(tmp.path());
    std::atomic<int> calls{0};
    if (!collector.start_watching([&calls] { ++calls; })) GTEST_SKIP() << "no kernel-uevent netlink socket here";
    if (!broadcast_uevent("add@/devices/virtual/test\0ACTION=add\0SUBSYSTEM=usb\0SEQNUM=1\0"s)) {
        collector.stop_watching();
        GTEST_SKIP() << "not permitted to broadcast uevents";
    }
    // Other subsystems never call back (the usb datagram went first, so it
    // has been received by the time the drm one is).
    ASSERT_TRUE(broadcast_uevent("change@/devices/virtual/drm/card9\0ACTION=change\0SUBSYSTEM=drm\0HOTPLUG=1\0"s));
    EXPECT_TRUE(wait_for([&] { return calls.load() >= 1; }, std::chrono::seconds(2)));
    // Time for an extra callback to arrive. Without the pause, the exact count below could be read
    // before a wrong second call had been made.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls.load(), 1);
    collector.stop_watching();
}

TEST(UeventWatcher, WatchingLastsUntilTheThreadHasEnded) {
    using namespace std::chrono_literals;
    using namespace std::string_literals;
    // One end of a socket pair stands in for the kernel's uevent socket.
    int pair[2];
    // The collector reads from pair[0] and the test writes to pair[1]. The test itself closes only
    // its own end and leaves the other to the collector.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
    LinuxCollector::Hooks hooks;
    hooks.event_socket = [fd = pair[0]] { return fd; };
    TempDir tmp;
    LinuxCollector collector(tmp.path(), hooks);
    std::atomic<bool> in_callback{false};
    std::atomic<bool> release{false};
    // The callback holds the watcher's thread until release is set, which gives the test a moment
    // when a stop is requested while the callback is still running.
    ASSERT_TRUE(collector.start_watching([&] {
        in_callback = true;
        while (!release) std::this_thread::sleep_for(1ms);
    }));
    const std::string datagram = "change@/devices/drm/card0\0ACTION=change\0SUBSYSTEM=drm\0"s;
    ASSERT_EQ(::send(pair[1], datagram.data(), datagram.size(), 0), static_cast<ssize_t>(datagram.size()));
    // The stop must not begin before the callback does. Otherwise the thread could end without
    // ever calling back, and the wait would not be tested.
    ASSERT_TRUE(wait_for([&] { return in_callback.load(); }, 2s));

    // A stop while the callback still runs waits for the thread, however
    // long: the watcher is never reported stopped while it runs.
    std::atomic<bool> stopped{false};
    // Runs on its own thread because stop_watching blocks until release is set, and this thread
    // has to set it.
    std::thread stopper([&] {
        collector.stop_watching();
        stopped = true;
    });
    // Longer than the two seconds that the other tests allow for a stop, so a stop that gave up
    // after two seconds would show here as stopped.
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(stopped.load());
    EXPECT_TRUE(collector.watching());
    EXPECT_TRUE(thread_named("corvane-drm"));
    // Must come before the join: the stopper waits for the watcher, which waits for this flag, so
    // the other order would hang.
    release = true;
    stopper.join();
    EXPECT_FALSE(collector.watching());
    EXPECT_FALSE(thread_named("corvane-drm"));

    // A socket that ends (here: the sending side hangs up) ends the watcher
    // by itself, and only then does `watching` read false.
    int stream[2];
    // A sequenced-packet socket has a connection, so closing one end makes the other read an end
    // of file, which is how the watcher learns that its source is gone.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, stream), 0);
    LinuxCollector::Hooks ending;
    ending.event_socket = [fd = stream[0]] { return fd; };
    LinuxCollector second(tmp.path(), ending);
    ASSERT_TRUE(second.start_watching([] {}));
    EXPECT_TRUE(second.watching());
    ::close(stream[1]);
    // Nobody has called stop_watching yet, so a false here comes from the watcher ending on its
    // own.
    EXPECT_TRUE(wait_for([&] { return !second.watching(); }, 2s));
    // Also works after the watcher has ended by itself, and no watcher thread may remain
    // afterwards.
    second.stop_watching();
    EXPECT_FALSE(thread_named("corvane-drm"));
    ::close(pair[1]);
}

TEST(UeventWatcher, DestroyingAWatchingCollectorStopsItsThread) {
    TempDir tmp;
    {
        // The inner block destroys the collector while it is still watching. Its destructor has to
        // stop the thread and wait for it, otherwise the check after the block would still find
        // the thread by name.
        LinuxCollector collector(tmp.path());
        if (!collector.start_watching([] {})) GTEST_SKIP() << "no kernel-uevent netlink socket here";
    }
    EXPECT_FALSE(thread_named("corvane-drm"));
}

}  // namespace
}  // namespace corvane
