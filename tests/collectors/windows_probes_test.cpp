// The Windows probe back-ends on substitute system calls: the tool-help walk
// with its saved last-error rules and scan limit, the clipboard sequence and
// format questions with the cache, the known-folder query with its component
// runtime rules, and the screenshot folder list.
#include "collectors/windows_probes.h"

#include <cstring>

#include <gtest/gtest.h>

#include "collectors/windows_library.h"
#include "platform/system.h"
#include "util/errors.h"

namespace corvane::detail {
namespace {

// Turns a call into a comparable string: the message of the TelemetryUnavailable it throws, or a
// fixed text if it returns. Any other exception type passes through and fails the test by itself.
template <class Action>
std::string failure_of(Action action) {
    try {
        action();
    } catch (const TelemetryUnavailable& error) {
        return error.message();
    }
    // Reached only when the action returned normally, so a failure that should have happened shows
    // up as a mismatch against the expected message.
    return "(no error)";
}

// ---------------------------------------------------------------------------
// Process names

void* const SNAPSHOT = reinterpret_cast<void*>(std::uintptr_t{0x44});
// All bits set is how CreateToolhelp32Snapshot reports failure, so the failure table tries this
// value as well as null.
void* const INVALID_HANDLE = reinterpret_cast<void*>(~std::uintptr_t{0});

// kernel32's tool-help calls over a list of executable names. A call that
// succeeds may still leave a stale last error behind, as the system's do.
struct FakeToolhelp {
    std::vector<std::u16string> names;
    void* snapshot = SNAPSHOT;
    // With 0 the failing call leaves the saved error untouched, so whatever was there before is
    // what the caller reads.
    std::uint32_t end_error = 18;      // what the failing Process32NextW leaves
    std::uint32_t stale_error = 1008;  // what Process32FirstW leaves behind
    // Keeps fill from running out: the position goes on rising and the name is picked modulo the
    // list size.
    bool endless = false;
    // A new walk puts position back to 0, while entries goes on counting everything handed out.
    std::size_t position = 0, entries = 0;
    // Goes up by 1 for the handle that was given out and by 100 for another one, so a value of 1
    // proves a single close of the right handle.
    int closed = 0;
    std::uint32_t saved = 0;

    // Writes the entry at the current position and moves on. It returns false, with the entry
    // untouched, when the list has ended or the caller did not set up the structure.
    bool fill(ProcessEntryW* entry) {
        // The real calls also demand that the caller sets dwSize before asking, so a probe that
        // forgets it gets no entries here.
        if (entry->dwSize != sizeof(ProcessEntryW)) return false;
        if (!endless && position >= names.size()) return false;
        // The caller may reuse one entry for the whole walk, so the old name is wiped first;
        // otherwise a short name would keep the tail of a longer one before it.
        std::fill(std::begin(entry->szExeFile), std::end(entry->szExeFile), u'\0');
        // The fallback name is needed only for an endless walk over an empty list, where the
        // modulo would divide by zero. The conditional yields a temporary string, which the
        // reference keeps alive to the end of the function.
        const std::u16string& name = names.empty() ? u"loop.exe" : names[position % names.size()];
        // A name of 260 units is copied whole and gets no terminator, so the reader has to stop at
        // the array's end and not search for a null.
        std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 260), entry->szExeFile);
        ++position;
        ++entries;
        return true;
    }

    // The callables capture this object by pointer. It must outlive them, and fields changed after
    // this call still take effect.
    ToolhelpCalls calls() {
        ToolhelpCalls kernel;
        kernel.create_snapshot = [this](std::uint32_t flags, std::uint32_t process) {
            // Wrong flags or a process id other than 0 get a null snapshot, so a probe that asks
            // for the wrong thing fails as if none could be taken.
            return flags == TH32CS_SNAPPROCESS_FLAG && process == 0 ? snapshot : nullptr;
        };
        kernel.first = [this](void* handle, ProcessEntryW* entry) {
            if (handle != SNAPSHOT) return 0;
            position = 0;
            // Set even when the first entry is delivered, which is what makes the error stale: it
            // says nothing about how the walk ends.
            saved = stale_error;
            return fill(entry) ? 1 : 0;
        };
        kernel.next = [this](void* handle, ProcessEntryW* entry) {
            if (handle != SNAPSHOT) return 0;
            if (fill(entry)) return 1;
            // Only a failing call writes the error. A successful one leaves the old value in
            // place, so the caller cannot read it as a result.
            if (end_error != 0) saved = end_error;
            return 0;
        };
        kernel.close = [this](void* handle) {
            closed += handle == snapshot ? 1 : 100;
            return 1;
        };
        kernel.last_error = [this] { return saved; };
        kernel.clear_last_error = [this] { saved = 0; };
        return kernel;
    }
};

