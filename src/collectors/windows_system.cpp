// The system side of the Windows collector: user32 and the registry bound at
// run time. Everything else about the collector is plain code in windows.cpp.
#include <algorithm>
#include <vector>

#include "collectors/windows.h"
#include "collectors/windows_library.h"

namespace corvane {

// Binds the three user32 display functions and hands them to the overload that does the actual
// walk.
User32Layouts user32_layouts() {
    const WindowsLibrary user32("user32");
    User32Display calls;
    calls.enum_display_devices =
        user32.bind<int(const char16_t*, std::uint32_t, DisplayDeviceW*, std::uint32_t)>("EnumDisplayDevicesW");
    calls.enum_display_settings =
        user32.bind<int(const char16_t*, std::uint32_t, DevModeW*)>("EnumDisplaySettingsW");
    calls.get_system_metrics = user32.bind<int(int)>("GetSystemMetrics");
    return user32_layouts(calls);
}

namespace {

constexpr std::int32_t ERROR_SUCCESS_CODE = 0;
constexpr std::int32_t ERROR_MORE_DATA_CODE = 234;
constexpr std::int32_t ERROR_NO_MORE_ITEMS_CODE = 259;
constexpr std::uint32_t KEY_READ_ACCESS = 0x20019;
// Registry key names are at most 255 characters.
constexpr std::uint32_t MAX_KEY_NAME = 256;

// The advapi32 registry functions, with HKEY as an opaque pointer.
class SystemRegistry final : public RegistryView {
public:
    // Loading yields bare addresses, so a wrong parameter list here would still compile and only
    // go wrong at the call. Each signature has to match the system function named beside it.
    SystemRegistry() : advapi32_("advapi32") {
        open_ = advapi32_.bind<std::int32_t(void*, const char16_t*, std::uint32_t, std::uint32_t, void**)>(
            "RegOpenKeyExW");
        close_ = advapi32_.bind<std::int32_t(void*)>("RegCloseKey");
        query_info_ = advapi32_.bind<std::int32_t(void*, char16_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*,
                                                  std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*,
                                                  std::uint32_t*, std::uint32_t*, void*)>("RegQueryInfoKeyW");
        enum_key_ = advapi32_.bind<std::int32_t(void*, std::uint32_t, char16_t*, std::uint32_t*, std::uint32_t*,
                                                char16_t*, std::uint32_t*, void*)>("RegEnumKeyExW");
        query_value_ = advapi32_.bind<std::int32_t(void*, const char16_t*, std::uint32_t*, std::uint32_t*,
                                                   std::uint8_t*, std::uint32_t*)>("RegQueryValueExW");
    }

    Key open(Key parent, std::u16string_view path) override {
        // The system call needs a terminated string, which a string_view does not promise; hence
        // the copy.
        const std::u16string text(path);
        void* key = nullptr;
        check(open_(to_handle(parent), text.c_str(), 0, KEY_READ_ACCESS, &key));
        // The caller owns the returned key and has to hand it to close().
        return reinterpret_cast<Key>(key);
    }

    // The status is dropped because a noexcept method has no way to report it.
    void close(Key key) noexcept override { close_(to_handle(key)); }

    std::uint32_t subkey_count(Key key) override {
        std::uint32_t count = 0;
        // Only the subkey count is requested; null tells the system to skip the other details.
        check(query_info_(to_handle(key), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr));
        return count;
    }

    std::optional<std::uint64_t> last_written(Key key) override {
        std::uint64_t written = 0;  // a FILETIME: two 32-bit halves, low first, as a little-endian 64-bit value
        // Unlike subkey_count(), a failure here is no exception: the time is simply reported as
        // absent.
        if (query_info_(to_handle(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, &written) != ERROR_SUCCESS_CODE)
            return std::nullopt;
        return written;
    }

    // Meant to be called with rising indexes from 0 until it returns nothing, which marks the end;
    // other failures throw.
    std::optional<std::u16string> subkey_name(Key key, std::uint32_t index) override {
        char16_t name[MAX_KEY_NAME] = {};
        // Goes in as the buffer's capacity with the terminator, 255 + 1, and comes back as the
        // name's length without it.
        std::uint32_t length = MAX_KEY_NAME;
        const std::int32_t status = enum_key_(to_handle(key), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS_CODE) return std::nullopt;
        check(status);
        return std::u16string(name, std::min(length, MAX_KEY_NAME));
    }

    // Asks for the size first, then reads into a buffer of that size. A value larger than `limit`
    // is returned with its type and the oversize mark but no data.
    Value value(Key key, std::u16string_view name, std::size_t limit) override {
        const std::u16string text(name);
        Value value;
        // The value may grow between asking for its size and reading it; a
        // few rounds settle that.
        for (int round = 0; round < 4; ++round) {
            std::uint32_t size = 0;
            check(query_value_(to_handle(key), text.c_str(), nullptr, &value.type, nullptr, &size));
            // Tested before the buffer is allocated, so a huge value costs no memory.
            if (size > limit) {
                value.data.clear();
                value.oversize = true;
                return value;
            }
            value.data.assign(size, '\0');
            // A separate variable, because the call overwrites it while `size` must go on
            // describing the buffer.
            std::uint32_t filled = size;
            const std::int32_t status =
                query_value_(to_handle(key), text.c_str(), nullptr, &value.type,
                             reinterpret_cast<std::uint8_t*>(value.data.data()), &filled);
            // If 100 bytes were reported and the value has since grown to 120, the read fails with
            // this code and the next round asks for the size again.
            if (status == ERROR_MORE_DATA_CODE) continue;
            check(status);
            // The value may also have shrunk in between; the unused zero bytes at the end are cut
            // off.
            value.data.resize(std::min(filled, size));
            return value;
        }
        // Reached only when the value outgrew its buffer in all four rounds.
        throw RegistryError(ERROR_MORE_DATA_CODE, windows_error_message(ERROR_MORE_DATA_CODE));
    }

private:
    static void* to_handle(Key key) { return reinterpret_cast<void*>(key); }

    // Registry functions return their status directly, so the last error plays no part here.
    static void check(std::int32_t status) {
        if (status != ERROR_SUCCESS_CODE) {
            throw RegistryError(status, windows_error_message(static_cast<std::uint32_t>(status)));
        }
    }

    // Declared before the function objects so that it is loaded first and destroyed last, after
    // everything that points into the library.
    WindowsLibrary advapi32_;
    std::function<std::int32_t(void*, const char16_t*, std::uint32_t, std::uint32_t, void**)> open_;
    std::function<std::int32_t(void*)> close_;
    std::function<std::int32_t(void*, char16_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*,
                               std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*, void*)>
        query_info_;
    std::function<std::int32_t(void*, std::uint32_t, char16_t*, std::uint32_t*, std::uint32_t*, char16_t*,
                               std::uint32_t*, void*)>
        enum_key_;
    std::function<std::int32_t(void*, const char16_t*, std::uint32_t*, std::uint32_t*, std::uint8_t*, std::uint32_t*)>
        query_value_;
};

}  // namespace

std::vector<RegistryEntry> registry_cache() {
    SystemRegistry registry;
    return registry_cache(registry);
}

}  // namespace corvane
