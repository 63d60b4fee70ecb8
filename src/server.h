// The loopback dashboard server: binds 127.0.0.1 only, hands out the nine page
// files and a small JSON API guarded by a per-run cookie token, and streams
// revision numbers. It holds no evidence state of its own (everything goes to
// the core) and never logs. Request handling (`Handler`) is a pure function of
// core + request -> response; sockets and threads live in `LocalServer`.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace corvane {

// The state view as the text /api/state sends, with its entity tag: a strong
// validator, in double quotes, that differs whenever the text does. Shared
// read-only by the answers that send it.
struct PreparedAnswer {
    std::string body;
    std::string etag;
};

// The entity tag of `body`, derived from its bytes alone.
std::string entity_tag(std::string_view body);
// `view` written as an answer's body, with its tag.
std::shared_ptr<const PreparedAnswer> prepare_answer(const Json& view);

// The `edid_hex` text of display `id` in `snapshot`; nullopt when no display
// has that id or its text is null.
std::optional<std::string> display_edid_hex(const Json& snapshot, std::string_view id);

// What the server needs of the application core.
class ServerCore {
public:
    virtual ~ServerCore() = default;
    virtual Json state() = 0;                        // may throw ApplicationClosed
    // The state view written as JSON text, for /api/state. May throw
    // ApplicationClosed. This default writes state() afresh on every call; a
    // core may keep the text until its view changes.
    virtual std::shared_ptr<const PreparedAnswer> prepared_state();
    virtual Json action(const Json& body) = 0;       // ValueError / ApplicationClosed
    virtual Json import_data(const Json& body) = 0;  // ValueError / ApplicationClosed
    virtual Json export_session() = 0;               // ApplicationClosed
    // The raw EDID of display `id` in the current snapshot, as the hexadecimal
    // text the record holds; nullopt when no display has that id or its
    // `edid_hex` is null. May throw ApplicationClosed. This default reads the
    // state view; a core answers it directly.
    virtual std::optional<std::string> display_edid_hex(std::string_view id);
    // Two stored snapshots side by side, for the page's timeline steps: their
    // comparison and the findings of each on its own (no baseline). nullopt
    // when either is not stored. May throw ApplicationClosed. This default
    // compares nothing.
    virtual std::optional<Json> compare_stored(const std::string& from, const std::string& to);
    // The stored snapshots to choose a pair from, newest first (Storage's
    // catalog). May throw ApplicationClosed. This default lists none.
    virtual Json saved_snapshots();
    // The stored snapshots for charts over time, newest first: each one's id,
    // captured_at, source, gauge score and signal level (assessed as saved
    // evidence with the current configuration), and its displays' ids,
    // names, statuses and settings. May throw ApplicationClosed. This
    // default lists none.
    virtual Json trends();
    virtual bool stopping() const = 0;               // the core's stop_event is set
    // Takes only the core's condition lock: when `revision == last_sent`, waits on the
    // condition for at most `timeout`; returns the current revision either way.
    virtual std::int64_t wait_revision(std::int64_t last_sent, std::chrono::milliseconds timeout) = 0;
};

inline constexpr std::string_view SERVER_PRODUCT = "Corvane/0.1";
inline constexpr std::string_view SESSION_COOKIE = "corvane_session";
inline constexpr std::uint64_t MAX_REQUEST_BODY_BYTES = 16777216;  // the session limit, 16 MiB
// Request line plus header fields; enough for the cookies of other local tools
// that browsers send to 127.0.0.1 as well.
inline constexpr std::size_t MAX_REQUEST_HEADER_BYTES = 65536;
inline constexpr std::size_t MAX_ERROR_CHARS = 500;
// Open connections. When all are taken, a new one displaces the oldest that
// has not yet passed the Host guard; when every one has, new ones wait in the
// listen queue until one ends.
inline constexpr std::size_t MAX_CONNECTIONS = 512;
// Request bodies wait for room before they are read, so that bodies and their
// parsing hold a bounded amount of memory at once: bodies up to
// SMALL_BODY_BYTES share SMALL_BODIES_BUDGET_BYTES, larger ones share
// LARGE_BODIES_BUDGET_BYTES (one 16 MiB import at a time).
inline constexpr std::uint64_t SMALL_BODY_BYTES = 65536;
inline constexpr std::uint64_t SMALL_BODIES_BUDGET_BYTES = 1048576;
inline constexpr std::uint64_t LARGE_BODIES_BUDGET_BYTES = MAX_REQUEST_BODY_BYTES;
// EDID reports wait for room the same way, costed by the EDID's length: a
// report takes some 300 times its EDID in memory while it is built and
// written (a 32 KiB EDID gives a 10 MB answer), so at most this many EDID
// bytes are being reported on at once, two of the largest.
inline constexpr std::uint64_t REPORTS_BUDGET_BYTES = 65536;

