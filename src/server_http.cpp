// Sockets and threads of the loopback server: the accept loop, one thread per
// connection, HTTP/1.1 framing with Beast's parser, whole-operation time-outs,
// the event stream, and a bounded, cancellable close.
//
// Every socket is non-blocking and every wait is on the socket and on a
// waker, with the time left before the operation's deadline:
// blocking Asio calls would wait forever on a silent peer, and a per-connection
// io_context would cost several descriptors per connection.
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
#include "util/left_behind.h"
#include "util/text.h"
#include "platform/peer_user.h"
#include "platform/sockets.h"
#include "platform/system.h"
#include "platform/waker.h"
#include "platform/web_files.h"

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
// After the server ends a connection it reads what the peer still sends for
// this long, so that the peer sees the answer instead of a reset.
constexpr milliseconds LINGER{1000};
// Bodies at least this large leave freed memory that is handed back to the system.
constexpr std::uint64_t TRIM_AFTER_BYTES = 1 << 20;
// Blocks at least this large get mappings of their own (see keep_large_blocks_apart).
constexpr std::size_t LARGE_BLOCK_BYTES = 1 << 20;

std::system_error os_error(const boost::system::error_code& error) {
    return std::system_error(std::error_code(error.value(), std::system_category()));
}

// Room for request bodies. A body takes its length from its pool before it is
// read and gives it back once the answer is computed and the body and its
// parse are freed; until its length fits, it waits.
class BodyBudget {
public:
    using Outcome = MemoryGate::Outcome;

    Outcome acquire(std::uint64_t bytes, Clock::time_point deadline) { return pool(bytes).acquire(bytes, deadline); }
    void release(std::uint64_t bytes) { pool(bytes).release(bytes); }
    // Every waiter, now and later, gives up.
    void cancel() {
        small_.cancel();
        large_.cancel();
    }

private:
    MemoryGate& pool(std::uint64_t bytes) noexcept { return bytes <= SMALL_BODY_BYTES ? small_ : large_; }

    MemoryGate small_{SMALL_BODIES_BUDGET_BYTES};
    MemoryGate large_{LARGE_BODIES_BUDGET_BYTES};
};

// Holds a body's share of the budget and gives it back once.
class BodyShare {
public:
    BodyShare() = default;
    BodyShare(BodyBudget& budget, std::uint64_t bytes) : budget_(&budget), bytes_(bytes) {}
    ~BodyShare() { release(); }
    BodyShare(const BodyShare&) = delete;
    BodyShare& operator=(const BodyShare&) = delete;
    BodyShare& operator=(BodyShare&& other) noexcept {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = other.bytes_;
        return *this;
    }
    void release() {
        if (budget_ != nullptr) std::exchange(budget_, nullptr)->release(bytes_);
    }

private:
    BodyBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
};

// A synchronous stream over a non-blocking socket whose reads and writes fail
// with timed_out once the deadline has passed, and with operation_aborted once
// the server's cancel pipe is signalled. Beast's parser reads through it.
class DeadlineStream {
public:
    DeadlineStream(tcp::socket& socket, const platform::Waker& cancel) : socket_(socket), cancel_(cancel) {}

