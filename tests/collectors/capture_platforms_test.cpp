// The platform probe: name cleaning, the bounded child runner, the /proc
// inventory over fake and real roots, the XDG pictures folder, and the facade.
#include "collectors/capture_platforms.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "support/paths.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Creates missing parent folders first, so one call can lay out a nested path such as 42/comm.
// Opening the stream truncates, so writing the same path again replaces the old content; the
// table-driven tests that rewrite user-dirs.dirs depend on that.
void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Turns an expected exception into its text, so a single EXPECT_EQ checks both that the call
// failed and for which reason. If the action returns normally the result is "(no failure)", which
// equals none of the expected messages. An exception of an unrelated type is not caught here and
// fails the test.
std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const TelemetryUnavailable& error) {
        return error.message();
    }
    return "(no failure)";
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value removes the variable, while "" sets it to an empty string; the tests need both.
    // Only the pointer to the name is kept, so the name must outlive the guard, as the string
    // literals used here do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a std::string before setenv runs, because the pointer from
        // getenv need not stay valid once the environment changes.
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Guards on the same variable may nest: they are destroyed in reverse order of creation, so
    // each puts back what it found, and the outermost one restores the value from before the test.
    ~ScopedEnv() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    // Empty means the variable did not exist before, so the destructor removes it instead of
    // leaving an empty string behind.
    std::optional<std::string> saved_;
};

// ---------------------------------------------------------------------------
// basename

TEST(ProbeBasename, CleaningRules) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // 512 characters pass and 513 give an empty name, not a shortened one. A control character
    // inside the name voids it, as in "ob\ts", but at the ends it is trimmed. The literal "b\x1f"
    // "ad" is split because a hex escape would otherwise swallow the following "ad".
    const Case cases[] = {
        {"  /usr/bin/obs\n", "obs"},
        {"C:\\Program Files\\obs-studio\\bin\\64bit\\obs64.exe", "obs64.exe"},
        {"quicktime player", "quicktime player"},
        {"/Applications/QuickTime Player.app/Contents/MacOS/QuickTime Player", "QuickTime Player"},
        {std::string(512, 'a'), std::string(512, 'a')},
        {std::string(513, 'a'), ""},
        {"ob\ts", ""},
        {"b\x1f" "ad", ""},
        {"bad\x1f", "bad"},  // \x1c-\x1f count as white space at the ends
        {"/usr/bin/", ""},
        {"", ""},
        {"   ", ""},
        {"\u00e9cran", "\u00e9cran"},
    };
    // The failure text shows at most 40 bytes of the input, which keeps the 512-character cases
    // readable.
    for (const Case& c : cases) EXPECT_EQ(detail::basename(c.input), c.expected) << c.input.substr(0, 40);
}

// \xc3 opens a two-byte UTF-8 sequence, so without its second byte each one is invalid and becomes
// one U+FFFD. 512 bad bytes therefore make 512 characters and pass, although the repaired text is
// 1536 bytes long; 513 are one too many.
TEST(ProbeBasename, InvalidBytesAreRepairedBeforeCounting) {
    std::string repaired;
    for (int i = 0; i < 512; ++i) repaired += "\ufffd";
    EXPECT_EQ(detail::basename(std::string(512, '\xc3')), repaired);
    EXPECT_EQ(detail::basename(std::string(513, '\xc3')), "");
}

TEST(ProbeBasename, LengthCountsCharactersNotBytes) {
    std::string name;
    for (int i = 0; i < 512; ++i) name += "\u00e9";  // 1024 bytes, 512 characters
    EXPECT_EQ(detail::basename(name), name);
    // The added "e" is the 513th character, and the result is empty instead of being cut back to
    // 512.
    EXPECT_EQ(detail::basename(name + "e"), "");
}

// ---------------------------------------------------------------------------
// output

