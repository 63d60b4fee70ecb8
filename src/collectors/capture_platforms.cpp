/*
 * Answers questions about one platform: where its screenshots land, which programs run and what
 * the clipboard offers. PlatformProbe settles the platform name once, at construction, and its
 * methods branch on that name into functions in `detail`, of which the Linux and general
 * file-system ones are implemented here. Folder functions return failures as a state, whereas
 * inventory and clipboard failures are thrown. The clipboard interfaces, the clipboard cache and
 * the macOS fall-back flag persist between calls and change without a lock, so callers have to
 * serialise calls on one probe.
 */
#include "collectors/capture_platforms.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "collectors/base.h"
#include "collectors/mac_probes.h"
#include "collectors/windows_probes.h"
#include "platform/files.h"
#include "platform/system.h"
#include "util/path_text.h"
#include "util/unicode.h"

namespace corvane {

namespace {

constexpr const char* NOT_IN_THIS_BUILD = "Metadata probes for this platform are not available in this build.";

// An empty name needs its own test because std::all_of is true for an empty range. The inventory
// uses this to pick process directories such as "1234" out of /proc and pass over "self" or
// "meminfo".
bool all_digits(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Skips white space (code points) from `pos`.
std::size_t skip_space(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_unicode_space(next_code_point(text, next))) break;
        pos = next;
    }
    return pos;
}

// A line that reads, as a whole, \s*XDG_PICTURES_DIR="([^"\n]*)"\s* gives its value.
std::optional<std::string> pictures_value(std::string_view line) {
    // The key takes in the equals sign and the opening quote, so a line with spaces around the
    // sign does not match. XDG_PICTURES_DIR="$HOME/Shots" gives $HOME/Shots, which
    // pictures_directory expands later.
    static constexpr std::string_view KEY = "XDG_PICTURES_DIR=\"";
    std::size_t pos = skip_space(line, 0);
    if (line.substr(pos, KEY.size()) != KEY) return std::nullopt;
    pos += KEY.size();
    const std::size_t close = line.find('"', pos);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view value = line.substr(pos, close - pos);
    if (value.find('\n') != std::string_view::npos) return std::nullopt;
    if (skip_space(line, close + 1) != line.size()) return std::nullopt;
    return std::string(value);
}

// Resumes behind the inserted text, so a replacement that itself contains `from` is not replaced
// again and the loop ends. `from` must not be empty, as an empty pattern matches at every
// position.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

}  // namespace

bool is_image_type(std::string_view identifier) noexcept {
    return std::find(IMAGE_TYPES.begin(), IMAGE_TYPES.end(), identifier) != IMAGE_TYPES.end();
}

std::string running_platform_name() {
    const std::string_view name = platform::platform_name();
    return std::string(name.empty() ? "unknown" : name);
}

// Folds the accepted spellings into three stored names, so "darwin" is kept as "macos" and the
// other methods need to compare with one spelling only. The comparison is case-sensitive: "Linux"
// is refused.
PlatformProbe::PlatformProbe(std::optional<std::string_view> platform, MacProbeSources mac) : mac_(std::move(mac)) {
    const std::string name = platform ? std::string(*platform) : running_platform_name();
    if (name == "darwin" || name == "macos") {
        platform_ = "macos";
    } else if (name == "win32" || name == "windows") {
        platform_ = "windows";
    } else if (name == "linux") {
        platform_ = "linux";
    } else {
        throw ValueError("Unsupported metadata probe platform");
    }
}

std::vector<std::filesystem::path> PlatformProbe::screenshot_directories() {
    if (platform_ == "windows") {
        const std::filesystem::path home = detail::windows_home_directory();
        std::optional<std::filesystem::path> known;
        try {
            known = detail::known_windows_screenshots();
        } catch (const TelemetryUnavailable&) {
            // No known folder: the Pictures one still counts.
        }
        return detail::windows_screenshot_directories(known, home);
    }
    if (platform_ != "linux" && platform_ != "macos") throw TelemetryUnavailable(NOT_IN_THIS_BUILD);
    const std::filesystem::path home = detail::home_directory();
    std::vector<std::filesystem::path> candidates;
    if (platform_ == "macos") {
        candidates.push_back(detail::mac_screenshot_location(mac_.defaults, home).value_or(home / "Desktop"));
        candidates.push_back(home / "Pictures" / "Screenshots");
    } else {
        candidates.push_back(detail::pictures_directory(home) / "Screenshots");
        candidates.push_back(home / "Screenshots");
    }
    std::vector<std::filesystem::path> folders;
    for (const auto& candidate : candidates) {
        // Candidates are compared after normalisation, and the first occurrence keeps its place.
        // With home /home/u and a pictures setting of "$HOME/", both Linux candidates become
        // /home/u/Screenshots and one folder is returned.
        const std::filesystem::path normal = detail::normalize_path(candidate);
        if (std::find(folders.begin(), folders.end(), normal) == folders.end()) folders.push_back(normal);
    }
    return folders;
}

