// The owner of the client end of a loopback connection, as the kernel tells
// it, and which user ids count as this process's own.
#include "platform/peer_user.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "support/loopback.h"

namespace corvane::platform {
namespace {

using peer_user_detail::Ends;

// The ids come out as effective, real, sudo, pkexec, each value once. In these cases the two
// variables add an id only when the effective user is 0.
TEST(PeerUserTest, OwnUserIds) {
    struct Case {
        std::string name;
        UserId effective;
        UserId real;
        std::optional<std::string_view> sudo;
        std::optional<std::string_view> pkexec;
        // Compared as a vector, so the order counts too.
        std::vector<UserId> expected;
    };
    // A variable must be a plain decimal number that fits 32 bits: 4294967295 is taken, while
    // 4294967296, a sign, a blank on either side or an empty text adds nothing and leaves the
    // other ids as they are.
    const std::vector<Case> cases = {
        {"plain user", 1000, 1000, std::nullopt, std::nullopt, {1000}},
        {"a user's sudo variable does not count", 1000, 1000, "0", "0", {1000}},
        {"real and effective differ", 0, 1000, std::nullopt, std::nullopt, {0, 1000}},
        {"root through sudo", 0, 0, "1000", std::nullopt, {0, 1000}},
        {"root through pkexec", 0, 0, std::nullopt, "1001", {0, 1001}},
        {"both name the same user", 0, 0, "1000", "1000", {0, 1000}},
        {"both, different users", 0, 0, "1000", "1001", {0, 1000, 1001}},
        {"not a number", 0, 0, "abc", "", {0}},
        {"sign, blank or overflow", 0, 0, "-1", "4294967296", {0}},
        {"blank around the number", 0, 0, " 1000", "1000 ", {0}},
        {"largest id", 0, 0, "4294967295", std::nullopt, {0, 4294967295u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(own_user_ids(c.effective, c.real, c.sudo, c.pkexec), c.expected);
    }
}

// Client 127.0.0.1:50646 (0xC5D6) connected to the server on 127.0.0.1:46971 (0xB77B).
Ends sample_ends() {
    // Addresses are in network byte order, ports in host order.
    return Ends{htonl(INADDR_LOOPBACK), 50646, htonl(INADDR_LOOPBACK), 46971};
}

// The parser gets the table as text, so states and damaged lines that are hard to bring about with
// real sockets can be checked too.
TEST(PeerUserTest, ProcTablesNameTheClientSocketsOwner) {
    const std::string header =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    // Builds one table line from the four columns that matter here; the uid is the eighth field,
    // counting the "7:" in front.
    const auto line = [](const std::string& local, const std::string& remote, const std::string& state,
                         const std::string& uid) {
        return "   7: " + local + " " + remote + " " + state + " 00000000:00000000 00:00000000 00000000  " + uid +
               "        0 44786 1 0000000000000000 20 4 30 10 -1\n";
    };
    // The kernel prints the address as a 32-bit number in host order: the bytes 7F 00 00 01 read
    // on a little-endian machine give 0100007F. The port is printed as its plain value, 50646 as
    // C5D6.
    const std::string client = "0100007F:C5D6";
    const std::string server = "0100007F:B77B";
    const std::string mapped_client = "0000000000000000FFFF00000100007F:C5D6";
    const std::string mapped_server = "0000000000000000FFFF00000100007F:B77B";
    struct Case {
        std::string name;
        std::string table;
        // Tells the parser which address form to look for; the same IPv4 line matches with false
        // and not with true.
        bool ipv6;
        std::optional<UserId> expected;
    };
    // A line counts only when its local end is the client and its remote end the server. In "both
    // ends" the server's line with uid 0 comes first and must be passed over to reach 65534. The
    // TIME_WAIT and half-open lines also carry uid 0, which must not be taken for root.
    const std::vector<Case> cases = {
        {"the client's line", header + line(server, "00000000:0000", "0A", "0") + line(client, server, "01", "1000"),
         false, 1000},
        // The server's own end of the same connection is not the client's.
        {"only the server's end", header + line(server, client, "01", "0"), false, std::nullopt},
        {"both ends", header + line(server, client, "01", "0") + line(client, server, "01", "65534"), false, 65534},
        {"lower-case digits", header + line("0100007f:c5d6", "0100007f:b77b", "01", "42"), false, 42},
        {"another port", header + line("0100007F:C5D7", server, "01", "1000"), false, std::nullopt},
        {"TIME_WAIT has no owner", header + line(client, server, "06", "0"), false, std::nullopt},
        {"half-open has no owner", header + line(client, server, "0C", "0"), false, std::nullopt},
        {"mapped IPv6 client", header + line(mapped_client, mapped_server, "01", "1000"), true, 1000},
        {"IPv4 form in the IPv6 table", header + line(client, server, "01", "1000"), true, std::nullopt},
        {"cut short", header + "   7: " + client + " " + server + " 01 00000000:00000000", false, std::nullopt},
        {"last line without line feed",
         header + line(client, server, "01", "1000").substr(0, line(client, server, "01", "1000").size() - 1), false,
         1000},
        {"uid not a number", header + line(client, server, "01", "x"), false, std::nullopt},
        {"empty", "", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peer_user_detail::user_from_proc_table(c.table, sample_ends(), c.ipv6), c.expected);
    }
}

// A listening socket and one accepted connection to it, the client's socket
// made by `owner` (this process's user when empty).
struct LoopbackPair {
    // Port 0 in the zeroed address lets the kernel choose a free port, and getsockname then writes
    // the chosen one back for the client to use.
    explicit LoopbackPair(std::optional<uid_t> owner = std::nullopt) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen");
        client.emplace(ntohs(address.sin_port), owner);
        // accept4 blocks until a connection is waiting, so the client is made first; the listen
        // backlog holds its connection until this call.
        accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) throw std::runtime_error("cannot accept");
    }
    ~LoopbackPair() {
        ::close(accepted);
        ::close(listener);
    }
    // A copy would close the same descriptors a second time.
    LoopbackPair(const LoopbackPair&) = delete;
    LoopbackPair& operator=(const LoopbackPair&) = delete;

    int listener = -1;
    int accepted = -1;
    // Optional so that a test can close the client's end while the other two sockets stay open.
    std::optional<test::RawClient> client;
};

TEST(PeerUserTest, LiveConnectionsNameTheirOwner) {
    struct Case {
        std::string name;
        std::optional<uid_t> owner;
        UserId expected;
    };
    std::vector<Case> cases = {{"this process's user", std::nullopt, static_cast<UserId>(::geteuid())}};
    // Root can make a socket that another user owns.
    if (::geteuid() == 0) cases.push_back({"another user", 65534, 65534});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPair pair(c.owner);
        const auto ends = peer_user_detail::connection_ends(pair.accepted);
        ASSERT_TRUE(ends);
        sockaddr_in client_address{};
        socklen_t size = sizeof client_address;
        // The client's own view of its address is the reference for what connection_ends read from
        // the accepted side.
        ASSERT_EQ(::getsockname(pair.client->fd(), reinterpret_cast<sockaddr*>(&client_address), &size), 0);
        EXPECT_EQ(ends->client_port, ntohs(client_address.sin_port));
        EXPECT_EQ(ends->client_address, htonl(INADDR_LOOPBACK));
        // Each source on its own, and the two together.
        const auto diagnostics = peer_user_detail::user_from_sock_diag(*ends);
        // Checked apart from the user: it tells a query that worked but found no owner from one
        // that could not be made.
        EXPECT_TRUE(diagnostics.available);
        EXPECT_EQ(diagnostics.user, c.expected);
        EXPECT_EQ(peer_user_detail::user_from_proc(*ends), c.expected);
        EXPECT_EQ(peer_user_id(pair.accepted), c.expected);
    }
    // The skip stands after the loop, so the own-user case has already been checked when it is
    // reported.
    if (::geteuid() != 0) GTEST_SKIP() << "another user's socket needs root; only the own user was checked";
}

TEST(PeerUserTest, UnknownWhenTheClientIsGoneOrNoConnection) {
    LoopbackPair pair;
    // The ends are read while the connection is up, because the lookups below still need them
    // after it is gone.
    const auto ends = peer_user_detail::connection_ends(pair.accepted);
    ASSERT_TRUE(ends);
    // The client closes first: its end waits in TIME_WAIT, which has no owner.
    pair.client.reset();
    char byte = 0;
    // A result of 0 means the client's close has arrived. Waiting for it before shutting down this
    // side makes sure the client closed first, which is what puts TIME_WAIT on its end.
    ASSERT_EQ(::recv(pair.accepted, &byte, 1, 0), 0);
    ::shutdown(pair.accepted, SHUT_RDWR);
    // The closing handshake may take a moment, so the query is repeated. A query that could not be
    // made does not count as "no owner".
    EXPECT_TRUE(test::eventually([&] {
        const auto diagnostics = peer_user_detail::user_from_sock_diag(*ends);
        return diagnostics.available && !diagnostics.user;
    }));
    EXPECT_EQ(peer_user_detail::user_from_proc(*ends), std::nullopt);
    EXPECT_EQ(peer_user_id(pair.accepted), std::nullopt);
    // Not a connected IPv4 socket.
    EXPECT_EQ(peer_user_id(pair.listener), std::nullopt);
    // An invalid descriptor gives the same empty answer, not an exception.
    EXPECT_EQ(peer_user_id(-1), std::nullopt);
}

}  // namespace
}  // namespace corvane::platform
