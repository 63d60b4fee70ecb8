// Sockets and threads of the loopback server: the accept loop, one thread per
// connection, HTTP/1.1 framing with Beast's parser, whole-operation time-outs,
// the event stream, and a bounded, cancellable close.
//
// Every socket is non-blocking and every wait is a poll() on the socket and
// on a wake-up pipe, with the time left before the operation's deadline:
// blocking Asio calls would wait forever on a silent peer, and a per-connection
// io_context would cost several descriptors per connection.
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <limits>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server.h"
#include "util/digest.h"
#include "util/encoding.h"
#include "util/web_files.h"

namespace corvane {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a waiting event stream looks at its socket and at close().
constexpr milliseconds EVENT_SLICE{250};
// How often the accept loop reaps finished connection threads.
constexpr milliseconds REAP_INTERVAL{1000};
// After the server ends a connection it reads what the peer still sends for
// this long, so that the peer sees the answer instead of a reset.
constexpr milliseconds LINGER{1000};
// Bodies at least this large leave freed memory that is handed back to the system.
constexpr std::uint64_t TRIM_AFTER_BYTES = 1 << 20;

void name_this_thread([[maybe_unused]] const char* name) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name);
#elif defined(__APPLE__)
    pthread_setname_np(name);
#endif
}

void set_close_on_exec(int fd) noexcept { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

std::system_error os_error(const boost::system::error_code& error) {
    return std::system_error(std::error_code(error.value(), std::system_category()));
}

// A pipe that, once signalled, stays readable: every poll() that includes it
// wakes, now and later.
class WakePipe {
public:
    WakePipe() {
        if (::pipe(fds_) != 0) throw std::system_error(errno, std::system_category());
        set_close_on_exec(fds_[0]);
        set_close_on_exec(fds_[1]);
        ::fcntl(fds_[1], F_SETFL, ::fcntl(fds_[1], F_GETFL) | O_NONBLOCK);
    }
    ~WakePipe() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    void signal() noexcept {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(fds_[1], &byte, 1);
    }
    int fd() const noexcept { return fds_[0]; }

private:
    int fds_[2] = {-1, -1};
};

// A synchronous stream over a non-blocking socket whose reads and writes fail
// with timed_out once the deadline has passed, and with operation_aborted once
// the server's cancel pipe is signalled. Beast's parser reads through it.
class DeadlineStream {
public:
    DeadlineStream(tcp::socket& socket, int cancel_fd) : socket_(socket), cancel_fd_(cancel_fd) {}

    void expires_after(milliseconds duration) { deadline_ = Clock::now() + duration; }

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, boost::system::error_code& error) {
        for (;;) {
            const std::size_t n = socket_.read_some(buffers, error);
            if (error != asio::error::would_block && error != asio::error::try_again) return n;
            if (!wait(POLLIN, error)) return 0;
        }
    }
    template <class Buffers>
    std::size_t read_some(const Buffers& buffers) {
        boost::system::error_code error;
        const std::size_t n = read_some(buffers, error);
        if (error) throw boost::system::system_error(error);
        return n;
    }
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers, boost::system::error_code& error) {
        for (;;) {
            const std::size_t n = socket_.write_some(buffers, error);
            if (error != asio::error::would_block && error != asio::error::try_again) return n;
            if (!wait(POLLOUT, error)) return 0;
        }
    }
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers) {
        boost::system::error_code error;
        const std::size_t n = write_some(buffers, error);
        if (error) throw boost::system::system_error(error);
        return n;
    }

    // Whether the peer has closed or reset the connection; data it sent is left unread.
    bool peer_gone() {
        char byte = 0;
        boost::system::error_code error;
        socket_.receive(asio::buffer(&byte, 1), tcp::socket::message_peek, error);
        return error && error != asio::error::would_block && error != asio::error::try_again;
    }

private:
    bool wait(short events, boost::system::error_code& error) {
        for (;;) {
            const auto left = std::chrono::ceil<milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) {
                error = asio::error::timed_out;
                return false;
            }
            pollfd fds[2] = {{socket_.native_handle(), events, 0}, {cancel_fd_, POLLIN, 0}};
            const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, INT_MAX)));
            if (ready < 0) {
                if (errno == EINTR) continue;
                error.assign(errno, boost::system::system_category());
                return false;
            }
            if (fds[1].revents != 0) {
                error = asio::error::operation_aborted;
                return false;
            }
            // Ready, or an error or hang-up that the next call reports.
            if (fds[0].revents != 0) return true;
        }
    }

    tcp::socket& socket_;
    int cancel_fd_;
    Clock::time_point deadline_ = Clock::now();
};

