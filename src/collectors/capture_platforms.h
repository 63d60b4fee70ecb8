// The platform half of the capture-activity monitor: the `Probe` interface
// and its `PlatformProbe` facade (screenshot folders, their stamps and
// bounded listings, executable names, a clipboard change counter with an
// image-format flag, a per-file marker), and the Linux back-ends (/proc, the
// XDG pictures folder); the macOS back-ends live in mac_probes.h. Every
// failure is a TelemetryUnavailable, except that folder answers carry theirs
// as a state. Never reads pixels, clipboard or file contents, arguments, user
// names or window titles; no process id leaves this module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "util/errors.h"

namespace corvane {

// Most process entries any inventory visits.
inline constexpr std::size_t MAX_PROCESSES = 65536;
// Most bytes of standard output accepted from the `ps` fall-back.
inline constexpr std::size_t MAX_PROCESS_OUTPUT = 2097152;
// Most bytes of one /proc `comm` record, and most characters of a cleaned name.
inline constexpr std::size_t MAX_PROCESS_NAME = 512;
// Most bytes of the XDG user-dirs settings file.
inline constexpr std::size_t MAX_USER_DIRS_BYTES = 16384;

// Pasteboard type identifiers that count as an image format on macOS.
inline constexpr std::array<std::string_view, 13> IMAGE_TYPES = {
    "public.bmp",        "public.png",        "public.avif",        "public.heic",
    "public.heif",       "public.jpeg",       "public.tiff",        "public.image",
    "com.apple.pict",    "public.jpeg-2000",  "com.microsoft.bmp",  "com.compuserve.gif",
    "org.webmproject.webp"};
bool is_image_type(std::string_view identifier) noexcept;

// Raised only when the macOS native process-name interface cannot be loaded;
// the one failure that lets the facade switch to its `ps` fall-back.
class NativeProcessUnsupported : public TelemetryUnavailable {
public:
    using TelemetryUnavailable::TelemetryUnavailable;
};

// Bytes at which the Linux kernel cuts a process's `comm` name (its 16-byte
// buffer less the terminating NUL).
inline constexpr std::size_t LINUX_COMM_BYTES = 15;

// Executable base names, nothing else about the processes.
struct ProcessNames {
    std::set<std::string> names;
    bool complete = true;                 // false when some entries were not readable
    std::int64_t unavailable_count = 0;   // entries unreadable for lack of permission
    // When the source cuts names at a fixed length (LINUX_COMM_BYTES for
    // /proc), a name of exactly that many bytes may be the start of a longer
    // one; 0 when names arrive whole.
    std::size_t name_cut = 0;
};

struct ClipboardState {
    std::int64_t sequence = 0;  // changes whenever the clipboard's contents change
    bool has_image = false;     // an image format is currently offered
};

// A screenshot folder's own entry, enough to tell whether it changed.
struct FolderStamp {
    // `failed`: it cannot be examined, or is no folder.
    enum class State { directory, missing, failed };
    State state = State::failed;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
};

// One wanted entry of a bounded folder listing.
struct FolderEntry {
    std::string name;
    // What the listing itself says the entry is; nullopt when it does not say.
    std::optional<platform::FileKind> kind;
    // The entry's facts, symbolic links not followed; looked up only when
    // `kind` is unknown or regular, and nullopt when that lookup failed.
    std::optional<platform::FileFacts> facts;
};

struct FolderListing {
    // `directory` when listed to its end or to the limit; `missing` or
    // `failed` when the folder could not be opened or read.
    FolderStamp::State state = FolderStamp::State::failed;
    std::size_t read = 0;    // entries read, counted also when reading failed part way
    bool truncated = false;  // the folder holds more than the limit
    std::vector<FolderEntry> entries;  // those of the read entries that were wanted, in listing order
};

// Which entry names a listing looks up and returns.
using WantedName = std::function<bool(std::string_view name)>;

// What the capture monitor needs from a platform; tests substitute their own.
class Probe {
public:
    virtual ~Probe() = default;
    // Candidate screenshot folders: absolute, without duplicates, not tested for existence.
    virtual std::vector<std::filesystem::path> screenshot_directories() = 0;
    // The folder's stamp, following symbolic links.
    virtual FolderStamp folder_stamp(const std::filesystem::path& folder) = 0;
    // At most `limit` entries of the folder (other than "." and ".."), in the
    // order the system gives them; `wanted` picks those returned.
    virtual FolderListing list_folder(const std::filesystem::path& folder, std::size_t limit,
                                      const WantedName& wanted) = 0;
    virtual ProcessNames process_names() = 0;
    virtual ClipboardState clipboard() = 0;
    // True only when the file carries the platform's screenshot marker; never fails.
    virtual bool screenshot_tag(const std::filesystem::path& path) = 0;
};

// The running platform's own name: "linux", "darwin" or "win32" (or another
// name that the probe refuses).
std::string running_platform_name();

struct ClipboardCalls;

// Where the macOS back-ends read: the system's own by default; tests point
// them at stand-in libraries and programs.
struct MacProbeSources {
    std::string libproc = "/usr/lib/libproc.dylib";
    std::string libsystem = "/usr/lib/libSystem.B.dylib";
    std::vector<std::string> ps{"/bin/ps"};
    std::vector<std::string> defaults{"/usr/bin/defaults"};
    std::string appkit = "/System/Library/Frameworks/AppKit.framework/AppKit";
    std::string objc = "/usr/lib/libobjc.A.dylib";
};

class ObjCMetadata;

class PlatformProbe final : public Probe {
public:
    // "linux", "darwin"/"macos" or "win32"/"windows"; the running platform when
    // absent. ValueError "Unsupported metadata probe platform" otherwise.
    // Construction probes nothing.
    explicit PlatformProbe(std::optional<std::string_view> platform = std::nullopt, MacProbeSources mac = {});