TEST(WindowsProcessNames, ListsCleanedNamesAndClosesTheSnapshot) {
    FakeToolhelp kernel;
    // The path must shrink to its last component, the repeated name collapses in the set, and the
    // empty name and the one with a tab are dropped. Dropping them must not make the inventory
    // incomplete or raise the unavailable count.
    kernel.names = {u"[System Process]", u"System", u"svchost.exe", u"C:\\Program Files\\obs-studio\\bin\\64bit\\obs64.exe",
                    u"svchost.exe", u"", u"bad\tname.exe", std::u16string(260, u'x')};
    // Both values must count as a normal end. With 0 the failing call writes nothing, so a probe
    // that had not cleared the error beforehand would read the stale 1008 and report an
    // interruption.
    for (const std::uint32_t end_error : {18u, 0u}) {
        kernel.end_error = end_error;
        kernel.closed = 0;
        const ProcessNames inventory = windows_process_names(kernel.calls());
        EXPECT_EQ(inventory.names, (std::set<std::string>{"[System Process]", "System", "svchost.exe", "obs64.exe",
                                                          std::string(260, 'x')}));
        EXPECT_TRUE(inventory.complete);
        EXPECT_EQ(inventory.unavailable_count, 0);
        EXPECT_EQ(kernel.closed, 1);
    }
}

TEST(WindowsProcessNames, Failures) {
    struct Case {
        const char* what;
        std::function<void(FakeToolhelp&)> setup;
        std::string message;
        // Closes expected: 0 where no usable snapshot was obtained, 1 where the walk failed after
        // one was taken.
        int closed;
    };
    const Case cases[] = {
        {"null snapshot", [](FakeToolhelp& k) { k.snapshot = nullptr; }, "Process-name inventory is unavailable.", 0},
        {"invalid handle", [](FakeToolhelp& k) { k.snapshot = INVALID_HANDLE; }, "Process-name inventory is unavailable.",
         0},
        {"no first entry", [](FakeToolhelp& k) { k.names.clear(); }, "Process-name inventory is unavailable.", 1},
        {"walk interrupted", [](FakeToolhelp& k) { k.end_error = 5; }, "Process-name inventory was interrupted.", 1},
        {"no end", [](FakeToolhelp& k) { k.endless = true; }, "Process-name inventory exceeded its scan limit.", 1},
    };
    for (const Case& c : cases) {
        FakeToolhelp kernel;
        kernel.names = {u"a.exe", u"b.exe"};
        // Runs after the default names are set, so a case can clear them or change any other
        // field.
        c.setup(kernel);
        EXPECT_EQ(failure_of([&] { windows_process_names(kernel.calls()); }), c.message) << c.what;
        EXPECT_EQ(kernel.closed, c.closed) << c.what;
        if (kernel.endless) {
            // The extra entry is what proves the list is longer than the limit; stopping at the
            // limit itself could not tell a full list from an endless one.
            EXPECT_EQ(kernel.entries, MAX_PROCESSES + 1) << "every entry up to the limit, and one more";
        }
    }
}

// The counterpart of the endless case: a list that ends right at the limit is accepted. Only two
// distinct names are used, so the limit is met by entries walked and not by the size of the
// resulting set.
TEST(WindowsProcessNames, ExactlyTheLimitIsComplete) {
    FakeToolhelp kernel;
    for (std::size_t i = 0; i < MAX_PROCESSES; ++i) kernel.names.push_back(i % 2 == 0 ? u"even.exe" : u"odd.exe");
    EXPECT_EQ(windows_process_names(kernel.calls()).names, (std::set<std::string>{"even.exe", "odd.exe"}));
}

// ---------------------------------------------------------------------------
// Clipboard