std::string_view view(beast::string_view text) noexcept { return {text.data(), text.size()}; }

template <class Message>
std::optional<std::string_view> field(const Message& message, http::field name) {
    const auto it = message.find(name);
    if (it == message.end()) return std::nullopt;
    return view(it->value());
}

bool iequals(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// Parse failures answered by the HTTP layer; nullopt for a peer that went
// away, went silent or was cancelled, which end the connection quietly.
std::optional<HttpResponse> parse_failure(const boost::system::error_code& error) {
    if (error.category() != http::make_error_code(http::error::bad_method).category())
        return std::nullopt;
    switch (static_cast<http::error>(error.value())) {
    case http::error::end_of_stream:
    case http::error::partial_message:
    case http::error::short_read:
        return std::nullopt;
    case http::error::header_limit:
    case http::error::buffer_overflow:
        return error_response(431, HEADER_TOO_LARGE_MESSAGE);
    default:
        return error_response(400, BAD_REQUEST_MESSAGE);
    }
}

}  // namespace

struct LocalServer::State {
    struct Connection {
        std::thread thread;
        bool done = false;
    };

    State(ServerCore& core, std::uint16_t requested_port, ServerOptions server_options)
        : options(std::move(server_options)) {
        if (options.web_dir.empty()) options.web_dir = default_web_dir();
        const Bytes secret = secure_random_bytes(32);
        std::string token = base64url_encode(secret.data(), secret.size());

        boost::system::error_code error;
        acceptor.open(tcp::v4(), error);
        if (error) throw os_error(error);
        set_close_on_exec(acceptor.native_handle());
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error)
            acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), requested_port), error);
        if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (!error) acceptor.native_non_blocking(true, error);
        if (error) throw os_error(error);
        port = acceptor.local_endpoint().port();
        handler.emplace(core, std::move(token), port, options.web_dir);
    }

    ServerOptions options;
    asio::io_context io;  // owns the reactor the sockets register with; never run
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    std::optional<Handler> handler;
    WakePipe accept_wake;  // signalled by shutdown()
    WakePipe cancel_wake;  // signalled by close(): every connection wait ends
    std::atomic<bool> closing{false};

    mutable std::mutex mutex;  // guards the members below
    std::condition_variable changed;
    bool shutdown_requested = false;
    bool serving = false;
    bool closed = false;
    std::list<Connection> connections;
};

namespace {

using State = LocalServer::State;

class ConnectionRunner {
public:
    ConnectionRunner(State& state, tcp::socket socket)
        : state_(state),
          handler_(*state.handler),
          timeout_(state.options.io_timeout),
          socket_(std::move(socket)),
          stream_(socket_, state.cancel_wake.fd()),
          buffer_(MAX_REQUEST_HEADER_BYTES + 65536) {}

