// The macOS capture-probe back-ends on Linux, through the same run-time
// loading a Mac does: stand-in libproc and libSystem libraries built by the
// tests (tests/fakes) with scripted answers, and stand-in `ps` and
// `defaults` programs (tests/fixtures/collectors/macos).
#include "collectors/mac_probes.h"

#include <plist/plist.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "fakes/mac_probe_script.h"
#include "platform/library.h"
#include "support/paths.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Only builds a path and doesn't check that the file exists. Tests that need a library to be
// absent pass a name that was never built.
std::string fake_library(const char* name) { return (test::binary_dir() / "fakes" / name).string(); }
const fs::path FIXTURES = test::source_dir() / "tests/fixtures/collectors/macos";
const std::string LIBPROC = fake_library("libcorvane_fake_libproc.so");
const std::string LIBSYSTEM = fake_library("libcorvane_fake_libsystem.so");

// A command as an argument list, with the program first. The word in what reaches ps.sh as its
// first argument and selects the listing, so "65536" and "sample" run the same script with
// different output.
std::vector<std::string> ps(const std::string& what) { return {"/bin/sh", (FIXTURES / "ps.sh").string(), what}; }

// A symbol of a stand-in library, as the function type it has.
template <class F>
F control(const std::string& library_path, const char* name) {
    static std::vector<std::shared_ptr<platform::SharedLibrary>> open;
    auto library = platform::SharedLibrary::open(library_path);
    if (!library) throw std::runtime_error(library_path);
    void* address = library->symbol(name);
    if (address == nullptr) throw std::runtime_error(name);
    open.push_back(library);  // keeps the scripted state loaded
    F function;
    // Copies the bits of the address because C++ only conditionally supports casting an object
    // pointer to a function pointer. This needs both kinds of pointer to have the same size, which
    // POSIX dynamic loading relies on too.
    std::memcpy(&function, &address, sizeof function);
    return function;
}

// Scripted answers for one inventory. In {{{7, "launchd", 0, 0}}, 100, 2} one process exists, the
// count query says 100, and two list calls come back with a full buffer. The entries of a process
// are its identifier, its name, the errno of reading the name, and a length that is nonzero only
// in the length-limit cases.
struct ProcessScript {
    ProcessScript() = default;
    ProcessScript(std::vector<FakeProcess> p, std::int32_t r = -1, std::uint32_t full = 0,
                  std::vector<std::int32_t> l = {})
        : processes(std::move(p)), reported(r), full_calls(full), listed(std::move(l)) {}
    std::vector<FakeProcess> processes;
    // Kept apart from the number of processes so that a test can report a count which disagrees
    // with the list, such as 5 for an empty one. Zero is a real answer; only a negative value
    // means "use the size".
    std::int32_t reported = -1;  // the count of processes when negative
    std::uint32_t full_calls = 0;
    std::vector<std::int32_t> listed;  // the processes' own identifiers when empty
};

// Replaces the whole script and starts the record of buffer sizes afresh. The pointers in fake
// refer to s, and callers often pass a temporary that dies when this call ends, so the library
// must have copied the arrays before set returns.
void script(const ProcessScript& s) {
    static const auto set = control<void (*)(const FakeProcessScript*)>(LIBPROC, "corvane_fake_proc_script");
    const FakeProcessScript fake{s.processes.data(),
                                 static_cast<std::uint32_t>(s.processes.size()),
                                 s.reported >= 0 ? s.reported : static_cast<std::int32_t>(s.processes.size()),
                                 s.full_calls,
                                 s.listed.empty() ? nullptr : s.listed.data(),
                                 static_cast<std::uint32_t>(s.listed.size())};
    set(&fake);
}

// The buffer sizes proc_listallpids was asked with, in identifiers.
std::vector<std::int32_t> capacities_asked() {
    static const auto sizes =
        control<std::uint32_t (*)(std::int32_t*, std::uint32_t)>(LIBPROC, "corvane_fake_proc_sizes");
    // Room for 16 calls, while the tests here expect at most three. The resize cuts the vector to
    // the number of sizes the library says it recorded.
    std::vector<std::int32_t> out(16);
    out.resize(sizes(out.data(), static_cast<std::uint32_t>(out.size())));
    // The library records bytes and an identifier takes 4, so 912 bytes become 228. The count
    // query, made without a buffer, stays 0.
    for (std::int32_t& size : out) size /= 4;
    return out;
}

