// Which local user is at the other end of a loopback TCP connection. Only
// Linux tells (socket diagnostics over netlink, else the uid column of
// /proc/net/tcp and tcp6); elsewhere the owner is unknown.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::platform {

using UserId = std::uint32_t;

// The user ids that count as this process's own: the effective and the real
// user and, when the process runs as root, the invoking user that sudo
// (SUDO_UID) or pkexec (PKEXEC_UID) names.
std::vector<UserId> own_user_ids();
// The same from given values, so the rule can be checked without being root.
// A variable that is not a plain decimal user id is ignored.
std::vector<UserId> own_user_ids(UserId effective, UserId real, std::optional<std::string_view> sudo_uid,
                                 std::optional<std::string_view> pkexec_uid);

// The user id that owns the client socket of the accepted IPv4 TCP connection
// `fd`; nullopt when the system cannot tell (another platform, no socket
// diagnostics, or the client has already gone).
std::optional<UserId> peer_user_id(std::intptr_t socket);

// The pieces of peer_user_id, for tests and benchmarks.
namespace peer_user_detail {

// Both ends of a connection as seen from the client: its own address and port
// and the server's, addresses in network byte order, ports in host order.
struct Ends {
    std::uint32_t client_address = 0;
    std::uint16_t client_port = 0;
    std::uint32_t server_address = 0;
    std::uint16_t server_port = 0;
};

std::optional<Ends> connection_ends(std::intptr_t accepted_socket);

// What socket diagnostics tell of the client's socket: its owner; or, when
// they work (they find the server's end) but the client's end has no owner
// (closed, or in TIME_WAIT), no user; or that they are not available.
struct SockDiagAnswer {
    bool available = false;
    std::optional<UserId> user;
};
// Exact-match queries for the client's socket (IPv4, then IPv6 with mapped
// addresses) and, when neither finds it, for the server's end.
SockDiagAnswer user_from_sock_diag(const Ends& ends);
// The uid column of the line of a /proc/net/tcp or tcp6 table whose local
// address is the client's and whose remote address is the server's.
std::optional<UserId> user_from_proc_table(std::string_view table, const Ends& ends, bool ipv6);
// Reads /proc/net/tcp, then /proc/net/tcp6. Much slower than socket
// diagnostics (the kernel walks every socket of the system), so only used
// where those are not available.
std::optional<UserId> user_from_proc(const Ends& ends);

}  // namespace peer_user_detail

}  // namespace corvane::platform