ProcessNames PlatformProbe::process_names() {
    if (platform_ == "windows") return detail::windows_process_names();
    if (platform_ == "macos") {
        // The native inventory is tried until it proves unsupported; that same call then goes on
        // to `ps`, and later calls go there directly. Other failures are not caught here and reach
        // the caller.
        if (!mac_process_fallback_) {
            try {
                return detail::mac_process_names(*detail::mac_process_library(mac_.libproc));
            } catch (const NativeProcessUnsupported&) {
                // Only a missing library or function switches, and for good:
                // a permission gap must stay visible, not be papered over by ps.
                mac_process_fallback_ = true;
            }
        }
        return detail::ps_process_names(mac_.ps);
    }
    if (platform_ != "linux") throw TelemetryUnavailable(NOT_IN_THIS_BUILD);
    return detail::linux_process_names("/proc");
}

ClipboardState PlatformProbe::clipboard() {
    if (platform_ == "linux") throw TelemetryUnavailable("Clipboard metadata is unavailable for this compositor.");
    if (platform_ == "windows") {
        // user32 is kept once it has loaded; until then every read tries again.
        if (!user32_) user32_ = std::make_shared<const ClipboardCalls>(detail::system_clipboard_calls());
        return detail::windows_clipboard(*user32_, clipboard_cache_);
    }
    if (platform_ == "macos") {
        // Until the bridge is built once, every read tries again.
        if (!objc_) objc_ = std::make_shared<ObjCMetadata>(mac_.appkit, mac_.objc);
        return detail::mac_clipboard(*objc_, clipboard_cache_);
    }
    throw TelemetryUnavailable(NOT_IN_THIS_BUILD);
}

FolderStamp PlatformProbe::folder_stamp(const std::filesystem::path& folder) { return detail::folder_stamp(folder); }

FolderListing PlatformProbe::list_folder(const std::filesystem::path& folder, std::size_t limit,
                                         const WantedName& wanted) {
    return detail::list_folder(folder, limit, wanted);
}

bool PlatformProbe::screenshot_tag(const std::filesystem::path& path) {
    // Only macOS has a marker; any failure to read it means no marker.
    if (platform_ != "macos") return false;
    try {
        return detail::is_screenshot_marker(detail::read_screenshot_attribute(path, mac_.libsystem));
    } catch (...) {
        return false;
    }
}