struct FakeClipboard {
    // Needs at least one value, because the index is capped at size() - 1. With {5, 6} the answers
    // run 5, 6, 6, 6 and so on.
    std::vector<std::uint32_t> sequences;  // successive answers; the last repeats
    std::set<std::uint32_t> formats;       // formats on offer
    std::uint32_t format_error = 0;        // left by a "no" answer
    std::size_t sequence_calls = 0;
    // Formats in the order they were asked for, so a test can check both the order and that a
    // cached answer asks nothing.
    std::vector<std::uint32_t> asked;
    // A "no" for a format is a plain 0 with no error of its own. A caller that does not clear this
    // first would take 77 for the reason and report a failure.
    std::uint32_t saved = 77;  // stale until cleared

    ClipboardCalls calls() {
        ClipboardCalls user32;
        user32.sequence = [this] {
            const std::uint32_t value = sequences[std::min(sequence_calls, sequences.size() - 1)];
            ++sequence_calls;
            return value;
        };
        user32.format_available = [this](std::uint32_t format) {
            asked.push_back(format);
            if (formats.count(format) != 0) return 1;
            // With format_error at 0 the saved value stays as the caller left it, which makes the
            // "no" a genuine answer.
            if (format_error != 0) saved = format_error;
            return 0;
        };
        user32.last_error = [this] { return saved; };
        user32.clear_last_error = [this] { saved = 0; };
        return user32;
    }
};

TEST(WindowsClipboard, AsksAllThreeImageFormatsAndCachesBySequence) {
    struct Case {
        std::set<std::uint32_t> formats;
        bool has_image;
    };
    // Each image format alone is enough for has_image; the last case offers only formats outside
    // the three and must give false.
    const Case cases[] = {{{}, false}, {{2}, true}, {{8}, true}, {{17}, true}, {{1, 13, 49161}, false}};
    for (const Case& c : cases) {
        FakeClipboard clipboard;
        clipboard.sequences = {41};
        clipboard.formats = c.formats;
        std::optional<ClipboardState> cache;
        const ClipboardState state = windows_clipboard(clipboard.calls(), cache);
        EXPECT_EQ(state.sequence, 41);
        EXPECT_EQ(state.has_image, c.has_image);
        // All three are asked even when the first already says yes, as with {2}, and always in
        // this order.
        EXPECT_EQ(clipboard.asked, (std::vector<std::uint32_t>{2, 8, 17}));
        ASSERT_TRUE(cache.has_value());
        EXPECT_EQ(cache->has_image, c.has_image);

        // The same sequence again: the cached answer, nothing asked.
        clipboard.asked.clear();
        // The sequence number is still read here, since it decides whether the cached state may be
        // used; only the format questions are skipped.
        EXPECT_EQ(windows_clipboard(clipboard.calls(), cache).has_image, c.has_image);
        EXPECT_TRUE(clipboard.asked.empty());
    }
    // A new sequence asks again, whatever the cache held.
    FakeClipboard clipboard;
    clipboard.sequences = {42};
    // The cache holds 41 with an image while the clipboard is at 42 with no formats, so a stale
    // answer would show up as true.
    std::optional<ClipboardState> cache = ClipboardState{41, true};
    EXPECT_FALSE(windows_clipboard(clipboard.calls(), cache).has_image);
    EXPECT_EQ(cache->sequence, 42);
}

TEST(WindowsClipboard, Failures) {
    struct Case {
        std::vector<std::uint32_t> sequences;
        std::uint32_t format_error;
        std::string message;  // empty: succeeds
    };
    // A sequence of 0 means no access. The number is read before and after the format questions:
    // {5, 6, 6, 6} differs on the first attempt (5, 6) and agrees on the second (6, 6), while {5,
    // 6, 7, 8} differs on both and fails.
    const Case cases[] = {
        {{0}, 0, "Clipboard metadata access is unavailable."},
        {{5}, 1418, "Clipboard format metadata is unavailable."},
        {{5, 6, 6, 6}, 0, ""},  // changed once while read: the second attempt stands
        {{5, 6, 7, 8}, 0, "Clipboard metadata changed during the observation."},
    };
    for (const Case& c : cases) {
        FakeClipboard clipboard;
        clipboard.sequences = c.sequences;
        clipboard.format_error = c.format_error;
        std::optional<ClipboardState> cache;
        if (c.message.empty()) {
            EXPECT_EQ(windows_clipboard(clipboard.calls(), cache).sequence, 6);
        } else {
            EXPECT_EQ(failure_of([&] { windows_clipboard(clipboard.calls(), cache); }), c.message);
            // A failed observation must leave the cache empty, or the next call could return a
            // state that was never confirmed.
            EXPECT_FALSE(cache.has_value());
        }
    }
}

