/*
 * Answers three questions about a Windows machine: which programs run, whether the clipboard
 * offers an image, and where screenshots are stored. The query functions take a struct of
 * callables and hold the loops, limits and error mapping themselves, while separate functions fill
 * those structs from libraries loaded at run time. The clipboard query also keeps its last answer
 * in a cache owned by the caller. The folder list is built from the known folder, if there is one,
 * and a default below the home folder, both normalised first so that two spellings of one path
 * count once.
 */
#include "collectors/windows_probes.h"

#include <algorithm>

#include "collectors/windows_library.h"
#include "util/unicode.h"
#include "util/utf16.h"

namespace corvane {

namespace {

// Goes through UTF-16 because a path built from a narrow string on Windows is read in the active
// code page, which would garble non-ASCII names.
std::filesystem::path path_from_utf8(const std::string& text) { return std::filesystem::path(utf8_to_utf16(text)); }

std::string utf8_from_path(const std::filesystem::path& path) { return utf16_to_utf8(path.u16string()); }

// Runs `action` when the scope ends, whichever way it ends.
template <class Action>
class AtExit {
public:
    explicit AtExit(Action action) : action_(std::move(action)) {}
    // A destructor is noexcept by default, so an action that throws would end the program.
    ~AtExit() { action_(); }
    // A copy would run the action a second time, for example closing one handle twice.
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

private:
    Action action_;
};

}  // namespace

namespace detail {

ProcessNames windows_process_names(const ToolhelpCalls& kernel) {
    static constexpr const char* UNAVAILABLE = "Process-name inventory is unavailable.";
    void* const snapshot = kernel.create_snapshot(TH32CS_SNAPPROCESS_FLAG, 0);
    // A failed snapshot comes back as INVALID_HANDLE_VALUE, all bits set, rather than null; both
    // are refused here.
    if (snapshot == nullptr || snapshot == reinterpret_cast<void*>(~std::uintptr_t{0})) {
        throw TelemetryUnavailable(UNAVAILABLE);
    }
    // Created only after the handle is known to be good; from here on each return and throw closes
    // it.
    const AtExit close([&] { kernel.close(snapshot); });

    ProcessEntryW entry{};
    // Process32FirstW fails when the record does not state its own size.
    entry.dwSize = sizeof entry;
    if (kernel.first(snapshot, &entry) == 0) throw TelemetryUnavailable(UNAVAILABLE);
    ProcessNames inventory;
    // Counting starts at 1 because the first call has already filled a record. With a limit of 3,
    // the third record is still read and a fourth one throws.
    for (std::size_t visited = 1;; ++visited) {
        if (visited > MAX_PROCESSES) throw TelemetryUnavailable("Process-name inventory exceeded its scan limit.");
        std::string name = basename(utf16_to_utf8(entry.szExeFile, std::size(entry.szExeFile)));
        if (!name.empty()) inventory.names.insert(std::move(name));
        // A zero from the next call means either the end or a failure, and only the last error
        // tells them apart. Clearing it first keeps an older code from being taken for an
        // interruption.
        kernel.clear_last_error();
        if (kernel.next(snapshot, &entry) == 0) {
            const std::uint32_t error = kernel.last_error();
            // Code 18 or no code at all is the normal end. Any other code discards the names
            // gathered so far, so a partial list is not returned as a complete one.
            if (error != 0 && error != ERROR_NO_MORE_FILES_CODE) {
                throw TelemetryUnavailable("Process-name inventory was interrupted.");
            }
            return inventory;
        }
    }
}

ToolhelpCalls system_toolhelp_calls() {
    // Throws TelemetryUnavailable when the library cannot be loaded, before any snapshot exists.
    const WindowsLibrary kernel32("kernel32");
    ToolhelpCalls calls;
    calls.create_snapshot = kernel32.bind<void*(std::uint32_t, std::uint32_t)>("CreateToolhelp32Snapshot");
    calls.first = kernel32.bind<int(void*, ProcessEntryW*)>("Process32FirstW");
    calls.next = kernel32.bind<int(void*, ProcessEntryW*)>("Process32NextW");
    calls.close = kernel32.bind<int(void*)>("CloseHandle");
    calls.last_error = [] { return last_error(); };
    calls.clear_last_error = [] { clear_last_error(); };
    return calls;
}

ProcessNames windows_process_names() { return windows_process_names(system_toolhelp_calls()); }

// Reads the change counter before and after the format queries and accepts the answer only if both
// readings agree, with one retry.
ClipboardState windows_clipboard(const ClipboardCalls& user32, std::optional<ClipboardState>& cache) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::uint32_t sequence = user32.sequence();
        // The system returns zero when the process may not access the clipboard of its window
        // station.
        if (sequence == 0) throw TelemetryUnavailable("Clipboard metadata access is unavailable.");
        if (cache && cache->sequence == sequence) return *cache;
        bool has_image = false;
        // Always all three, so that a failing query is never hidden by an
        // earlier answer.
        for (const std::uint32_t format : CLIPBOARD_IMAGE_FORMATS) {
            // Zero from the format query stands for both "not offered" and "failed", so the error
            // must start out clear.
            user32.clear_last_error();
            if (user32.format_available(format) != 0) {
                has_image = true;
            } else if (user32.last_error() != 0) {
                throw TelemetryUnavailable("Clipboard format metadata is unavailable.");
            }
        }
        // If the counter was 41 before and is 42 now, the flag may mix two contents; it is dropped
        // and the second attempt starts from the new counter.
        if (user32.sequence() != sequence) continue;  // changed while it was read
        // Stored only once confirmed, so a throw leaves the earlier cached answer untouched.
        cache = ClipboardState{sequence, has_image};
        return *cache;
    }
    throw TelemetryUnavailable("Clipboard metadata changed during the observation.");
}

