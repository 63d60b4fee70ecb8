// The capture-activity monitor against real temporary folders, with an
// injected monotonic clock and a fake probe for processes, clipboard and the
// file marker; the folder scan's policy also against scripted folders.
#include "collectors/capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "config.h"
#include "support/paths.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The capture settings of a configuration object, read as the core reads one.
CaptureSettings capture_settings(const Json& config) { return read_config(config).capture; }

// A folder as the fake probe reports it, every entry listed.
struct ScriptedFolder {
    // The default is an existing folder whose times are both 1. A test makes it look changed by
    // raising modified_ns or changed_ns.
    FolderStamp stamp{FolderStamp::State::directory, 1, 1};
    // Where listing it ends up; with `missing` or `failed`, `read_before` entries were read first.
    FolderStamp::State listed = FolderStamp::State::directory;
    // Lets a listing that breaks off still report work done, so the scanned-entries counter can be
    // checked on the failure paths too.
    std::size_t read_before = 0;
    std::vector<FolderEntry> entries;
};

// Stands in for the platform behind CaptureMonitor. Calls are counted, so a test can check both
// what the monitor concluded and whether it asked at all. Folders without a script go to
// detail::folder_stamp and detail::list_folder, so the tests with temporary folders run the real
// listing code.
class FakeProbe : public Probe {
public:
    std::vector<fs::path> folders;
    std::map<fs::path, ScriptedFolder> scripted;  // other folders are read from disk
    int stamp_calls = 0;
    int list_calls = 0;
    bool folders_fail = false;
    // A complete inventory in which neither name is on an allowlist, so by default the process
    // rows read as not observed.
    ProcessNames inventory{{"bash", "systemd"}, true, 0};
    std::function<void()> process_failure;  // throws when set
    std::optional<ClipboardState> clipboard_state;  // nullopt: the clipboard probe fails
    std::set<std::string> tagged;                   // file names that carry the marker
    bool tag_fails = false;
    int directory_calls = 0;
    int process_calls = 0;
    int clipboard_calls = 0;
    std::vector<std::string> tag_requests;

    std::vector<fs::path> screenshot_directories() override {
        // Counted before the possible throw, so failed attempts show up as well; the test on
        // retrying a failed folder list relies on that.
        ++directory_calls;
        if (folders_fail) throw TelemetryUnavailable("The home folder cannot be determined.");
        return folders;
    }
    FolderStamp folder_stamp(const fs::path& folder) override {
        ++stamp_calls;
        const auto it = scripted.find(folder);
        return it == scripted.end() ? detail::folder_stamp(folder) : it->second.stamp;
    }
    // Keeps the listing's contract: at most `limit` entries read, only wanted ones returned.
    FolderListing list_folder(const fs::path& folder, std::size_t limit, const WantedName& wanted) override {
        ++list_calls;
        const auto it = scripted.find(folder);
        if (it == scripted.end()) return detail::list_folder(folder, limit, wanted);
        const ScriptedFolder& script = it->second;
        FolderListing listing;
        listing.state = script.listed;
        // A listing that does not end as a directory hands back no entries, only the number it had
        // read by then.
        if (script.listed != FolderStamp::State::directory) {
            listing.read = script.read_before;
            return listing;
        }
        for (const FolderEntry& entry : script.entries) {
            // The limit is checked before an entry is taken, so a folder with exactly `limit`
            // entries is complete. With a limit of 2048, 2048 entries leave truncated false; a
            // 2049th sets it, and read stays at 2048.
            if (listing.read == limit) {
                listing.truncated = true;
                break;
            }
            // Unwanted entries are counted as well: the limit bounds the work of reading a folder,
            // not the number of results.
            ++listing.read;
            if (wanted(entry.name)) listing.entries.push_back(entry);
        }
        return listing;
    }
    ProcessNames process_names() override {
        ++process_calls;
        // If the hook returns without throwing, the normal inventory is still delivered.
        if (process_failure) process_failure();
        return inventory;
    }
    ClipboardState clipboard() override {
        ++clipboard_calls;
        if (!clipboard_state) throw TelemetryUnavailable("Clipboard metadata is unavailable for this compositor.");
        return *clipboard_state;
    }
    bool screenshot_tag(const fs::path& path) override {
        // Noted before the possible throw, so a test can see which files were asked about even
        // when the marker cannot be read.
        tag_requests.push_back(path.filename().string());
        // A plain system error, not TelemetryUnavailable: the monitor has to cope with a marker
        // read that fails inside the operating system.
        if (tag_fails) throw std::system_error(EIO, std::generic_category());
        return tagged.count(path.filename().string()) != 0;
    }
};

// Ties one monitor to its fake probe and a clock that moves only when a test changes `now`.
// Members are initialised in the order of declaration, so probe and now must stay above monitor.
// The clock function holds `this`, so a copied or moved Rig would leave its monitor reading the
// clock of the old object.
struct Rig {
    std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
    double now = 1000.0;
    CaptureMonitor monitor;

    explicit Rig(const Json& config) : monitor(capture_settings(config), probe, [this] { return now; }) {}

    // Throws if the kind has no row, so a wrong name or a call before the first sample ends the
    // test with a clear message. The reference points into the monitor's own rows, so read it
    // again after the next sample.
    const Json& row(std::string_view kind) const {
        for (const Json& r : monitor.observations()) {
            if (r.at("kind") == kind) return r;
        }
        throw std::runtime_error("no row " + std::string(kind));
    }
    std::string status(std::string_view kind) const { return row(kind).at("status").get<std::string>(); }
    std::string evidence(std::string_view kind) const { return row(kind).at("evidence").get<std::string>(); }
    std::string detail() const { return monitor.coverage().at(0).at("detail").get<std::string>(); }
};

// Folders named in the configuration replace the probe's own list, so these tests do not depend on
// screenshot_directories.
Json folders_config(const std::vector<fs::path>& folders, Json extra = Json::object()) {
    Json config = {{"capture_directories", Json::array()}};
    for (const auto& folder : folders) config["capture_directories"].push_back(folder.string());
    // The extra keys are written last and win over what is already there.
    for (const auto& [key, value] : extra.items()) config[key] = value;
    return config;
}