// Turns the expected exception into its message, so that a test can compare text. A run that
// doesn't throw gives "no failure", which matches none of the expected messages, and an exception
// of an unrelated type passes through and fails the test.
std::string failure(const std::function<void()>& run) {
    try {
        run();
    } catch (const TelemetryUnavailable& error) {
        return error.what();
    }
    return "no failure";
}

ProcessNames native() { return detail::mac_process_names(*detail::mac_process_library(LIBPROC)); }

TEST(MacProcessNames, SizesTheIdentifierBuffer) {
    // The values fit a margin of a quarter of the count, but at least 128, with a ceiling of
    // 65536: 100 + 128 = 228, 1000 + 250 = 1250, 1 + 128 = 129, and 60000 + 15000 = 75000 is cut
    // to 65536.
    EXPECT_EQ(detail::mac_pid_capacity(100), 228u);
    EXPECT_EQ(detail::mac_pid_capacity(1000), 1250u);
    EXPECT_EQ(detail::mac_pid_capacity(60000), 65536u);
    EXPECT_EQ(detail::mac_pid_capacity(1), 129u);
    // As asked of the library: the count first, with no buffer, then the list.
    for (const auto& [count, capacity] : {std::pair{100, 228}, {1000, 1250}, {60000, 65536}}) {
        // One process is listed whatever the count says, so the capacity seen below can only come
        // from the reported count and not from the length of the list.
        script({{{7, "launchd", 0, 0}}, count});
        EXPECT_EQ(native().names, std::set<std::string>{"launchd"});
        EXPECT_EQ(capacities_asked(), (std::vector<std::int32_t>{0, capacity})) << count;
    }
}

// A full buffer may mean that identifiers were cut off, so its content can't be taken as the list.
// One retry doubles the room, 228 to 456, and a second full buffer is an error instead of a
// partial inventory.
TEST(MacProcessNames, RetriesAFullBufferOnceAtDoubleCapacity) {
    script({{{7, "launchd", 0, 0}, {9, "obs", 0, 0}}, 100, 1});
    EXPECT_EQ(native().names, (std::set<std::string>{"launchd", "obs"}));
    EXPECT_EQ(capacities_asked(), (std::vector<std::int32_t>{0, 228, 456}));

    script({{{7, "launchd", 0, 0}}, 100, 2});
    EXPECT_EQ(failure([] { native(); }), "Process-name inventory reached its bounded capacity.");
    EXPECT_EQ(capacities_asked(), (std::vector<std::int32_t>{0, 228, 456}));

    // A count of 60000 already gets the ceiling of 65536, so doubling is impossible and the first
    // full buffer is final.
    script({{{7, "launchd", 0, 0}}, 60000, 1});
    EXPECT_EQ(failure([] { native(); }), "Process-name inventory reached its bounded capacity.");
    EXPECT_EQ(capacities_asked(), (std::vector<std::int32_t>{0, 65536}));  // no room to grow: at once
}

// Unreadable names are handled by their errno. ESRCH means the process ended after the listing, so
// it is dropped and not counted; EPERM and EACCES are counted, here 2, and make the inventory
// incomplete without failing it. A path is reduced to its last component, /sbin/launchd to
// launchd.
TEST(MacProcessNames, ReadsEachProcessOnce) {
    ProcessScript s;
    s.processes = {{7, "/sbin/launchd", 0, 0},
                   {8, "QuickTime Player", 0, 0},
                   {9, "gone", ESRCH, 0},
                   {10, "secret", EPERM, 0},
                   {11, "hidden", EACCES, 0},
                   {12, nullptr, 0, 0}};
    // 255 bytes is the longest name accepted; a length of 256 is refused in the failure cases
    // below. The string has to outlive the script call because the process entry holds only a
    // pointer to it.
    const std::string long_name(255, 'n');
    // Index 5 is the entry of process 12, left null above. Inserting a process before it would put
    // the long name on the wrong one.
    s.processes[5].name = long_name.c_str();
    // Identifier 0 is skipped, though no process is scripted for it, and the repeated 7 and 8 add
    // nothing to the result.
    s.listed = {7, 0, 8, 7, 9, 10, 11, 12, 8};
    script(s);
    const ProcessNames names = native();
    EXPECT_EQ(names.names, (std::set<std::string>{"launchd", "QuickTime Player", long_name}));
    EXPECT_FALSE(names.complete);
    EXPECT_EQ(names.unavailable_count, 2);

    s.processes = {{7, "launchd", 0, 0}};
    s.listed = {7};
    script(s);
    EXPECT_TRUE(native().complete);
    EXPECT_EQ(native().unavailable_count, 0);
}

