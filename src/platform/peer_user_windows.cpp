#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <iphlpapi.h>

#include <cstddef>
#include <string>

#include "platform/library.h"
#include "platform/peer_user.h"
#include "platform/win32.h"

namespace corvane::platform::peer_user_detail {

// process_from_tcp_table reads the rows by these offsets.
static_assert(sizeof(MIB_TCPROW_OWNER_PID) == 24 && offsetof(MIB_TCPTABLE_OWNER_PID, table) == 4);
static_assert(offsetof(MIB_TCPROW_OWNER_PID, dwState) == 0 && offsetof(MIB_TCPROW_OWNER_PID, dwLocalAddr) == 4 &&
              offsetof(MIB_TCPROW_OWNER_PID, dwLocalPort) == 8 && offsetof(MIB_TCPROW_OWNER_PID, dwRemoteAddr) == 12 &&
              offsetof(MIB_TCPROW_OWNER_PID, dwRemotePort) == 16 && offsetof(MIB_TCPROW_OWNER_PID, dwOwningPid) == 20);
static_assert(sizeof(MIB_TCP6ROW_OWNER_PID) == 56 && offsetof(MIB_TCP6TABLE_OWNER_PID, table) == 4);
static_assert(offsetof(MIB_TCP6ROW_OWNER_PID, ucLocalAddr) == 0 && offsetof(MIB_TCP6ROW_OWNER_PID, dwLocalPort) == 20 &&
              offsetof(MIB_TCP6ROW_OWNER_PID, ucRemoteAddr) == 24 &&
              offsetof(MIB_TCP6ROW_OWNER_PID, dwRemotePort) == 44 && offsetof(MIB_TCP6ROW_OWNER_PID, dwState) == 48 &&
              offsetof(MIB_TCP6ROW_OWNER_PID, dwOwningPid) == 52);
static_assert(MIB_TCP_STATE_TIME_WAIT == 11);

std::optional<Ends> connection_ends(std::intptr_t accepted_socket) {
    const auto socket = static_cast<SOCKET>(accepted_socket);
    sockaddr_in server{};
    sockaddr_in client{};
    int server_size = sizeof server;
    int client_size = sizeof client;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&server), &server_size) != 0 ||
        ::getpeername(socket, reinterpret_cast<sockaddr*>(&client), &client_size) != 0 ||
        server.sin_family != AF_INET || client.sin_family != AF_INET)
        return std::nullopt;
    return Ends{client.sin_addr.s_addr, ntohs(client.sin_port), server.sin_addr.s_addr, ntohs(server.sin_port)};
}

// Windows has neither socket diagnostics nor /proc.
SockDiagAnswer user_from_sock_diag(const Ends&) { return {}; }
std::optional<UserId> user_from_proc(const Ends&) { return std::nullopt; }

namespace {

using win32::Handle;

// The user of a process's token, as its SID's text.
std::optional<UserId> token_user(HANDLE process) {
    Handle token;
    if (!OpenProcessToken(process, TOKEN_QUERY, token.out())) return std::nullopt;
    // TOKEN_USER and the SID it points into, which follows it in the buffer.
    alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return std::nullopt;
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer)->User.Sid;
    if (!IsValidSid(sid)) return std::nullopt;
    return UserId::from_sid(std::string_view(static_cast<const char*>(sid), GetLengthSid(sid)));
}

using GetExtendedTcpTableFunction = DWORD(WINAPI*)(PVOID, PDWORD, BOOL, ULONG, TCP_TABLE_CLASS, ULONG);

// iphlpapi is loaded on first use, like the other system libraries the
// program only reads from: without it the owner is unknown.
GetExtendedTcpTableFunction tcp_table_function() {
    static const auto library = SharedLibrary::open("iphlpapi.dll");
    static const auto function =
        library ? reinterpret_cast<GetExtendedTcpTableFunction>(library->symbol("GetExtendedTcpTable")) : nullptr;
    return function;
}

// The whole table of one family; empty when it cannot be read. Connections
// come and go between the size query and the read, so it is tried again
// with the size the system then asks for.
std::string tcp_table(ULONG family) {
    const auto get = tcp_table_function();
    if (get == nullptr) return {};
    std::string buffer;
    DWORD size = 16384;
    for (int attempt = 0; attempt < 4; ++attempt) {
        buffer.resize(size + 4096);
        size = static_cast<DWORD>(buffer.size());
        const DWORD error = get(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
        if (error == NO_ERROR) {
            buffer.resize(size);
            return buffer;
        }
        if (error != ERROR_INSUFFICIENT_BUFFER) break;
    }
    return {};
}

}  // namespace

std::optional<UserId> own_account() { return token_user(GetCurrentProcess()); }

std::optional<UserId> process_user(std::uint32_t pid) {
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (process.get() == nullptr) {
        // Without debugging rights a process may open only its own user's
        // processes, so a refusal names a client of another user; letting
        // it in as "unknown" would void the check where it matters.
        if (GetLastError() == ERROR_ACCESS_DENIED) return UserId::withheld();
        return std::nullopt;
    }
    return token_user(process.get());
}

// The client's end names its process; that process's token names its user.
// A process that has gone, or whose token cannot be read, has an owner this
// process cannot name.
std::optional<UserId> user_from_tcp_tables(const Ends& ends) {
    std::optional<std::uint32_t> process = process_from_tcp_table(tcp_table(AF_INET), ends, false);
    if (!process) process = process_from_tcp_table(tcp_table(AF_INET6), ends, true);
    if (!process) return std::nullopt;
    return process_user(*process);
}

}  // namespace corvane::platform::peer_user_detail