TEST(ProbeOutput, BoundedChildRunner) {
    // Three bytes against a limit of three: the limit is inclusive.
    EXPECT_EQ(detail::output({"printf", "abc"}, 3), "abc");
    // What the child writes to its error stream does not reach the result.
    EXPECT_EQ(detail::output({"/bin/sh", "-c", "printf kept; printf dropped >&2"}, 100), "kept");
    // A fourth byte fails the call; the caller does not get "abc" as a partial result. A non-zero
    // exit status gives the same message, so callers cannot tell the two apart.
    EXPECT_EQ(failure_of([] { detail::output({"printf", "abcd"}, 3); }),
              "The metadata command did not return a bounded result.");
    EXPECT_EQ(failure_of([] { detail::output({"/bin/sh", "-c", "exit 1"}, 100); }),
              "The metadata command did not return a bounded result.");
    EXPECT_EQ(failure_of([] { detail::output({"corvane-no-such-program-here"}, 100); }),
              "The metadata command is unavailable.");
    // The last argument is a time limit in seconds: the call gives up after 0.2 instead of waiting
    // 30. The message is the one for a program that cannot be started, not the one for a bad
    // result.
    EXPECT_EQ(failure_of([] { detail::output({"sleep", "30"}, 100, 0.2); }), "The metadata command is unavailable.");
}

// ---------------------------------------------------------------------------
// /proc inventory over fake roots

void add_process(const fs::path& root, const std::string& pid, const std::string& comm) {
    // The process id is text, not a number, so tests can also plant entries such as "self" or
    // "12a" in the same layout.
    write_file(root / pid / "comm", comm);
}

TEST(LinuxProcessNames, ReadsNumericEntriesOnly) {
    TempDir root;
    add_process(root.path(), "1", "systemd\n");
    add_process(root.path(), "42", "obs\n");
    add_process(root.path(), "43", "obs\n");         // duplicates collapse
    add_process(root.path(), "44", "\n");            // readable, empty name
    add_process(root.path(), "self", "intruder\n");  // not numeric
    add_process(root.path(), "net", "intruder\n");
    add_process(root.path(), "12a", "intruder\n");
    // A plain file in the root does no harm as long as its name is not numeric. A numeric one
    // restricts the inventory, as AnyOtherReadFailureRestrictsTheWholeInventory shows.
    write_file(root.path() / "uptime", "1.0 1.0\n");
    const ProcessNames inventory = detail::linux_process_names(root.path());
    EXPECT_EQ(inventory.names, (std::set<std::string>{"systemd", "obs"}));
    // The blank record of process 44 adds no name, but it was read, so it neither clears the
    // complete flag nor raises the unavailable count.
    EXPECT_TRUE(inventory.complete);
    EXPECT_EQ(inventory.unavailable_count, 0);
}

// The limit applies to the raw record with its newline. 511 letters plus "\n" are 512 bytes and
// pass, as do 512 letters without a newline; 513 letters fail. That one record fails the whole
// call, even though processes 1 and 2 are still readable.
TEST(LinuxProcessNames, RecordOf512BytesPassesAnd513Fails) {
    TempDir root;
    add_process(root.path(), "1", std::string(511, 'a') + "\n");
    EXPECT_EQ(detail::linux_process_names(root.path()).names, (std::set<std::string>{std::string(511, 'a')}));
    add_process(root.path(), "2", std::string(512, 'b'));
    EXPECT_EQ(detail::linux_process_names(root.path()).names.size(), 2u);
    add_process(root.path(), "3", std::string(513, 'c'));
    EXPECT_EQ(failure_of([&] { detail::linux_process_names(root.path()); }),
              "A process-name record exceeded its limit.");
}

TEST(LinuxProcessNames, VanishedProcessesAreSkipped) {
    TempDir root;
    fs::create_directories(root.path() / "7");  // exited between listing and reading
    add_process(root.path(), "8", "bash\n");
    EXPECT_EQ(detail::linux_process_names(root.path()).names, (std::set<std::string>{"bash"}));

    // If every numeric entry has vanished, the call throws instead of returning an empty set,
    // which a caller could take for a successful inventory without matches. A root with no entries
    // ends the same way.
    TempDir gone;
    fs::create_directories(gone.path() / "7");
    fs::create_directories(gone.path() / "9");
    EXPECT_EQ(failure_of([&] { detail::linux_process_names(gone.path()); }),
              "No process-name inventory could be read.");
    TempDir empty;
    EXPECT_EQ(failure_of([&] { detail::linux_process_names(empty.path()); }),
              "No process-name inventory could be read.");
}