// The only files the page folder serves, matched whole: the page, its views
// loaded when first opened (compare.js, edid.js, settings.js, report.js,
// trends.js), then one file per language, of which the page loads the one it
// shows, and one per language with the capture monitor's lines, loaded when
// one is first shown.
inline constexpr std::array<std::string_view, 32> PAGE_FILES = {
    "index.html",         "app.js",             "i18n.js",           "preferences.js",     "style.css",
    "styles.css",         "preferences.css",    "logo.svg",          "favicon.svg",        "compare.js",
    "edid.js",            "settings.js",        "report.js",         "trends.js",          "lang/en.js",
    "lang/fa.js",         "lang/es.js",         "lang/fr.js",        "lang/he.js",         "lang/zh-Hans.js",
    "lang/ja.js",         "lang/de.js",         "lang/ar.js",        "lang/capture/en.js", "lang/capture/fa.js",
    "lang/capture/es.js", "lang/capture/fr.js", "lang/capture/he.js", "lang/capture/zh-Hans.js",
    "lang/capture/ja.js", "lang/capture/de.js", "lang/capture/ar.js"};

inline constexpr std::string_view HOST_MESSAGE = "Use the 127.0.0.1 URL printed by Corvane";
inline constexpr std::string_view TOKEN_MESSAGE =
    "Open the local Corvane dashboard to start an authorized session";
inline constexpr std::string_view UNKNOWN_ROUTE_MESSAGE = "Unknown API route";
inline constexpr std::string_view NO_EDID_MESSAGE = "No raw EDID for this display";
inline constexpr std::string_view NO_SNAPSHOT_MESSAGE = "Snapshot not found in retained history";
inline constexpr std::string_view EDID_FORMAT_MESSAGE = "Unknown EDID format; use format=report";
inline constexpr std::string_view NOT_FOUND_MESSAGE = "Not found";
inline constexpr std::string_view LENGTH_MESSAGE = "Request must be between 1 byte and 16 MiB";
inline constexpr std::string_view MEDIA_TYPE_MESSAGE = "Use application/json";
inline constexpr std::string_view LOCAL_FAILURE_MESSAGE =
    "Local operation failed. Check the data directory is writable and retry.";
// A connection from a socket of another user of this computer.
inline constexpr std::string_view OTHER_USER_MESSAGE = "Corvane serves only the user who started it";
// Two Host or two Origin fields: which one the guards judged would be a guess.
inline constexpr std::string_view REPEATED_HEADER_MESSAGE = "Send one Host header and at most one Origin header";
// A body that found no room within the wait.
inline constexpr std::string_view BUSY_MESSAGE =
    "Another large request is in progress. Retry when it has finished";
// An EDID report that found no room within the wait.
inline constexpr std::string_view REPORT_BUSY_MESSAGE =
    "Other EDID reports are being prepared. Retry when they have finished";
// The HTTP layer's own answers.
inline constexpr std::string_view BAD_REQUEST_MESSAGE = "Malformed HTTP request";
inline constexpr std::string_view HEADER_TOO_LARGE_MESSAGE = "Request header fields too large";
inline constexpr std::string_view UNSUPPORTED_METHOD_MESSAGE = "Unsupported method";

