#include "collectors/mac_probes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "collectors/base.h"
#include "util/plist.h"
#include "util/unicode.h"

namespace corvane {

namespace {

constexpr const char* INVENTORY_UNAVAILABLE = "Process-name inventory is unavailable or exceeded its limit.";
constexpr const char* RESTRICTED = "Process-name metadata is restricted or incomplete.";

template <class Function>
bool bind_symbol(Function& target, const platform::SharedLibrary& library, const char* name) {
    void* address = library.symbol(name);
    if (address == nullptr) return false;
    static_assert(sizeof target == sizeof address);
    std::memcpy(&target, &address, sizeof target);
    return true;
}

// Successful loads, kept for the life of the process by path.
template <class T>
struct LoadOnce {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const T>> loaded;
};

struct Getxattr {
    GetxattrFunction function = nullptr;
    std::shared_ptr<platform::SharedLibrary> library;  // keeps the function loaded
};

std::shared_ptr<const Getxattr> getxattr_function(const std::string& path) {
    static LoadOnce<Getxattr> cache;
    const std::lock_guard lock(cache.mutex);
    if (const auto found = cache.loaded.find(path); found != cache.loaded.end()) return found->second;
    auto loaded = std::make_shared<Getxattr>();
    loaded->library = platform::SharedLibrary::open(path);
    if (!loaded->library || !bind_symbol(loaded->function, *loaded->library, "getxattr"))
        throw TelemetryUnavailable("Screenshot marker metadata is unavailable.");
    cache.loaded.emplace(path, loaded);
    return loaded;
}

}  // namespace

constexpr const char* CLIPBOARD_UNAVAILABLE = "Clipboard representation metadata is unavailable.";

ObjCMetadata::ObjCMetadata(const std::string& appkit_path, const std::string& objc_path) {
    appkit_ = platform::SharedLibrary::open(appkit_path);
    objc_ = platform::SharedLibrary::open(objc_path);
    if (!appkit_ || !objc_) throw TelemetryUnavailable(CLIPBOARD_UNAVAILABLE);
    const platform::SharedLibrary& objc = *objc_;
    // objc_msgSend is one entry point that takes whatever signature the
    // message has; it is bound once per signature used.
    if (!bind_symbol(get_class_, objc, "objc_getClass") || !bind_symbol(register_name_, objc, "sel_registerName") ||
        !bind_symbol(pool_push_, objc, "objc_autoreleasePoolPush") ||
        !bind_symbol(pool_pop_, objc, "objc_autoreleasePoolPop") || !bind_symbol(send_object_, objc, "objc_msgSend") ||
        !bind_symbol(send_indexed_, objc, "objc_msgSend") || !bind_symbol(send_integer_, objc, "objc_msgSend") ||
        !bind_symbol(send_text_, objc, "objc_msgSend")) {
        throw TelemetryUnavailable(CLIPBOARD_UNAVAILABLE);
    }
}

void* ObjCMetadata::get_class(const char* name) const { return get_class_(name); }

void* ObjCMetadata::selector(const std::string& name) {
    if (const auto found = selectors_.find(name); found != selectors_.end()) return found->second;
    void* registered = register_name_(name.c_str());
    if (registered == nullptr) throw TelemetryUnavailable(CLIPBOARD_UNAVAILABLE);
    selectors_.emplace(name, registered);
    return registered;
}

void* ObjCMetadata::push_pool() const { return pool_push_(); }

void ObjCMetadata::pop_pool(void* pool) const { pool_pop_(pool); }

void* ObjCMetadata::pointer(void* target, const std::string& name) { return send_object_(target, selector(name)); }

void* ObjCMetadata::pointer(void* target, const std::string& name, unsigned long index) {
    return send_indexed_(target, selector(name), index);
}

long ObjCMetadata::integer(void* target, const std::string& name) { return send_integer_(target, selector(name)); }

std::string ObjCMetadata::utf8(void* target) {
    const char* text = send_text_(target, selector("UTF8String"));
    return text != nullptr ? std::string(text) : std::string();
}

namespace detail {

ClipboardState mac_clipboard(ObjCMetadata& objc, std::optional<ClipboardState>& cache) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Every object the messages hand back is autoreleased into this
        // attempt's pool, which is drained on every way out.
        struct Pool {
            const ObjCMetadata& objc;
            void* pool;
            ~Pool() { objc.pop_pool(pool); }
        } const pool{objc, objc.push_pool()};