TEST(MacProcessNames, FailuresHaveTheirMessages) {
    struct Case {
        const char* what;
        ProcessScript script;
        const char* message;
    };
    // The cases sit on the edges: 65537 is one above the ceiling, and "bin/" has nothing left
    // after its last slash. One name failing with EIO, or coming back empty without an errno,
    // rejects the whole inventory although launchd was readable, unlike a permission error beside
    // a readable name. When every process is forbidden or gone, there is no name to return, and
    // that is an error too, not an empty set.
    const Case cases[] = {
        {"no processes", {{{7, "launchd", 0, 0}}, 0}, "Process-name inventory is unavailable or exceeded its limit."},
        {"too many", {{{7, "launchd", 0, 0}}, 65537}, "Process-name inventory is unavailable or exceeded its limit."},
        {"empty list", {{}, 5}, "Process-name inventory is unavailable or exceeded its limit."},
        {"negative identifier", {{{7, "launchd", 0, 0}}, -1, 0, {7, -3}},
         "Process-name inventory returned an invalid identifier."},
        {"other errno", {{{7, "launchd", 0, 0}, {8, "x", EIO, 0}}}, "Process-name metadata is restricted or incomplete."},
        {"no errno", {{{7, "launchd", 0, 0}, {8, "", 0, 0}}}, "Process-name metadata is restricted or incomplete."},
        {"name cleaned away", {{{7, "launchd", 0, 0}, {8, "bin/", 0, 0}}},
         "Process-name metadata is restricted or incomplete."},
        {"name of 256 bytes", {{{7, "launchd", 0, 256}}}, "A process-name record exceeded its limit."},
        {"negative length", {{{7, "launchd", 0, -2}}}, "A process-name record exceeded its limit."},
        {"nothing permitted", {{{7, "a", EPERM, 0}, {8, "b", EACCES, 0}}}, "No process-name inventory could be read."},
        {"all gone", {{{7, "a", ESRCH, 0}}}, "No process-name inventory could be read."},
    };
    for (const Case& c : cases) {
        script(c.script);
        EXPECT_EQ(failure([] { native(); }), c.message) << c.what;
    }
}

// Both a library that can't be opened and one that opens without all the needed functions throw
// NativeProcessUnsupported. The separate type matters because it stands for "this system lacks the
// API", the one condition on which the facade turns to ps, as opposed to a failed reading.
TEST(MacProcessNames, AMissingLibraryOrFunctionIsUnsupported) {
    for (const std::string& path :
         {fake_library("libcorvane_no_such_libproc.so"), fake_library("libcorvane_fake_libproc_partial.so")}) {
        try {
            detail::mac_process_library(path);
            ADD_FAILURE() << path;
        } catch (const NativeProcessUnsupported& error) {
            EXPECT_STREQ(error.what(), "Native process-name APIs are unavailable.");
        }
    }
    // A successful load is kept.
    EXPECT_EQ(detail::mac_process_library(LIBPROC), detail::mac_process_library(LIBPROC));
}