// ---------------------------------------------------------------------------
// Screenshots known folder

constexpr std::int32_t E_FAIL_CODE = -2147467259;
constexpr std::int32_t NOT_FOUND_CODE = -2147024894;  // what Wine answers for this folder

// Stands in for the shell and component runtime calls. It counts initialisations, releases and
// frees, so the tests can check that they balance on each way out.
struct FakeShell {
    std::int32_t initialise_result = 0;
    std::int32_t folder_result = 0;
    std::u16string path = u"D:\\Redirected\\Screenshots";
    bool null_path = false;
    int initialised = 0, uninitialised = 0, freed = 0;
    std::uint32_t flags_seen = 0, apartment_seen = 0;
    Guid folder_seen{};
    // Plays the part of the memory the shell allocates for its caller. It is a member so that the
    // pointer handed out stays valid until the free call compares against it.
    std::u16string buffer;

    KnownFolderCalls calls() {
        KnownFolderCalls calls;
        calls.co_initialize = [this](void* reserved, std::uint32_t apartment) {
            EXPECT_EQ(reserved, nullptr);
            apartment_seen = apartment;
            ++initialised;
            return initialise_result;
        };
        calls.co_uninitialize = [this] { ++uninitialised; };
        calls.folder_path = [this](const Guid* folder, std::uint32_t flags, void* token, char16_t** out) {
            EXPECT_EQ(token, nullptr);
            folder_seen = *folder;
            flags_seen = flags;
            // The path is handed out even when folder_result is a failure, so the tests can see
            // whether the caller frees it on that route too.
            buffer = path;
            *out = null_path ? nullptr : buffer.data();
            return folder_result;
        };
        calls.co_task_mem_free = [this](void* memory) {
            // A pointer that was moved or replaced before being freed fails here, not just one
            // that is freed too often.
            EXPECT_EQ(memory, buffer.data());
            ++freed;
        };
        return calls;
    }
};

TEST(WindowsKnownFolder, ReturnsTheFolderAndReleasesOnlyWhatItInitialised) {
    struct Case {
        std::int32_t initialise_result;
        int uninitialised;
    };
    // Results 0 and 1 are both successes that take a reference on the runtime, so each needs a
    // release. The changed-mode result means the thread already runs in another apartment: the
    // query still goes ahead, but nothing was acquired and nothing may be released.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{RPC_E_CHANGED_MODE_CODE, 0}}) {
        FakeShell shell;
        shell.initialise_result = c.initialise_result;
        EXPECT_EQ(known_windows_screenshots(shell.calls()), std::filesystem::path(u"D:\\Redirected\\Screenshots"));
        EXPECT_EQ(shell.uninitialised, c.uninitialised) << c.initialise_result;
        EXPECT_EQ(shell.freed, 1);
        EXPECT_EQ(shell.apartment_seen, COINIT_APARTMENTTHREADED_FLAG);
        EXPECT_EQ(shell.flags_seen, KF_FLAG_DONT_VERIFY_FLAG);
        // b7bede81-df94-4682-a7d8-57a52620b86f in the system's byte order.
        const unsigned char expected[16] = {0x81, 0xde, 0xbe, 0xb7, 0x94, 0xdf, 0x82, 0x46,
                                            0xa7, 0xd8, 0x57, 0xa5, 0x26, 0x20, 0xb8, 0x6f};
        // The first three fields of a GUID are stored as little-endian integers, so b7bede81
        // becomes 81 de be b7, while the last eight bytes keep their written order.
        EXPECT_EQ(std::memcmp(&shell.folder_seen, expected, sizeof expected), 0);
    }
}

// "C:\aaa…" of `length` units.
std::u16string drive_path(std::size_t length) {
    // The length must be at least 3: the prefix replaces three units with three, which leaves the
    // total as requested.
    std::u16string path(length, u'a');
    path.replace(0, 3, u"C:\\");
    return path;
}