ClipboardCalls system_clipboard_calls() {
    const WindowsLibrary user32("user32");
    ClipboardCalls calls;
    calls.sequence = user32.bind<std::uint32_t()>("GetClipboardSequenceNumber");
    calls.format_available = user32.bind<int(std::uint32_t)>("IsClipboardFormatAvailable");
    calls.last_error = [] { return last_error(); };
    calls.clear_last_error = [] { clear_last_error(); };
    return calls;
}

std::filesystem::path known_windows_screenshots(const KnownFolderCalls& calls) {
    static constexpr const char* UNAVAILABLE = "Screenshot known-folder metadata is unavailable.";
    const std::int32_t initialised = calls.co_initialize(nullptr, COINIT_APARTMENTTHREADED_FLAG);
    // 0 is a fresh initialisation and 1 a repeated one on this thread; each needs its own release.
    // The changed-mode code means the thread already runs in another mode: the runtime is usable,
    // but this call added nothing to undo.
    if (initialised != 0 && initialised != 1 && initialised != RPC_E_CHANGED_MODE_CODE) {
        throw TelemetryUnavailable(UNAVAILABLE);
    }
    // Only an initialisation made (or counted) here is undone here.
    const bool release = initialised == 0 || initialised == 1;
    char16_t* text = nullptr;
    // Captures `text` by reference, so it sees the pointer stored later by the folder query. The
    // memory is freed before the runtime is released.
    const AtExit cleanup([&] {
        if (text != nullptr) calls.co_task_mem_free(text);
        if (release) calls.co_uninitialize();
    });
    if (calls.folder_path(&SCREENSHOTS_FOLDER_ID, KF_FLAG_DONT_VERIFY_FLAG, nullptr, &text) != 0 || text == nullptr) {
        throw TelemetryUnavailable(UNAVAILABLE);
    }
    std::size_t length = 0;
    while (length <= MAX_KNOWN_FOLDER_PATH && text[length] != 0) ++length;
    // A scan that finds no terminator stops at 32769, one past the limit, and is refused here;
    // exactly 32768 units still pass.
    if (length == 0 || length > MAX_KNOWN_FOLDER_PATH) throw TelemetryUnavailable(UNAVAILABLE);
    return path_from_utf8(utf16_to_utf8(std::u16string_view(text, length)));
}

std::filesystem::path known_windows_screenshots() {
    const WindowsLibrary shell32("shell32");
    const WindowsLibrary ole32("ole32");
    KnownFolderCalls calls;
    calls.co_initialize = ole32.bind<std::int32_t(void*, std::uint32_t)>("CoInitializeEx");
    calls.co_uninitialize = ole32.bind<void()>("CoUninitialize");
    calls.co_task_mem_free = ole32.bind<void(void*)>("CoTaskMemFree");
    calls.folder_path =
        shell32.bind<std::int32_t(const Guid*, std::uint32_t, void*, char16_t**)>("SHGetKnownFolderPath");
    return known_windows_screenshots(calls);
}

// Splits the path into an anchor (`prefix`) and its components (`joined`): "C:/Users//me/./x"
// gives "C:\" and "Users\me\x".
std::string normalize_windows_path(std::string_view input) {
    std::string text(input);
    std::replace(text.begin(), text.end(), '/', '\\');
    std::string prefix;
    std::size_t pos = 0;
    // Three or more leading separators are no share; they fall through to the last branch and
    // become a single one.
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\' && (text.size() == 2 || text[2] != '\\')) {
        // \\server\share: the share belongs to the anchor.
        prefix = "\\\\";
        pos = 2;
        for (int part = 0; part < 2 && pos < text.size(); ++part) {
            const std::size_t end = std::min(text.find('\\', pos), text.size());
            prefix.append(text, pos, end - pos);
            pos = end;
            if (part == 0 && pos < text.size()) {
                prefix += '\\';
                ++pos;
            }
        }
        // For "\\srv\share\a" the prefix ends as "\\srv\share\"; without anything after the share
        // it gets no trailing separator.
        if (pos < text.size()) prefix += '\\';
    } else if (text.size() >= 2 && text[1] == ':') {
        prefix = text.substr(0, 2);
        pos = 2;
        // Keeps "C:dir", relative to the drive's current folder, distinct from "C:\dir".
        if (pos < text.size() && text[pos] == '\\') prefix += '\\';
    } else if (!text.empty() && text[0] == '\\') {
        prefix = "\\";
    }
    std::string joined;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find('\\', pos), text.size());
        const std::string_view part(text.data() + pos, end - pos);
        // The separator left at `pos` after an anchor yields an empty part here, so it is not
        // written twice.
        if (!part.empty() && part != ".") {
            if (!joined.empty()) joined += '\\';
            joined.append(part);
        }
        pos = end + 1;
    }
    if (prefix.empty() && joined.empty()) return ".";
    return prefix + joined;
}

std::vector<std::filesystem::path> windows_screenshot_directories(const std::optional<std::filesystem::path>& known,
                                                                  const std::filesystem::path& home) {
    std::vector<std::string> candidates;
    if (known) candidates.push_back(utf8_from_path(*known));
    candidates.push_back(utf8_from_path(home) + "\\Pictures\\Screenshots");
    std::vector<std::filesystem::path> folders;
    std::vector<std::string> seen;
    for (const std::string& candidate : candidates) {
        const std::string normal = normalize_windows_path(candidate);
        // Only the comparison uses the folded text; the returned folder keeps the spelling of the
        // first candidate.
        std::string folded = casefold(normal);
        if (std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
        seen.push_back(std::move(folded));
        folders.push_back(path_from_utf8(normal));
    }
    return folders;
}

}  // namespace detail

}  // namespace corvane
