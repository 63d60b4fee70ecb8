// The desktop window on Windows: Microsoft Edge as a program of its own, in
// app mode (a window with the page and no browser frame) on a profile made
// for the window and removed after it.
//
// Edge ships with Windows 10 and 11, so it is there where the WebView2
// runtime might not be, and a separate process needs no COM hosting here.
// The profile of its own makes each window a fresh Edge that lives exactly
// as long as the window (an Edge already running on the user's profile is
// not asked to open it), and keeps no cookies or web storage past the run.
// Each Edge runs in a job object that ends all of its processes when the
// window is destroyed or this process ends.
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "platform/win32.h"

namespace corvane::desktop {

namespace fs = std::filesystem;

namespace {

constexpr const char* INSTALL_HINT = "install it from https://www.microsoft.com/edge";

using platform::win32::Handle;

std::optional<fs::path> existing_file(const std::wstring& path) {
    if (path.empty()) return std::nullopt;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    return fs::path(path);
}

std::wstring environment(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (size == 0) return {};
        if (size < value.size()) {
            value.resize(size);
            return value;
        }
        value.resize(size);
    }
}

// The default value of an App Paths key, where installers register the
// program a name starts.
std::wstring app_path(HKEY root, DWORD view) {
    static constexpr const wchar_t* KEY = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
    DWORD size = 0;
    // REG_EXPAND_SZ values come back expanded, as REG_SZ.
    const DWORD flags = RRF_RT_REG_SZ | view;
    if (RegGetValueW(root, KEY, nullptr, flags, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0) return {};
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(root, KEY, nullptr, flags, nullptr, value.data(), &size) != ERROR_SUCCESS) return {};
    value.resize(wcsnlen(value.c_str(), value.size()));
    // Some installers write the path in quotes.
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
    return value;
}

// msedge.exe where the user's registration, the machine's (either registry
// view) or the usual install folders (per machine, then per user) have it.
std::optional<fs::path> find_edge() {
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        for (const DWORD view : {DWORD{RRF_SUBKEY_WOW6464KEY}, DWORD{RRF_SUBKEY_WOW6432KEY}})
            if (auto found = existing_file(app_path(root, view))) return found;
    const fs::path in_folder = fs::path(L"Microsoft") / L"Edge" / L"Application" / L"msedge.exe";
    for (const wchar_t* folder : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
        const std::wstring base = environment(folder);
        if (base.empty()) continue;
        if (auto found = existing_file((fs::path(base) / in_folder).wstring())) return found;
    }
    return std::nullopt;
}

// A new, empty folder for one window's profile, in the user's temporary folder.
fs::path new_profile_folder() {
    std::wstring temp(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (length == 0 || length >= temp.size()) throw std::system_error(platform::win32::last_error(), "GetTempPath");
    temp.resize(length);
    for (unsigned attempt = 0;; ++attempt) {
        const fs::path folder = fs::path(temp) / (L"corvane-window-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                                  std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt));
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100)
            throw std::system_error(platform::win32::last_error(), "CreateDirectory");
    }
}

// Edge's files stay locked for a moment after its processes have gone.
void remove_profile(const fs::path& folder) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::error_code error;
        fs::remove_all(folder, error);
        if (!error && !fs::exists(folder, error)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

struct Window {
    WindowOptions options;
    Handle job;
    Handle process;  // while Edge runs
    fs::path profile;
};

struct Windows {
    std::optional<fs::path> edge;
    std::map<WindowId, Window> open;  // ordered by id, which is creation order
    WindowId next_id = 1;
    bool running = false;
};

Windows state;

void start(Window& window) {
    window.profile = new_profile_folder();
    const std::vector<std::string> args = {
        platform::win32::narrow(state.edge->wstring()),
        "--app=" + window.options.url,
        "--user-data-dir=" + platform::win32::narrow(window.profile.wstring()),
        "--window-size=" + std::to_string(window.options.width) + "," + std::to_string(window.options.height),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-sync",
    };
    Handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job.valid() ||
        !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        const std::error_code error = platform::win32::last_error();
        remove_profile(window.profile);
        throw std::system_error(error, "CreateJobObject");
    }
    std::wstring line = platform::win32::command_line(args);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Suspended until it is in the job, so none of its helpers escapes it.
    if (!CreateProcessW(state.edge->c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                        &startup, &process)) {
        const std::error_code error = platform::win32::last_error();
        remove_profile(window.profile);
        throw std::system_error(error, platform::win32::narrow(state.edge->wstring()));
    }
    Handle thread(process.hThread);
    window.process = Handle(process.hProcess);
    if (!AssignProcessToJobObject(job.get(), process.hProcess)) {
        const std::error_code error = platform::win32::last_error();
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        window.process.reset();
        remove_profile(window.profile);
        throw std::system_error(error, "AssignProcessToJobObject");
    }
    ResumeThread(thread.get());
    window.job = std::move(job);
}

// Ends what is left of a window's Edge and removes its profile.
void finish(Window& window) {
    if (window.job.valid()) TerminateJobObject(window.job.get(), 0);
    if (window.process.valid()) WaitForSingleObject(window.process.get(), 10000);
    window.process.reset();
    window.job.reset();
    if (!window.profile.empty()) remove_profile(window.profile);
    window.profile.clear();
}

void destroy_all() {
    while (!state.open.empty()) destroy_window(state.open.begin()->first);
}

// Connects the waker's socket to an event the loop can wait on with the
// processes, and back to plain use afterwards.
class WakeEvent {
public:
    explicit WakeEvent(const platform::Waker* waker) : waker_(waker) {
        if (waker_ == nullptr) return;
        event_ = Handle(WSACreateEvent());
        if (!event_.valid() || WSAEventSelect(socket(), event_.get(), FD_READ) != 0)
            throw std::system_error(platform::win32::errno_code(WSAGetLastError()), "WSAEventSelect");
    }
    // The socket stays non-blocking, as the waker keeps it anyway.
    ~WakeEvent() {
        if (event_.valid()) WSAEventSelect(socket(), nullptr, 0);
    }
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;
    HANDLE event() const { return event_.get(); }
    void reset() const {
        WSANETWORKEVENTS events{};
        WSAEnumNetworkEvents(socket(), event_.get(), &events);
    }

private:
    SOCKET socket() const { return static_cast<SOCKET>(waker_->native_handle()); }
    const platform::Waker* waker_;
    Handle event_;
};

}  // namespace

Availability available() {
    static const Availability result = [] {
        state.edge = find_edge();
        if (!state.edge)
            return Availability{false, std::string("Microsoft Edge, which was not found on this computer: ") +
                                           INSTALL_HINT + "."};
        return Availability{true, ""};
    }();
    return result;
}

WindowId create_window(const WindowOptions& options) {
    if (!available().available) throw std::logic_error("The desktop window is not available");
    const WindowId id = state.next_id++;
    Window& window = state.open.emplace(id, Window{options, Handle(), Handle(), {}}).first->second;
    if (state.running) {
        try {
            start(window);
        } catch (...) {
            state.open.erase(id);
            throw;
        }
    }
    return id;
}

// Edge has no switch for a smallest window size; the page lays itself out
// for narrow windows instead.
void run(const RunOptions& options) {
    if (!available().available) throw std::logic_error("The desktop window is not available");
    if (state.running) throw std::logic_error("The desktop event loop is already running");
    if (state.open.empty()) return;
    // Private mode is the only mode: every window's profile is its own and
    // goes with it.
    state.running = true;
    struct Stop {
        ~Stop() {
            state.running = false;
            destroy_all();
        }
    } stop;
    for (auto& [id, window] : state.open)
        if (!window.process.valid()) start(window);
    const WakeEvent wake(options.on_wake ? options.waker : nullptr);
    while (!state.open.empty()) {
        std::vector<HANDLE> waits;
        std::vector<WindowId> ids;
        for (auto& [id, window] : state.open) {
            waits.push_back(window.process.get());
            ids.push_back(id);
        }
        if (wake.event() != nullptr) waits.push_back(wake.event());
        // MAXIMUM_WAIT_OBJECTS (64) is far beyond the windows a run opens.
        const DWORD which = WaitForMultipleObjects(static_cast<DWORD>(std::min<std::size_t>(waits.size(), 64)),
                                                   waits.data(), FALSE, INFINITE);
        if (which == WAIT_FAILED) throw std::system_error(platform::win32::last_error(), "WaitForMultipleObjects");
        const std::size_t index = which - WAIT_OBJECT_0;
        if (index < ids.size()) {
            destroy_window(ids[index]);  // the user closed it
        } else if (index == ids.size()) {
            wake.reset();
            options.on_wake();
        }
    }
}

std::vector<WindowId> windows() {
    std::vector<WindowId> ids;
    ids.reserve(state.open.size());
    for (const auto& entry : state.open) ids.push_back(entry.first);
    return ids;
}

void destroy_window(WindowId id) {
    const auto found = state.open.find(id);
    if (found == state.open.end()) return;
    Window window = std::move(found->second);
    state.open.erase(found);
    finish(window);
}

}  // namespace corvane::desktop