    void expires_after(milliseconds duration) { deadline_ = Clock::now() + duration; }

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, boost::system::error_code& error) {
        for (;;) {
            const std::size_t n = socket_.read_some(buffers, error);
            if (error != asio::error::would_block && error != asio::error::try_again) return n;
            if (!wait(false, error)) return 0;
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
            if (!wait(true, error)) return 0;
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
    bool wait(bool for_write, boost::system::error_code& error) {
        const auto left = std::chrono::ceil<milliseconds>(deadline_ - Clock::now());
        platform::SocketWait outcome = platform::SocketWait::timed_out;
        try {
            if (left.count() > 0)
                outcome = platform::wait_socket(socket_.native_handle(), for_write, cancel_, left);
        } catch (const std::system_error& failure) {
            error.assign(failure.code().value(), boost::system::system_category());
            return false;
        }
        switch (outcome) {
        case platform::SocketWait::ready:
            return true;  // ready, or an error or hang-up that the next call reports
        case platform::SocketWait::woken:
            error = asio::error::operation_aborted;
            return false;
        case platform::SocketWait::timed_out:
            break;
        }
        error = asio::error::timed_out;
        return false;
    }

    tcp::socket& socket_;
    const platform::Waker& cancel_;
    Clock::time_point deadline_ = Clock::now();
};

std::string_view view(beast::string_view text) noexcept { return {text.data(), text.size()}; }

template <class Message>
std::optional<std::string_view> field(const Message& message, http::field name) {
    const auto it = message.find(name);
    if (it == message.end()) return std::nullopt;
    return view(it->value());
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

// Request bodies and their parses come and go on many connection threads. By
// default glibc raises its mmap threshold to the largest block freed so far,
// after which every later large body is carved from the allocating thread's
// arena, and malloc_trim does not hand back the top of a thread's arena: each
// arena would keep the largest body it has seen. A fixed threshold keeps large
// blocks in mappings of their own, returned when freed, and keeps trimming at
// its default threshold.
void keep_large_blocks_apart() { platform::map_large_blocks_apart(LARGE_BLOCK_BYTES); }

}  // namespace

struct LocalServer::State {
    struct Connection {
        std::thread thread;
        platform::SocketHandle fd = platform::NO_SOCKET;  // the socket while it is open; displacing shuts it down
        bool trusted = false;  // a request on it has passed the Host guard
        bool displaced = false;
        bool done = false;
    };

    State(ServerCore& core, std::uint16_t requested_port, ServerOptions server_options)
        : options(std::move(server_options)) {
        if (options.web_dir.empty()) options.web_dir = platform::default_web_dir();
        const Bytes secret = secure_random_bytes(32);
        std::string token = base64url_encode(secret.data(), secret.size());

        boost::system::error_code error;
        acceptor.open(tcp::v4(), error);
        if (error) throw os_error(error);
        platform::keep_from_children(acceptor.native_handle());
        if (const std::error_code option = platform::prepare_listener(acceptor.native_handle()))
            throw std::system_error(option);
        acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), requested_port), error);
        if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (!error) acceptor.native_non_blocking(true, error);
        if (error) throw os_error(error);
        port = acceptor.local_endpoint().port();
        handler.emplace(core, std::move(token), port, options.web_dir, &reports, options.body_wait);
        own_users = platform::own_user_ids();
        keep_large_blocks_apart();
    }

    ServerOptions options;
    asio::io_context io;  // owns the reactor the sockets register with; never run
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    std::optional<Handler> handler;
    std::vector<platform::UserId> own_users;
    platform::Waker accept_wake;  // signalled by shutdown()
    platform::Waker cancel_wake;  // signalled by close(): every connection wait ends
    platform::Waker slot_wake;    // signalled when a connection ends; drained by the accept loop
    BodyBudget bodies;
    MemoryGate reports{REPORTS_BUDGET_BYTES};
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

using Entry = std::list<State::Connection>::iterator;

class ConnectionRunner {
public:
    ConnectionRunner(State& state, Entry entry, tcp::socket socket)
        : state_(state),
          entry_(entry),
          handler_(*state.handler),
          timeout_(state.options.io_timeout),
          first_timeout_(std::min(state.options.first_request_timeout, state.options.io_timeout)),
          socket_(std::move(socket)),
          stream_(socket_, state.cancel_wake),
          buffer_(MAX_REQUEST_HEADER_BYTES + 65536) {}

    void run() {
        if (state_.options.own_user_only) other_user_ = is_other_user();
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
        {
            // From here the descriptor may be reused: nobody may shut it down.
            std::lock_guard lock(state_.mutex);
            entry_->fd = -1;
        }
        boost::system::error_code ignored;
        socket_.close(ignored);
    }

private:
    // Whether the kernel names another user as the owner of the client's
    // socket. An owner it cannot name is not held against the client.
    bool is_other_user() {
        const auto user = platform::peer_user_id(socket_.native_handle());
        return user && std::find(state_.own_users.begin(), state_.own_users.end(), *user) == state_.own_users.end();
    }

    void mark_trusted() {
        trusted_ = true;
        std::lock_guard lock(state_.mutex);
        entry_->trusted = true;
    }

    using Parser = http::request_parser<http::string_body>;

    // A request's answer, to be written as usual; or, when `ended` holds, the
    // connection is over and `ended` is what serve_requests returns.
    struct Answer {
        HttpResponse response;
        std::optional<bool> ended;
    };

    static Answer end_connection(bool linger) {
        Answer answer;
        answer.ended = linger;
        return answer;
    }

