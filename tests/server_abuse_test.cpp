// Abuse of the loopback server, bounded and on loopback only: many idle
// connections, a slow client, a flood of bad Host headers, oversized and
// deeply nested bodies. Throughout, a well-behaved client keeps getting the
// state view, and afterwards the server's threads are gone again.
#include "server.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <fstream>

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

// An import request of exactly `size` bytes: {"encoding": "json", "content": "aaa..."}.
class ImportBody : public MappedText {
public:
    explicit ImportBody(std::size_t size) : MappedText(size, 'a') {
        constexpr std::string_view prefix = R"({"encoding": "json", "content": ")";
        std::memcpy(data(), prefix.data(), prefix.size());
        std::memcpy(data() + size - 2, "\"}", 2);
    }
};

// A core whose imports wait at a gate that the test opens, which counts how
// many are inside at once, and which keeps nothing of what it is given.
class GatedCore : public FakeCore {
public:
    explicit GatedCore(bool open) : open_(open) {}

    Json import_data(const Json& body) override {
        const auto content = get_text(body, "content");
        std::unique_lock lock(mutex_);
        most_inside_ = std::max(most_inside_, ++inside_);
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        // A while inside without the lock, so that imports let in together meet here.
        lock.unlock();
        std::this_thread::sleep_for(20ms);
        lock.lock();
        --inside_;
        if (content && content->size() == MAX_REQUEST_BODY_BYTES - 35) ++imports_;
        return read_json(R"({"imported": true})");
    }