namespace detail {

std::string basename(std::string_view value) {
    // Trimming comes first because a /proc record ends in a newline, which the control-character
    // test below would otherwise reject.
    std::string text = strip_text(value);
    // With backslashes turned into slashes, one search serves both styles: "C:\Tools\snip.exe"
    // gives "snip.exe". A text ending in a slash leaves nothing and yields the empty string.
    std::replace(text.begin(), text.end(), '\\', '/');
    const std::size_t slash = text.rfind('/');
    if (slash != std::string::npos) text.erase(0, slash + 1);
    if (text.empty() || code_point_length(text) > MAX_PROCESS_NAME) return std::string();
    // The unsigned type matters: as signed values, UTF-8 bytes from 0x80 up would be negative and
    // count as control characters.
    for (unsigned char c : text) {
        if (c < 32) return std::string();
    }
    return text;
}

std::string output(const std::vector<std::string>& arguments, std::size_t limit, double timeout_seconds) {
    try {
        return run_bounded(arguments, timeout_seconds, limit, /*keep_error=*/false);
    } catch (const CommandFailed&) {
        throw TelemetryUnavailable("The metadata command did not return a bounded result.");
    } catch (const std::exception&) {
        // Not started, timed out, or the runner itself failed: no text of
        // the failure (it could name a path) leaves the probe.
        throw TelemetryUnavailable("The metadata command is unavailable.");
    }
}

FolderStamp folder_stamp(const std::filesystem::path& folder) {
    FolderStamp stamp;
    std::error_code error;
    const auto info = platform::file_facts(folder, error);
    if (!info) {
        stamp.state = error == std::errc::no_such_file_or_directory ? FolderStamp::State::missing
                                                                     : FolderStamp::State::failed;
        return stamp;
    }
    // A path that exists but is no directory keeps the default `failed` state and zero times.
    if (info->kind != platform::FileKind::directory) return stamp;
    stamp.state = FolderStamp::State::directory;
    stamp.modified_ns = info->modified_ns;
    stamp.changed_ns = info->changed_ns;
    return stamp;
}

FolderListing list_folder(const std::filesystem::path& folder, std::size_t limit, const WantedName& wanted) {
    FolderListing listing;
    // Returns a copy of the shared listing with its entries dropped, so a failure part way does
    // not offer a partial list, while `read` still tells how far it got.
    auto fail = [&listing](const std::system_error& failure) {
        listing.state = failure.code() == std::errc::no_such_file_or_directory ? FolderStamp::State::missing
                                                                                : FolderStamp::State::failed;
        listing.entries.clear();
        return listing;
    };
    std::optional<platform::Directory> dir;
    try {
        dir.emplace(folder);
    } catch (const std::system_error& failure) {
        return fail(failure);
    }
    std::error_code error;
    for (;;) {
        std::optional<platform::Directory::Entry> entry;
        try {
            entry = dir->next();
        } catch (const std::system_error& failure) {
            return fail(failure);
        }
        if (!entry) break;
        // The limit is tested after fetching one more entry, which tells a full folder from an
        // overfull one. With a limit of 3, a folder of 3 ends on an empty fourth read and is not
        // truncated; a folder of 4 is.
        if (listing.read == limit) {
            listing.truncated = true;
            break;
        }
        // Counted before the name filter, so the limit bounds the entries examined and not the
        // matches.
        ++listing.read;
        if (!wanted(entry->name)) continue;
        FolderEntry& wanted_entry = listing.entries.emplace_back();
        wanted_entry.kind = entry->kind;
        if (!entry->kind || *entry->kind == platform::FileKind::regular) {
            // The lookup needs the name, so it has to precede the move below. Its error is not
            // examined: a failed lookup leaves `facts` empty and the entry is still returned.
            wanted_entry.facts = dir->entry_facts(entry->name, error);
        }
        wanted_entry.name = std::move(entry->name);
    }
    listing.state = FolderStamp::State::directory;
    return listing;
}

ProcessNames linux_process_names(const std::filesystem::path& root) {
    constexpr const char* UNAVAILABLE = "Process-name inventory is unavailable.";
    std::optional<platform::Directory> dir;
    try {
        dir.emplace(root);
    } catch (const std::system_error&) {
        throw TelemetryUnavailable(UNAVAILABLE);
    }

    ProcessNames inventory;
    inventory.name_cut = LINUX_COMM_BYTES;
    std::size_t visited = 0;
    std::size_t readable = 0;
    std::string record;
    std::string path;
    for (;;) {
        std::optional<platform::Directory::Entry> entry;
        try {
            entry = dir->next();
        } catch (const std::system_error&) {
            throw TelemetryUnavailable(UNAVAILABLE);
        }
        if (!entry) break;
        if (!all_digits(entry->name)) continue;
        // Counts numeric entries before reading them, so processes that vanish count too; entry
        // 65536 is accepted and entry 65537 throws.
        if (++visited > MAX_PROCESSES) throw TelemetryUnavailable("Process-name inventory exceeded its scan limit.");
        path.assign(entry->name).append("/comm");
        // One byte beyond the limit is requested so that an oversized record shows itself: 512
        // bytes are accepted, 513 mean too long. The path, such as "1234/comm", is relative to the
        // opened root.
        const std::error_code error = dir->read_prefix(path, MAX_PROCESS_NAME + 1, record);
        // The process is gone.
        if (error == std::errc::no_such_file_or_directory || error == std::errc::no_such_process) continue;
        // One unreadable record abandons the whole inventory, which is why `complete` keeps its
        // default of true in what is returned.
        if (error) throw TelemetryUnavailable("Process-name metadata is restricted.");
        if (record.size() > MAX_PROCESS_NAME) throw TelemetryUnavailable("A process-name record exceeded its limit.");
        ++readable;
        std::string name = basename(sanitize_utf8(record));
        if (!name.empty()) inventory.names.insert(std::move(name));
    }
    if (readable == 0) throw TelemetryUnavailable("No process-name inventory could be read.");
    return inventory;
}

std::filesystem::path pictures_directory(const std::filesystem::path& home) {
    const std::filesystem::path fallback = home / "Pictures";
    std::filesystem::path config = home / ".config";
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and .config in
    // the home folder stays in force.
    if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && value[0] == '/') config = value;