    // Answers requests until the connection ends; returns whether the server
    // ended it after an answer (so the peer may still be sending).
    bool serve_requests() {
        for (;;) {
            if (state_.closing) return false;
            Parser parser;
            parser.header_limit(static_cast<std::uint32_t>(MAX_REQUEST_HEADER_BYTES));
            // The length is judged after the guards. (Beast 1.74 treats "no
            // limit" as a limit of nothing, so the widest limit stands in.)
            parser.body_limit(std::numeric_limits<std::uint64_t>::max());
            boost::system::error_code error;
            stream_.expires_after(trusted_ ? timeout_ : first_timeout_);
            http::read_header(stream_, buffer_, parser, error);
            if (error) {
                auto answer = parse_failure(error);
                if (!answer) return false;
                answer->close = true;
                return write(*answer, false);
            }

            HttpRequest request = request_of(parser);
            const bool head_only = request.method == "HEAD";
            if (!trusted_ && handler_.host_guard_passes(request)) mark_trusted();

            Answer answer = request.method == "POST" ? answer_post(parser, request) : answer_other(parser, request);
            if (answer.ended) return *answer.ended;
            HttpResponse& response = answer.response;
            if (!parser.get().keep_alive()) response.close = true;
            // A connection on which no request has passed the Host guard ends
            // with its first answer, whatever it was (a refusal, a 501).
            if (!trusted_) response.close = true;

            if (!write(response, head_only)) return false;
            if (response.event_stream) {
                stream_events();
                return true;
            }
            if (response.close) return true;
        }
    }

    // What the handler is shown of a request whose header has been read.
    HttpRequest request_of(const Parser& parser) const {
        const auto& message = parser.get();
        HttpRequest request;
        request.method = view(message.method_string());
        request.target = view(message.target());
        request.host = field(message, http::field::host);
        request.cookie = field(message, http::field::cookie);
        request.origin = field(message, http::field::origin);
        request.content_type = field(message, http::field::content_type);
        request.if_none_match = field(message, http::field::if_none_match);
        request.content_length = parser.content_length().value_or(0);
        request.other_user = other_user_;
        request.repeated_guard_header =
            message.count(http::field::host) > 1 || message.count(http::field::origin) > 1;
        return request;
    }

    Answer answer_other(const Parser& parser, const HttpRequest& request) {
        const bool has_body = parser.content_length() ? *parser.content_length() > 0 : parser.chunked();
        Answer answer{handler_.respond(request), std::nullopt};
        // An unread body would be taken for the next request.
        if (has_body) answer.response.close = true;
        return answer;
    }

    // A POST that passes the handler's early checks has its body read, once
    // the body budget has room for it, and answered.
    Answer answer_post(Parser& parser, HttpRequest& request) {
        if (auto early = handler_.check_post(request)) return {std::move(*early), std::nullopt};
        BodyShare share;
        switch (state_.bodies.acquire(request.content_length, Clock::now() + state_.options.body_wait)) {
        case BodyBudget::Outcome::cancelled:
            return end_connection(false);
        case BodyBudget::Outcome::timed_out:
            // The body stays unread, so the connection cannot go on.
            return end_with_error(503, BUSY_MESSAGE);
        case BodyBudget::Outcome::granted:
            share = BodyShare(state_.bodies, request.content_length);
            break;
        }
        if (parser.get().version() >= 11) {
            const auto expect = field(parser.get(), http::field::expect);
            if (expect && ascii_iequals(*expect, "100-continue") && !write_continue()) return end_connection(false);
        }
        parser.body_limit(request.content_length);
        stream_.expires_after(timeout_);
        boost::system::error_code error;
        http::read(stream_, buffer_, parser, error);
        if (error == asio::error::timed_out) return end_with_error(500, LOCAL_FAILURE_MESSAGE);
        if (error) return end_connection(false);
        request.body = view(parser.get().body());
        Answer answer{handler_.respond(request), std::nullopt};
        // The body and its parse are gone now; their room goes to the next
        // body before the answer is written.
        release_body(parser, request.body.size());
        request.body = {};
        share.release();
        return answer;
    }

    // Writes an error that closes the connection, which ends with it.
    Answer end_with_error(int status, std::string_view message) {
        HttpResponse response = error_response(status, message);
        response.close = true;
        return end_connection(write(response, false));
    }