TEST(LinuxProcessNames, AnyOtherReadFailureRestrictsTheWholeInventory) {
    TempDir root;
    add_process(root.path(), "1", "bash\n");
    // Here comm exists but is a folder, so reading it fails with something other than "not found".
    // Only a record that is not there counts as a process that exited; process 1 stays readable
    // and is still withheld.
    fs::create_directories(root.path() / "2" / "comm");  // a record that cannot be read
    EXPECT_EQ(failure_of([&] { detail::linux_process_names(root.path()); }), "Process-name metadata is restricted.");

    TempDir file_entry;
    add_process(file_entry.path(), "1", "bash\n");
    // Looking up 3/comm below a plain file fails because 3 is not a directory, which differs from
    // "no such file", so the entry is not skipped as vanished.
    write_file(file_entry.path() / "3", "not a process directory");
    EXPECT_EQ(failure_of([&] { detail::linux_process_names(file_entry.path()); }),
              "Process-name metadata is restricted.");
}

TEST(LinuxProcessNames, PermissionDeniedRestrictsTheWholeInventory) {
    // Root reads everything, so the check runs as an unprivileged user in a child.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    TempDir root;
    // The child gives up root, so it needs the temporary root opened to other users; otherwise
    // listing the folder could fail first, with a different message.
    fs::permissions(root.path(), fs::perms::all);
    add_process(root.path(), "1", "bash\n");
    add_process(root.path(), "2", "secret\n");
    fs::permissions(root.path() / "2" / "comm", fs::perms::none);
    // The statement runs in a child process, so the test run itself keeps its root rights. The
    // group is changed first, since setgid would be refused once the user is no longer root. Exit
    // code 3 means the switch failed, 1 a wrong message, 0 the expected one. _Exit skips
    // destructors, so the child does not delete the temporary folder its parent still uses.
    EXPECT_EXIT(
        {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
            const std::string message = failure_of([&] { detail::linux_process_names(root.path()); });
            std::_Exit(message == "Process-name metadata is restricted." ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LinuxProcessNames, UnlistableRootIsUnavailable) {
    TempDir tmp;
    // A root that cannot be listed has its own message, separate from the one for a root that
    // lists fine but yields no readable record.
    EXPECT_EQ(failure_of([&] { detail::linux_process_names(tmp.path() / "absent"); }),
              "Process-name inventory is unavailable.");
    write_file(tmp.path() / "file", "x");
    EXPECT_EQ(failure_of([&] { detail::linux_process_names(tmp.path() / "file"); }),
              "Process-name inventory is unavailable.");
}

TEST(LinuxProcessNames, ScanLimitCountsNumericEntriesOnly) {
    // 65536 numeric entries pass, the 65537th fails. Built on tmpfs, where
    // that many folders take about a second.
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    // The process id in the folder name keeps test runs at the same time out of each other's way.
    const fs::path root = fs::path("/dev/shm") / ("corvane-proc-" + std::to_string(::getpid()));
    fs::create_directories(root);
    // A local guard does the clean-up because the ASSERT lines below return early on failure. The
    // error_code overload keeps the destructor from throwing.
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{root};
    // Only process 1 gets a comm record. The other numeric folders stay empty, so they are skipped
    // as vanished and add no name, yet they still count toward the scan limit.
    add_process(root, "1", "init\n");
    for (int pid = 2; pid <= static_cast<int>(MAX_PROCESSES); ++pid) {
        ASSERT_EQ(::mkdir((root / std::to_string(pid)).c_str(), 0755), 0);
    }
    // With these four the root holds 65540 entries and the scan still passes, because only the
    // 65536 numeric ones are counted.
    for (const char* other : {"self", "net", "sys", "thread-self"}) fs::create_directories(root / other);
    EXPECT_EQ(detail::linux_process_names(root).names, (std::set<std::string>{"init"}));
    ASSERT_EQ(::mkdir((root / "65537").c_str(), 0755), 0);
    EXPECT_EQ(failure_of([&] { detail::linux_process_names(root); }),
              "Process-name inventory exceeded its scan limit.");
}

// An executable called capture_platforms_test, for example, would be listed as "capture_platfor",
// so the expected name has to be cut to 15 bytes in the same way before the lookup.
TEST(LinuxProcessNames, RealProcFindsThisTestProcess) {
    const ProcessNames inventory = detail::linux_process_names("/proc");
    // The kernel keeps the first 15 bytes of the executable's name.
    const std::string own = std::string(program_invocation_short_name).substr(0, 15);
    EXPECT_EQ(inventory.names.count(own), 1u) << own;
    EXPECT_TRUE(inventory.complete);
    EXPECT_GE(inventory.names.size(), 1u);
}

// ---------------------------------------------------------------------------
// Pictures folder

TEST(PicturesDirectory, UserDirsRules) {
    TempDir tmp;
    const fs::path home = tmp.path() / "home" / "ann";
    const fs::path config = tmp.path() / "config";
    // Points the lookup at the temporary folder, so the settings of the account running the test
    // cannot influence the result.
    ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    const std::string home_text = home.string();
    const fs::path fallback = home / "Pictures";
    struct Case {
        const char* label;
        std::string file;
        fs::path expected;
    };
    // The expected home of root comes from expand_user itself, so the case also holds on a machine
    // where that account lives elsewhere; "/root" stands in if the lookup gives nothing.
    const std::string root_home = detail::expand_user("~root", "/unused").value_or("/root");
    // A value counts only if it is closed in double quotes, has nothing but blanks around the
    // assignment, and is absolute once $HOME, ${HOME} or a leading ~ is expanded. The first line
    // with the right key settles the matter: if its value is refused, the search does not move on
    // to a later line but ends at the fallback.
    const Case cases[] = {
        {"$HOME", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home / "Bilder"},
        {"${HOME}", "XDG_PICTURES_DIR=\"${HOME}/Pics\"\n", home / "Pics"},
        {"~", "XDG_PICTURES_DIR=\"~/Shots\"\n", home / "Shots"},
        {"~user", "XDG_PICTURES_DIR=\"~root/Shots\"\n", fs::path(root_home) / "Shots"},
        {"absolute", "XDG_PICTURES_DIR=\"/data/pics\"\n", "/data/pics"},
        {"blanks around", "  XDG_PICTURES_DIR=\"/data/pics\"  \t\n", "/data/pics"},
        {"comments and other keys first",
         "# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n",
         home / "Fotos"},
        {"the first matching line wins", "XDG_PICTURES_DIR=\"/first\"\nXDG_PICTURES_DIR=\"/second\"\n", "/first"},
        {"export prefix is not read", "export XDG_PICTURES_DIR=\"/data/pics\"\n", fallback},
        {"another variable", "XDG_PICTURES_DIR=\"$XDG_OTHER/x\"\n", fallback},
        {"a backquote", "XDG_PICTURES_DIR=\"/data/`id`\"\n", fallback},
        {"relative", "XDG_PICTURES_DIR=\"Pictures\"\n", fallback},
        {"empty", "XDG_PICTURES_DIR=\"\"\n", fallback},
        {"unknown user", "XDG_PICTURES_DIR=\"~corvane-no-such-user/x\"\n", fallback},
        {"unterminated quote", "XDG_PICTURES_DIR=\"/data/pics\n", fallback},
        {"text after the quote", "XDG_PICTURES_DIR=\"/data/pics\" # note\n", fallback},
        {"a matching line with a bad value decides",
         "XDG_PICTURES_DIR=\"relative\"\nXDG_PICTURES_DIR=\"/data/pics\"\n", fallback},
        {"no line", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case rewrites the same file, so the test also needs pictures_directory to read it
        // anew on each call.
        write_file(config / "user-dirs.dirs", c.file);
        EXPECT_EQ(detail::pictures_directory(home), c.expected);
    }
}

TEST(PicturesDirectory, SizeLimit) {
    TempDir tmp;
    ScopedEnv xdg("XDG_CONFIG_HOME", tmp.path().c_str());
    const std::string line = "XDG_PICTURES_DIR=\"/data/pics\"\n";
    // The assignment takes 30 bytes, so 16354 "#" characters bring the file to exactly 16384. They
    // sit on a second line, leaving the first one valid.
    write_file(tmp.path() / "user-dirs.dirs", line + std::string(16384 - line.size(), '#'));
    EXPECT_EQ(detail::pictures_directory("/home/ann"), "/data/pics");
    // One byte more and the whole file is disregarded, although the matching line stands at its
    // very beginning.
    write_file(tmp.path() / "user-dirs.dirs", line + std::string(16385 - line.size(), '#'));
    EXPECT_EQ(detail::pictures_directory("/home/ann"), "/home/ann/Pictures");
}

TEST(PicturesDirectory, ConfigFolderFallsBackForEmptyOrRelativeXdgConfigHome) {
    TempDir tmp;
    const fs::path home = tmp.path();
    write_file(home / ".config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"/from/dot/config\"\n");
    // The cast gives the braced list a single element type; a bare nullptr beside string literals
    // would not compile. It is the case in which the guard removes the variable.
    for (const char* value : {"", "relative/config", static_cast<const char*>(nullptr)}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", value);
        EXPECT_EQ(detail::pictures_directory(home), "/from/dot/config") << (value ? value : "(unset)");
    }
    // An absolute XDG_CONFIG_HOME is taken at its word even if the folder does not exist: the
    // lookup does not go back to .config, so the result is the default and not "/from/dot/config".
    ScopedEnv xdg("XDG_CONFIG_HOME", (tmp.path() / "absent").c_str());
    EXPECT_EQ(detail::pictures_directory(home), home / "Pictures");
}

// ---------------------------------------------------------------------------
// Facade

TEST(PlatformProbeFacade, PlatformNames) {
    EXPECT_EQ(PlatformProbe().platform(), "linux");
    const std::pair<const char*, const char*> names[] = {
        {"darwin", "macos"}, {"macos", "macos"}, {"win32", "windows"}, {"windows", "windows"}, {"linux", "linux"}};
    for (const auto& [given, platform] : names) EXPECT_EQ(PlatformProbe(given).platform(), platform);
    // Names are compared whole and with their case, so "Linux" is refused and the "win" in
    // "cygwin" does not help it.
    for (const char* refused : {"freebsd", "Linux", "", "cygwin"}) {
        try {
            // The constructor itself throws, so reaching the next line means an unsupported name
            // was accepted.
            PlatformProbe probe(refused);
            ADD_FAILURE() << refused;
        } catch (const ValueError& error) {
            EXPECT_EQ(error.message(), "Unsupported metadata probe platform");
        }
    }
}

TEST(PlatformProbeFacade, LinuxOperations) {
    PlatformProbe probe("linux");
    EXPECT_EQ(failure_of([&] { probe.clipboard(); }), "Clipboard metadata is unavailable for this compositor.");
    TempDir tmp;
    write_file(tmp.path() / "Screenshot 2026-01-01.png", "not really an image");
    // A matching file name alone does not make a tag, and a path that does not exist gives false
    // instead of an exception.
    EXPECT_FALSE(probe.screenshot_tag(tmp.path() / "Screenshot 2026-01-01.png"));
    EXPECT_FALSE(probe.screenshot_tag(tmp.path() / "absent.png"));
    EXPECT_FALSE(probe.process_names().names.empty());
}

TEST(PlatformProbeFacade, LinuxScreenshotFolders) {
    TempDir tmp;
    const fs::path home = tmp.path() / "home";
    ScopedEnv home_env("HOME", home.c_str());
    ScopedEnv xdg("XDG_CONFIG_HOME", (tmp.path() / "config").c_str());
    PlatformProbe probe("linux");

    // No settings file: Pictures/Screenshots, then Screenshots.
    EXPECT_EQ(probe.screenshot_directories(),
              (std::vector<fs::path>{home / "Pictures" / "Screenshots", home / "Screenshots"}));

    // The pictures folder is the home folder itself: one entry.
    write_file(tmp.path() / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/\"\n");
    // The Screenshots folder below the pictures folder and the one below the home folder are the
    // same path here, so the list shrinks from two entries to one.
    EXPECT_EQ(probe.screenshot_directories(), (std::vector<fs::path>{home / "Screenshots"}));

    // Lexically equal forms collapse; ".." is kept.
    write_file(tmp.path() / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME//./\"\n");
    EXPECT_EQ(probe.screenshot_directories(), (std::vector<fs::path>{home / "Screenshots"}));
    // x could be a symbolic link, in which case home/x/.. need not be home. The two paths are
    // therefore listed separately, without asking the disk.
    write_file(tmp.path() / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/x/..\"\n");
    EXPECT_EQ(probe.screenshot_directories(),
              (std::vector<fs::path>{home / "x" / ".." / "Screenshots", home / "Screenshots"}));
}

// The Windows facade reaches its back-ends; here, without Windows' libraries,
// the library-bound ones say so and the folder list keeps the Pictures one.
TEST(PlatformProbeFacade, WindowsDispatchesToItsBackEnds) {
    PlatformProbe probe("windows");
    EXPECT_EQ(failure_of([&] { probe.process_names(); }), "Windows metadata APIs are unavailable.");
    EXPECT_EQ(failure_of([&] { probe.clipboard(); }), "Windows metadata APIs are unavailable.");
    EXPECT_EQ(failure_of([&] { probe.clipboard(); }), "Windows metadata APIs are unavailable.");  // tried again
    // Unlike the process and clipboard calls, the tag lookup answers false here instead of
    // throwing.
    EXPECT_FALSE(probe.screenshot_tag("/tmp/x.png"));

    ScopedEnv drive("HOMEDRIVE", "D:");
    ScopedEnv home_path("HOMEPATH", "\\Home\\bo");
    {
        // The profile mixes both kinds of slash. Normalising turns "/" into a backslash and drops
        // the "." part but keeps "..", which gives C:\Users\ann\x\.. before the two folder names
        // are added.
        ScopedEnv profile("USERPROFILE", "C:\\Users\\ann/./x\\..");
        EXPECT_EQ(probe.screenshot_directories(),
                  (std::vector<fs::path>{"C:\\Users\\ann\\x\\..\\Pictures\\Screenshots"}));
    }
    {
        // An empty USERPROFILE is treated like an absent one, so HOMEDRIVE and HOMEPATH are
        // joined: "D:" plus "\Home\bo".
        ScopedEnv profile("USERPROFILE", "");
        EXPECT_EQ(probe.screenshot_directories(), (std::vector<fs::path>{"D:\\Home\\bo\\Pictures\\Screenshots"}));
    }
    ScopedEnv profile("USERPROFILE", nullptr);
    // HOMEDRIVE is still "D:" at this point; a drive without HOMEPATH is not enough for a home
    // folder, so the call throws.
    ScopedEnv no_home_path("HOMEPATH", nullptr);
    EXPECT_EQ(failure_of([&] { probe.screenshot_directories(); }), "The home folder cannot be determined.");
}

TEST(ProbePaths, NormalizeAndExpand) {
    // Doubled slashes, "." parts and the trailing slash go, while the next line shows that ".."
    // stays. The root itself keeps its only slash.
    EXPECT_EQ(detail::normalize_path("/a//b/./c/"), "/a/b/c");
    EXPECT_EQ(detail::normalize_path("/a/../b"), "/a/../b");
    EXPECT_EQ(detail::normalize_path("/"), "/");
    EXPECT_EQ(detail::normalize_path("a/./b"), "a/b");
    EXPECT_EQ(detail::expand_user("~", "/home/ann"), "/home/ann");
    // The slash that ends the home folder is not doubled in the result; with "/" as home, "~/x"
    // becomes "/x" and not "//x".
    EXPECT_EQ(detail::expand_user("~/x", "/home/ann/"), "/home/ann/x");
    // A tilde has a meaning only at the start of the path.
    EXPECT_EQ(detail::expand_user("/abs/~", "/home/ann"), "/abs/~");
    // An unknown account gives no value at all instead of the text unchanged, so a caller cannot
    // mistake "~name/x" for a usable path.
    EXPECT_EQ(detail::expand_user("~corvane-no-such-user/x", "/home/ann"), std::nullopt);
    EXPECT_EQ(detail::expand_user("~/x", "/"), "/x");
}

TEST(ProbeConstants, ImageTypes) {
    EXPECT_TRUE(is_image_type("public.png"));
    EXPECT_TRUE(is_image_type("org.webmproject.webp"));
    // Type identifiers are compared with their case, unlike the file extensions in the capture
    // monitor's tests.
    EXPECT_FALSE(is_image_type("public.PNG"));
    EXPECT_FALSE(is_image_type("public.utf8-plain-text"));
    EXPECT_EQ(MAX_PROCESSES, 65536u);
    EXPECT_EQ(MAX_PROCESS_OUTPUT, 2097152u);
}

}  // namespace
}  // namespace corvane