// The ps route has the same ceiling of 65536 names, with that number accepted and one more
// refused. Output without any name is an error, not an empty inventory, and a program that can't
// be started has its own message.
TEST(MacProcessNames, PsListsNamesAsACompleteInventory) {
    const ProcessNames names = detail::ps_process_names(ps("sample"));
    EXPECT_EQ(names.names,
              (std::set<std::string>{"launchd", "logd", "QuickTime Player", "screencaptureui", "obs"}));
    EXPECT_TRUE(names.complete);
    EXPECT_EQ(detail::ps_process_names(ps("65536")).names.size(), 65536u);
    EXPECT_EQ(failure([] { detail::ps_process_names(ps("65537")); }), "Process-name inventory is unavailable.");
    EXPECT_EQ(failure([] { detail::ps_process_names(ps("0")); }), "Process-name inventory is unavailable.");
    EXPECT_EQ(failure([] { detail::ps_process_names(ps("blank")); }), "Process-name inventory is unavailable.");
    EXPECT_EQ(failure([] { detail::ps_process_names({"/nonexistent/ps"}); }), "The metadata command is unavailable.");
}

TEST(MacProbeFacade, FallsBackToPsForGoodOnlyWhenLibprocIsMissing) {
    test::TempDir dir;
    // Nothing exists at this path yet, so the first probe fails to load libproc. The link made
    // further down supplies it.
    const fs::path late = dir.path() / "libproc.so";
    MacProbeSources sources;
    sources.libproc = late.string();
    sources.ps = ps("sample");
    PlatformProbe probe("macos", sources);
    // The two sources are told apart by their names: "native-only" can come only from the scripted
    // library and "QuickTime Player" only from the ps sample.
    script({{{7, "native-only", 0, 0}}});
    EXPECT_TRUE(probe.process_names().names.contains("QuickTime Player"));
    // The library appearing later changes nothing: the switch is for good.
    fs::create_symlink(LIBPROC, late);
    EXPECT_FALSE(probe.process_names().names.contains("native-only"));
    // A fresh probe uses it, and a permission failure there never switches.
    PlatformProbe fresh("macos", sources);
    // The link leads to the same file as LIBPROC, so the loader shares one loaded instance and the
    // script set through LIBPROC applies here. A copy of the file would have its own, unscripted
    // state.
    EXPECT_EQ(fresh.process_names().names, std::set<std::string>{"native-only"});
    script({{{7, "a", EPERM, 0}}});
    EXPECT_EQ(failure([&] { fresh.process_names(); }), "No process-name inventory could be read.");
    // Asked twice on purpose. Had the first failure switched the probe to ps, this call would
    // return the sample names and failure would give "no failure".
    EXPECT_EQ(failure([&] { fresh.process_names(); }), "No process-name inventory could be read.");
}