    bool wait_inside(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return inside_ == count; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int most_inside() {
        std::lock_guard lock(mutex_);
        return most_inside_;
    }
    // Imports whose whole 16 MiB body arrived.
    int imports() {
        std::lock_guard lock(mutex_);
        return imports_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_;
    int inside_ = 0;
    int most_inside_ = 0;
    int imports_ = 0;
};

class ServerAbuseTest : public ::testing::Test {
protected:
    ServerAbuseTest() : core(read_json(R"({"revision": 0, "mode": "demo"})")) {
        std::ofstream(web.path() / "index.html") << "<!doctype html><title>t</title>";
    }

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
    // The real default time-out, for a connection whose first request passed
    // the guards (a stranger's first head has the shorter limit).
    ServingServer server(core, options());
    const std::size_t idle = test::thread_count();
    WellBehavedClient good(server);
    RawClient slow(server.server.server_port());
    const std::string request = server.get("/api/state");
    ASSERT_TRUE(slow.send(request));
    ASSERT_TRUE(slow.read_response());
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

TEST_F(ServerAbuseTest, RequestsWithBadHostHeadersAreRefusedAndTheirConnectionsEnd) {
    ServingServer server(core, options());
    const std::size_t idle = test::thread_count();
    WellBehavedClient good(server);
    const std::string port = std::to_string(server.server.server_port());
    const std::vector<std::string> hosts = {"localhost:" + port, "127.0.0.1", "evil.example", "[::1]:" + port,
                                            "127.0.0.1:" + port + ".evil.example"};
    int forbidden = 0;
    // Ten connections that pipeline fifty refused requests each: one answer, then the end.
    for (int c = 0; c < 10; ++c) {
        RawClient client(server.server.server_port());
        std::string batch;
        for (int i = 0; i < 50; ++i)
            batch += "GET /api/state HTTP/1.1\r\nHost: " + hosts[(c + i) % hosts.size()] + "\r\nCookie: " +
                     server.cookie() + "\r\n\r\n";
        ASSERT_TRUE(client.send(batch));
        const auto response = client.read_response();
        ASSERT_TRUE(response);
        forbidden += response->status == 403 && response->body.find(HOST_MESSAGE) != std::string::npos;
        EXPECT_FALSE(client.read_response(false, 3s));
        EXPECT_TRUE(client.closed_within(1s));
    }
    // Five hundred on connections of their own.
    for (int i = 0; i < 500; ++i) {
        RawClient client(server.server.server_port());
        ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: " + hosts[i % hosts.size()] + "\r\n\r\n"));
        const auto response = client.read_response();
        ASSERT_TRUE(response);
        forbidden += response->status == 403;
        EXPECT_TRUE(client.closed_within(3s));
    }
    EXPECT_EQ(forbidden, 510);
    good.stop();
    EXPECT_EQ(good.failures(), 0);
    EXPECT_GT(good.answers(), 0);
    expect_threads_back(idle, server);
}

// Whether the server has ended the connection (without waiting).
bool ended(const RawClient& client) {
    char byte = 0;
    return ::recv(client.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

TEST_F(ServerAbuseTest, HeldConnectionsOfStrangersNeverKeepTheDashboardOut) {
    const int held = static_cast<int>(MAX_CONNECTIONS);
    ASSERT_TRUE(test::allow_descriptors(4 * MAX_CONNECTIONS + 256));
    ServerOptions patient = options();
    // Only displacement ends the strangers' connections here, and the page's
    // connection stays however slowly the test runs.
    patient.first_request_timeout = 300s;
    patient.io_timeout = 300s;
    ServingServer server(core, patient);
    const std::size_t idle = test::thread_count();
    const auto port = server.server.server_port();
    const std::string evil = "GET / HTTP/1.1\r\nHost: evil\r\n\r\n";

    // A page that was open before keeps its connection throughout.
    std::optional<RawClient> page(port);
    ASSERT_TRUE(page->send(server.get("/api/state")));
    ASSERT_TRUE(page->read_response());
    {
        // Refused requests end their connections, so they hold no place.
        std::vector<RawClient> refused;
        for (int i = 0; i < held; ++i) {
            refused.emplace_back(port);
            ASSERT_TRUE(refused.back().send(evil));
        }
        for (RawClient& client : refused) {
            const auto response = client.read_response();
            ASSERT_TRUE(response);
            EXPECT_EQ(response->status, 403);
            EXPECT_TRUE(client.closed_within(3s));
        }
    }
    EXPECT_TRUE(test::eventually([&] { return server.server.connection_count() == 1; }, 60s));

    // What a stranger can still do: hold connections that say nothing or never
    // finish their head, and open them again when they end. Enough to fill
    // every place, and more: the oldest stranger makes way for each newcomer.
    std::vector<RawClient> strangers;
    const auto hold = [&](std::size_t i) {
        RawClient client(port);
        if (i % 2 == 1) {
            EXPECT_TRUE(client.send("GET / HTTP/1.1\r\nHost: evil\r\n"));
        }
        if (i < strangers.size()) {
            strangers[i] = std::move(client);
        } else {
            strangers.push_back(std::move(client));
        }
    };
    for (int i = 0; i < held; ++i) hold(strangers.size());
    // (Generous limits for what comes at once: 512 new threads on a busy
    // machine under a sanitizer take a while.)
    EXPECT_TRUE(test::eventually([&] { return server.server.connection_count() == MAX_CONNECTIONS; }, 60s));

    // Held while idle, they cost nothing: no thread wakes for them.
    // (Once the threads of the connections that ended are gone, since a
    // thread's figures join the process's when it exits, and the new ones have
    // settled: on a busy machine a new thread may take a while to first run.)
    EXPECT_TRUE(test::eventually([&] { return test::thread_count() == idle + MAX_CONNECTIONS; }, 60s));
    for (int i = 0; i < 25; ++i) {
        const test::ProcessUsage start = test::process_usage();
        std::this_thread::sleep_for(200ms);
        if (test::process_usage().switches - start.switches <= 2) break;
    }
    const test::ProcessUsage before = test::process_usage();
    std::this_thread::sleep_for(1s);
    const test::ProcessUsage after = test::process_usage();
    EXPECT_LT(after.cpu - before.cpu, 50ms);
    EXPECT_LT(after.switches - before.switches, 25);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The dashboard's page and its state view, each on a new connection, within a second.
        std::string cookie;
        for (const bool api : {false, true}) {
            RawClient client(port);
            const auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(client.send(api ? server.get("/api/state") : "GET / HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n"));
            const auto response = client.read_response(false, 1s);
            ASSERT_TRUE(response);
            EXPECT_EQ(response->status, 200);
            EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
            if (!api) cookie = response->header("Set-Cookie").value_or("");
        }
        EXPECT_NE(cookie.find(server.server.token()), std::string::npos);
        // The strangers that made way were the oldest; the others are still held.
        EXPECT_TRUE(test::eventually([&] { return ended(strangers.front()); }));
        std::size_t gone = 0;
        while (gone < strangers.size() && ended(strangers[gone])) ++gone;
        for (std::size_t i = gone; i < strangers.size(); ++i) EXPECT_FALSE(ended(strangers[i])) << i;
        // They come back.
        for (std::size_t i = 0; i < gone; ++i) hold(i);
        std::rotate(strangers.begin(), strangers.begin() + static_cast<std::ptrdiff_t>(gone), strangers.end());
    }
    // The connection that passed the guards was never displaced.
    ASSERT_TRUE(page->send(server.get("/api/state")));
    const auto response = page->read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);

    strangers.clear();
    page.reset();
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

TEST_F(ServerAbuseTest, LargeBodiesTakeTurnsWhileSmallOnesPass) {
    GatedCore gated(false);
    ServerOptions o = options();
    o.body_wait = 1s;
    ServingServer server(gated, o);
    // Whatever happens, no connection thread stays at the gate past the test.
    const std::unique_ptr<GatedCore, void (*)(GatedCore*)> open_at_end(&gated, [](GatedCore* gate) { gate->open(); });
    const auto port = server.server.server_port();
    const ImportBody body(MAX_REQUEST_BODY_BYTES);
    const std::string head = "POST /api/import HTTP/1.1\r\nHost: " + server.host() + "\r\nCookie: " +
                             server.cookie() + "\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.view().size()) + "\r\n";
    const std::string plain_head = head + "\r\n";
    const std::string asking_head = head + "Expect: 100-continue\r\n\r\n";

    // The first large body is read and goes to the core, which holds it there.
    RawClient first(port);
    ASSERT_TRUE(first.send(plain_head));
    ASSERT_TRUE(first.send(body.view()));
    ASSERT_TRUE(gated.wait_inside(1));
    // A second one waits for room without being read (no interim answer asks
    // for its body), while small bodies still pass.
    RawClient second(port);
    ASSERT_TRUE(second.send(asking_head));
    EXPECT_FALSE(second.read_until("\r\n\r\n", 300ms));
    RawClient small(port);
    ASSERT_TRUE(small.send(server.post("/api/action", R"({"action": "pause"})")));
    const auto action = small.read_response();
    ASSERT_TRUE(action);
    EXPECT_EQ(action->status, 200);
    // The wait is bounded: then 503, and the connection ends with its body unread.
    const auto busy = second.read_response(false, 5s);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_EQ(busy->body, "{\"error\": \"" + std::string(BUSY_MESSAGE) + "\"}");
    EXPECT_EQ(busy->header("Connection"), "close");
    EXPECT_TRUE(second.closed_within(3s));

    // Once the first is done, the next large body is let in at once.
    RawClient third(port);
    ASSERT_TRUE(third.send(asking_head));
    EXPECT_FALSE(third.read_until("\r\n\r\n", 300ms));
    gated.open();
    const auto done = first.read_response(false, 10s);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, 200);
    EXPECT_EQ(third.read_until("\r\n\r\n", 5s), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(third.send(body.view()));
    const auto next = third.read_response(false, 10s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
    EXPECT_EQ(gated.imports(), 2);
    EXPECT_EQ(gated.most_inside(), 1);
}

TEST_F(ServerAbuseTest, ConcurrentLargeImportsHoldBoundedMemory) {
    // Eight under the sanitizers, whose slower parsing would make 32 take minutes.
    const int clients = SANITIZED ? 8 : 32;
    GatedCore gated(true);
    ServerOptions o = options();
    o.body_wait = 300s;  // every import gets its turn
    ServingServer server(gated, o);
    const auto port = server.server.server_port();
    const ImportBody body(MAX_REQUEST_BODY_BYTES);
    const std::string head = "POST /api/import HTTP/1.1\r\nHost: " + server.host() + "\r\nCookie: " +
                             server.cookie() + "\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.view().size()) + "\r\n\r\n";

    const bool peak_known = test::reset_peak_resident();
    const long base = test::resident_kib();
    std::vector<int> statuses(static_cast<std::size_t>(clients), 0);
    {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            threads.emplace_back([&, i] {
                RawClient client(port);
                if (!client.send(head) || !client.send(body.view())) return;
                const auto response = client.read_response(false, 300s);
                if (response) statuses[i] = response->status;
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    const long peak = test::peak_resident_kib();
    for (const int status : statuses) EXPECT_EQ(status, 200);
    EXPECT_EQ(gated.imports(), clients);
    // One large body at a time, and with it its parse.
    EXPECT_EQ(gated.most_inside(), 1);
    // A body and its parsed text take 32 MiB; all at once they would take 1 GiB.
    // (Not under the sanitizers, whose allocators keep freed memory.)
    RecordProperty("peak_growth_kib", static_cast<int>(peak - base));
    if (!SANITIZED && peak_known) {
        EXPECT_LT(peak - base, 64 * 1024) << "peak " << peak << " KiB, before " << base << " KiB";
    }
}

TEST_F(ServerAbuseTest, ConnectionsBeyondTheLimitWaitForAFreeSlot) {
    ServerOptions limited = options();
    limited.max_connections = 3;
    ServingServer server(core, limited);
    // Connections whose requests passed the guards are never displaced.
    std::vector<RawClient> holders;
    for (int i = 0; i < 3; ++i) {
        holders.emplace_back(server.server.server_port());
        ASSERT_TRUE(holders.back().send(server.get("/api/state")));
        ASSERT_TRUE(holders.back().read_response());
    }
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