    // "linux", "macos" or "windows".
    const std::string& platform() const { return platform_; }

    std::vector<std::filesystem::path> screenshot_directories() override;
    FolderStamp folder_stamp(const std::filesystem::path& folder) override;
    FolderListing list_folder(const std::filesystem::path& folder, std::size_t limit,
                              const WantedName& wanted) override;
    ProcessNames process_names() override;
    ClipboardState clipboard() override;
    bool screenshot_tag(const std::filesystem::path& path) override;

private:
    std::string platform_;
    MacProbeSources mac_;
    // The macOS runtime bridge, kept once built.
    std::shared_ptr<ObjCMetadata> objc_;
    // Set once the macOS native inventory proved unsupported; never cleared.
    bool mac_process_fallback_ = false;
    // Windows: user32's clipboard calls, kept from the first successful load.
    std::shared_ptr<const ClipboardCalls> user32_;
    // The last clipboard answer (either system).
    std::optional<ClipboardState> clipboard_cache_;
};

namespace detail {

// One executable name cleaned: trimmed, reduced to its last path component
// (either slash); empty when that is empty, longer than 512 characters or
// holds a control character.
std::string basename(std::string_view value);

// A child's standard output, undecoded; TelemetryUnavailable "The metadata
// command is unavailable." when it cannot start or times out, "The metadata
// command did not return a bounded result." for a non-zero exit or more than
// `limit` bytes. Standard error is discarded.
std::string output(const std::vector<std::string>& arguments, std::size_t limit, double timeout_seconds = 2);

// The file system's answers behind PlatformProbe::folder_stamp and
// list_folder, the same on every system.
FolderStamp folder_stamp(const std::filesystem::path& folder);
FolderListing list_folder(const std::filesystem::path& folder, std::size_t limit, const WantedName& wanted);

// Every readable `comm` record under `root` (all or nothing).
ProcessNames linux_process_names(const std::filesystem::path& root = "/proc");

// The user's pictures folder from the XDG user-dirs file, or "Pictures" in `home`.
std::filesystem::path pictures_directory(const std::filesystem::path& home);

// The user's home folder ($HOME, else the password database);
// TelemetryUnavailable when neither gives one.
std::filesystem::path home_directory();
// The same as Windows finds it: USERPROFILE, else HOMEDRIVE and HOMEPATH.
std::filesystem::path windows_home_directory();

// "~" and "~/..." with `home`, "~user/..." with that user's home folder;
// nullopt when the user does not exist. Other text comes back unchanged.
std::optional<std::string> expand_user(std::string_view path, const std::filesystem::path& home);

// Lexical normalisation as paths compare on POSIX: repeated separators and
// "." components removed, ".." kept, no trailing separator.
std::filesystem::path normalize_path(const std::filesystem::path& path);

}  // namespace detail

}  // namespace corvane
