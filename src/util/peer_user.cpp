/*
 * Finds the user who owns the client end of an accepted TCP connection on the same machine, and
 * lists the user ids that count as the process's own. The lookup takes both ends from the accepted
 * socket, asks the kernel over netlink, and scans the /proc tables only when netlink gave no
 * usable answer. In between, addresses stay in network byte order and ports in host order, and
 * both lookups rely on that. An empty result means no owner could be told, which is not the same
 * as user 0. Outside Linux the lookup always comes back empty.
 */
#include "util/peer_user.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#endif

namespace corvane {

namespace {

std::optional<UserId> parse_user_id(std::string_view text, int base = 10) {
    UserId value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, base);
    // The whole text must be the number: "1000x" stops before the x and is refused, as are empty
    // text and values too large for UserId.
    if (text.empty() || error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The view points into the process environment, so it must be used before the variable changes. A
// variable set to nothing gives an empty view, which parse_user_id refuses.
std::optional<std::string_view> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

std::vector<UserId> own_user_ids(UserId effective, UserId real, std::optional<std::string_view> sudo_uid,
                                 std::optional<std::string_view> pkexec_uid) {
    std::vector<UserId> ids = {effective};
    if (real != effective) ids.push_back(real);
    // The two variables count only for a process running as root, where they name the user who
    // started it: effective 0, real 0 and SUDO_UID "1000" give {0, 1000}.
    if (effective == 0) {
        for (const auto& variable : {sudo_uid, pkexec_uid}) {
            const auto id = variable ? parse_user_id(*variable) : std::nullopt;
            // Unparsable values are skipped without an error, and an id already listed is not
            // added twice.
            if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
        }
    }
    return ids;
}

std::vector<UserId> own_user_ids() {
    return own_user_ids(static_cast<UserId>(::geteuid()), static_cast<UserId>(::getuid()), environment("SUDO_UID"),
                        environment("PKEXEC_UID"));
}

namespace peer_user_detail {

namespace {

// The kernel's TCP states as the tables and socket diagnostics number them.
constexpr std::string_view TIME_WAIT_STATE = "06";
// The tables print the state in hexadecimal, so "0C" is the same state as the 12 below.
constexpr std::string_view NEW_SYN_RECV_STATE = "0C";
constexpr unsigned TCP_STATE_TIME_WAIT = 6;
constexpr unsigned TCP_STATE_NEW_SYN_RECV = 12;

// Setting bit 0x20 folds letter case and leaves digits and the colon alone, which is enough for
// hexadecimal text. The size test must come first, as std::equal reads as many characters of `b`
// as `a` has.
bool iequal(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// An address and port as the tables write them: each 32-bit word of the
// address as it lies in memory, in hexadecimal, then the port.
std::string table_endpoint(std::uint32_t address, std::uint16_t port, bool ipv6) {
    // The longest form takes 32 digits, a colon, 4 digits and the terminator, 38 in all.
    char text[48];
    if (ipv6) {
        // The IPv4-mapped form ::ffff:a.b.c.d.
        const unsigned char prefix_bytes[4] = {0x00, 0x00, 0xff, 0xff};
        // Filled byte by byte so that it prints as it lies in memory, like the address: FFFF0000
        // on a little-endian machine.
        std::uint32_t mapped_prefix = 0;
        std::memcpy(&mapped_prefix, prefix_bytes, sizeof mapped_prefix);
        std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", 0u, 0u, static_cast<unsigned>(mapped_prefix),
                      static_cast<unsigned>(address), static_cast<unsigned>(port));
    } else {
        std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(address), static_cast<unsigned>(port));
    }
    return text;
}

}  // namespace

std::optional<UserId> user_from_proc_table(std::string_view table, const Ends& ends, bool ipv6) {
    // The client is the local end here. The accepted socket may stand in the same table with the
    // ends swapped, and matching that line would give the server's user instead.
    const std::string local = table_endpoint(ends.client_address, ends.client_port, ipv6);
    const std::string remote = table_endpoint(ends.server_address, ends.server_port, ipv6);
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        // A last line without a line break leaves the table empty, which ends the loop.
        table = end == std::string_view::npos ? std::string_view{} : table.substr(end + 1);
        // "sl local rem st tx:rx tr:when retrnsmt uid ...": the uid is the eighth field.
        std::string_view fields[8];
        std::size_t count = 0;
        while (count < 8) {
            const std::size_t start = line.find_first_not_of(" \t");
            if (start == std::string_view::npos) break;
            line.remove_prefix(start);
            const std::size_t stop = std::min(line.find_first_of(" \t"), line.size());
            fields[count++] = line.substr(0, stop);
            line.remove_prefix(stop);
        }
        // Short lines and the heading drop out here, as neither can match both endpoints.
        if (count < 8 || !iequal(fields[1], local) || !iequal(fields[2], remote)) continue;
        // TIME_WAIT and half-open entries have no owner; their uid column reads 0.
        if (fields[3] == TIME_WAIT_STATE || fields[3] == NEW_SYN_RECV_STATE) return std::nullopt;
        // Unlike the addresses and the state, the uid column is decimal.
        return parse_user_id(fields[7]);
    }
    return std::nullopt;
}

#if defined(__linux__)

// Succeeds only for an IPv4 socket: for another family the calls may fill the structures only in
// part, and the family test then refuses them.
std::optional<Ends> connection_ends(int accepted_fd) {
    sockaddr_in server{};
    sockaddr_in client{};
    socklen_t server_size = sizeof server;
    socklen_t client_size = sizeof client;
    if (::getsockname(accepted_fd, reinterpret_cast<sockaddr*>(&server), &server_size) != 0 ||
        ::getpeername(accepted_fd, reinterpret_cast<sockaddr*>(&client), &client_size) != 0 ||
        server.sin_family != AF_INET || client.sin_family != AF_INET)
        return std::nullopt;
    return Ends{client.sin_addr.s_addr, ntohs(client.sin_port), server.sin_addr.s_addr, ntohs(server.sin_port)};
}

namespace {

// Keeps apart a socket found without an owner, an error reply from the kernel and a query that
// failed; user_from_sock_diag handles each differently.
enum class Answer { owner, no_owner, no_socket, no_answer };

struct Reply {
    // With this default, every `return {}` in sock_diag_query means that the query gave no usable
    // answer.
    Answer answer = Answer::no_answer;
    UserId user = 0;
};

// One exact-match query: the kernel looks up the socket whose own address is
// `from` and whose peer is `to`, in IPv4 or (with mapped addresses) IPv6.
Reply sock_diag_query(int netlink, std::uint32_t from_address, std::uint16_t from_port, std::uint32_t to_address,
                      std::uint16_t to_port, int family) {
    // The request must directly follow the netlink header in one message; the braces zero the
    // fields not set below.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    // Numbering by family keeps a late reply to the IPv4 query from being taken for the IPv6 one
    // sent on the same socket.
    message.header.nlmsg_seq = static_cast<std::uint32_t>(family);
    inet_diag_req_v2& request = message.request;
    request.sdiag_family = static_cast<std::uint8_t>(family);
    request.sdiag_protocol = IPPROTO_TCP;
    request.idiag_states = ~0u;  // an exact lookup does not filter by state
    request.id.idiag_sport = htons(from_port);
    request.id.idiag_dport = htons(to_port);
    if (family == AF_INET) {
        request.id.idiag_src[0] = from_address;
        request.id.idiag_dst[0] = to_address;
    } else {
        // The third word of the IPv4-mapped form ::ffff:a.b.c.d; the first two stay zero.
        request.id.idiag_src[2] = htonl(0x0000ffffu);
        request.id.idiag_src[3] = from_address;
        request.id.idiag_dst[2] = htonl(0x0000ffffu);
        request.id.idiag_dst[3] = to_address;
    }
    // The socket's cookie is unknown, and this value tells the kernel not to compare it.
    request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof message))
        return {};
    // The kernel answers while it handles the request; the wait only guards
    // against a system that never does.
    pollfd ready{netlink, POLLIN, 0};
    // Waits at most 100 ms; a timeout and a poll error both count as no answer.
    if (::poll(&ready, 1, 100) <= 0) return {};
    alignas(nlmsghdr) char reply[8192];
    const ssize_t size = ::recv(netlink, reply, sizeof reply, MSG_DONTWAIT);
    if (size <= 0) return {};
    int left = static_cast<int>(size);
    for (const auto* header = reinterpret_cast<const nlmsghdr*>(reply); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
        if (header->nlmsg_seq != message.header.nlmsg_seq) continue;
        // Any error code lands here, not just "not found", which is why the caller checks further
        // before believing that the socket is absent.
        if (header->nlmsg_type == NLMSG_ERROR) return {Answer::no_socket};
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return {};
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        // The reply carries ports in network order. One about other ports is discarded rather than
        // read as this connection's owner.
        if (ntohs(found->id.idiag_sport) != from_port || ntohs(found->id.idiag_dport) != to_port) return {};
        // A connection in TIME_WAIT or a half-open request has no owner (the kernel reports 0).
        if (found->idiag_state == TCP_STATE_TIME_WAIT || found->idiag_state == TCP_STATE_NEW_SYN_RECV)
            return {Answer::no_owner};
        return {Answer::owner, found->idiag_uid};
    }
    return {};
}

}  // namespace

