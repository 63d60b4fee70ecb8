// Test helpers for the loopback server: a fake core, a raw-socket client that
// writes request bytes and reads response bytes with time limits, and a
// server fixture that serves on its own thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server.h"
#include "support/paths.h"
#include "util/errors.h"

namespace corvane::test {

// A core whose answers the test sets. Records the bodies it is given.
class FakeCore : public ServerCore {
public:
    explicit FakeCore(Json view = Json::object()) : view_(std::move(view)) {}

    Json state() override {
        std::lock_guard lock(mutex_);
        if (closed_message) throw ApplicationClosed(*closed_message);
        if (state_error) state_error();
        Json view = view_;
        set_member(view, "revision", current_revision());
        return view;
    }
    Json action(const Json& body) override {
        std::lock_guard lock(mutex_);
        bodies.push_back(body);
        if (closed_message) throw ApplicationClosed(*closed_message);
        if (action_error) action_error();
        return view_;
    }
    Json import_data(const Json& body) override {
        std::lock_guard lock(mutex_);
        bodies.push_back(body);
        if (closed_message) throw ApplicationClosed(*closed_message);
        Json view = view_;
        set_member(view, "imported", true);
        return view;
    }
    Json export_session() override {
        std::lock_guard lock(mutex_);
        if (closed_message) throw ApplicationClosed(*closed_message);
        return export_document;
    }
    bool stopping() const override { return stopping_; }
    std::int64_t wait_revision(std::int64_t last_sent, std::chrono::milliseconds timeout) override {
        std::unique_lock lock(condition_mutex_);
        if (revision_ == last_sent) condition_.wait_for(lock, timeout);
        return revision_;
    }

    void set_view(Json view) {
        std::lock_guard lock(mutex_);
        view_ = std::move(view);
    }
    void set_revision(std::int64_t revision) {
        std::lock_guard lock(condition_mutex_);
        revision_ = revision;
        condition_.notify_all();
    }
    void notify() {
        std::lock_guard lock(condition_mutex_);
        ++revision_;
        condition_.notify_all();
    }
    // Like the core's close: set the flag, wake every waiter, refuse calls.
    void close(std::string message = "The local core is stopping.") {
        stopping_ = true;
        {
            std::lock_guard lock(mutex_);
            closed_message = std::move(message);
        }
        std::lock_guard lock(condition_mutex_);
        condition_.notify_all();
    }
    std::vector<Json> received() {
        std::lock_guard lock(mutex_);
        return bodies;
    }

    void set_state_error(std::function<void()> error) {
        std::lock_guard lock(mutex_);
        state_error = std::move(error);
    }
    void set_action_error(std::function<void()> error) {
        std::lock_guard lock(mutex_);
        action_error = std::move(error);
    }
    void set_export(Json document) {
        std::lock_guard lock(mutex_);
        export_document = std::move(document);
    }

private:
    std::optional<std::string> closed_message;
    std::function<void()> state_error;
    std::function<void()> action_error;
    Json export_document = Json::object();
    std::vector<Json> bodies;

    std::int64_t current_revision() {
        std::lock_guard lock(condition_mutex_);
        return revision_;
    }

    std::mutex mutex_;
    Json view_;
    std::atomic<bool> stopping_{false};
    std::mutex condition_mutex_;
    std::condition_variable condition_;
    std::int64_t revision_ = 0;
};

struct RawResponse {
    std::string head;  // status line and header lines, without the blank line
    std::string body;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;

    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [key, value] : headers)
            if (key == name) return value;
        return std::nullopt;
    }
    std::vector<std::string> header_names() const {
        std::vector<std::string> names;
        for (const auto& entry : headers) names.push_back(entry.first);
        return names;
    }
};