TEST(WindowsKnownFolder, Failures) {
    struct Case {
        const char* what;
        std::function<void(FakeShell&)> setup;
        // Expected cleanup: the runtime is released whenever it was initialised, and memory is
        // freed whenever a pointer came back, even alongside a failing result or an empty path. A
        // null pointer is not freed.
        int uninitialised, freed;
    };
    const Case cases[] = {
        {"runtime refused", [](FakeShell& s) { s.initialise_result = E_FAIL_CODE; }, 0, 0},
        {"folder unknown", [](FakeShell& s) { s.folder_result = NOT_FOUND_CODE; }, 1, 1},
        {"folder unknown, no path", [](FakeShell& s) { s.folder_result = NOT_FOUND_CODE; s.null_path = true; }, 1, 0},
        {"null path", [](FakeShell& s) { s.null_path = true; }, 1, 0},
        {"empty path", [](FakeShell& s) { s.path.clear(); }, 1, 1},
        {"path too long", [](FakeShell& s) { s.path = drive_path(MAX_KNOWN_FOLDER_PATH + 1); }, 1, 1},
    };
    for (const Case& c : cases) {
        FakeShell shell;
        c.setup(shell);
        EXPECT_EQ(failure_of([&] { known_windows_screenshots(shell.calls()); }),
                  "Screenshot known-folder metadata is unavailable.")
            << c.what;
        EXPECT_EQ(shell.uninitialised, c.uninitialised) << c.what;
        EXPECT_EQ(shell.freed, c.freed) << c.what;
    }
    // The longest accepted path, one unit shorter than the failing case above, fixes the limit as
    // inclusive.
    FakeShell longest;
    longest.path = drive_path(MAX_KNOWN_FOLDER_PATH);
    EXPECT_EQ(known_windows_screenshots(longest.calls()).u16string().size(), MAX_KNOWN_FOLDER_PATH);
}

bool on_windows() { return platform::running_os() == platform::Os::windows; }

TEST(WindowsKnownFolder, WithoutWindowsTheLibrariesAreUnavailable) {
    if (on_windows()) GTEST_SKIP() << "this system has the libraries; the system's own calls are tested below";
    // The overloads without arguments bind the real libraries, so away from Windows they must fail
    // with this one message before any query is made.
    EXPECT_EQ(failure_of([] { known_windows_screenshots(); }), WINDOWS_APIS_UNAVAILABLE);
    EXPECT_EQ(failure_of([] { windows_process_names(); }), WINDOWS_APIS_UNAVAILABLE);
    EXPECT_EQ(failure_of([] { system_clipboard_calls(); }), WINDOWS_APIS_UNAVAILABLE);
}

// ---------------------------------------------------------------------------
// The system's own calls (Windows, or Wine standing in for it)

TEST(WindowsSystemCalls, ToolhelpListsThisProgramInACompleteInventory) {
    if (!on_windows()) GTEST_SKIP() << "needs kernel32";
    const ProcessNames names = windows_process_names();
    EXPECT_TRUE(names.complete);
    EXPECT_EQ(names.unavailable_count, 0);
    // The running test is a process the walk is sure to find. The name must match the built
    // executable, so renaming the target breaks this check.
    EXPECT_EQ(names.names.count("collectors_windows_probes_test.exe"), 1u) << names.names.size() << " names";
    for (const std::string& name : names.names) {
        EXPECT_FALSE(name.empty());
        // Names are reduced to their last component, so neither kind of separator may remain.
        EXPECT_EQ(name.find_first_of("\\/"), std::string::npos) << name;
    }
}

// Wine answers for itself through ntdll; Windows' ntdll has no such function.
bool under_wine() {
    try {
        // Only the binding matters and the function is not called: a missing export throws
        // TelemetryUnavailable, which is taken as plain Windows.
        WindowsLibrary("ntdll").bind<const char*()>("wine_get_version");
        return true;
    } catch (const TelemetryUnavailable&) {
        return false;
    }
}

