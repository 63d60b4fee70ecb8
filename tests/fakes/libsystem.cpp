// A stand-in libSystem with only getxattr, answering from a script of
// per-path attributes and recording how it was called.
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "fakes/mac_probe_script.h"

namespace {

// Serves one scripted attribute per path and remembers the options and name of the latest lookup.
// The name is recorded but not matched, so a path answers alike for any name; tests check the name
// afterwards. One mutex guards the attributes and the records.
struct Attribute {
    std::string bytes;
    std::int64_t reported;
};

std::mutex mutex;
std::map<std::string, Attribute> attributes;
std::int32_t last_options = -1;
std::string last_name;

}  // namespace

extern "C" {

void corvane_fake_xattr_set(const char* path, const char* bytes, std::size_t size, std::int64_t reported) {
    const std::lock_guard lock(mutex);
    // The explicit size keeps embedded null bytes.
    attributes[path] = {std::string(bytes, size), reported};
}

void corvane_fake_xattr_clear(void) {
    const std::lock_guard lock(mutex);
    attributes.clear();
    last_options = -1;
    last_name.clear();
}

std::int32_t corvane_fake_xattr_last_options(void) {
    const std::lock_guard lock(mutex);
    return last_options;
}

const char* corvane_fake_xattr_last_name(void) {
    const std::lock_guard lock(mutex);
    // Points into `last_name`, so read it before another getxattr or a clear changes that string.
    return last_name.c_str();
}

std::ptrdiff_t getxattr(const char* path, const char* name, void* buffer, std::size_t size, std::uint32_t position,
                        std::int32_t options) {
    const std::lock_guard lock(mutex);
    // Recorded before the lookup, so failing calls count as well.
    last_options = options;
    last_name = name;
    const auto found = attributes.find(path);
    if (found == attributes.end() || position != 0) {
        errno = ENODATA;
        return -1;
    }
    const Attribute& attribute = found->second;
    if (buffer == nullptr) {
        // A false size can imitate an attribute that grew: 10 bytes reported as 4 lead a caller to
        // a 4-byte buffer, which then fails with ERANGE.
        return attribute.reported >= 0 ? attribute.reported : static_cast<std::ptrdiff_t>(attribute.bytes.size());
    }
    if (size < attribute.bytes.size()) {
        errno = ERANGE;
        return -1;
    }
    std::memcpy(buffer, attribute.bytes.data(), attribute.bytes.size());
    return static_cast<std::ptrdiff_t>(attribute.bytes.size());
}

}  // extern "C"
