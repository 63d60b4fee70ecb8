// The Windows back-ends of the capture probes: executable names from a
// kernel32 tool-help snapshot, the clipboard's change counter and whether it
// offers a bitmap format (the clipboard is never opened, no data requested),
// and the user's Screenshots known folder. Each walks what its system calls
// return as plain code, so it runs anywhere with substitute calls; the system
// calls are bound at run time. Every failure is a TelemetryUnavailable; no
// process id, path or argument leaves this module.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/capture_platforms.h"

namespace corvane {

// PROCESSENTRY32W, declared field by field in the system's layout.
struct ProcessEntryW {
    std::uint32_t dwSize;  // the record's size, set before the first call
    std::uint32_t cntUsage;
    std::uint32_t th32ProcessID;
    std::uintptr_t th32DefaultHeapID;
    std::uint32_t th32ModuleID;
    std::uint32_t cntThreads;
    std::uint32_t th32ParentProcessID;
    std::int32_t pcPriClassBase;
    std::uint32_t dwFlags;
    char16_t szExeFile[260];
};
static_assert(sizeof(void*) != 8 || sizeof(ProcessEntryW) == 568, "PROCESSENTRY32W is 568 bytes on 64-bit Windows");
static_assert(sizeof(void*) != 8 || offsetof(ProcessEntryW, szExeFile) == 44);

// The component runtime's identifier record.
struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16);

// FOLDERID_Screenshots, b7bede81-df94-4682-a7d8-57a52620b86f.
inline constexpr Guid SCREENSHOTS_FOLDER_ID = {0xb7bede81, 0xdf94, 0x4682,
                                               {0xa7, 0xd8, 0x57, 0xa5, 0x26, 0x20, 0xb8, 0x6f}};

inline constexpr std::uint32_t TH32CS_SNAPPROCESS_FLAG = 2;
inline constexpr std::uint32_t ERROR_NO_MORE_FILES_CODE = 18;
// Clipboard formats that count as an image: bitmap, device-independent
// bitmap, version-5 device-independent bitmap.
inline constexpr std::uint32_t CLIPBOARD_IMAGE_FORMATS[] = {2, 8, 17};
inline constexpr std::uint32_t COINIT_APARTMENTTHREADED_FLAG = 2;
inline constexpr std::int32_t RPC_E_CHANGED_MODE_CODE = -2147417850;
inline constexpr std::uint32_t KF_FLAG_DONT_VERIFY_FLAG = 0x4000;
// Most UTF-16 units of the known-folder path.
inline constexpr std::size_t MAX_KNOWN_FOLDER_PATH = 32768;

// The kernel32 calls of the process inventory, and the saved last error.
struct ToolhelpCalls {
    std::function<void*(std::uint32_t flags, std::uint32_t process_id)> create_snapshot;
    std::function<int(void* snapshot, ProcessEntryW* entry)> first;
    std::function<int(void* snapshot, ProcessEntryW* entry)> next;
    std::function<int(void* handle)> close;
    std::function<std::uint32_t()> last_error;
    std::function<void()> clear_last_error;
};

// The user32 clipboard calls, and the saved last error.
struct ClipboardCalls {
    std::function<std::uint32_t()> sequence;
    std::function<int(std::uint32_t format)> format_available;
    std::function<std::uint32_t()> last_error;
    std::function<void()> clear_last_error;
};

// The shell32 and ole32 calls of the known-folder query.
struct KnownFolderCalls {
    std::function<std::int32_t(void* reserved, std::uint32_t flags)> co_initialize;
    std::function<void()> co_uninitialize;
    std::function<std::int32_t(const Guid* folder, std::uint32_t flags, void* token, char16_t** path)> folder_path;
    std::function<void(void* memory)> co_task_mem_free;
};

namespace detail {

// A complete inventory of the snapshot's executable names.
ProcessNames windows_process_names(const ToolhelpCalls& kernel);
// The same with kernel32 loaded now.
ProcessNames windows_process_names();
ToolhelpCalls system_toolhelp_calls();

// (sequence, has-image); `cache` is the probe's last answer, returned as it
// is while the sequence stays the same, and updated with every new answer.
ClipboardState windows_clipboard(const ClipboardCalls& user32, std::optional<ClipboardState>& cache);
// user32's clipboard calls, loaded now.
ClipboardCalls system_clipboard_calls();

// The Screenshots known folder (redirections followed, nothing verified or
// created). The component runtime is initialised for this thread as
// apartment-threaded and released exactly when this call initialised it.
std::filesystem::path known_windows_screenshots(const KnownFolderCalls& calls);
std::filesystem::path known_windows_screenshots();

// A Windows path as it compares: "/" read as "\", repeated separators and "."
// components dropped, ".." kept, a drive or UNC share kept in front.
std::string normalize_windows_path(std::string_view path);
// The screenshot folders: the known folder when there is one, then
// Pictures\Screenshots in `home`; later paths equal to an earlier one when
// case is ignored are dropped.
std::vector<std::filesystem::path> windows_screenshot_directories(const std::optional<std::filesystem::path>& known,
                                                                  const std::filesystem::path& home);

}  // namespace detail

}  // namespace corvane