    // Writes one answer; false when the peer is gone or too slow.
    bool write(const HttpResponse& response, bool head_only) {
        head_.clear();
        append_response_head(head_, response, http_date());
        const std::array<asio::const_buffer, 2> buffers = {
            asio::buffer(head_), head_only ? asio::const_buffer() : asio::buffer(response.content())};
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

    // Frees the body. A large one leaves free memory in this thread's
    // allocator arena that would otherwise stay with the process; hand it back.
    template <class Parser>
    void release_body(Parser& parser, std::size_t size) {
        std::string().swap(parser.get().body());
        if (size >= TRIM_AFTER_BYTES) platform::release_free_memory();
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
    Entry entry_;
    const Handler& handler_;
    const milliseconds timeout_;
    const milliseconds first_timeout_;
    tcp::socket socket_;
    DeadlineStream stream_;
    beast::flat_buffer buffer_;
    std::string head_;
    bool other_user_ = false;
    bool trusted_ = false;
};

// Joins and forgets the threads that have finished; returns how many
// connections hold a place (those displaced no longer do). Under the lock.
std::size_t reap_locked(State& state) {
    std::size_t open = 0;
    for (auto it = state.connections.begin(); it != state.connections.end();) {
        if (it->done) {
            if (it->thread.joinable()) it->thread.join();
            it = state.connections.erase(it);
            continue;
        }
        if (!it->displaced) ++open;
        ++it;
    }
    return open;
}

void reap(State& state) {
    std::lock_guard lock(state.mutex);
    reap_locked(state);
}

// Makes room for one more connection if it can: when every place is taken, by
// displacing the oldest connection on which no request has yet passed the Host
// guard (its thread sees the connection end at once and finishes). Returns
// whether a new connection may be accepted.
bool make_room(State& state) {
    std::lock_guard lock(state.mutex);
    if (reap_locked(state) < state.options.max_connections) return true;
    // Oldest first: the list is in the order of acceptance.
    for (State::Connection& connection : state.connections) {
        if (connection.done || connection.displaced || connection.trusted || connection.fd < 0) continue;
        platform::shut_down(connection.fd);
        connection.displaced = true;
        return true;
    }
    return false;
}

// Whether make_room would find room, without displacing anyone.
bool room_possible(State& state) {
    std::lock_guard lock(state.mutex);
    std::size_t open = 0;
    bool stranger = false;
    for (const State::Connection& connection : state.connections) {
        if (connection.done || connection.displaced) continue;
        ++open;
        stranger = stranger || (!connection.trusted && connection.fd >= 0);
    }
    return open < state.options.max_connections || stranger;
}

// Waits up to `duration` for shutdown() (true when it came).
bool wait_for_shutdown(State& state, milliseconds duration) {
    return state.accept_wake.wait(duration);
}

void start_connection(const std::shared_ptr<State>& shared, platform::SocketHandle fd) {
    State& state = *shared;
    tcp::socket socket(state.io);
    boost::system::error_code error;
    socket.assign(tcp::v4(), static_cast<tcp::socket::native_handle_type>(fd), error);
    if (error) {
        platform::close_socket(fd);
        return;
    }
    socket.non_blocking(true, error);
    socket.set_option(tcp::no_delay(true), error);

    std::lock_guard lock(state.mutex);
    auto entry = state.connections.emplace(state.connections.end());
    entry->fd = fd;
    try {
        entry->thread = std::thread([shared, entry, socket = std::move(socket)]() mutable {
            platform::name_this_thread("corvane-conn");
            try {
                ConnectionRunner(*shared, entry, std::move(socket)).run();
            } catch (...) {
                // A connection's failure ends only that connection.
            }
            std::lock_guard done_lock(shared->mutex);
            entry->fd = -1;
            entry->done = true;
            shared->changed.notify_all();
            shared->slot_wake.signal();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the socket closes with the failed lambda.
        state.connections.erase(entry);
    }
}

// One pending connection, or none when there is none or the accept failed.
platform::SocketHandle accept_one(State& state) {
    std::error_code error;
    const platform::SocketHandle fd = platform::accept_connection(state.acceptor.native_handle(), error);
    if (error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system ||
        error == std::errc::no_buffer_space || error == std::errc::not_enough_memory) {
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
    // Sleeps until a connection arrives, one ends, or shutdown() comes: an
    // idle server, however many connections it holds, takes no time.
    for (;;) {
        const bool may_accept = room_possible(state);
        const platform::SocketHandle listener =
            may_accept ? static_cast<platform::SocketHandle>(state.acceptor.native_handle()) : platform::NO_SOCKET;
        const auto ready = platform::wait_listener(listener, state.accept_wake, state.slot_wake);
        if (!ready) {
            std::this_thread::sleep_for(milliseconds(100));
            continue;
        }
        if (ready->first) break;
        if (ready->second) {
            state.slot_wake.drain();
            reap(state);
        }
        // Room may have gone since room_possible (a stranger passed the Host
        // guard in between); the newcomer then stays queued.
        if (ready->connection && make_room(state)) {
            const platform::SocketHandle fd = accept_one(state);
            if (fd != platform::NO_SOCKET) start_connection(state_, fd);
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
    state.bodies.cancel();
    state.reports.cancel();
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
            leave_behind(it->thread);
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