SockDiagAnswer user_from_sock_diag(const Ends& ends) {
    const int netlink = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (netlink < 0) return {};
    SockDiagAnswer result;
    Reply reply = sock_diag_query(netlink, ends.client_address, ends.client_port, ends.server_address,
                                  ends.server_port, AF_INET);
    // A client using an IPv6 socket for an IPv4 address is found only under the mapped form, so an
    // absent socket is asked for once more.
    if (reply.answer == Answer::no_socket)
        reply = sock_diag_query(netlink, ends.client_address, ends.client_port, ends.server_address,
                                ends.server_port, AF_INET6);
    if (reply.answer == Answer::owner) {
        result = {true, reply.user};
    } else if (reply.answer == Answer::no_owner) {
        // Available but without a user: peer_user_id then stops here and does not read the tables.
        result.available = true;
    } else if (reply.answer == Answer::no_socket) {
        // A kernel without the TCP part of socket diagnostics finds no socket
        // either; finding the server's own end tells the two apart.
        result.available = sock_diag_query(netlink, ends.server_address, ends.server_port, ends.client_address,
                                           ends.client_port, AF_INET)
                               .answer == Answer::owner;
    }
    ::close(netlink);
    return result;
}

std::optional<UserId> user_from_proc(const Ends& ends) {
    // The tables list every socket of the system; read them a piece at a time.
    constexpr std::size_t MAX_TABLE_BYTES = 64u << 20;
    for (const bool ipv6 : {false, true}) {
        const int fd = ::open(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp", O_RDONLY | O_CLOEXEC);
        // A table that cannot be opened, such as the IPv6 one on a system without IPv6, is passed
        // over.
        if (fd < 0) continue;
        std::string pending;
        char chunk[65536];
        std::size_t total = 0;
        std::optional<UserId> user;
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            // The cap is tested after a read, so slightly more than 64 MiB may be fetched before
            // the scan gives up.
            if (n <= 0 || total > MAX_TABLE_BYTES) break;
            total += static_cast<std::size_t>(n);
            pending.append(chunk, static_cast<std::size_t>(n));
            // Only whole lines are parsed. A line split between two reads stays in `pending` until
            // its rest arrives.
            const std::size_t complete = pending.rfind('\n');
            if (complete == std::string::npos) continue;
            user = user_from_proc_table(std::string_view(pending).substr(0, complete + 1), ends, ipv6);
            if (user) break;
            pending.erase(0, complete + 1);
        }
        // The text may end without a line break; that last line is still waiting here.
        if (!user && !pending.empty()) user = user_from_proc_table(pending, ends, ipv6);
        ::close(fd);
        if (user) return user;
    }
    return std::nullopt;
}

#else

// Having no ends to offer makes peer_user_id return before either lookup below is called.
std::optional<Ends> connection_ends(int) { return std::nullopt; }
SockDiagAnswer user_from_sock_diag(const Ends&) { return {}; }
std::optional<UserId> user_from_proc(const Ends&) { return std::nullopt; }

#endif

}  // namespace peer_user_detail

std::optional<UserId> peer_user_id(int fd) {
    using namespace peer_user_detail;
    const auto ends = connection_ends(fd);
    if (!ends) return std::nullopt;
    const SockDiagAnswer answer = user_from_sock_diag(*ends);
    // An available answer is final even when it holds no user; only an unavailable one leads to
    // the slower table scan.
    if (answer.available) return answer.user;
    return user_from_proc(*ends);
}

}  // namespace corvane