    std::string content;
    // A returned error means the file could not be read. The extra byte reveals a file over the
    // limit, which is disregarded whole instead of being parsed in part.
    if (platform::read_prefix(config / "user-dirs.dirs", MAX_USER_DIRS_BYTES + 1, content)) return fallback;
    if (content.size() > MAX_USER_DIRS_BYTES) return fallback;

    for (const std::string& line : split_lines(content)) {
        std::optional<std::string> value = pictures_value(line);
        if (!value) continue;
        // The first matching line decides.
        const std::string home_text = home.string();
        replace_all(*value, "${HOME}", home_text);
        replace_all(*value, "$HOME", home_text);
        // A dollar sign or backtick left after the HOME replacements would need a shell to expand,
        // so the default folder is used. The explicit length 3 keeps the NUL in the search set;
        // without it the view would end before that character.
        if (value->find_first_of(std::string_view("$`\0", 3)) != std::string::npos) return fallback;
        const std::optional<std::string> expanded = expand_user(*value, home);
        if (!expanded || expanded->empty() || (*expanded)[0] != '/') return fallback;
        return std::filesystem::path(*expanded);
    }
    return fallback;
}

std::filesystem::path home_directory() {
    if (auto value = platform::environment_variable("HOME"); value && !value->empty()) return path_from_utf8(*value);
    if (auto home = platform::account_home(); home && !home->empty()) return path_from_utf8(*home);
    throw TelemetryUnavailable("The home folder cannot be determined.");
}

std::filesystem::path windows_home_directory() {
    if (auto profile = platform::environment_variable("USERPROFILE"); profile && !profile->empty())
        return path_from_utf8(*profile);
    const auto home_path = platform::environment_variable("HOMEPATH");
    if (!home_path || home_path->empty()) throw TelemetryUnavailable("The home folder cannot be determined.");
    return path_from_utf8(platform::environment_variable("HOMEDRIVE").value_or("") + *home_path);
}

std::optional<std::string> expand_user(std::string_view path, const std::filesystem::path& home) {
    if (path.empty() || path[0] != '~') return std::string(path);
    const std::size_t slash = path.find('/');
    // The tilde prefix ends at the first slash or at the end of the text. For "~bo/pics" `end` is
    // 3 and the user is "bo"; when `end` is 1 no user is named and `home` applies.
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    std::string base;
    if (end == 1) {
        base = home.string();
    } else {
        const auto other = platform::account_home(std::string(path.substr(1, end - 1)));
        if (!other) return std::nullopt;
        base = *other;
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // With a home of "/", "~/x" has to give "/x" and not "//x"; a bare "~" keeps the slash so that
    // the result is not empty.
    if (base == "/" && end < path.size()) base.clear();
    return base + std::string(path.substr(end));
}

std::filesystem::path normalize_path(const std::filesystem::path& path) {
    const std::string text = utf8_from_path(path);
    std::string result = !text.empty() && text[0] == '/' ? "/" : "";
    std::size_t pos = 0;
    // `pos` passes the size only after the last component was taken, which ends the loop.
    // "/a//./b/" becomes "/a/b", as its empty and "." parts add nothing.
    while (pos <= text.size()) {
        std::size_t next = text.find('/', pos);
        if (next == std::string::npos) next = text.size();
        const std::string_view part(text.data() + pos, next - pos);
        if (!part.empty() && part != ".") {
            if (!result.empty() && result.back() != '/') result += '/';
            result.append(part);
        }
        pos = next + 1;
    }
    if (result.empty()) return std::filesystem::path(".");
    return path_from_utf8(result);
}

}  // namespace detail

}  // namespace corvane