        void* board_class = objc.get_class("NSPasteboard");
        if (board_class == nullptr) throw TelemetryUnavailable(CLIPBOARD_UNAVAILABLE);
        void* board = objc.pointer(board_class, "generalPasteboard");
        if (board == nullptr) throw TelemetryUnavailable(CLIPBOARD_UNAVAILABLE);
        const long sequence = objc.integer(board, "changeCount");
        if (sequence < 0) throw TelemetryUnavailable(CLIPBOARD_UNAVAILABLE);
        if (cache && cache->sequence == sequence) return *cache;
        void* types = objc.pointer(board, "types");
        if (types == nullptr) throw TelemetryUnavailable(CLIPBOARD_UNAVAILABLE);
        const long count = objc.integer(types, "count");
        if (count < 0 || count > MAX_PASTEBOARD_TYPES)
            throw TelemetryUnavailable("Clipboard type metadata exceeded its limit.");
        bool has_image = false;
        for (long index = 0; index < count; ++index) {
            void* item = objc.pointer(types, "objectAtIndex:", static_cast<unsigned long>(index));
            if (item == nullptr) continue;
            const long length = objc.integer(item, "length");
            if (length < 1 || length > MAX_PASTEBOARD_TYPE_LENGTH) continue;
            if (is_image_type(sanitize_utf8(objc.utf8(item)))) has_image = true;
        }
        // Changed while being read: the types may belong to either state.
        if (objc.integer(board, "changeCount") != sequence) continue;
        cache = ClipboardState{sequence, has_image};
        return *cache;
    }
    throw TelemetryUnavailable("Clipboard metadata changed during the observation.");
}

std::size_t mac_pid_capacity(std::size_t count) noexcept {
    return std::min<std::size_t>(MAX_PROCESSES, count + std::max<std::size_t>(128, count / 4));
}

std::shared_ptr<const Libproc> mac_process_library(const std::string& path) {
    static LoadOnce<Libproc> cache;
    const std::lock_guard lock(cache.mutex);
    if (const auto found = cache.loaded.find(path); found != cache.loaded.end()) return found->second;
    auto libproc = std::make_shared<Libproc>();
    libproc->library = platform::SharedLibrary::open(path);
    if (!libproc->library || !bind_symbol(libproc->list_all_pids, *libproc->library, "proc_listallpids") ||
        !bind_symbol(libproc->name, *libproc->library, "proc_name")) {
        throw NativeProcessUnsupported("Native process-name APIs are unavailable.");
    }
    cache.loaded.emplace(path, libproc);
    return libproc;
}

ProcessNames mac_process_names(const Libproc& libproc) {
    const std::int32_t reported = libproc.list_all_pids(nullptr, 0);
    if (reported <= 0 || static_cast<std::size_t>(reported) > MAX_PROCESSES) throw TelemetryUnavailable(INVENTORY_UNAVAILABLE);
    std::size_t capacity = mac_pid_capacity(static_cast<std::size_t>(reported));
    std::vector<std::int32_t> pids;
    for (int attempt = 0;; ++attempt) {
        pids.assign(capacity, 0);
        const std::int32_t count =
            libproc.list_all_pids(pids.data(), static_cast<std::int32_t>(capacity * sizeof(std::int32_t)));
        if (count <= 0 || static_cast<std::size_t>(count) > capacity) throw TelemetryUnavailable(INVENTORY_UNAVAILABLE);
        if (static_cast<std::size_t>(count) < capacity) {
            pids.resize(static_cast<std::size_t>(count));
            break;
        }
        // A full buffer may have cut the list short.
        if (capacity == MAX_PROCESSES || attempt == 1)
            throw TelemetryUnavailable("Process-name inventory reached its bounded capacity.");
        capacity = std::min(capacity * 2, MAX_PROCESSES);
    }

    ProcessNames inventory;
    std::set<std::int32_t> seen;
    std::int64_t unreadable = 0;
    char buffer[MAC_PROCESS_NAME_BUFFER];
    for (const std::int32_t pid : pids) {
        if (pid < 0) throw TelemetryUnavailable("Process-name inventory returned an invalid identifier.");
        if (pid == 0 || !seen.insert(pid).second) continue;
        std::memset(buffer, 0, sizeof buffer);
        errno = 0;
        const std::int32_t length = libproc.name(pid, buffer, sizeof buffer);
        const int error = errno;
        if (length == 0) {
            if (error == ESRCH) continue;  // the process is gone
            if (error == EPERM || error == EACCES) {
                ++unreadable;
                continue;
            }
            throw TelemetryUnavailable(RESTRICTED);
        }
        if (length < 0 || static_cast<std::size_t>(length) >= MAC_PROCESS_NAME_BUFFER)
            throw TelemetryUnavailable("A process-name record exceeded its limit.");
        const std::string_view bytes(buffer, static_cast<std::size_t>(length));
        std::string name = basename(sanitize_utf8(bytes.substr(0, bytes.find('\0'))));
        if (name.empty()) throw TelemetryUnavailable(RESTRICTED);
        inventory.names.insert(std::move(name));
    }
    if (inventory.names.empty()) throw TelemetryUnavailable("No process-name inventory could be read.");
    inventory.complete = unreadable == 0;
    inventory.unavailable_count = unreadable;
    return inventory;
}