    void run() {
        bool linger = serve_requests();
        if (linger && !state_.closing) {
            // Tell the peer we are done, then read (and drop) what it still
            // sends, so it gets the answer rather than a reset.
            boost::system::error_code error;
            socket_.shutdown(tcp::socket::shutdown_send, error);
            stream_.expires_after(LINGER);
            char sink[16384];
            while (!error) stream_.read_some(asio::buffer(sink), error);
        }
        boost::system::error_code ignored;
        socket_.close(ignored);
    }

private:
    // Answers requests until the connection ends; returns whether the server
    // ended it after an answer (so the peer may still be sending).
    bool serve_requests() {
        for (;;) {
            if (state_.closing) return false;
            http::request_parser<http::string_body> parser;
            parser.header_limit(static_cast<std::uint32_t>(MAX_REQUEST_HEADER_BYTES));
            // The length is judged after the guards. (Beast 1.74 treats "no
            // limit" as a limit of nothing, so the widest limit stands in.)
            parser.body_limit(std::numeric_limits<std::uint64_t>::max());
            boost::system::error_code error;
            stream_.expires_after(timeout_);
            http::read_header(stream_, buffer_, parser, error);
            if (error) {
                auto answer = parse_failure(error);
                if (!answer) return false;
                answer->close = true;
                return write(*answer, false);
            }

            const auto& message = parser.get();
            HttpRequest request;
            request.method = view(message.method_string());
            request.target = view(message.target());
            request.host = field(message, http::field::host);
            request.cookie = field(message, http::field::cookie);
            request.origin = field(message, http::field::origin);
            request.content_type = field(message, http::field::content_type);
            request.content_length = parser.content_length().value_or(0);
            const bool has_body = parser.content_length() ? *parser.content_length() > 0 : parser.chunked();
            const bool head_only = request.method == "HEAD";

            HttpResponse response;
            if (request.method == "POST") {
                if (auto early = handler_.check_post(request)) {
                    response = std::move(*early);
                } else {
                    if (message.version() >= 11) {
                        const auto expect = field(message, http::field::expect);
                        if (expect && iequals(*expect, "100-continue") && !write_continue()) return false;
                    }
                    parser.body_limit(request.content_length);
                    stream_.expires_after(timeout_);
                    http::read(stream_, buffer_, parser, error);
                    if (error == asio::error::timed_out) {
                        response = error_response(500, LOCAL_FAILURE_MESSAGE);
                        response.close = true;
                        return write(response, false);
                    }
                    if (error) return false;
                    request.body = view(parser.get().body());
                    response = handler_.respond(request);
                }
            } else {
                response = handler_.respond(request);
                // An unread body would be taken for the next request.
                if (has_body) response.close = true;
            }
            if (!message.keep_alive()) response.close = true;

            if (!write(response, head_only)) return false;
            if (request.body.size() >= TRIM_AFTER_BYTES) release_memory(parser);
            if (response.event_stream) {
                stream_events();
                return true;
            }
            if (response.close) return true;
        }
    }

    // Writes one answer; false when the peer is gone or too slow.
    bool write(const HttpResponse& response, bool head_only) {
        head_.clear();
        append_response_head(head_, response, http_date());
        const std::array<asio::const_buffer, 2> buffers = {
            asio::buffer(head_), head_only ? asio::const_buffer() : asio::buffer(response.body)};
        boost::system::error_code error;
        stream_.expires_after(timeout_);
        asio::write(stream_, buffers, error);
        return !error;
    }

    bool write_continue() {
        static constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
        boost::system::error_code error;
        stream_.expires_after(timeout_);
        asio::write(stream_, asio::buffer(CONTINUE.data(), CONTINUE.size()), error);
        return !error;
    }

    // A large body leaves free memory in this thread's allocator arena that
    // would otherwise stay with the process; hand it back.
    template <class Parser>
    void release_memory(Parser& parser) {
        std::string().swap(parser.get().body());
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }

    // The current revision at once, then on every change and at every
    // interval, until the core stops, the peer goes away or close() runs.
    void stream_events() {
        ServerCore& core = handler_.core();
        std::int64_t last = -1;
        std::string line;
        while (!core.stopping() && !state_.closing) {
            const auto due = Clock::now() + state_.options.event_interval;
            std::int64_t revision = last;
            for (;;) {
                const auto left = std::chrono::ceil<milliseconds>(due - Clock::now());
                const milliseconds slice = std::clamp(left, milliseconds(0), EVENT_SLICE);
                revision = core.wait_revision(last, slice);
                if (revision != last || Clock::now() >= due || core.stopping()) break;
                if (state_.closing || stream_.peer_gone()) return;
            }
            line = event_line(revision);
            boost::system::error_code error;
            stream_.expires_after(timeout_);
            asio::write(stream_, asio::buffer(line), error);
            if (error) return;
            last = revision;
        }
    }