TEST(WindowsSystemCalls, ScreenshotsKnownFolderThroughShell32AndOle32) {
    if (!on_windows()) GTEST_SKIP() << "needs shell32 and ole32";
    // The system's calls, watched: what the folder query answered and how
    // often the component runtime was released.
    const WindowsLibrary shell32("shell32"), ole32("ole32");
    const auto folder_path = shell32.bind<std::int32_t(const Guid*, std::uint32_t, void*, char16_t**)>(
        "SHGetKnownFolderPath");
    const auto co_uninitialize = ole32.bind<void()>("CoUninitialize");
    // Stays empty until the shell is asked, so a query that never got that far cannot pass for an
    // answer of 0.
    std::optional<std::int32_t> answered;
    int released = 0;
    KnownFolderCalls calls;
    calls.co_initialize = ole32.bind<std::int32_t(void*, std::uint32_t)>("CoInitializeEx");
    calls.co_task_mem_free = ole32.bind<void(void*)>("CoTaskMemFree");
    // Forwards to the real release as well as counting it; without the forwarding the thread would
    // stay initialised between the rounds.
    calls.co_uninitialize = [&] {
        ++released;
        co_uninitialize();
    };
    calls.folder_path = [&](const Guid* folder, std::uint32_t flags, void* token, char16_t** path) {
        answered = folder_path(folder, flags, token, path);
        return *answered;
    };
    // Twice: the first call's initialisation of this thread is released, so
    // the second initialises it afresh and releases it again.
    for (int round = 1; round <= 2; ++round) {
        if (under_wine()) {
            // Wine 8 knows no Screenshots folder and answers "not found".
            EXPECT_EQ(failure_of([&] { known_windows_screenshots(calls); }),
                      "Screenshot known-folder metadata is unavailable.");
            EXPECT_EQ(answered, std::optional<std::int32_t>(NOT_FOUND_CODE));
        } else {
            const std::filesystem::path folder = known_windows_screenshots(calls);
            EXPECT_TRUE(folder.is_absolute()) << folder;
            EXPECT_EQ(folder.filename(), std::filesystem::path(u"Screenshots")) << folder;
            EXPECT_EQ(answered, std::optional<std::int32_t>(0));
        }
        // One release per round, whether the folder was found or not, shows that the failing route
        // also gives the runtime back.
        EXPECT_EQ(released, round);
    }
    // The same through the probe's own binding of the libraries.
    if (under_wine()) {
        EXPECT_EQ(failure_of([] { known_windows_screenshots(); }), "Screenshot known-folder metadata is unavailable.");
    } else {
        EXPECT_EQ(known_windows_screenshots().filename(), std::filesystem::path(u"Screenshots"));
    }
}

// Puts a one-pixel device-independent bitmap on the clipboard, or empties it,
// through user32 itself: what a screenshot tool or an image editor does.
class SystemClipboard {
public:
    SystemClipboard() : user32_("user32"), kernel32_("kernel32") {
        open_ = user32_.bind<int(void*)>("OpenClipboard");
        empty_ = user32_.bind<int()>("EmptyClipboard");
        set_ = user32_.bind<void*(std::uint32_t, void*)>("SetClipboardData");
        close_ = user32_.bind<int()>("CloseClipboard");
        alloc_ = kernel32_.bind<void*(std::uint32_t, std::size_t)>("GlobalAlloc");
        lock_ = kernel32_.bind<void*(void*)>("GlobalLock");
        unlock_ = kernel32_.bind<int(void*)>("GlobalUnlock");
    }

    // Opens, empties, fills and closes in that order, since user32 accepts the middle steps only
    // while the clipboard is open. The return type is void because the ASSERT macros return from
    // the function they stand in.
    void put_bitmap() {
        ASSERT_NE(open_(nullptr), 0);
        ASSERT_NE(empty_(), 0);
        // BITMAPINFOHEADER (40 bytes) for 1 x 1 at 32 bits, then the pixel.
        constexpr std::uint32_t MOVEABLE = 2, DIB_FORMAT = 8;
        // 44 bytes are the 40-byte header plus one pixel of 4 bytes. The clipboard requires
        // movable memory, which is a handle and not an address, hence the lock before writing.
        void* memory = alloc_(MOVEABLE, 44);
        ASSERT_NE(memory, nullptr);
        auto* bytes = static_cast<std::uint8_t*>(lock_(memory));
        ASSERT_NE(bytes, nullptr);
        // Leaves the header fields that are not set below, compression among them, at 0, and makes
        // the pixel black.
        std::memset(bytes, 0, 44);
        const std::uint32_t header = 40, width = 1, height = 1;
        const std::uint16_t planes = 1, bits = 32;
        std::memcpy(bytes, &header, 4);
        std::memcpy(bytes + 4, &width, 4);
        std::memcpy(bytes + 8, &height, 4);
        std::memcpy(bytes + 12, &planes, 2);
        std::memcpy(bytes + 14, &bits, 2);
        // The block has to be unlocked before it is handed to the clipboard.
        unlock_(memory);
        // On success the system owns the memory, so it is neither freed nor touched again here.
        EXPECT_NE(set_(DIB_FORMAT, memory), nullptr);
        EXPECT_NE(close_(), 0);
    }

