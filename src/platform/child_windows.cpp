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

// A job object that ends every process in it when its last handle closes.
Handle kill_on_close_job() {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.valid()) fail("CreateJobObject");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        fail("SetInformationJobObject");
    return job;
}

// The child's standard handles: input from NUL, output into a pipe, error
// into a pipe of its own when it is captured, else into NUL.
struct ChildStreams {
    bool capture_error;
    Pipe out;
    Pipe err;
    Handle input;
    Handle error_null;

    explicit ChildStreams(bool capture) : capture_error(capture) {
        out.open();
        input = open_null(GENERIC_READ);
        if (capture_error) {
            err.open();
        } else {
            error_null = open_null(GENERIC_WRITE);
        }
    }

    HANDLE error_handle() const { return capture_error ? err.write_end.get() : error_null.get(); }
};

// An initialised process-thread attribute list with room for one attribute.
class AttributeList {
public:
    AttributeList() {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        if (!InitializeProcThreadAttributeList(get(), 1, 0, &size)) fail("InitializeProcThreadAttributeList");
    }
    ~AttributeList() { DeleteProcThreadAttributeList(get()); }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()); }

private:
    std::vector<unsigned char> buffer_;
};

// Only the three standard handles pass to the child, so a child started by
// another thread at the same moment never holds this one's pipes open. The
// list refers to the handles' array, which lives as long as it does.
struct InheritOnly {
    HANDLE handles[3];
    AttributeList list;

    explicit InheritOnly(const ChildStreams& streams)
        : handles{streams.input.get(), streams.out.write_end.get(), streams.error_handle()} {
        if (!UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles,
                                       nullptr, nullptr))
            fail("UpdateProcThreadAttribute");
    }
    InheritOnly(const InheritOnly&) = delete;
    InheritOnly& operator=(const InheritOnly&) = delete;
};

struct StartedProcess {
    Handle process;
    Handle thread;
};

// Starts the child suspended until it is in `job`, so nothing it starts
// escapes; without a console window of its own.
StartedProcess start_in_job(const std::vector<std::string>& args, const ChildStreams& streams,
                            InheritOnly& inherit, const Handle& job) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = streams.input.get();
    startup.StartupInfo.hStdOutput = streams.out.write_end.get();
    startup.StartupInfo.hStdError = streams.error_handle();
    startup.lpAttributeList = inherit.list.get();

    std::wstring line = win32::command_line(args);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &startup.StartupInfo, &process))
        fail(args[0]);
    StartedProcess started{Handle(process.hProcess), Handle(process.hThread)};
    if (!AssignProcessToJobObject(job.get(), process.hProcess)) {
        const std::error_code error = win32::last_error();
        TerminateProcess(process.hProcess, 1);
        throw std::system_error(error, "AssignProcessToJobObject");
    }
    ResumeThread(process.hThread);
    return started;
}

// A started child, ended through its job.
struct JobChild {
    const Handle& job;
    HANDLE process;

    void kill() const {
        TerminateJobObject(job.get(), 1);
        WaitForSingleObject(process, INFINITE);
    }
    int exit_status() const {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        return static_cast<int>(code);
    }
};

// Reads both streams until both have ended (a helper of the child may keep
// them open after it exits), within the deadline. False when the output
// passed its limit: it is cut there and the child is killed.
bool read_streams(ChildStreams& streams, const JobChild& child, const std::vector<std::string>& args,
                  const ChildOptions& options, Clock::time_point deadline, ChildResult& result) {
    Handle& out = streams.out.read_end;
    Handle& err = streams.err.read_end;
    std::size_t output_dropped = 0;
    std::size_t error_dropped = 0;
    auto pause = std::chrono::milliseconds(1);
    while (out.valid() || err.valid()) {
        bool got_some = false;
        if (out.valid()) {
            drain(out, result.output, options.output_limit + 1, output_dropped, got_some);
            if (result.output.size() > options.output_limit || output_dropped > 0) {
                result.output.resize(options.output_limit);
                child.kill();
                return false;
            }
        }
        if (err.valid()) drain(err, result.error, options.error_limit, error_dropped, got_some);
        if (!out.valid() && !err.valid()) break;
        const auto now = Clock::now();
        if (now >= deadline) {
            child.kill();
            throw ChildTimeout(args[0]);
        }
        if (got_some) pause = std::chrono::milliseconds(1);
        const auto step = std::min<Clock::duration>(pause, deadline - now);
        const auto step_ms = static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(step).count());
        // The child's exit ends the step early; its last output is then read.
        WaitForSingleObject(child.process, step_ms);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    return true;
}

void await_exit(const JobChild& child, const std::vector<std::string>& args, Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (WaitForSingleObject(child.process, static_cast<DWORD>(std::max<long long>(left, 0))) != WAIT_OBJECT_0) {
        child.kill();
        throw ChildTimeout(args[0]);
    }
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

    const Handle job = kill_on_close_job();
    ChildStreams streams(options.capture_error);
    InheritOnly inherit(streams);
    const StartedProcess started = start_in_job(args, streams, inherit, job);
    streams.out.write_end.reset();
    streams.err.write_end.reset();

    const JobChild child{job, started.process.get()};
    ChildResult result;
    if (!read_streams(streams, child, args, options, deadline, result)) {
        result.output_overflow = true;
        result.status = child.exit_status();
        return result;
    }
    await_exit(child, args, deadline);
    result.status = child.exit_status();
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