// One request as the connection read it. The views point into the
// connection's buffers and live as long as the request is being answered.
// Header values are those of the first field of that name; nullopt when absent.
struct HttpRequest {
    std::string_view method;
    std::string_view target;
    std::optional<std::string_view> host;
    std::optional<std::string_view> cookie;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> content_type;
    std::optional<std::string_view> if_none_match;
    std::uint64_t content_length = 0;  // 0 when absent
    std::string_view body;
    // The connection's client socket belongs to another user of this computer.
    bool other_user = false;
    // The request has more than one Host field or more than one Origin field.
    bool repeated_guard_header = false;
};

struct HttpResponse {
    int status = 200;
    std::string_view content_type;  // static text
    std::string body;
    // The route's one extra header (Set-Cookie, Content-Disposition or
    // Connection); empty name when there is none. Views of static or
    // handler-owned text.
    std::string_view extra_name;
    std::string_view extra_value;
    bool close = false;         // close the connection after this answer
    bool event_stream = false;  // no Content-Length; the event stream follows the head
    // What the answer keeps taken until it has been written and dropped (a
    // report's share of MemoryGate room).
    std::shared_ptr<void> hold;
    // A prepared state text: sent instead of `body` (which stays empty),
    // without copying it, and its tag as the ETag header, which comes after
    // the fixed headers. A 304 answer sends the tag and no body.
    std::shared_ptr<const PreparedAnswer> prepared;

    // The bytes sent after the head.
    std::string_view content() const noexcept {
        if (status == 304) return {};
        return prepared ? std::string_view(prepared->body) : std::string_view(body);
    }
};

// Room for work that holds much memory for a while. A piece takes its cost
// before it starts and gives it back once its memory is gone; until the cost
// fits, it waits, at most until its deadline. A cost above the capacity is
// taken as the capacity, so that every piece can run alone.
class MemoryGate {
public:
    enum class Outcome { granted, timed_out, cancelled };

    explicit MemoryGate(std::uint64_t capacity) : capacity_(capacity) {}
    MemoryGate(const MemoryGate&) = delete;
    MemoryGate& operator=(const MemoryGate&) = delete;

    Outcome acquire(std::uint64_t cost, std::chrono::steady_clock::time_point deadline);
    void release(std::uint64_t cost);
    // Every waiter, now and later, gives up.
    void cancel();
    std::uint64_t capacity() const noexcept { return capacity_; }

private:
    std::uint64_t charge(std::uint64_t cost) const noexcept { return std::min(cost, capacity_); }

    const std::uint64_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t used_ = 0;
    bool cancelled_ = false;
};

// The reason phrase of a status the server sends ("OK", "Not Found", ...).
std::string_view status_reason(int status) noexcept;

// The response head as written on the wire: status line, Server, Date, the
// fixed headers in their order, the ETag of a prepared answer, the route's
// extra header and, when the server closes after this answer, "Connection:
// close". Content-Length is left out on the event stream and on a 304.
// Appends to `out`.
void append_response_head(std::string& out, const HttpResponse& response, std::string_view date);

// The current time as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string http_date();

// The JSON error answer {"error": message}.
HttpResponse error_response(int status, std::string_view message);

// `message` cut to its first `max_chars` code points; invalid UTF-8 is repaired first.
std::string cut_message(std::string_view message, std::size_t max_chars = MAX_ERROR_CHARS);

// The value of cookie `name` in a Cookie header: "name=value" pairs separated
// by ";" (blanks around pairs and "=" allowed), names HTTP tokens, values
// cookie octets optionally in double quotes. The first pair of that name
// counts. nullopt when absent, or when any pair of the header does not parse
// (which also covers every value that is not ASCII).
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name);

// The first non-empty value of query parameter `name` in `query` (the part
// after "?"), percent-decoded with "+" read as a blank; invalid UTF-8 after
// decoding becomes U+FFFD. Empty when there is none.
std::string query_parameter(std::string_view query, std::string_view name);

// "data: {\"revision\":N}\n\n".
std::string event_line(std::int64_t revision);

// Answers requests for one server; holds no state beyond what it is built
// with, so connection threads share one instance without locking.
class Handler {
public:
    // `reports`, when given, bounds the EDID reports being built and written
    // at once; a report waits at most `report_wait` for room, then gets 429.
    Handler(ServerCore& core, std::string token, std::uint16_t port, std::filesystem::path web_dir,
            MemoryGate* reports = nullptr, std::chrono::milliseconds report_wait = std::chrono::milliseconds(0));