    void clear() {
        ASSERT_NE(open_(nullptr), 0);
        EXPECT_NE(empty_(), 0);
        EXPECT_NE(close_(), 0);
    }

private:
    // Declared before the bound functions, so the libraries are ready when the constructor binds
    // from them and are destroyed after the functions are gone.
    WindowsLibrary user32_, kernel32_;
    std::function<int(void*)> open_;
    std::function<int()> empty_, close_;
    std::function<void*(std::uint32_t, void*)> set_;
    std::function<void*(std::uint32_t, std::size_t)> alloc_;
    std::function<void*(void*)> lock_;
    std::function<int(void*)> unlock_;
};

TEST(WindowsSystemCalls, ClipboardSequenceAndImageFormatsFollowTheClipboard) {
    if (!on_windows()) GTEST_SKIP() << "needs user32";
    SystemClipboard clipboard;
    const ClipboardCalls calls = system_clipboard_calls();
    std::optional<ClipboardState> cache;

    // Putting the bitmap and clearing it each move the system's sequence number, and that change
    // is what lets the second observation get past the cached "has image".
    clipboard.put_bitmap();
    const ClipboardState with_image = windows_clipboard(calls, cache);
    EXPECT_NE(with_image.sequence, 0);
    EXPECT_TRUE(with_image.has_image);

    clipboard.clear();
    const ClipboardState emptied = windows_clipboard(calls, cache);
    // If the number had stayed the same, the cached true would have been returned for an empty
    // clipboard.
    EXPECT_NE(emptied.sequence, with_image.sequence);
    EXPECT_FALSE(emptied.has_image);
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->sequence, emptied.sequence);
}

// ---------------------------------------------------------------------------
// Screenshot folders

TEST(WindowsScreenshotFolders, NormalisesAndDropsLaterDuplicatesIgnoringCase) {
    struct Case {
        const char* path;
        const char* normal;
    };
    // Forward slashes become backslashes, while repeated separators, "." parts and a trailing
    // separator go. A ".." part is kept as it is, the double backslash that starts a server path
    // survives, and an empty path becomes ".".
    const Case cases[] = {
        {"C:/Users/Ada//Pictures/./Screenshots/", "C:\\Users\\Ada\\Pictures\\Screenshots"},
        {"C:\\Users\\Ada\\..\\Bob", "C:\\Users\\Ada\\..\\Bob"},
        {"\\\\server\\share\\\\shots", "\\\\server\\share\\shots"},
        {"C:", "C:"},
        {"relative\\.\\x", "relative\\x"},
        {"", "."},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_windows_path(c.path), c.normal) << c.path;

    const std::filesystem::path home(u"C:\\Users\\Ada");
    using Paths = std::vector<std::filesystem::path>;
    // The known folder comes first and the Pictures\Screenshots folder under the home directory
    // second.
    EXPECT_EQ(windows_screenshot_directories(std::filesystem::path(u"D:\\Shots"), home),
              (Paths{u"D:\\Shots", u"C:\\Users\\Ada\\Pictures\\Screenshots"}));
    // Both entries name the same folder once case is ignored, so only the first remains. It keeps
    // its own spelling, with just the separators normalised.
    EXPECT_EQ(windows_screenshot_directories(std::filesystem::path(u"c:/users/ada/pictures/SCREENSHOTS/"), home),
              (Paths{u"c:\\users\\ada\\pictures\\SCREENSHOTS"}));
    // Without a known folder the one under the home directory is still listed, so the result is
    // not empty.
    EXPECT_EQ(windows_screenshot_directories(std::nullopt, home), (Paths{u"C:\\Users\\Ada\\Pictures\\Screenshots"}));
}

}  // namespace
}  // namespace corvane::detail
