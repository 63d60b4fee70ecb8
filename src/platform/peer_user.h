// Which local user is at the other end of a loopback TCP connection. Linux
// tells through socket diagnostics over netlink, else the uid column of
// /proc/net/tcp and tcp6; Windows through the TCP table's owning process and
// that process's token. Elsewhere the owner is unknown.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::platform {

// A user as the system names it: a uid on Linux and macOS, a security
// identifier on Windows (its "S-1-5-21-..." text). Two ids are the same user
// exactly when their texts are equal.
class UserId {
public:
    // A uid converts implicitly: on POSIX systems a user is its number.
    UserId(std::uint32_t uid) : text_(std::to_string(uid)) {}  // NOLINT(google-explicit-constructor)
    // The text form of a binary SID (revision, sub-authority count, 48-bit
    // authority in big-endian, then 32-bit little-endian sub-authorities);
    // nullopt when the bytes are not one.
    static std::optional<UserId> from_sid(std::string_view bytes);
    // A user the system will not name to this process: the owner of a
    // process it is not allowed to look at, which on Windows is another
    // user's. It equals no id of a real user.
    static UserId withheld() { return UserId(std::string("?")); }

    const std::string& text() const noexcept { return text_; }
    friend bool operator==(const UserId&, const UserId&) = default;

private:
    explicit UserId(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

std::ostream& operator<<(std::ostream& out, const UserId& user);

// The user ids that count as this process's own: the effective and the real
// user and, when the process runs as root, the invoking user that sudo
// (SUDO_UID) or pkexec (PKEXEC_UID) names.
std::vector<UserId> own_user_ids();
// The same from given values, so the rule can be checked without being root.
// A variable that is not a plain decimal user id is ignored.
std::vector<UserId> own_user_ids(UserId effective, UserId real, std::optional<std::string_view> sudo_uid,
                                 std::optional<std::string_view> pkexec_uid);

// The user that owns the client socket of the accepted IPv4 TCP connection
// `socket`; nullopt when the system cannot tell (another platform, no socket
// diagnostics, the client has already gone, or its process is not one the
// system lets this one look at).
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

// The user of this process's own account where the system names users by
// account rather than by uid (Windows: the token's user); nullopt elsewhere.
std::optional<UserId> own_account();
// The user of process `pid`'s token (Windows); UserId::withheld() when the
// system refuses to open the process, nullopt when it has gone or its token
// cannot be read, and on other systems.
std::optional<UserId> process_user(std::uint32_t pid);

// The process that owns the client's socket, from a table as Windows'
// GetExtendedTcpTable writes it with TCP_TABLE_OWNER_PID_ALL (a 32-bit
// count, then rows of MIB_TCPROW_OWNER_PID, or MIB_TCP6ROW_OWNER_PID with
// IPv4-mapped addresses when `ipv6`; little-endian). A row in TIME_WAIT, or
// one naming process 0, has no owner: nullopt, as for no matching row.
std::optional<std::uint32_t> process_from_tcp_table(std::string_view table, const Ends& ends, bool ipv6);
// The owner of the client's socket through the system's TCP tables and the
// owning process's token (Windows); the SID of that token's user.
std::optional<UserId> user_from_tcp_tables(const Ends& ends);

}  // namespace peer_user_detail

}  // namespace corvane::platform
