// Sends a console control event to every running process of a given
// executable name, as the console itself delivers one: a thread started in
// that process at kernelbase's CtrlRoutine with the event as its argument.
// Wine's GenerateConsoleCtrlEvent sends only Ctrl+C, and nothing there closes
// a console window, so the Windows checks reach Ctrl+Break and the close
// event this way.
//
// usage: console_event.exe break|close NAME.exe
// Exit status 0 when at least one process was sent the event, 1 otherwise.
#include <windows.h>

#include <tlhelp32.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    DWORD event;
    if (std::wcscmp(argv[1], L"break") == 0) {
        event = CTRL_BREAK_EVENT;
    } else if (std::wcscmp(argv[1], L"close") == 0) {
        event = CTRL_CLOSE_EVENT;
    } else {
        return 2;
    }
    // System libraries sit at the same address in every process of a session.
    const auto dispatcher = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    if (dispatcher == nullptr) return 1;

    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 1;
    int sent = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, argv[2]) != 0) continue;
        HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                         PROCESS_VM_WRITE | PROCESS_VM_READ,
                                     FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        HANDLE thread = CreateRemoteThread(process, nullptr, 0, dispatcher,
                                           reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
        if (thread != nullptr) {
            ++sent;
            CloseHandle(thread);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return sent > 0 ? 0 : 1;
}