ProcessNames ps_process_names(const std::vector<std::string>& ps) {
    constexpr const char* UNAVAILABLE = "Process-name inventory is unavailable.";
    std::vector<std::string> arguments = ps;
    for (const char* argument : {"-A", "-o", "comm="}) arguments.emplace_back(argument);
    const std::vector<std::string> lines = split_lines(output(arguments, MAX_PROCESS_OUTPUT));
    if (lines.empty() || lines.size() > MAX_PROCESSES) throw TelemetryUnavailable(UNAVAILABLE);
    ProcessNames inventory;
    for (const std::string& line : lines) {
        std::string name = basename(line);
        if (!name.empty()) inventory.names.insert(std::move(name));
    }
    if (inventory.names.empty()) throw TelemetryUnavailable(UNAVAILABLE);
    return inventory;
}

std::optional<std::filesystem::path> mac_screenshot_location(const std::vector<std::string>& defaults,
                                                             const std::filesystem::path& home) {
    std::vector<std::string> arguments = defaults;
    for (const char* argument : {"read", "com.apple.screencapture", "location"}) arguments.emplace_back(argument);
    std::string value;
    try {
        value = strip_text(output(arguments, MAX_DEFAULTS_OUTPUT));
    } catch (const TelemetryUnavailable&) {
        return std::nullopt;  // includes the key not being set
    }
    if (value.empty() || value.find('\0') != std::string::npos || value.find('\n') != std::string::npos)
        return std::nullopt;
    const std::optional<std::string> expanded = expand_user(value, home);
    if (!expanded || expanded->empty() || (*expanded)[0] != '/') return std::nullopt;
    return std::filesystem::path(*expanded);
}

std::string read_screenshot_attribute(const std::filesystem::path& path, const std::string& libsystem) {
    const GetxattrFunction getxattr = getxattr_function(libsystem)->function;
    const std::string file = path.string();
    const std::ptrdiff_t size =
        getxattr(file.c_str(), SCREEN_CAPTURE_ATTRIBUTE, nullptr, 0, 0, XATTR_NOFOLLOW_OPTION);
    if (size <= 0 || static_cast<std::size_t>(size) > MAX_SCREENSHOT_ATTRIBUTE) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const std::ptrdiff_t received =
        getxattr(file.c_str(), SCREEN_CAPTURE_ATTRIBUTE, bytes.data(), bytes.size(), 0, XATTR_NOFOLLOW_OPTION);
    if (received <= 0 || received > size) return {};
    bytes.resize(static_cast<std::size_t>(received));
    return bytes;
}

bool is_screenshot_marker(std::string_view attribute) noexcept {
    if (attribute.empty() || attribute.size() > MAX_SCREENSHOT_ATTRIBUTE) return false;
    try {
        const PlistValue value = read_plist(attribute);
        return value.kind == PlistValue::Kind::boolean && value.boolean;
    } catch (...) {
        return false;
    }
}

}  // namespace detail

}  // namespace corvane