    State& state_;
    const Handler& handler_;
    const milliseconds timeout_;
    tcp::socket socket_;
    DeadlineStream stream_;
    beast::flat_buffer buffer_;
    std::string head_;
};

// Joins and forgets the threads that have finished; returns how many remain.
std::size_t reap(State& state) {
    std::lock_guard lock(state.mutex);
    for (auto it = state.connections.begin(); it != state.connections.end();) {
        if (it->done) {
            if (it->thread.joinable()) it->thread.join();
            it = state.connections.erase(it);
        } else {
            ++it;
        }
    }
    return state.connections.size();
}

// Waits up to `duration` for shutdown() (true when it came).
bool wait_for_shutdown(State& state, milliseconds duration) {
    pollfd wake = {state.accept_wake.fd(), POLLIN, 0};
    return ::poll(&wake, 1, static_cast<int>(duration.count())) > 0;
}

void start_connection(const std::shared_ptr<State>& shared, int fd) {
    State& state = *shared;
    tcp::socket socket(state.io);
    boost::system::error_code error;
    socket.assign(tcp::v4(), fd, error);
    if (error) {
        ::close(fd);
        return;
    }
    socket.non_blocking(true, error);
    socket.set_option(tcp::no_delay(true), error);

    std::lock_guard lock(state.mutex);
    auto entry = state.connections.emplace(state.connections.end());
    try {
        entry->thread = std::thread([shared, entry, socket = std::move(socket)]() mutable {
            name_this_thread("corvane-conn");
            try {
                ConnectionRunner(*shared, std::move(socket)).run();
            } catch (...) {
                // A connection's failure ends only that connection.
            }
            std::lock_guard done_lock(shared->mutex);
            entry->done = true;
            shared->changed.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the socket closes with the failed lambda.
        state.connections.erase(entry);
    }
}

// One pending connection, or -1 when there is none or the accept failed.
int accept_one(State& state) {
    const int listen_fd = state.acceptor.native_handle();
#if defined(__linux__)
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
#else
    const int fd = ::accept(listen_fd, nullptr, nullptr);
    if (fd >= 0) set_close_on_exec(fd);
#endif
    if (fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)) {
        // Out of descriptors or memory: the connection stays queued; try again shortly.
        wait_for_shutdown(state, milliseconds(100));
    }
    return fd;
}

}  // namespace

LocalServer::LocalServer(ServerCore& core, std::uint16_t port, ServerOptions options)
    : state_(std::make_shared<State>(core, port, std::move(options))) {}

LocalServer::~LocalServer() { close(); }

void LocalServer::serve() {
    State& state = *state_;
    {
        std::lock_guard lock(state.mutex);
        if (state.shutdown_requested || state.closed || state.serving) return;
        state.serving = true;
    }
    for (;;) {
        const bool full = reap(state) >= state.options.max_connections;
        pollfd fds[2] = {{full ? -1 : state.acceptor.native_handle(), POLLIN, 0},
                         {state.accept_wake.fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(REAP_INTERVAL.count()));
        if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(milliseconds(100));
        if (ready <= 0) continue;
        if (fds[1].revents != 0) break;
        if (fds[0].revents != 0) {
            const int fd = accept_one(state);
            if (fd >= 0) start_connection(state_, fd);
        }
    }
    std::lock_guard lock(state.mutex);
    state.serving = false;
    state.changed.notify_all();
}

void LocalServer::shutdown() {
    State& state = *state_;
    std::unique_lock lock(state.mutex);
    state.shutdown_requested = true;
    state.accept_wake.signal();
    state.changed.wait(lock, [&] { return !state.serving; });
}

void LocalServer::close() {
    shutdown();
    State& state = *state_;
    std::unique_lock lock(state.mutex);
    if (state.closed) return;
    state.closed = true;
    boost::system::error_code ignored;
    state.acceptor.close(ignored);
    state.closing = true;
    state.cancel_wake.signal();
    const auto all_done = [&] {
        return std::all_of(state.connections.begin(), state.connections.end(),
                           [](const State::Connection& c) { return c.done; });
    };
    state.changed.wait_for(lock, state.options.close_wait, all_done);
    for (auto it = state.connections.begin(); it != state.connections.end();) {
        if (it->done) {
            it->thread.join();
            it = state.connections.erase(it);
        } else {
            // Still inside a core call: it keeps the server state (and its
            // own entry, which it marks done) alive through its own reference.
            if (it->thread.joinable()) it->thread.detach();
            ++it;
        }
    }
}

const std::string& LocalServer::token() const noexcept { return state_->handler->token(); }
const std::string& LocalServer::origin() const noexcept { return state_->handler->origin(); }
std::uint16_t LocalServer::server_port() const noexcept { return state_->port; }

std::size_t LocalServer::connection_count() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<std::size_t>(std::count_if(state_->connections.begin(), state_->connections.end(),
                                                  [](const State::Connection& c) { return !c.done; }));
}

}  // namespace corvane