TEST(MacProbeFacade, ScreenshotFoldersFollowTheSaveLocation) {
    const fs::path home = "/Users/ana";
    struct Case {
        std::string value;
        std::optional<fs::path> location;
    };
    // A location counts when it is absolute or starts with ~/, which is resolved against the given
    // home: ~/Shots becomes /Users/ana/Shots. A relative path, a tilde with an unknown user and a
    // value containing a line break give no location instead of a guess or an exception.
    const Case cases[] = {
        {"~/Shots", home / "Shots"},
        {"/Volumes/Work/Captures", "/Volumes/Work/Captures"},
        {"Shots", std::nullopt},
        {"~corvane-no-such-user/Shots", std::nullopt},
        {"/a\nb", std::nullopt},
        {"unset", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> defaults{"/bin/sh", (FIXTURES / "defaults.sh").string(), c.value};
        EXPECT_EQ(detail::mac_screenshot_location(defaults, home), c.location) << c.value;
    }
}

TEST(MacScreenshotMarker, OnlyAPropertyListTrueMarksAFile) {
    using Set = void (*)(const char*, const char*, std::size_t, std::int64_t);
    static const auto set = control<Set>(LIBSYSTEM, "corvane_fake_xattr_set");
    static const auto clear = control<void (*)()>(LIBSYSTEM, "corvane_fake_xattr_clear");
    static const auto options = control<std::int32_t (*)()>(LIBSYSTEM, "corvane_fake_xattr_last_options");
    static const auto name = control<const char* (*)()>(LIBSYSTEM, "corvane_fake_xattr_last_name");
    plist_t value = plist_new_bool(1);
    char* binary = nullptr;
    std::uint32_t binary_size = 0;
    plist_to_bin(value, &binary, &binary_size);
    plist_free(value);
    // The size is passed explicitly because a binary property list contains zero bytes, where a
    // plain C-string conversion would stop.
    const std::string binary_true(binary, binary_size);
    // plist_to_bin allocated this buffer separately from the node, so freeing the node doesn't
    // release it. The copy above has to be made first.
    std::free(binary);
    const std::string xml_true = "<?xml version=\"1.0\"?><plist version=\"1.0\"><true/></plist>";
    struct Case {
        const char* what;
        std::string bytes;
        std::int64_t reported;
        bool marked;
    };
    // Only a boolean true marks a file; the integer 1 and the text "true" don't. The large case is
    // the valid XML padded with spaces to 4097 bytes, so its size and not its content rules it
    // out. A reported size of -1 leaves the real size in place, while 0 hides a valid value.
    const Case cases[] = {
        {"binary true", binary_true, -1, true},
        {"XML true", xml_true, -1, true},
        {"XML false", "<plist version=\"1.0\"><false/></plist>", -1, false},
        {"integer 1", "<plist version=\"1.0\"><integer>1</integer></plist>", -1, false},
        {"text", "<plist version=\"1.0\"><string>true</string></plist>", -1, false},
        {"not a property list", "true", -1, false},
        {"larger than 4096 bytes", xml_true + std::string(4097 - xml_true.size(), ' '), -1, false},
        {"a size of 0", xml_true, 0, false},
    };
    clear();
    MacProbeSources sources;
    sources.libsystem = LIBSYSTEM;
    PlatformProbe probe("macos", sources);
    for (const Case& c : cases) {
        set("/Users/ana/Desktop/shot.png", c.bytes.data(), c.bytes.size(), c.reported);
        EXPECT_EQ(probe.screenshot_tag("/Users/ana/Desktop/shot.png"), c.marked) << c.what;
        EXPECT_EQ(options(), XATTR_NOFOLLOW_OPTION) << c.what;  // a link is examined itself
        EXPECT_STREQ(name(), "com.apple.metadata:kMDItemIsScreenCapture");
    }
    EXPECT_FALSE(probe.screenshot_tag("/Users/ana/Desktop/plain.png"));  // no attribute
    // A size reported larger than what is then read: the bytes read count.
    set("/x.png", xml_true.data(), xml_true.size(), 4096);
    EXPECT_EQ(detail::read_screenshot_attribute("/x.png", LIBSYSTEM), xml_true);
    // Without getxattr, no marker and no failure.
    sources.libsystem = fake_library("libcorvane_no_such_libsystem.so");
    EXPECT_FALSE(PlatformProbe("macos", sources).screenshot_tag("/Users/ana/Desktop/shot.png"));
    // Other systems have no marker.
    EXPECT_FALSE(PlatformProbe("linux").screenshot_tag("/Users/ana/Desktop/shot.png"));
}

// ---------------------------------------------------------------------------
// The pasteboard

const std::string OBJC = fake_library("libcorvane_fake_objc.so");
const std::string APPKIT = fake_library("libcorvane_fake_appkit.so");

// Scripted answers of the pasteboard. change_counts holds the answers to successive queries, two
// per attempt, one before and one after the types are read; a single value serves both.
struct Pasteboard {
    std::vector<long> change_counts{1};
    std::vector<const char*> types;
    // -1 leaves the real number of types, which is why the test of a negative count uses -2.
    long count_override = -1;
    std::vector<long> lengths;
    bool class_missing = false, board_missing = false, types_missing = false;
};

void script(const Pasteboard& p) {
    static const auto set = control<void (*)(const FakePasteboardScript*)>(OBJC, "corvane_fake_objc_script");
    // Filled by position, so the order must follow the declaration of FakePasteboardScript. An
    // empty lengths becomes null, leaving the types their real lengths; otherwise entry i applies
    // to type i. Setting a script also restarts the counters that fake_count reads.
    const FakePasteboardScript fake{p.class_missing,
                                    p.board_missing,
                                    p.change_counts.data(),
                                    static_cast<std::uint32_t>(p.change_counts.size()),
                                    p.types.data(),
                                    static_cast<std::uint32_t>(p.types.size()),
                                    p.count_override,
                                    p.lengths.empty() ? nullptr : p.lengths.data(),
                                    p.types_missing};
    set(&fake);
}

int fake_count(const char* name) { return control<int (*)()>(OBJC, name)(); }

ClipboardState read_clipboard(std::optional<ClipboardState>& cache) {
    // A new bridge for each reading, so the caller's cache is the only thing carried from one
    // reading to the next.
    ObjCMetadata objc(APPKIT, OBJC);
    return detail::mac_clipboard(objc, cache);
}

// Types are compared exactly, and one whose length is 0 or above 256 is passed over without
// failing the reading. Null items are passed over too, so an image type after one is still found.
TEST(MacClipboard, ReportsTheChangeCountAndAnImageType) {
    struct Case {
        const char* what;
        std::vector<const char*> types;
        std::vector<long> lengths;
        bool has_image;
    };
    const Case cases[] = {
        {"text only", {"public.utf8-plain-text", "public.html"}, {}, false},
        {"an image among others", {"public.utf8-plain-text", "public.png", "public.tiff"}, {}, true},
        {"null items skipped", {nullptr, "public.jpeg"}, {}, true},
        {"a type with length 0 is skipped", {"public.png"}, {0}, false},
        {"a type longer than 256 units is skipped", {"public.png"}, {257}, false},
        {"a type of 256 units is read", {"public.png"}, {256}, true},
        {"case matters", {"public.PNG"}, {}, false},
        {"no types", {}, {}, false},
    };
    for (const Case& c : cases) {
        Pasteboard p;
        p.change_counts = {41};
        p.types = c.types;
        p.lengths = c.lengths;
        script(p);
        std::optional<ClipboardState> cache;
        const ClipboardState state = read_clipboard(cache);
        EXPECT_EQ(state.sequence, 41) << c.what;
        EXPECT_EQ(state.has_image, c.has_image) << c.what;
        EXPECT_EQ(cache->sequence, 41);
        // The whole list is read even after an image type was found: with png second of three, the
        // count is 3. Null and skipped items count as well.
        EXPECT_EQ(fake_count("corvane_fake_objc_items_read"), static_cast<int>(c.types.size())) << c.what;
        EXPECT_EQ(fake_count("corvane_fake_objc_pools_pushed"), 1) << c.what;
        EXPECT_EQ(fake_count("corvane_fake_objc_pools_popped"), 1) << c.what;
    }
}

TEST(MacClipboard, AnUnchangedCountAnswersFromTheCache) {
    Pasteboard p;
    p.change_counts = {7};
    p.types = {"public.png"};
    script(p);
    // The cached answer deliberately contradicts the scripted image type. A result of false can
    // therefore come only from the cache, not from a new reading of the types.
    std::optional<ClipboardState> cache = ClipboardState{7, false};
    EXPECT_FALSE(read_clipboard(cache).has_image);  // the cached answer, formats not asked
    EXPECT_EQ(fake_count("corvane_fake_objc_items_read"), 0);
    EXPECT_EQ(fake_count("corvane_fake_objc_pools_popped"), 1);
}

// An attempt is valid when the change count is the same before and after reading. Here the first
// sees 3 then 4 and is discarded, and the second sees 4 and 4, so the answer carries 4.
TEST(MacClipboard, AChangeDuringReadingTakesASecondAttempt) {
    Pasteboard p;
    p.types = {"public.png", "public.utf8-plain-text"};
    // Changed during the first attempt only: the second attempt's answer.
    p.change_counts = {3, 4, 4, 4};
    script(p);
    std::optional<ClipboardState> cache;
    const ClipboardState state = read_clipboard(cache);
    EXPECT_EQ(state.sequence, 4);
    EXPECT_TRUE(state.has_image);
    // Two types read in each of two attempts. Every attempt also has its own autorelease pool,
    // hence two pushes and two pops.
    EXPECT_EQ(fake_count("corvane_fake_objc_items_read"), 4);
    EXPECT_EQ(fake_count("corvane_fake_objc_pools_pushed"), 2);
    EXPECT_EQ(fake_count("corvane_fake_objc_pools_popped"), 2);

    // Changed during both: no answer, nothing cached, both pools drained.
    p.change_counts = {3, 4, 5, 6};
    script(p);
    std::optional<ClipboardState> none;
    // The attempts see 3 then 4 and 5 then 6. There is no third, so a pasteboard that keeps
    // changing ends in an error instead of a loop.
    EXPECT_EQ(failure([&] { read_clipboard(none); }), "Clipboard metadata changed during the observation.");
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(fake_count("corvane_fake_objc_pools_pushed"), 2);
    EXPECT_EQ(fake_count("corvane_fake_objc_pools_popped"), 2);
    EXPECT_EQ(fake_count("corvane_fake_objc_pool_errors"), 0);
}

// Unlike a change during reading, these failures aren't retried: one pool is pushed. It must be
// popped on the way out although an exception leaves the reading, or its objects would pile up
// with each failed poll.
TEST(MacClipboard, FailuresHaveTheirMessagesAndDrainThePool) {
    struct Case {
        const char* what;
        Pasteboard pasteboard;
        const char* message;
    };
    Pasteboard no_class;
    no_class.class_missing = true;
    Pasteboard no_board;
    no_board.board_missing = true;
    Pasteboard negative;
    negative.change_counts = {-1};
    Pasteboard no_types;
    no_types.types_missing = true;
    Pasteboard too_many;
    // One above the limit of 256. The type list itself is empty, so the reported number alone
    // causes the refusal.
    too_many.count_override = 257;
    Pasteboard negative_count;
    negative_count.count_override = -2;
    const Case cases[] = {
        {"no pasteboard class", no_class, "Clipboard representation metadata is unavailable."},
        {"no general pasteboard", no_board, "Clipboard representation metadata is unavailable."},
        {"negative change count", negative, "Clipboard representation metadata is unavailable."},
        {"no type list", no_types, "Clipboard representation metadata is unavailable."},
        {"more than 256 types", too_many, "Clipboard type metadata exceeded its limit."},
        {"a negative count", negative_count, "Clipboard type metadata exceeded its limit."},
    };
    for (const Case& c : cases) {
        script(c.pasteboard);
        std::optional<ClipboardState> cache;
        EXPECT_EQ(failure([&] { read_clipboard(cache); }), c.message) << c.what;
        EXPECT_EQ(fake_count("corvane_fake_objc_pools_pushed"), 1) << c.what;
        EXPECT_EQ(fake_count("corvane_fake_objc_pools_popped"), 1) << c.what;
    }
}

// A missing Objective-C runtime, a missing AppKit and a runtime without the needed function all
// give the same message, so a caller sees one kind of unavailability whichever part fails to load.
TEST(MacClipboard, TheFacadeBuildsTheBridgeOnceItLoads) {
    MacProbeSources sources;
    sources.objc = fake_library("libcorvane_no_such_objc.so");
    sources.appkit = APPKIT;
    PlatformProbe missing_runtime("macos", sources);
    EXPECT_EQ(failure([&] { missing_runtime.clipboard(); }), "Clipboard representation metadata is unavailable.");
    sources.objc = OBJC;
    sources.appkit = fake_library("libcorvane_no_such_appkit.so");
    PlatformProbe missing_appkit("macos", sources);
    EXPECT_EQ(failure([&] { missing_appkit.clipboard(); }), "Clipboard representation metadata is unavailable.");
    // A runtime without objc_msgSend (libproc stands in for one).
    sources.appkit = APPKIT;
    sources.objc = LIBPROC;
    EXPECT_EQ(failure([&] { PlatformProbe("macos", sources).clipboard(); }),
              "Clipboard representation metadata is unavailable.");

    sources.objc = OBJC;
    PlatformProbe probe("macos", sources);
    Pasteboard p;
    p.change_counts = {9};
    p.types = {"public.heic"};
    script(p);
    EXPECT_TRUE(probe.clipboard().has_image);
    EXPECT_EQ(probe.clipboard().sequence, 9);  // from the probe's cache
    // One item read over two calls to clipboard: the first reads the type, and the second finds
    // change count 9 unchanged and doesn't read it again.
    EXPECT_EQ(fake_count("corvane_fake_objc_items_read"), 1);
}

}  // namespace
}  // namespace corvane