// A blocking TCP client with time limits on every read.
class RawClient {
public:
    // With `owner`, the socket belongs to that user: it is made on a thread
    // that takes the user's identity for itself alone (the raw system call,
    // unlike the C library's wrapper, changes only the calling thread), and the
    // kernel records the socket's maker as its owner. Needs root.
    explicit RawClient(std::uint16_t port, std::optional<uid_t> owner = std::nullopt) {
        if (owner) {
            std::thread([&] {
                if (::syscall(SYS_setresuid, -1, *owner, -1) != 0) return;
                fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                ::syscall(SYS_setresuid, -1, 0, -1);
            }).join();
        } else {
            fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        }
        if (fd_ < 0) throw std::runtime_error("socket failed");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            throw std::runtime_error("connect failed");
        }
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    RawClient(RawClient&& other) noexcept : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)) {}
    RawClient& operator=(RawClient&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
            pending_ = std::move(other.pending_);
        }
        return *this;
    }

    // Sends all bytes; false when the peer closed or reset.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Reads until `marker` has arrived; returns everything up to and including it.
    std::optional<std::string> read_until(std::string_view marker,
                                          std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const std::size_t at = pending_.find(marker);
            if (at != std::string::npos) {
                std::string out = pending_.substr(0, at + marker.size());
                pending_.erase(0, at + marker.size());
                return out;
            }
            if (!fill(deadline)) return std::nullopt;
        }
    }

    // Reads exactly `count` bytes.
    std::optional<std::string> read_exactly(std::size_t count,
                                            std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pending_.size() < count)
            if (!fill(deadline)) return std::nullopt;
        std::string out = pending_.substr(0, count);
        pending_.erase(0, count);
        return out;
    }

    // One response with a Content-Length body (or headers only when `head_only`).
    std::optional<RawResponse> read_response(bool head_only = false,
                                             std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        auto head = read_until("\r\n\r\n", limit);
        if (!head) return std::nullopt;
        RawResponse response;
        response.head = head->substr(0, head->size() - 4);
        std::size_t line_end = response.head.find("\r\n");
        const std::string status_line = response.head.substr(0, line_end);
        if (status_line.size() < 12) return std::nullopt;
        response.status = std::stoi(status_line.substr(9, 3));
        while (line_end != std::string::npos) {
            const std::size_t start = line_end + 2;
            line_end = response.head.find("\r\n", start);
            const std::string line = response.head.substr(start, line_end == std::string::npos
                                                                     ? std::string::npos
                                                                     : line_end - start);
            const std::size_t colon = line.find(": ");
            response.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
        if (head_only) return response;
        if (const auto length = response.header("Content-Length")) {
            auto body = read_exactly(std::stoul(*length), limit);
            if (!body) return std::nullopt;
            response.body = std::move(*body);
        }
        return response;
    }

    // Whether the server ends the connection (end of stream or reset) within `limit`,
    // dropping whatever else arrives first.
    bool closed_within(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        pending_.clear();
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return true;
        }
    }

    int fd() const { return fd_; }

private:
    bool fill(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    std::string pending_;
};

// The server on its own thread, as the process runs it.
class ServingServer {
public:
    ServingServer(ServerCore& core, ServerOptions options)
        : server(core, 0, std::move(options)), thread_([this] { server.serve(); }) {}
    ~ServingServer() { stop(); }

    void stop() {
        if (!thread_.joinable()) return;
        server.shutdown();
        server.close();
        thread_.join();
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(server.server_port()); }
    std::string cookie() const { return std::string(SESSION_COOKIE).append("=").append(server.token()); }
    // A request with the right Host and cookie plus `extra` header lines.
    std::string get(std::string_view target, std::string_view extra = "") const {
        return "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " + cookie() +
               "\r\n" + std::string(extra) + "\r\n";
    }
    std::string post(std::string_view target, std::string_view body,
                     std::string_view type = "application/json") const {
        return "POST " + std::string(target) + " HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " + cookie() +
               "\r\nContent-Type: " + std::string(type) + "\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    }

    LocalServer server;

private:
    std::thread thread_;
};

// Threads of this process, as the kernel lists them.
inline std::size_t thread_count() {
    std::size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(dir);
    }
    return count;
}

// Resident memory of this process in KiB.
inline long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Peak resident memory of this process in KiB, and its reset (false where
// the system cannot reset it).
inline long peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
inline bool reset_peak_resident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// CPU time of the whole process and its voluntary context switches (each a
// thread going to sleep: a thread that wakes and sleeps again counts one).
struct ProcessUsage {
    std::chrono::microseconds cpu{0};
    long switches = 0;
};
inline ProcessUsage process_usage() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
    return {micros(usage.ru_utime) + micros(usage.ru_stime), usage.ru_nvcsw};
}

// Raises the soft limit on open descriptors to at least `count` (up to the
// hard limit); returns whether the limit now allows `count`.
inline bool allow_descriptors(rlim_t count) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur >= count) return true;
    limit.rlim_cur = std::min(count, limit.rlim_max);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= count;
}

// Waits until `condition` holds, for at most `limit`.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

}  // namespace corvane::test