// Truncates an existing file. That changes the file's size and times but not those of its folder,
// because no directory entry is added or removed.
void touch(const fs::path& path, const std::string& content = "x") {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Sets access and modification time to the same whole second. The ASSERT leaves only this helper;
// the calling test is marked as failed but goes on running.
void set_mtime(const fs::path& path, long seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

constexpr const char* NOT_OBSERVED_FILES =
    "No new screenshot-like artifact was observed in the monitored folders since the initial baseline during the "
    "recent window. Other folders, clipboard-only captures, deleted files and applications without matching "
    "names/metadata are outside coverage.";
constexpr const char* NO_FOLDER =
    "No monitored screenshot folder could be inspected. A folder may not exist yet, access may be denied, or its "
    "location may be unavailable. Capture cannot be ruled out.";
constexpr const char* INCOMPLETE_FOLDER =
    "Folder metadata coverage is incomplete or the bounded directory scan reached its limit. Choose a smaller "
    "accessible folder. Unread entries and other save locations remain unknown.";
constexpr const char* COVERAGE_TAIL =
    "File artifacts, clipboard formats and app presence are indirect indicators. Polling can miss transient "
    "activity. No public system-wide capture absence check is implemented, and no image or clipboard contents are "
    "read.";

// Builds the evidence text the monitor is expected to give. The stamp is the time of the sample
// that found the newest event, so a test that samples again later has to save it first.
std::string artifact_evidence(int count, int marked, const std::string& stamp) {
    return std::to_string(count) + " new or changed screenshot-like image artifact(s) in the recent window; " +
           std::to_string(marked) + " carry an optional screenshot metadata marker. Last observed: " + stamp +
           ". Files may have been copied, renamed or edited. This does not prove a screenshot was taken here. Names, "
           "paths and image contents are not retained.";
}

// Taken from the monitor's state, because the text shows a real time of day while the tests steer
// only the monotonic clock.
std::string last_stamp(const CaptureMonitor& monitor) {
    return monitor.state().at("last_sample_at").get<std::string>();
}

// ---------------------------------------------------------------------------
// Names, extensions and allowlists

TEST(ScreenshotName, LocalisedAndToolNamesMatchAtTheStart) {
    // Case is ignored, and the words may be joined by a blank, "_", "-" or nothing, as in
    // "SCREENCAPTURE". In the French name the apostrophe may be straight or the closing
    // typographic one, and the accent may be absent.
    const char* matching[] = {
        "Screenshot 2026-01-01 at 10.00.00.png",
        "Screen Shot 2020-05-01 at 09.15.22.png",
        "screen_capture_1.png",
        "Screen-Capture.jpg",
        "SCREENCAPTURE.PNG",
        "Capture d\u2019\u00e9cran 2026-01-01 \u00e0 10.00.00.png",
        "Capture d'\u00e9cran du 2026-01-01.png",
        "CAPTURE D\u2019\u00c9CRAN 2026.png",
        "capture decran.png",
        "Captura de pantalla 2026-01-01 a las 10.00.00.png",
        "\u30b9\u30af\u30ea\u30fc\u30f3\u30b7\u30e7\u30c3\u30c8 2026-01-01 10.00.00.png",
        "\u5c4f\u5e55\u622a\u56fe 2026-01-01 100000.png",
        "\u87a2\u5e55\u622a\u5716 2026-01-01 \u4e0a\u534810.00.00.png",
        "\u05e6\u05d9\u05dc\u05d5\u05dd \u05de\u05e1\u05da 2026-01-01.png",
        "\u05e6\u05d9\u05dc\u05d5\u05dd_\u05de\u05e1\u05da.png",
        "\u0639\u06a9\u0633 \u0635\u0641\u062d\u0647 2026-01-01.png",
        "\u0639\u06a9\u0633-\u0635\u0641\u062d\u0647.png",
        "gnome-screenshot.png",
        "Spectacle_20260101_100000.png",
        "flameshot-2026.png",
        "ksnip_20260101.png",
        "Snipaste_2026-01-01_10-00-00.png",
    };
    for (const char* name : matching) EXPECT_TRUE(screenshot_name().search(name)) << name;
    // The name must start with the pattern, so "my screenshot.png" fails. Two blanks between the
    // words are one too many, the opening quotation mark U+2018 is not accepted as an apostrophe,
    // and "Screencast" is another word.
    const char* other[] = {"my screenshot.png", "IMG_0001.PNG", "Screen  shot.png", "\u30b9\u30af\u30ea\u30fc\u30f3.png",
                           "capture d\u2018ecran.png", "Screencast 2026.webm", "photo screenshot.png"};
    for (const char* name : other) EXPECT_FALSE(screenshot_name().search(name)) << name;
}

TEST(ImageExtension, FoldedLastSuffix) {
    // Only the last suffix counts: "a.tar.webp" is an image and "a.png.txt" is not. A single
    // leading dot starts a hidden name and no suffix, so ".png" has none, while "..png" does.
    const std::pair<const char*, bool> cases[] = {
        {"a.png", true},   {"a.PNG", true},      {"a.Jpeg", true},  {"a.tar.webp", true}, {"a.HEIC", true},
        {"a.gif", false},  {"a", false},         {".png", false},   {"a.", false},        {"..png", true},
        {"a.png.txt", false}, {"a.p ng", false}, {"a.\u0130mg", false}, {"a.tiff", true},  {"a.TIF", true},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(has_image_extension(name), expected) << name;
}

TEST(MatchedProcesses, NormalisedWholeNamesInCodePointOrder) {
    // Paths are reduced to their last part and lower-cased before the comparison, and the whole
    // name must match: "grim" is found in /usr/bin/grim but not in "grimace".
    const auto matches = matched_processes(
        {"OBS64.EXE", "C:\\Program Files\\Zoom\\bin\\Zoom.exe", "obs-studio", "obs", "/usr/bin/grim", "grimace",
         "QuickTime Player", "bash"});
    // One pair comes back per kind in a fixed order, even where nothing matched, so callers may
    // use the index.
    ASSERT_EQ(matches.size(), 4u);
    EXPECT_EQ(matches[0].first, "screenshot_process");
    EXPECT_EQ(matches[0].second, (std::vector<std::string>{"grim"}));
    EXPECT_EQ(matches[1].first, "recording_process");
    // Sorted by character code, which puts "obs-studio" before "obs64.exe" because "-" is lower
    // than "6".
    EXPECT_EQ(matches[1].second, (std::vector<std::string>{"obs", "obs-studio", "obs64.exe", "quicktime player"}));
    EXPECT_EQ(matches[2].first, "sharing_process");
    EXPECT_EQ(matches[2].second, (std::vector<std::string>{"zoom.exe"}));
    EXPECT_EQ(matches[3].first, "remote_process");
    EXPECT_TRUE(matches[3].second.empty());
}

TEST(MatchedProcesses, NamesCutShortBySourceMatchLongerAllowlistedNames) {
    struct Case {
        const char* name;
        std::size_t cut;
        std::vector<std::string> screenshot, recording;
    };
    // With a cut of 15, a name of exactly 15 bytes matches an allowlisted name that starts with
    // it, and the full allowlisted name is reported: "gnome-screensho" gives "gnome-screenshot".
    // At 14 bytes nothing can have been cut off, and 17 bytes cannot come from such a source, so
    // both need a whole match. A cut of 0 turns prefix matching off.
    const Case cases[] = {
        {"gnome-screensho", 15, {"gnome-screenshot"}, {}},
        {"simplescreenrec", 15, {}, {"simplescreenrecorder"}},
        {"QuickTime Playe", 15, {}, {"quicktime player"}},
        {"screenclippingh", 15, {"screenclippinghost.exe"}, {}},
        {"recordmydesktop", 15, {}, {"recordmydesktop"}},  // exactly 15 bytes long already
        {"gnome-screensh", 15, {}, {}},                      // shorter than the cut: the name is whole
        {"gnome-screensho", 0, {}, {}},                      // names that arrive whole match whole
        {"gnome-screenshotx", 15, {}, {}},
    };
    for (const Case& c : cases) {
        const auto matches = matched_processes({c.name}, c.cut);
        // Index 0 holds the screenshot tools and index 1 the recording tools; the last two kinds
        // must stay empty for these names.
        EXPECT_EQ(matches[0].second, c.screenshot) << c.name << " cut " << c.cut;
        EXPECT_EQ(matches[1].second, c.recording) << c.name << " cut " << c.cut;
        EXPECT_TRUE(matches[2].second.empty() && matches[3].second.empty()) << c.name;
    }
}

TEST(MatchedProcesses, AllowlistSizes) {
    const auto& kinds = process_kinds();
    ASSERT_EQ(kinds.size(), 4u);
    // The sizes are pinned so that adding or dropping a name fails here. Swapping one name for
    // another goes unnoticed by this test.
    EXPECT_EQ(kinds[0].names.size(), 14u);
    EXPECT_EQ(kinds[1].names.size(), 14u);
    EXPECT_EQ(kinds[2].names.size(), 15u);
    EXPECT_EQ(kinds[3].names.size(), 10u);
}

// ---------------------------------------------------------------------------
// Screenshot folders

TEST(CaptureFiles, BaselineThenNewMatchingFile) {
    TempDir dir;
    touch(dir.path() / "Screenshot 2025-12-31 at 09.00.00.png");  // present before: baseline
    Rig rig(folders_config({dir.path()}));
    // The first sample reports a change because the rows did not exist before.
    EXPECT_TRUE(rig.monitor.sample());
    // Comparing the dumps checks the row as a whole, so an additional key fails just like a wrong
    // value.
    EXPECT_EQ(rig.row("screenshot_artifact").dump(),
              Json({{"id", "activity:screenshot_artifact"},
                    {"kind", "screenshot_artifact"},
                    {"status", "not_observed"},
                    {"evidence", NOT_OBSERVED_FILES},
                    {"source", "Bounded screenshot-folder metadata"},
                    {"confidence", "low"}})
                  .dump());
    // There are six rows, one probe each. Clipboard monitoring is off unless it is configured, so
    // five is the best result here, and the overall status is "partial" for the same reason.
    EXPECT_EQ(rig.detail(), std::string("5 of 6 metadata probes available; 1 screenshot folder(s) readable. ") +
                                COVERAGE_TAIL);
    EXPECT_EQ(rig.monitor.coverage().at(0).at("status"), "partial");
    EXPECT_EQ(rig.monitor.coverage().at(0).at("feature"), "Capture metadata");

    touch(dir.path() / "Screenshot 2026-01-01 at 10.00.00.png");
    rig.now += 1;
    // Only one second has passed, less than the poll interval of five, so without force this call
    // would be throttled and the new file not looked for.
    EXPECT_TRUE(rig.monitor.sample(/*force=*/true));
    EXPECT_EQ(rig.row("screenshot_artifact").dump(),
              Json({{"id", "activity:screenshot_artifact"},
                    {"kind", "screenshot_artifact"},
                    {"status", "indicator"},
                    {"evidence", artifact_evidence(1, 0, last_stamp(rig.monitor))},
                    {"source", "Bounded screenshot-folder metadata; optional empirical macOS marker"},
                    {"confidence", "low"}})
                  .dump());
    // The marker is asked for the new file only.
    EXPECT_EQ(rig.probe->tag_requests, (std::vector<std::string>{"Screenshot 2026-01-01 at 10.00.00.png"}));
}

TEST(CaptureFiles, ChangedFolderSignatureTriggersARescanWithoutForce) {
    TempDir dir;
    Rig rig(folders_config({dir.path()}));
    // Gives the folder a known old time before the baseline. The second set_mtime moves it on by
    // 100 seconds, so the signature differs even where two real writes would share a timestamp.
    set_mtime(dir.path(), 1'600'000'000);
    rig.monitor.sample();
    touch(dir.path() / "Screenshot new.png");
    set_mtime(dir.path(), 1'600'000'100);  // a distinct signature, whatever the clock granularity
    rig.now += 5;                           // the poll interval, well inside the 60-second reuse
    rig.monitor.sample();
    EXPECT_EQ(rig.status("screenshot_artifact"), "indicator");
}

TEST(CaptureFiles, UnchangedFolderIsReusedFor60Seconds) {
    TempDir dir;
    touch(dir.path() / "Screenshot old.png", "1");
    Rig rig(folders_config({dir.path()}));
    rig.monitor.sample();
    // The counter describes the latest sample and is not a running total, which is why it can drop
    // back to 0 below.
    EXPECT_EQ(rig.monitor.state().at("resources").at("scanned_entries"), 1);
    // Written in place: the folder's own times do not change.
    touch(dir.path() / "Screenshot old.png", "changed content");
    // Past the poll interval, so the sample does run, but the folder's stamp is unchanged and the
    // last scan is only 30 seconds old. The rewritten file stays unseen, no row changes, and the
    // result is false.
    rig.now += 30;
    EXPECT_FALSE(rig.monitor.sample());
    EXPECT_EQ(rig.monitor.state().at("resources").at("scanned_entries"), 0);  // not listed again
    EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed");
    rig.now += 30;  // 60 seconds after the last scan
    EXPECT_TRUE(rig.monitor.sample());
    // Now the file is compared with what the baseline remembered. Its size went from 1 to 15
    // bytes, which makes it a changed artifact although its name is old.
    EXPECT_EQ(rig.status("screenshot_artifact"), "indicator");
    EXPECT_EQ(rig.evidence("screenshot_artifact"), artifact_evidence(1, 0, last_stamp(rig.monitor)));
}

TEST(CaptureFiles, NonMatchingEntriesGiveNoEvent) {
    TempDir dir;
    TempDir elsewhere;
    touch(elsewhere.path() / "Screenshot target.png");
    Rig rig(folders_config({dir.path()}));
    rig.monitor.sample();
    touch(dir.path() / "IMG_0001.PNG");           // image, no name match, no marker
    touch(dir.path() / "my screenshot.png");      // the pattern matches at the start only
    touch(dir.path() / "Screenshot 1.gif");       // not an image extension here
    touch(dir.path() / "Screenshot 2");           // no extension
    touch(dir.path() / ".png");                   // a name without extension
    fs::create_directory(dir.path() / "Screenshot folder.png");
    // The target is a regular image with a matching name, yet the link gives no event: the entry
    // itself is judged, not what it points to.
    fs::create_symlink(elsewhere.path() / "Screenshot target.png", dir.path() / "Screenshot link.png");
    rig.now += 1;
    rig.monitor.sample(true);
    EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed");
    // The marker was asked only for the regular image files that are new.
    std::vector<std::string> asked = rig.probe->tag_requests;
    // The order in which a folder lists its entries is not defined, so the requests are sorted
    // before comparing.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"IMG_0001.PNG", "my screenshot.png"}));
    // All seven entries made above were read; being filtered out does not make an entry free of
    // charge.
    EXPECT_EQ(rig.monitor.state().at("resources").at("scanned_entries"), 7);
}

TEST(CaptureFiles, MarkedFileCountsWithoutANameMatch) {
    TempDir dir;
    Rig rig(folders_config({dir.path()}));
    // Gives the marker to a name that the pattern does not match. Together with "Screenshot 3.png"
    // that makes two artifacts of which one is marked, so a name or a marker is enough on its own.
    rig.probe->tagged = {"IMG_0002.png"};
    rig.monitor.sample();
    touch(dir.path() / "IMG_0002.png");
    touch(dir.path() / "Screenshot 3.png");
    rig.now += 1;
    rig.monitor.sample(true);
    // One marked file among the events is enough to lift the confidence from low to medium.
    EXPECT_EQ(rig.row("screenshot_artifact").at("confidence"), "medium");
    EXPECT_EQ(rig.evidence("screenshot_artifact"), artifact_evidence(2, 1, last_stamp(rig.monitor)));
}

TEST(CaptureFiles, ChangedFileCountsAgainDeletedFileDoesNot) {
    TempDir dir;
    touch(dir.path() / "Screenshot a.png", "1");
    touch(dir.path() / "Screenshot b.png", "1");
    Rig rig(folders_config({dir.path()}));
    rig.monitor.sample();
    // A file that has disappeared is dropped without an event; only new and changed entries count.
    fs::remove(dir.path() / "Screenshot b.png");
    rig.now += 1;
    rig.monitor.sample(true);
    EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed");
    touch(dir.path() / "Screenshot a.png", "size changed");
    rig.now += 1;
    rig.monitor.sample(true);
    EXPECT_EQ(rig.evidence("screenshot_artifact"), artifact_evidence(1, 0, last_stamp(rig.monitor)));
    // Renamed to a matching name: new under that name.
    fs::rename(dir.path() / "Screenshot a.png", dir.path() / "Screenshot c.png");
    rig.now += 1;
    rig.monitor.sample(true);
    // Two events are in the window: the changed "Screenshot a.png" from the sample before, and
    // "Screenshot c.png". The rename does not take back the earlier one.
    EXPECT_EQ(rig.evidence("screenshot_artifact"), artifact_evidence(2, 0, last_stamp(rig.monitor)));
}

TEST(CaptureFiles, FolderCreatedLaterIsNoBaseline) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "Screenshots";
    Rig rig(folders_config({dir}));
    // A folder that is not there is remembered as holding nothing, which differs from not knowing
    // what it holds. That is why the files found at its first real listing are compared with an
    // empty set and count as new.
    rig.monitor.sample();
    EXPECT_EQ(rig.evidence("screenshot_artifact"), NO_FOLDER);
    // Missing is not incomplete.
    EXPECT_EQ(rig.detail(), std::string("4 of 6 metadata probes available; 0 screenshot folder(s) readable. ") +
                                COVERAGE_TAIL);
    fs::create_directory(dir);
    touch(dir / "Screenshot 1.png");
    // An image without a screenshot name or marker, so the count below stays at one.
    touch(dir / "holiday.jpg");
    rig.now += 5;
    rig.monitor.sample();
    EXPECT_EQ(rig.evidence("screenshot_artifact"), artifact_evidence(1, 0, last_stamp(rig.monitor)));
    EXPECT_EQ(rig.detail(), std::string("5 of 6 metadata probes available; 1 screenshot folder(s) readable. ") +
                                COVERAGE_TAIL);
}

TEST(CaptureFiles, EntryLimitOf2048) {
    TempDir dir;
    // 2047 notes and one screenshot make exactly 2048 entries, the largest folder that is still
    // read whole.
    for (int i = 0; i < 2047; ++i) touch(dir.path() / ("note-" + std::to_string(i) + ".txt"));
    touch(dir.path() / "Screenshot 0.png");
    Rig rig(folders_config({dir.path()}));
    rig.monitor.sample();
    EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed");  // exactly 2048: complete
    EXPECT_EQ(rig.monitor.state().at("resources").at("scanned_entries"), 2048);

    touch(dir.path() / "Screenshot 1.png");  // 2049 entries
    rig.now += 1;
    rig.monitor.sample(true);
    EXPECT_EQ(rig.evidence("screenshot_artifact"), INCOMPLETE_FOLDER);
    // The counter stops at the limit; the 2049th entry shows only in the incomplete state.
    EXPECT_EQ(rig.monitor.state().at("resources").at("scanned_entries"), 2048);
    // The folder itself could be read and still counts as one readable folder, but its probe is no
    // longer counted as available, so five becomes four.
    EXPECT_EQ(rig.detail(), std::string("4 of 6 metadata probes available; 1 screenshot folder(s) readable. "
                                        "Folder scan incomplete. ") +
                                COVERAGE_TAIL);

    // Back to 2048: the incomplete scan made the next one a baseline, so the
    // file that arrived meanwhile is no event.
    fs::remove(dir.path() / "note-0.txt");
    rig.now += 1;
    rig.monitor.sample(true);
    EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed");
}

TEST(CaptureFiles, RegularFileConfiguredAsFolder) {
    TempDir tmp;
    touch(tmp.path() / "not-a-folder");
    TempDir good;
    // A plain file in place of a folder is a failure, not an absence, so the scan is called
    // incomplete. With no readable folder at all, the evidence nevertheless gives the no-folder
    // text.
    Rig only(folders_config({tmp.path() / "not-a-folder"}));
    only.monitor.sample();
    EXPECT_EQ(only.evidence("screenshot_artifact"), NO_FOLDER);  // no folder readable comes first
    EXPECT_NE(only.detail().find("0 screenshot folder(s) readable. Folder scan incomplete. "), std::string::npos);

    // As soon as one folder can be read, the same failure shows up as incomplete coverage in the
    // evidence too.
    Rig mixed(folders_config({tmp.path() / "not-a-folder", good.path()}));
    mixed.monitor.sample();
    EXPECT_EQ(mixed.evidence("screenshot_artifact"), INCOMPLETE_FOLDER);
    EXPECT_NE(mixed.detail().find("1 screenshot folder(s) readable. Folder scan incomplete. "), std::string::npos);
}

TEST(CaptureFiles, SymbolicLinkToAFolderIsFollowed) {
    TempDir target;
    TempDir links;
    // A link given as the monitored folder is followed, while a link found inside a folder is not
    // counted as a file.
    fs::create_directory_symlink(target.path(), links.path() / "shots");
    Rig rig(folders_config({links.path() / "shots"}));
    rig.monitor.sample();
    EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed");
    // Created through the target's real path and found through the link, so the listing really
    // comes from the folder behind it.
    touch(target.path() / "Screenshot via link.png");
    rig.now += 1;
    rig.monitor.sample(true);
    EXPECT_EQ(rig.status("screenshot_artifact"), "indicator");
}

TEST(CaptureFiles, UnreadableMarkerMakesTheScanIncompleteAndDropsItsEvents) {
    TempDir dir;
    Rig rig(folders_config({dir.path()}));
    rig.monitor.sample();
    // The file name alone would make this an event, but with the marker unread the scan of the
    // folder is not whole, and its results are discarded together.
    rig.probe->tag_fails = true;
    touch(dir.path() / "Screenshot 1.png");
    rig.now += 1;
    rig.monitor.sample(true);
    EXPECT_EQ(rig.evidence("screenshot_artifact"), INCOMPLETE_FOLDER);
    // The next scan is a baseline: the file stays unreported.
    rig.probe->tag_fails = false;
    rig.now += 1;
    rig.monitor.sample(true);
    EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed");
}

TEST(CaptureFiles, EventsOutliveAFolderThatBecameUnreadable) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "shots";
    fs::create_directory(dir);
    Rig rig(folders_config({dir}));
    rig.monitor.sample();
    touch(dir / "Screenshot 1.png");
    rig.now += 1;
    rig.monitor.sample(true);
    // Removing the folder does not empty the window. An event from it keeps the row at "indicator"
    // until it grows too old, while the coverage text already admits that no folder is readable.
    fs::remove_all(dir);
    rig.now += 1;
    rig.monitor.sample(true);
    EXPECT_EQ(rig.status("screenshot_artifact"), "indicator");
    EXPECT_NE(rig.detail().find("0 screenshot folder(s) readable"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The folder scan's policy, against folders the probe scripts

using platform::FileKind;

// `listed` is the kind the directory listing gives, `facts` the kind from examining the entry
// itself; nullopt means not given or not readable. Both time fields take mtime, so another mtime
// makes an entry with the same name look changed.
FolderEntry entry(std::string name, std::optional<FileKind> listed = FileKind::regular,
                  std::optional<FileKind> facts = FileKind::regular, std::int64_t mtime = 1) {
    FolderEntry result{std::move(name), listed, std::nullopt};
    if (facts) result.facts = platform::FileFacts{*facts, 7, 10, mtime, mtime};
    return result;
}

// The folder exists only in the fake probe's map, so failures and kinds that are hard to produce
// on disk can be set directly. It starts as an empty, readable folder.
struct ScriptedRig : Rig {
    const fs::path folder = "/scripted/shots";
    ScriptedRig() : Rig(folders_config({"/scripted/shots"})) { probe->scripted[folder] = ScriptedFolder{}; }
    // Uses at() so that a wrong path throws instead of quietly adding a new script to the map.
    ScriptedFolder& script() { return probe->scripted.at(folder); }
    std::int64_t scanned() const { return monitor.state().at("resources").at("scanned_entries").get<std::int64_t>(); }
};

TEST(CaptureScan, WhatANewEntryCountsAs) {
    struct Case {
        const char* what;
        FolderEntry added;
        const char* status;
        bool incomplete;
    };
    // The kind from the listing is checked first: if it is known and not regular, the facts make
    // no difference, as the link case shows with its regular facts. If it is not known, the facts
    // decide. Only an entry whose facts cannot be read spoils the scan; the other refused entries
    // are simply no events.
    const Case cases[] = {
        {"regular screenshot", entry("Screenshot 1.png"), "indicator", false},
        {"kind not listed, facts regular", entry("Screenshot 1.png", std::nullopt), "indicator", false},
        {"listed as a folder", entry("Screenshot 1.png", FileKind::directory, std::nullopt), "not_observed", false},
        {"listed as a link: its facts are not asked", entry("Screenshot 1.png", FileKind::other), "not_observed",
         false},
        {"facts say a link", entry("Screenshot 1.png", std::nullopt, FileKind::other), "not_observed", false},
        {"facts unreadable", entry("Screenshot 1.png", FileKind::regular, std::nullopt), "unavailable", true},
        {"no image extension", entry("Screenshot 1.txt"), "not_observed", false},
        {"image without a screenshot name", entry("IMG_0001.png"), "not_observed", false},
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps the events of one case out of the window of the next.
        ScriptedRig rig;
        // The baseline already holds one image, so exactly one entry is new in the second sample.
        rig.script().entries = {entry("IMG_0000.png")};
        rig.monitor.sample();
        rig.script().entries.push_back(c.added);
        // Without another stamp the last listing would be reused for 60 seconds and the added
        // entry would not be read.
        rig.script().stamp.modified_ns = 2;
        rig.now += 5;  // the poll interval
        rig.monitor.sample();
        EXPECT_EQ(rig.status("screenshot_artifact"), c.status) << c.what;
        EXPECT_EQ(rig.detail().find("Folder scan incomplete.") != std::string::npos, c.incomplete) << c.what;
        EXPECT_EQ(rig.scanned(), 2) << c.what;
    }
}

TEST(CaptureScan, FolderThatCannotBeReadAndWhatFollows) {
    using State = FolderStamp::State;
    struct Case {
        const char* what;
        State stamp;
        State listed;
        std::size_t read_before;
        bool incomplete;
        // Whether a screenshot present when the folder is next read whole counts as new.
        bool later_file_is_new;
    };
    // A folder that is absent, or gone by the time it is listed, is known to hold nothing, so a
    // screenshot found later is new. After a failure its contents are unknown, so the next whole
    // listing only sets a baseline and the same file is no event.
    const Case cases[] = {
        {"missing", State::missing, State::directory, 0, false, true},
        {"not examinable", State::failed, State::directory, 0, true, false},
        {"gone while listed", State::directory, State::missing, 3, false, true},
        {"listing failed part way", State::directory, State::failed, 3, true, false},
    };
    for (const Case& c : cases) {
        ScriptedRig rig;
        rig.script().stamp.state = c.stamp;
        rig.script().listed = c.listed;
        rig.script().read_before = c.read_before;
        rig.monitor.sample();
        EXPECT_EQ(rig.evidence("screenshot_artifact"), NO_FOLDER) << c.what;
        EXPECT_EQ(rig.detail().find("Folder scan incomplete.") != std::string::npos, c.incomplete) << c.what;
        // The three entries read before the listing broke off are counted, although none of them
        // can be used.
        EXPECT_EQ(rig.scanned(), static_cast<std::int64_t>(c.read_before)) << c.what;

        // Where only the listing failed, the stamp after this reset equals the one before. The
        // folder must be read again all the same, so an unsuccessful listing may not be reused on
        // the strength of an equal stamp.
        rig.script() = ScriptedFolder{};
        rig.script().entries = {entry("Screenshot 1.png")};
        rig.now += 5;
        rig.monitor.sample();
        EXPECT_EQ(rig.status("screenshot_artifact"), c.later_file_is_new ? "indicator" : "not_observed") << c.what;
    }
}

TEST(CaptureScan, AFolderIsListedAgainOnlyWhenItsStampChangesAMinutePassesOrASampleIsForced) {
    ScriptedRig rig;
    rig.script().entries = {entry("Screenshot 1.png")};
    rig.monitor.sample();
    EXPECT_EQ(rig.probe->list_calls, 1);
    struct Step {
        const char* what;
        double after_seconds;
        bool force;
        std::int64_t modified_ns, changed_ns;
        bool listed;
    };
    // The steps build on each other. The first scan is at 1000, the stamp changes cause scans at
    // 1010 and 1015, at 1070 the last one is 55 seconds old and is reused, and at 1075 it is 60
    // seconds old and is repeated. The forced scan follows at 1076.
    const Step steps[] = {
        {"same stamp", 5, false, 1, 1, false},
        {"modified", 5, false, 2, 1, true},
        {"changed", 5, false, 2, 2, true},
        {"same stamp, 55 s on", 55, false, 2, 2, false},
        {"same stamp, a minute on", 5, false, 2, 2, true},
        {"forced", 1, true, 2, 2, true},
    };
    for (const Step& step : steps) {
        const int before = rig.probe->list_calls;
        const int stamps_before = rig.probe->stamp_calls;
        rig.script().stamp.modified_ns = step.modified_ns;
        rig.script().stamp.changed_ns = step.changed_ns;
        rig.now += step.after_seconds;
        rig.monitor.sample(step.force);
        // The stamp is asked for on every sample that runs, even a forced one; only the listing is
        // saved.
        EXPECT_EQ(rig.probe->stamp_calls, stamps_before + 1) << step.what;
        EXPECT_EQ(rig.probe->list_calls, before + (step.listed ? 1 : 0)) << step.what;
        EXPECT_EQ(rig.scanned(), step.listed ? 1 : 0) << step.what;
        // Listing the same entry again with the same facts is not an event, however often it
        // happens.
        EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed") << step.what;
    }
}

TEST(CaptureScan, ATruncatedListingDropsItsEventsAndMakesTheNextABaseline) {
    ScriptedRig rig;
    rig.monitor.sample();
    std::vector<FolderEntry> full;
    full.push_back(entry("Screenshot 1.png"));
    // Starts at 1, so the first screenshot and 2047 notes fill the 2048 places and "Screenshot
    // 2.png" comes as the 2049th.
    for (std::size_t i = 1; i < MAX_DIRECTORY_ENTRIES; ++i) full.push_back(entry("note-" + std::to_string(i)));
    full.push_back(entry("Screenshot 2.png"));  // past the limit: never read
    rig.script().entries = full;
    rig.now += 1;
    rig.monitor.sample(true);
    EXPECT_EQ(rig.evidence("screenshot_artifact"), INCOMPLETE_FOLDER);
    EXPECT_EQ(rig.scanned(), static_cast<std::int64_t>(MAX_DIRECTORY_ENTRIES));
    // The marker is asked for while the folder is being worked through, so the first screenshot
    // was already looked at when its event was dropped.
    EXPECT_EQ(rig.probe->tag_requests, (std::vector<std::string>{"Screenshot 1.png"}));

    full.pop_back();
    full.push_back(entry("Screenshot 3.png", FileKind::regular, FileKind::regular, 5));
    // Taking out one note brings the list back to 2048 entries. Otherwise "Screenshot 3.png" would
    // lie past the limit and the listing would again be cut short.
    full.erase(full.begin() + 1);
    rig.script().entries = full;
    rig.now += 1;
    rig.monitor.sample(true);
    // Both screenshots went into the new baseline, the one whose event was dropped and the one
    // that arrived afterwards.
    EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed");
}

TEST(CaptureWindow, HoldsTheNewest128EventsOfBothKinds) {
    TempDir dir;
    Rig rig(folders_config({dir.path()}, {{"capture_clipboard", true}}));
    // The first read only sets the clipboard's baseline at sequence 1, so the change to 2 below is
    // exactly one event.
    rig.probe->clipboard_state = ClipboardState{1, false};
    rig.monitor.sample();
    // Two more files than the window holds, so the evidence can name no more than 128 of them.
    for (int i = 0; i < 130; ++i) touch(dir.path() / ("Screenshot " + std::to_string(i) + ".png"));
    rig.now += 1;
    rig.monitor.sample(true);
    EXPECT_EQ(rig.evidence("screenshot_artifact"), artifact_evidence(128, 0, last_stamp(rig.monitor)));
    // A clipboard event pushes out the oldest screenshot event.
    rig.probe->clipboard_state = ClipboardState{2, true};
    rig.now += 1;
    rig.monitor.sample(true);
    // The file row of that sample was built before the clipboard read; the
    // next one sees the shared window.
    rig.now += 1;
    rig.monitor.sample(true);
    // The clipboard event and 127 remaining screenshot events make up the 128 places; the two
    // kinds have no separate quotas.
    EXPECT_EQ(rig.evidence("screenshot_artifact").substr(0, 4), "127 ");
    EXPECT_EQ(rig.evidence("clipboard_image").substr(0, 2), "1 ");
}

TEST(CaptureWindow, AnEventExactlyRecentSecondsOldStays) {
    TempDir dir;
    Rig rig(folders_config({dir.path()}, {{"capture_recent_seconds", 30}}));
    rig.monitor.sample();
    touch(dir.path() / "Screenshot 1.png");
    // The event is recorded at 1010, so with a window of 30 seconds it is kept up to and including
    // 1040.
    rig.now = 1010;
    rig.monitor.sample(true);
    // Saved now because later samples move last_sample_at on, while the evidence goes on naming
    // the time of the event.
    const std::string stamp = last_stamp(rig.monitor);
    rig.now = 1040;  // exactly 30 seconds later
    rig.monitor.sample(true);
    EXPECT_EQ(rig.evidence("screenshot_artifact"), artifact_evidence(1, 0, stamp));
    rig.now = 1040.001;
    // At 30.001 seconds the event drops out. The row changes with it, so the sample returns true
    // although nothing happened in the folder.
    EXPECT_TRUE(rig.monitor.sample(true));
    EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed");
}

// ---------------------------------------------------------------------------
// Throttling, settings and resets

TEST(CaptureSampling, ThrottledWithinThePollInterval) {
    TempDir dir;
    Rig rig(folders_config({dir.path()}, {{"capture_poll_seconds", 10}}));
    EXPECT_TRUE(rig.monitor.sample());
    // A copy, not a reference, so it can be compared with the state after the throttled call.
    const Json state = rig.monitor.state();
    touch(dir.path() / "Screenshot 1.png");
    rig.now += 9.5;
    EXPECT_FALSE(rig.monitor.sample());
    EXPECT_EQ(rig.probe->process_calls, 1);  // nothing probed
    // A throttled call leaves everything as it was, including the sample counter and the time of
    // the last sample.
    EXPECT_EQ(rig.monitor.state().dump(), state.dump());
    EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed");
    rig.now += 0.5;  // exactly the interval
    rig.monitor.sample();
    EXPECT_EQ(rig.probe->process_calls, 2);
    // A forced sample always runs; an unchanged one reports no change.
    EXPECT_FALSE(rig.monitor.sample(true));
    EXPECT_EQ(rig.probe->process_calls, 3);
}

TEST(CaptureSampling, FolderListChangeResetsFilesProcessesChangeResetsNothing) {
    TempDir one;
    TempDir two;
    Json config = folders_config({one.path()});
    Rig rig(config);
    rig.monitor.sample();
    touch(one.path() / "Screenshot 1.png");
    rig.now += 1;
    rig.monitor.sample(true);
    ASSERT_EQ(rig.status("screenshot_artifact"), "indicator");

    config["capture_processes"] = false;
    rig.now += 1;
    // One second after the last sample; passing different settings lifts the throttle. The folder
    // list is the same, so its baseline and the event stay, and only the process rows change.
    EXPECT_TRUE(rig.monitor.sample(capture_settings(config)));  // settings changed: not throttled
    EXPECT_EQ(rig.status("screenshot_artifact"), "indicator");
    EXPECT_EQ(rig.evidence("recording_process"), "Executable-name metadata monitoring is disabled.");

    // Builds the configuration anew, so process monitoring is on again as well as the second
    // folder being added.
    config = folders_config({one.path(), two.path()});
    rig.now += 1;
    rig.monitor.sample(capture_settings(config));
    // "Screenshot 1.png" still lies in the first folder, but the reset made it part of a new
    // baseline.
    EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed");  // events left with the reset
    EXPECT_EQ(rig.monitor.state().at("directory_count"), 2);
}

TEST(CaptureSampling, CloseForgetsBaselinesAndTheWindow) {
    TempDir dir;
    // The poll interval of 300 seconds makes sure that only close() can let the unforced sample
    // one second later run.
    Rig rig(folders_config({dir.path()}, {{"capture_poll_seconds", 300}}));
    rig.monitor.sample();
    touch(dir.path() / "Screenshot 1.png");
    rig.now += 1;
    rig.monitor.sample(true);
    ASSERT_EQ(rig.status("screenshot_artifact"), "indicator");
    const auto samples = rig.monitor.state().at("resources").at("samples");
    rig.monitor.close();
    // Rows, counters and stamp remain until the next sample.
    EXPECT_EQ(rig.status("screenshot_artifact"), "indicator");
    EXPECT_EQ(rig.monitor.state().at("resources").at("samples"), samples);
    // Arrives between close() and the next sample. With the old baseline gone it cannot be told
    // from an old file, so it is not reported.
    touch(dir.path() / "Screenshot 2.png");
    rig.now += 1;  // within the poll interval, but a closed monitor starts afresh
    EXPECT_TRUE(rig.monitor.sample());
    EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed");  // primed again
}

TEST(CaptureSampling, DisabledCaptureProbesNothing) {
    Rig rig(Json{{"capture_enabled", false}});
    EXPECT_TRUE(rig.monitor.sample());
    // Monitoring that is switched off still yields all six rows, so a reader sees "unavailable"
    // instead of an empty list that could be taken for a clean result.
    ASSERT_EQ(rig.monitor.observations().size(), 6u);
    std::size_t i = 0;
    for (const Json& row : rig.monitor.observations()) {
        // Also fixes the order of the rows: the n-th row belongs to the n-th entry of KINDS.
        EXPECT_EQ(row.dump(),
                  Json({{"id", "activity:" + std::string(KINDS[i])},
                        {"kind", KINDS[i]},
                        {"status", "unavailable"},
                        {"evidence",
                         "Capture-related metadata monitoring is disabled. No absence of capture can be inferred."},
                        {"source", "Corvane metadata monitor"},
                        {"confidence", "low"}})
                      .dump());
        ++i;
    }
    // The counters only go up, so a sum of zero means that none of the three probes was called.
    EXPECT_EQ(rig.probe->process_calls + rig.probe->directory_calls + rig.probe->clipboard_calls, 0);
    EXPECT_EQ(rig.monitor.coverage().at(0).at("status"), "unavailable");
    EXPECT_EQ(rig.detail(), std::string("0 of 6 metadata probes available; 0 screenshot folder(s) readable. ") +
                                COVERAGE_TAIL);
    EXPECT_EQ(rig.monitor.state().at("enabled"), false);
    // The caller says that the monitor is running, but disabled capture overrides that.
    EXPECT_EQ(rig.monitor.state(true).at("running"), false);
}

TEST(CaptureSampling, SwitchedOffProbes) {
    Rig rig(Json{{"capture_watch_files", false}, {"capture_processes", false}});
    rig.monitor.sample();
    // Each probe that is switched off has its own text, so a reader can tell a choice in the
    // settings from a failure.
    EXPECT_EQ(rig.evidence("screenshot_artifact"), "Screenshot-folder metadata monitoring is disabled.");
    for (const char* kind : {"screenshot_process", "recording_process", "sharing_process", "remote_process"}) {
        EXPECT_EQ(rig.evidence(kind), "Executable-name metadata monitoring is disabled.");
    }
    EXPECT_EQ(rig.evidence("clipboard_image"),
              "Clipboard metadata monitoring is off by default. Enable it explicitly to observe only sequence and "
              "image-format metadata, never clipboard contents.");
    EXPECT_EQ(rig.probe->directory_calls + rig.probe->process_calls + rig.probe->clipboard_calls, 0);
}

TEST(CaptureFolders, ListFromTheProbeRefreshedOncePerMinute) {
    TempDir a;
    TempDir b;
    Rig rig(Json::object());
    // a and a/. are the same folder once normalised, so three entries give two.
    rig.probe->folders = {a.path(), a.path() / ".", b.path()};
    rig.monitor.sample();
    EXPECT_EQ(rig.monitor.state().at("directory_count"), 2);  // duplicates dropped
    EXPECT_EQ(rig.probe->directory_calls, 1);
    rig.now += 59;
    // Even a forced sample uses the remembered list at 59 seconds; force renews the folder scans,
    // not the list of folders.
    rig.monitor.sample(true);
    EXPECT_EQ(rig.probe->directory_calls, 1);
    // At exactly 60 seconds the list is due again.
    rig.now += 1;
    rig.monitor.sample(true);
    EXPECT_EQ(rig.probe->directory_calls, 2);
}

TEST(CaptureFolders, FailingFolderListIsNotRetriedForAMinute) {
    Rig rig(Json::object());
    rig.probe->folders_fail = true;
    rig.monitor.sample();
    EXPECT_EQ(rig.evidence("screenshot_artifact"), NO_FOLDER);
    // Not knowing which folders to watch makes the scan incomplete, unlike a known folder that
    // does not exist.
    EXPECT_NE(rig.detail().find("0 screenshot folder(s) readable. Folder scan incomplete. "), std::string::npos);
    rig.now += 30;
    rig.monitor.sample(true);
    // The failure is remembered like a good answer: the forced sample after 30 seconds does not
    // ask the probe again.
    EXPECT_EQ(rig.probe->directory_calls, 1);
    TempDir dir;
    rig.probe->folders_fail = false;
    rig.probe->folders = {dir.path()};
    rig.now += 30;
    rig.monitor.sample(true);
    EXPECT_EQ(rig.probe->directory_calls, 2);
    // The folder has only just become known, so its first scan is a baseline.
    EXPECT_EQ(rig.status("screenshot_artifact"), "not_observed");
}

TEST(CaptureFolders, ConfiguredPathsAreAbsoluteUniqueAndAtMostEight) {
    TempDir tmp;
    Json config = {{"capture_directories", Json::array()}};
    for (int i = 0; i < 10; ++i) config["capture_directories"].push_back((tmp.path() / std::to_string(i)).string());
    // Adds folder 0 a second time, written as 0/./, right after the first. If the list were cut to
    // eight before duplicates were removed, only seven would be left; the expected eight shows
    // that duplicates go first.
    config["capture_directories"].insert(config["capture_directories"].begin() + 1,
                                         (tmp.path() / "0" / ".").string() + "/");
    Rig rig(config);
    rig.monitor.sample();
    EXPECT_EQ(rig.monitor.state().at("directory_count"), 8);
    // Folders from the configuration make the probe's own list unnecessary, so it is not asked
    // for.
    EXPECT_EQ(rig.probe->directory_calls, 0);

    // "~/" is the home folder.
    const char* old_home = std::getenv("HOME");
    // Copied before setenv replaces the variable, as the pointer from getenv may not survive that.
    const std::string saved = old_home ? old_home : "";
    ::setenv("HOME", tmp.path().c_str(), 1);
    fs::create_directories(tmp.path() / "Shots");
    touch(tmp.path() / "Shots" / "Screenshot old.png");
    Rig home(Json{{"capture_directories", {"~/Shots"}}});
    home.monitor.sample();
    // "not_observed" shows that the folder was found and read. A tilde taken literally would lead
    // to a folder that does not exist, and the row would be unavailable.
    EXPECT_EQ(home.status("screenshot_artifact"), "not_observed");
    touch(tmp.path() / "Shots" / "Screenshot new.png");
    home.now += 1;
    home.monitor.sample(true);
    EXPECT_EQ(home.status("screenshot_artifact"), "indicator");
    ::setenv("HOME", saved.c_str(), 1);
}

// ---------------------------------------------------------------------------
// Processes and clipboard through the fake probe

TEST(CaptureProcesses, LinuxCommNamesCutAtFifteenBytesStillMatch) {
    TempDir proc;
    for (const auto& [pid, comm] : {std::pair{"7", "simplescreenrec\n"}, std::pair{"8", "bash\n"}}) {
        fs::create_directories(proc.path() / pid);
        std::ofstream(proc.path() / pid / "comm") << comm;
    }
    Rig rig(Json{{"capture_watch_files", false}});
    // The fake probe passes on what the Linux reader made of a fake root, so reader and matching
    // are tested together. The comm text holds 15 bytes, and the row below names the full
    // "simplescreenrecorder".
    rig.probe->inventory = detail::linux_process_names(proc.path());
    rig.monitor.sample();
    EXPECT_EQ(rig.status("recording_process"), "indicator");
    EXPECT_EQ(rig.evidence("recording_process"),
              "Known recording-capable executable name(s) observed: simplescreenrecorder. An application being open "
              "does not prove capture, sharing or an active remote session. No arguments, usernames or window titles "
              "are retained.");
}

TEST(CaptureProcesses, MatchesAndNonMatches) {
    Rig rig(Json{{"capture_watch_files", false}});
    rig.probe->inventory = ProcessNames{{"obs", "obs-studio", "bash", "Zoom.exe"}, true, 0};
    rig.monitor.sample();
    EXPECT_EQ(rig.row("recording_process").dump(),
              Json({{"id", "activity:recording_process"},
                    {"kind", "recording_process"},
                    {"status", "indicator"},
                    {"evidence",
                     "Known recording-capable executable name(s) observed: obs, obs-studio. An application being open "
                     "does not prove capture, sharing or an active remote session. No arguments, usernames or window "
                     "titles are retained."},
                    {"source", "Allowlisted executable basenames only"},
                    {"confidence", "low"}})
                  .dump());
    // The inventory says "Zoom.exe", but the evidence gives the lower-cased allowlisted form.
    EXPECT_EQ(rig.evidence("sharing_process"),
              "Known sharing-capable executable name(s) observed: zoom.exe. An application being open does not prove "
              "capture, sharing or an active remote session. No arguments, usernames or window titles are retained.");
    EXPECT_EQ(rig.row("remote_process").dump(),
              Json({{"id", "activity:remote_process"},
                    {"kind", "remote_process"},
                    {"status", "not_observed"},
                    {"evidence",
                     "No allowlisted remote-access-capable executable name was observed. Renamed applications, browser "
                     "capture, background components and unlisted tools can be missed; this is not a global negative "
                     "observation."},
                    {"source", "Allowlisted executable basenames only"},
                    {"confidence", "low"}})
                  .dump());
    EXPECT_EQ(rig.monitor.state().at("resources").at("process_names_complete"), true);
    EXPECT_EQ(rig.monitor.state().at("resources").at("unreadable_process_entries"), 0);
    // Nothing but allowlisted names reaches a row.
    EXPECT_EQ(rig.monitor.observations().dump().find("bash"), std::string::npos);
}

TEST(CaptureProcesses, InventoryFailureNamesOnlyItsKind) {
    struct Case {
        std::function<void()> failure;
        const char* kind;
    };
    // The first two carry the label TelemetryUnavailable, a system error becomes OSError and
    // another runtime error RuntimeError. The last two hold a path in their message, and the exact
    // comparison below proves that only the label, and no message text, reaches the row.
    const Case cases[] = {
        {[] { throw TelemetryUnavailable("Process-name metadata is restricted."); }, "TelemetryUnavailable"},
        {[] { throw NativeProcessUnsupported("Native process-name APIs are unavailable."); }, "TelemetryUnavailable"},
        {[] { throw std::runtime_error("/home/ann/secret path"); }, "RuntimeError"},
        {[] { throw std::system_error(EACCES, std::generic_category(), "/proc/42/comm"); }, "OSError"},
    };
    for (const Case& c : cases) {
        Rig rig(Json{{"capture_watch_files", false}});
        rig.probe->process_failure = c.failure;
        rig.monitor.sample();
        for (const char* kind : {"screenshot_process", "recording_process", "sharing_process", "remote_process"}) {
            EXPECT_EQ(rig.row(kind).dump(),
                      Json({{"id", "activity:" + std::string(kind)},
                            {"kind", kind},
                            {"status", "unavailable"},
                            {"evidence", "Executable-name metadata is unavailable (" + std::string(c.kind) +
                                             "). A failed probe cannot establish that recording, sharing or remote "
                                             "access is absent."},
                            {"source", "Corvane metadata monitor"},
                            {"confidence", "low"}})
                          .dump());
        }
        // Null and not false: without an inventory nothing can be said about its completeness, nor
        // about the number of unreadable entries.
        EXPECT_TRUE(rig.monitor.state().at("resources").at("process_names_complete").is_null());
        EXPECT_TRUE(rig.monitor.state().at("resources").at("unreadable_process_entries").is_null());
        // Files are switched off, the clipboard is off by default and the process probe failed, so
        // no probe is left and the status falls from "partial" to "unavailable".
        EXPECT_EQ(rig.monitor.coverage().at(0).at("status"), "unavailable");
    }
}

TEST(CaptureProcesses, IncompleteInventory) {
    Rig rig(Json{{"capture_watch_files", false}});
    // Three entries could not be read. A name that was seen still counts, here "OBS" in lower
    // case, and its row only gains a sentence about the gap.
    rig.probe->inventory = ProcessNames{{"OBS"}, false, 3};
    rig.monitor.sample();
    EXPECT_EQ(rig.evidence("recording_process"),
              "Known recording-capable executable name(s) observed: obs. An application being open does not prove "
              "capture, sharing or an active remote session. No arguments, usernames or window titles are retained. "
              "The process-name inventory is partial; protected entries remain unknown.");
    for (const char* kind : {"screenshot_process", "sharing_process", "remote_process"}) {
        // With a gap in the inventory, finding nothing proves nothing, so these kinds are
        // unavailable and not "not_observed".
        EXPECT_EQ(rig.status(kind), "unavailable");
        EXPECT_EQ(rig.evidence(kind),
                  "Some executable-name metadata is protected or inaccessible. No allowlisted match was seen among "
                  "readable names, but the incomplete inventory cannot establish absence. No arguments or window "
                  "titles are read.");
        EXPECT_EQ(rig.row(kind).at("source"), "Corvane metadata monitor");
    }
    EXPECT_EQ(rig.monitor.state().at("resources").at("process_names_complete"), false);
    EXPECT_EQ(rig.monitor.state().at("resources").at("unreadable_process_entries"), 3);
}

TEST(CaptureClipboard, BaselineChangeAndReset) {
    Json config = {{"capture_watch_files", false}, {"capture_clipboard", true}};
    Rig rig(config);
    // The clipboard already holds an image at sequence 10. What was there before monitoring began
    // is not a change.
    rig.probe->clipboard_state = ClipboardState{10, true};
    rig.monitor.sample();
    const std::string not_observed =
        "No clipboard change to an image format was observed after the initial baseline in the recent window. "
        "Text-only and unsupported formats are outside coverage. No clipboard contents are read.";
    EXPECT_EQ(rig.evidence("clipboard_image"), not_observed);  // the first read is a baseline
    EXPECT_EQ(rig.row("clipboard_image").at("source"), "Clipboard change sequence and image-format availability only");

    // The sequence has moved on but no image format is offered, so there is no event. The new
    // number is still remembered, and the next step is judged against 11.
    rig.probe->clipboard_state = ClipboardState{11, false};  // text: no event
    rig.now += 5;
    rig.monitor.sample();
    EXPECT_EQ(rig.status("clipboard_image"), "not_observed");

    rig.probe->clipboard_state = ClipboardState{12, true};
    rig.now += 5;
    rig.monitor.sample();
    // Kept for the checks further down: the event's time must not move when later samples find
    // nothing new.
    const std::string stamp = last_stamp(rig.monitor);
    const std::string one_event =
        "1 clipboard image-format change(s) in the recent window. Last observed: " + stamp +
        ". An ordinary copied image has the same signal; this does not establish a screenshot. Clipboard contents "
        "are never read.";
    EXPECT_EQ(rig.evidence("clipboard_image"), one_event);
    rig.now += 5;
    rig.monitor.sample();  // same sequence: no new event
    EXPECT_EQ(rig.evidence("clipboard_image"), one_event);

    // A failure wins over events in the window and keeps the sequence.
    rig.probe->clipboard_state.reset();
    rig.now += 5;
    rig.monitor.sample();
    EXPECT_EQ(rig.evidence("clipboard_image"),
              "Clipboard format/sequence metadata is unavailable (TelemetryUnavailable). No clipboard data is read. "
              "Clipboard-only captures remain unknown.");
    // The same sequence 12 as before the failure. The evidence returns to one event with its old
    // time, so the failure neither emptied the window nor made the same image count again.
    rig.probe->clipboard_state = ClipboardState{12, true};
    rig.now += 5;
    rig.monitor.sample();
    EXPECT_EQ(rig.evidence("clipboard_image"), one_event);

    // Off and on again: the next read is a baseline and the events are gone.
    config["capture_clipboard"] = false;
    rig.now += 5;
    rig.monitor.sample(capture_settings(config));
    config["capture_clipboard"] = true;
    // Sequence 13 with an image would be an event if 12 were still remembered. Switching off
    // forgets it, so this read is a first one again.
    rig.probe->clipboard_state = ClipboardState{13, true};
    rig.now += 5;
    rig.monitor.sample(capture_settings(config));
    EXPECT_EQ(rig.evidence("clipboard_image"), not_observed);
}

TEST(CaptureLinux, RealProbeWithDefaults) {
    // This machine's own probe: the clipboard is unavailable on Linux, and
    // with clipboard monitoring off at most five probes can be available.
    TempDir dir;
    // Built from settings alone, so the monitor uses the platform's probe and clock instead of the
    // fakes.
    CaptureMonitor monitor(capture_settings(folders_config({dir.path()})));
    EXPECT_TRUE(monitor.sample(true));
    ASSERT_EQ(monitor.observations().size(), 6u);
    const std::string detail = monitor.coverage().at(0).at("detail").get<std::string>();
    // rfind from position 0 succeeds only if the text starts this way. The expected piece runs
    // into the first word of the closing sentence, which rules out a "Folder scan incomplete." in
    // between.
    EXPECT_EQ(detail.rfind("5 of 6 metadata probes available; 1 screenshot folder(s) readable. File", 0), 0u)
        << detail;

    CaptureMonitor clip(capture_settings(folders_config({dir.path()}, {{"capture_clipboard", true}})));
    clip.sample(true);
    // The clipboard row is the last of the six. Turning it on cannot raise the number of available
    // probes here, because the Linux probe refuses the call.
    EXPECT_EQ(clip.observations().at(5).at("evidence"),
              "Clipboard format/sequence metadata is unavailable (TelemetryUnavailable). No clipboard data is read. "
              "Clipboard-only captures remain unknown.");
}

// ---------------------------------------------------------------------------
// apply and state

TEST(CaptureApply, ReplacesOnlyItsOwnRows) {
    Rig rig(Json{{"capture_watch_files", false}});
    // The monitor recognises its rows by an id that starts with "activity:". A row without an id
    // and one with a number as id are included because both must survive, and neither may be read
    // as text unchecked.
    Json snapshot = {
        {"observations",
         {{{"id", "mirroring"}, {"kind", "mirroring"}},
          {{"id", "activity:old"}, {"kind", "old"}},
          {{"kind", "no id"}},
          {{"id", 5}, {"kind", "numeric id"}}}},
        {"coverage",
         {{{"feature", "Identity & raw EDID"}}, {{"feature", "Capture metadata"}}, {{"feature", "Permissions"}}}}};
    rig.monitor.apply(snapshot);  // before any sample: only removes
    // Four rows minus "activity:old" leave three. On the coverage side the entry is found by its
    // feature name, "Capture metadata".
    EXPECT_EQ(snapshot.at("observations").size(), 3u);
    EXPECT_EQ(snapshot.at("coverage").size(), 2u);

    rig.monitor.sample();
    rig.monitor.apply(snapshot);
    // Three foreign rows keep their order at the front, and the six new ones are appended behind
    // them.
    ASSERT_EQ(snapshot.at("observations").size(), 9u);
    EXPECT_EQ(snapshot.at("observations").at(0).at("id"), "mirroring");
    EXPECT_EQ(snapshot.at("observations").at(1).at("kind"), "no id");
    EXPECT_EQ(snapshot.at("observations").at(2).at("kind"), "numeric id");
    EXPECT_EQ(snapshot.at("observations").at(3).at("id"), "activity:screenshot_artifact");
    ASSERT_EQ(snapshot.at("coverage").size(), 3u);
    EXPECT_EQ(snapshot.at("coverage").at(1).at("feature"), "Permissions");
    EXPECT_EQ(snapshot.at("coverage").at(2).at("feature"), "Capture metadata");

    // Copies: a later sample does not change a snapshot already built.
    const std::string before = snapshot.dump();
    // "obs" changes the recording row in the next sample. Without a real change, the comparison
    // below would prove nothing about copying.
    rig.probe->inventory = ProcessNames{{"obs"}, true, 0};
    rig.now += 5;
    rig.monitor.sample();
    EXPECT_EQ(snapshot.dump(), before);
}

TEST(CaptureState, KeysValuesAndRounding) {
    Rig rig(Json{{"capture_poll_seconds", 7}, {"capture_watch_files", false}});
    Json fresh = rig.monitor.state();
    // The state before the first sample. Null marks what has not been learned yet, while the
    // counters start at zero.
    const Json expected_fresh = {
        {"enabled", true},
        {"running", false},
        {"last_sample_at", nullptr},
        {"poll_seconds", 7},
        {"resources",
         {{"sample_ms", 0.0},
          {"scanned_entries", 0},
          {"samples", 0},
          {"process_names_complete", nullptr},
          {"unreadable_process_entries", nullptr}}},
        {"directory_count", 0},
        {"sampled_checks", 0},
        {"detail",
         "Metadata-only checks. Known app presence and file/clipboard signals are indirect; missing signals cannot "
         "certify a clean proctored environment."}};
    EXPECT_EQ(fresh.dump(), expected_fresh.dump());
    rig.monitor.sample();
    const Json state = rig.monitor.state(true);
    EXPECT_EQ(state.at("running"), true);
    // Counts the rows and not the probes that worked: files and clipboard are off here, and the
    // number is still six.
    EXPECT_EQ(state.at("sampled_checks"), 6);
    EXPECT_EQ(state.at("resources").at("samples"), 1);
    const double ms = state.at("resources").at("sample_ms").get<double>();
    EXPECT_GE(ms, 0.0);
    // Rounding the value again to three decimals must not change it, so it was already rounded to
    // thousandths of a millisecond.
    EXPECT_EQ(ms, std::round(ms * 1000) / 1000);
    // 19 characters for date and time, 4 for the milliseconds with their point and 6 for the
    // offset make 29.
    EXPECT_EQ(state.at("last_sample_at").get<std::string>().size(), 29u);  // canonical: ...SS.mmm+00:00
    // The defaults apply without any configuration; the five-second steps in the other tests are
    // exactly this interval.
    EXPECT_EQ(CaptureMonitor().state().at("poll_seconds"), 5);
}

}  // namespace
}  // namespace corvane
