// Abuse of the loopback server, bounded and on loopback only: many idle
// connections, a slow client, a flood of bad Host headers, oversized and
// deeply nested bodies. Throughout, a well-behaved client keeps getting the
// state view, and afterwards the server's threads are gone again.
#include "server.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include "support/loopback.h"
#include "support/paths.h"
#include "util/json_text.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::FakeCore;
using test::RawClient;
using test::ServingServer;

// Asks for the state view on one persistent connection every 20 ms until
// stopped, counting answers and failures.
class WellBehavedClient {
public:
    explicit WellBehavedClient(const ServingServer& server)
        : request_(server.get("/api/state")), port_(server.server.server_port()),
          thread_([this] { run(); }) {}
    ~WellBehavedClient() { stop(); }

    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    int answers() const { return answers_; }
    int failures() const { return failures_; }
    std::chrono::milliseconds slowest() const { return std::chrono::milliseconds(slowest_ms_.load()); }

private:
    void run() {
        std::optional<RawClient> client;
        while (running_) {
            try {
                if (!client) client.emplace(port_);
                const auto start = std::chrono::steady_clock::now();
                const bool sent = client->send(request_);
                const auto response = sent ? client->read_response(false, 3s) : std::nullopt;
                const auto took =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                slowest_ms_ = std::max<long>(slowest_ms_, took.count());
                if (response && response->status == 200) {
                    ++answers_;
                } else {
                    ++failures_;
                    client.reset();
                }
            } catch (const std::exception&) {
                ++failures_;
                client.reset();
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    std::string request_;
    std::uint16_t port_;
    std::atomic<bool> running_{true};
    std::atomic<int> answers_{0};
    std::atomic<int> failures_{0};
    std::atomic<long> slowest_ms_{0};
    std::thread thread_;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Client payloads in memory of their own, so that the server's memory use is
// all that the process's resident size shows once they are gone.
class MappedText {
public:
    MappedText(std::size_t size, char fill) : size_(size) {
        data_ = static_cast<char*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (data_ == MAP_FAILED) throw std::runtime_error("mmap failed");
        std::memset(data_, fill, size);
    }
    ~MappedText() { ::munmap(data_, size_); }
    MappedText(const MappedText&) = delete;
    MappedText& operator=(const MappedText&) = delete;
    char* data() { return data_; }
    std::string_view view() const { return {data_, size_}; }

private:
    char* data_;
    std::size_t size_;
};

class ServerAbuseTest : public ::testing::Test {
protected:
    ServerAbuseTest() : core(read_json(R"({"revision": 0, "mode": "demo"})")) {}

    ServerOptions options() const {
        ServerOptions o;
        o.web_dir = web.path();
        return o;
    }

    // Threads of the process with the server serving and no connection open.
    void expect_threads_back(std::size_t idle, const ServingServer& server) {
        EXPECT_TRUE(test::eventually([&] { return test::thread_count() == idle; }, 5s))
            << test::thread_count() << " threads, " << idle << " when idle";
        EXPECT_TRUE(test::eventually([&] { return server.server.connection_count() == 0; }, 5s));
    }

    test::TempDir web;
    FakeCore core;
};

TEST_F(ServerAbuseTest, TwoHundredIdleConnections) {
    ServingServer server(core, options());
    const std::size_t idle = test::thread_count();
    WellBehavedClient good(server);
    {
        std::vector<RawClient> idle_clients;
        for (int i = 0; i < 200; ++i) idle_clients.emplace_back(server.server.server_port());
        EXPECT_TRUE(test::eventually([&] { return server.server.connection_count() == 201; }));
        // One thread per connection, and the server still answers.
        const int before = good.answers();
        EXPECT_TRUE(test::eventually([&] { return good.answers() >= before + 5; }));
        EXPECT_EQ(test::thread_count(), idle + 1 + 201);
    }
    good.stop();
    EXPECT_EQ(good.failures(), 0);
    EXPECT_LT(good.slowest(), 1s);
    expect_threads_back(idle, server);
}

TEST_F(ServerAbuseTest, SlowHeaderIsCutOffAfterThirtySeconds) {
    // The real default time-out.
    ServingServer server(core, options());
    const std::size_t idle = test::thread_count();
    WellBehavedClient good(server);
    RawClient slow(server.server.server_port());
    const std::string request = server.get("/api/state");
    const auto start = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    bool cut = false;
    while (!cut && std::chrono::steady_clock::now() - start < 40s) {
        if (sent < request.size() && !slow.send(request.substr(sent, 1))) break;
        ++sent;
        cut = slow.closed_within(1s);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(cut);
    EXPECT_GE(elapsed, 29s);
    EXPECT_LE(elapsed, 32s);
    EXPECT_LT(sent, request.size());  // cut off before the head was complete
    good.stop();
    EXPECT_EQ(good.failures(), 0);
    EXPECT_GT(good.answers(), 300);
    expect_threads_back(idle, server);
}

TEST_F(ServerAbuseTest, ThousandRequestsWithBadHostHeaders) {
    ServingServer server(core, options());
    const std::size_t idle = test::thread_count();
    WellBehavedClient good(server);
    const std::string port = std::to_string(server.server.server_port());
    const std::vector<std::string> hosts = {"localhost:" + port, "127.0.0.1", "evil.example", "[::1]:" + port,
                                            "127.0.0.1:" + port + ".evil.example"};
    int forbidden = 0;
    // Half on ten persistent connections, pipelined; half on connections of their own.
    for (int c = 0; c < 10; ++c) {
        RawClient client(server.server.server_port());
        std::string batch;
        for (int i = 0; i < 50; ++i)
            batch += "GET /api/state HTTP/1.1\r\nHost: " + hosts[i % hosts.size()] + "\r\nCookie: " +
                     server.cookie() + "\r\n\r\n";
        ASSERT_TRUE(client.send(batch));
        for (int i = 0; i < 50; ++i) {
            const auto response = client.read_response();
            ASSERT_TRUE(response);
            forbidden += response->status == 403 && response->body.find(HOST_MESSAGE) != std::string::npos;
        }
    }
    for (int i = 0; i < 500; ++i) {
        RawClient client(server.server.server_port());
        ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: " + hosts[i % hosts.size()] + "\r\n\r\n"));
        const auto response = client.read_response();
        ASSERT_TRUE(response);
        forbidden += response->status == 403;
    }
    EXPECT_EQ(forbidden, 1000);
    good.stop();
    EXPECT_EQ(good.failures(), 0);
    EXPECT_GT(good.answers(), 0);
    expect_threads_back(idle, server);
}

TEST_F(ServerAbuseTest, OversizedAndDeeplyNestedBodies) {
    ServingServer server(core, options());
    const std::size_t idle = test::thread_count();
    WellBehavedClient good(server);
    const long rss_before = test::resident_kib();
    const std::string head = "POST /api/import HTTP/1.1\r\nHost: " + server.host() + "\r\nCookie: " +
                             server.cookie() + "\r\nContent-Type: application/json\r\nContent-Length: ";
    {
        // 16 MiB + 1, body sent anyway: refused unread, then the connection ends;
        // the client still gets the answer rather than a reset.
        RawClient client(server.server.server_port());
        ASSERT_TRUE(client.send(head + "16777217\r\n\r\n"));
        MappedText body(16777217, '[');
        std::thread sender([&] { client.send(body.view()); });
        const auto response = client.read_response();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 413);
        EXPECT_EQ(response->header("Connection"), "close");
        EXPECT_TRUE(client.closed_within(5s));
        sender.join();
    }
    // Exactly 16 MiB of nested brackets, three times: read, refused by the
    // reader, and the connection stays usable.
    for (int round = 0; round < 3; ++round) {
        RawClient client(server.server.server_port());
        MappedText body(16777216, ']');
        std::memset(body.data(), '[', body.view().size() / 2);
        ASSERT_TRUE(client.send(head + std::to_string(body.view().size()) + "\r\n\r\n"));
        ASSERT_TRUE(client.send(body.view()));
        const auto response = client.read_response(false, 10s);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 400);
        EXPECT_EQ(response->body, "{\"error\": \"Invalid JSON: nesting deeper than 512 levels\"}");
        ASSERT_TRUE(client.send(server.get("/api/state")));
        const auto after = client.read_response();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->status, 200);
    }
    EXPECT_TRUE(core.received().empty());
    // The bodies' memory is handed back, not kept for the next one (the
    // sanitizers' allocators keep freed memory, so only without them).
    if (!SANITIZED) {
        EXPECT_LT(test::resident_kib(), rss_before + 4096);
    }
    good.stop();
    EXPECT_EQ(good.failures(), 0);
    EXPECT_GT(good.answers(), 0);
    expect_threads_back(idle, server);
}

TEST_F(ServerAbuseTest, ConnectionsBeyondTheLimitWaitForAFreeSlot) {
    ServerOptions limited = options();
    limited.max_connections = 3;
    ServingServer server(core, limited);
    std::vector<RawClient> holders;
    for (int i = 0; i < 3; ++i) holders.emplace_back(server.server.server_port());
    EXPECT_TRUE(test::eventually([&] { return server.server.connection_count() == 3; }));
    // Queued by the system, not served, while the slots are taken.
    RawClient waiting(server.server.server_port());
    ASSERT_TRUE(waiting.send(server.get("/api/state")));
    EXPECT_FALSE(waiting.read_response(false, 500ms));
    holders.pop_back();
    const auto response = waiting.read_response(false, 5s);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}

}  // namespace
}  // namespace corvane
