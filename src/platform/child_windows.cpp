#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/child.h"
#include "platform/win32.h"

namespace corvane::platform {

namespace {

using Clock = std::chrono::steady_clock;

using win32::Handle;

[[noreturn]] void fail(const std::string& what) { throw std::system_error(win32::last_error(), what); }

// A pipe whose write end the child inherits and whose read end stays here.
struct Pipe {
    Handle read_end;
    Handle write_end;
    void open() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(read_end.out(), write_end.out(), &inherit, 0)) fail("CreatePipe");
        SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
    }
};

Handle open_null(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle null(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    if (!null.valid()) fail("NUL");
    return null;
}

// Reads what a pipe holds now without blocking: false once it has ended.
bool drain(Handle& pipe, std::string& into, std::size_t keep, std::size_t& dropped, bool& got_some) {
    char buffer[65536];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &available, nullptr)) {
            pipe.reset();
            return false;
        }
        if (available == 0) return true;
        DWORD n = 0;
        if (!ReadFile(pipe.get(), buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr) || n == 0) {
            pipe.reset();
            return false;
        }
        got_some = true;
        const std::size_t room = keep > into.size() ? keep - into.size() : 0;
        into.append(buffer, std::min<std::size_t>(n, room));
        dropped += n - std::min<std::size_t>(n, room);
    }
}

Clock::time_point deadline_after(double seconds) {
    if (!(seconds > 0)) return Clock::now();
    const double capped = std::min(seconds, 86400.0);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}

}  // namespace

// The child runs in a job object that is killed when it closes: whatever way
// this function is left (an exit, a time-out, an overflow, an exception),
// the child and every process it started end with it. Anonymous pipes cannot
// be waited on, so both are looked at in short steps that grow while they
// stay quiet; the child's exit ends a step at once.
ChildResult run_child(const std::vector<std::string>& args, const ChildOptions& options) {
    if (args.empty()) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "run_child");
    const Clock::time_point deadline = deadline_after(options.timeout_seconds);

    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.valid()) fail("CreateJobObject");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        fail("SetInformationJobObject");

    Pipe out;
    Pipe err;
    out.open();
    const Handle input = open_null(GENERIC_READ);
    Handle error_null;
    if (options.capture_error) {
        err.open();
    } else {
        error_null = open_null(GENERIC_WRITE);
    }
    HANDLE error_handle = options.capture_error ? err.write_end.get() : error_null.get();

    // Only these three handles pass to the child, so a child started by
    // another thread at the same moment never holds this one's pipes open.
    HANDLE inherited[3] = {input.get(), out.write_end.get(), error_handle};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attribute_buffer(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_buffer.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) fail("InitializeProcThreadAttributeList");
    struct AttributeListGuard {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~AttributeListGuard() { DeleteProcThreadAttributeList(list); }
    } attribute_guard{attributes};
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr))
        fail("UpdateProcThreadAttribute");

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = out.write_end.get();
    startup.StartupInfo.hStdError = error_handle;
    startup.lpAttributeList = attributes;

    std::wstring line = win32::command_line(args);
    PROCESS_INFORMATION process{};
    // Suspended until it is in the job, so nothing it starts escapes; without
    // a console window of its own.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &startup.StartupInfo, &process))
        fail(args[0]);
    const Handle process_handle(process.hProcess);
    const Handle thread_handle(process.hThread);
    if (!AssignProcessToJobObject(job.get(), process.hProcess)) {
        const std::error_code error = win32::last_error();
        TerminateProcess(process.hProcess, 1);
        throw std::system_error(error, "AssignProcessToJobObject");
    }
    ResumeThread(process.hThread);
    out.write_end.reset();
    err.write_end.reset();

    auto kill = [&] {
        TerminateJobObject(job.get(), 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    };
    auto exit_status = [&] {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return static_cast<int>(code);
    };

    ChildResult result;
    std::size_t output_dropped = 0;
    std::size_t error_dropped = 0;
    auto pause = std::chrono::milliseconds(1);
    // Both streams are read until both have ended (a helper of the child may
    // keep them open after it exits), within the deadline.
    while (out.read_end.valid() || err.read_end.valid()) {
        bool got_some = false;
        if (out.read_end.valid()) {
            drain(out.read_end, result.output, options.output_limit + 1, output_dropped, got_some);
            if (result.output.size() > options.output_limit || output_dropped > 0) {
                result.output.resize(options.output_limit);
                result.output_overflow = true;
                kill();
                result.status = exit_status();
                return result;
            }
        }
        if (err.read_end.valid()) drain(err.read_end, result.error, options.error_limit, error_dropped, got_some);
        if (!out.read_end.valid() && !err.read_end.valid()) break;
        const auto now = Clock::now();
        if (now >= deadline) {
            kill();
            throw ChildTimeout(args[0]);
        }
        if (got_some) pause = std::chrono::milliseconds(1);
        const auto step = std::min<Clock::duration>(pause, deadline - now);
        const auto step_ms = static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(step).count());
        // The child's exit ends the step early; its last output is then read.
        WaitForSingleObject(process.hProcess, step_ms);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }

    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(std::max<long long>(left, 0))) != WAIT_OBJECT_0) {
        kill();
        throw ChildTimeout(args[0]);
    }
    result.status = exit_status();
    return result;  // closing the job ends whatever the child left running
}

// ShellExecuteEx hands the address to the user's default browser; the
// browser is a program of its own, outside this console's Ctrl+C.
long open_in_browser(const std::string& address) {
    const std::wstring target = win32::widen(address);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return 0;
    long id = 0;
    if (info.hProcess != nullptr) {
        id = static_cast<long>(GetProcessId(info.hProcess));
        CloseHandle(info.hProcess);
    }
    return id;
}

// Nothing to collect: a Windows process leaves no zombie behind.
void reap_if_ended(long) noexcept {}

}  // namespace corvane::platform