    const std::string& token() const noexcept { return token_; }
    const std::string& origin() const noexcept { return origin_; }
    ServerCore& core() const noexcept { return core_; }

    // Whether the request comes from the own user and passes the Host guard;
    // until one does, its connection is a stranger's.
    bool host_guard_passes(const HttpRequest& request) const;

    // A POST before its body is read: the guards, the media type and the
    // length. An answer here is final, the body is not read and the
    // connection closes after it.
    std::optional<HttpResponse> check_post(const HttpRequest& request) const;

    // The answer to a GET, to a POST whose body has been read, or 501 for any
    // other method. Never throws: failures become their status here. Every
    // refusal by a guard closes the connection after the answer.
    HttpResponse respond(const HttpRequest& request) const;

private:
    // The other-user, repeated-header and Host refusals, in that order.
    std::optional<HttpResponse> refusal(const HttpRequest& request) const;
    bool host_allowed(const HttpRequest& request) const;
    bool token_valid(const HttpRequest& request) const;
    HttpResponse get(const HttpRequest& request) const;
    HttpResponse post(const HttpRequest& request) const;
    HttpResponse get_api(const HttpRequest& request, std::string_view path, std::string_view query) const;
    HttpResponse raw_edid(std::string_view query) const;
    HttpResponse edid_report_response(const std::vector<std::uint8_t>& bytes) const;
    HttpResponse page_file(std::string_view path) const;

    ServerCore& core_;
    std::string token_;
    std::string origin_;
    std::string host_;
    std::string set_cookie_;
    std::filesystem::path web_dir_;
    MemoryGate* reports_;
    std::chrono::milliseconds report_wait_;
};

struct ServerOptions {
    std::filesystem::path web_dir;  // empty: platform::default_web_dir()
    // Whole-operation limit for reading one request head, one body, or
    // writing one answer or event.
    std::chrono::milliseconds io_timeout{30000};
    // Limit for the first request head of a connection: until a request
    // passes the Host guard, a connection is held only this long. Longer than
    // browsers keep an unused pre-opened connection (10 s in Chromium).
    std::chrono::milliseconds first_request_timeout{15000};
    // How long a request body (then 503), or an EDID report (then 429),
    // waits for room in its budget.
    std::chrono::milliseconds body_wait{30000};
    // Refuse connections whose client socket belongs to another user.
    bool own_user_only = true;
    // An idle event stream repeats the current revision this often.
    std::chrono::milliseconds event_interval{15000};
    // How long close() waits for connection threads to end.
    std::chrono::milliseconds close_wait{2000};
    std::size_t max_connections = MAX_CONNECTIONS;
};

// The HTTP/1.1 server on 127.0.0.1: one thread per connection ("corvane-conn"),
// persistent connections, no logging. serve() runs the accept loop on the
// calling thread.
class LocalServer {
public:
    // Makes the token, binds 127.0.0.1:`port` (0: any free port) with address
    // reuse and listens. Throws std::system_error when binding fails.
    LocalServer(ServerCore& core, std::uint16_t port, ServerOptions options = {});
    // Closes (see close()).
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Accepts connections until shutdown(); each gets its own thread.
    // Returns at once when shutdown() came first.
    void serve();
    // Makes serve() return and waits until it has; requests in progress go on.
    // Safe from any thread, also when serve() never ran.
    void shutdown();
    // Shuts down, closes the listening socket, then cancels every open
    // connection (their socket waits end at once, event streams within a
    // quarter second) and joins the connection threads for at most
    // `close_wait`. A thread still inside a core call after that is left
    // behind (util/left_behind.h); it owns everything of the server it
    // touches, but the core must outlive it.
    void close();

    const std::string& token() const noexcept;
    const std::string& origin() const noexcept;
    std::uint16_t server_port() const noexcept;
    // Connection threads not yet reaped (for tests and diagnostics).
    std::size_t connection_count() const;

    struct State;  // sockets, threads and flags; defined with the implementation

private:
    std::shared_ptr<State> state_;
};

}  // namespace corvane
