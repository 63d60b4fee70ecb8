#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/peer_user.h"

namespace corvane::platform::peer_user_detail {

std::optional<Ends> connection_ends(std::intptr_t accepted_socket) {
    const int accepted_fd = static_cast<int>(accepted_socket);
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

constexpr unsigned TCP_STATE_TIME_WAIT = 6;
constexpr unsigned TCP_STATE_NEW_SYN_RECV = 12;

enum class Answer { owner, no_owner, no_socket, no_answer };

struct Reply {
    Answer answer = Answer::no_answer;
    UserId user = 0;
};

// One exact-match query: the kernel looks up the socket whose own address is
// `from` and whose peer is `to`, in IPv4 or (with mapped addresses) IPv6.
Reply sock_diag_query(int netlink, std::uint32_t from_address, std::uint16_t from_port, std::uint32_t to_address,
                      std::uint16_t to_port, int family) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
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
        request.id.idiag_src[2] = htonl(0x0000ffffu);
        request.id.idiag_src[3] = from_address;
        request.id.idiag_dst[2] = htonl(0x0000ffffu);
        request.id.idiag_dst[3] = to_address;
    }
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
    if (::poll(&ready, 1, 100) <= 0) return {};
    alignas(nlmsghdr) char reply[8192];
    const ssize_t size = ::recv(netlink, reply, sizeof reply, MSG_DONTWAIT);
    if (size <= 0) return {};
    int left = static_cast<int>(size);
    for (const auto* header = reinterpret_cast<const nlmsghdr*>(reply); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
        if (header->nlmsg_seq != message.header.nlmsg_seq) continue;
        if (header->nlmsg_type == NLMSG_ERROR) return {Answer::no_socket};
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return {};
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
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
    if (reply.answer == Answer::no_socket)
        reply = sock_diag_query(netlink, ends.client_address, ends.client_port, ends.server_address,
                                ends.server_port, AF_INET6);
    if (reply.answer == Answer::owner) {
        result = {true, reply.user};
    } else if (reply.answer == Answer::no_owner) {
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
        if (fd < 0) continue;
        std::string pending;
        char chunk[65536];
        std::size_t total = 0;
        std::optional<UserId> user;
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || total > MAX_TABLE_BYTES) break;
            total += static_cast<std::size_t>(n);
            pending.append(chunk, static_cast<std::size_t>(n));
            const std::size_t complete = pending.rfind('\n');
            if (complete == std::string::npos) continue;
            user = user_from_proc_table(std::string_view(pending).substr(0, complete + 1), ends, ipv6);
            if (user) break;
            pending.erase(0, complete + 1);
        }
        if (!user && !pending.empty()) user = user_from_proc_table(pending, ends, ipv6);
        ::close(fd);
        if (user) return user;
    }
    return std::nullopt;
}

// Linux names users by uid (own_user_ids) and its sockets' owners through
// socket diagnostics and /proc; it has no tables of owning processes.
std::optional<UserId> own_account() { return std::nullopt; }
std::optional<UserId> process_user(std::uint32_t) { return std::nullopt; }
std::optional<UserId> user_from_tcp_tables(const Ends&) { return std::nullopt; }

}  // namespace corvane::platform::peer_user_detail
