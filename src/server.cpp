// Request handling: guards, routes, and the mapping of core failures to
// statuses. Nothing here touches a socket.
#include "server.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "edid_report.h"
#include "platform/system.h"
#include "redact.h"
#include "util/digest.h"
#include "util/encoding.h"
#include "util/errors.h"
#include "util/json_text.h"
#include "util/text.h"
#include "util/unicode.h"

namespace corvane {

namespace {

constexpr std::string_view JSON_TYPE = "application/json; charset=utf-8";
constexpr std::string_view DOWNLOAD_JSON_TYPE = "application/json";
constexpr std::string_view BINARY_TYPE = "application/octet-stream";
constexpr std::string_view EVENT_STREAM_TYPE = "text/event-stream";

// Every line here ends in CRLF because append_response_head writes the next header straight after
// this block. The policy lets the page load scripts, styles and data from its own origin only,
// with inline styles and data: images as the exceptions, so a page that starts using another
// source needs a change here too.
constexpr std::string_view FIXED_HEADERS =
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Cross-Origin-Resource-Policy: same-origin\r\n"
    "Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self' "
    "'unsafe-inline'; img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'; "
    "base-uri 'none'; form-action 'none'\r\n";

constexpr std::string_view EXPORT_DISPOSITION = "attachment; filename=\"corvane-session.json\"";
constexpr std::string_view EDID_DISPOSITION = "attachment; filename=\"display-profile.bin\"";
// Reports on EDIDs at least this long leave freed memory that is handed back to the system.
constexpr std::uint64_t TRIM_AFTER_EDID_BYTES = 4096;
constexpr std::string_view REDACTED_EXPORT_DISPOSITION = "attachment; filename=\"corvane-session-redacted.json\"";

bool starts_with(std::string_view text, std::string_view prefix) noexcept {
    // substr cuts the count to what is there, so a text shorter than the prefix compares unequal
    // instead of reading past its end.
    return text.substr(0, prefix.size()) == prefix;
}

// Space and horizontal tab, the blanks HTTP allows around cookie pairs.
std::string_view trim_http_blanks(std::string_view text) noexcept {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // Once a first non-blank exists a last one does too, so this second search cannot fail. For "
    // a b " the positions are 2 and 4, the length is 3, and the inner blank stays: "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool is_token_char(char c) noexcept {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Printable ASCII but blank, double quote, comma, semicolon and backslash.
bool is_cookie_octet(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x21 && byte <= 0x7e && c != '"' && c != ',' && c != ';' && c != '\\';
}

// A cookie value as it stands between "=" and the next ";", without the
// quotes when it is quoted; nullopt when it is not a cookie value.
std::optional<std::string_view> cookie_pair_value(std::string_view value) noexcept {
    if (!value.empty() && value.front() == '"') {
        // The size test catches a lone double quote, which would otherwise count as both the
        // opening and the closing one. Two quotes with nothing between them give an empty value,
        // which is valid.
        if (value.size() < 2 || value.back() != '"') return std::nullopt;
        value = value.substr(1, value.size() - 2);
    }
    // This runs after the quotes are taken off, so a quote left inside the value, or at the end of
    // an unquoted one, makes the pair invalid.
    if (!std::all_of(value.begin(), value.end(), is_cookie_octet)) return std::nullopt;
    return value;
}

// Splits a request target into path and query at the first "?"; nothing is decoded.
std::pair<std::string_view, std::string_view> split_target(std::string_view target) noexcept {
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) return {target, {}};
    // Later question marks stay in the query: "/api/edid?id=a?b" gives "/api/edid" and "id=a?b". A
    // target ending in "?" and one without any both give an empty query.
    return {target.substr(0, mark), target.substr(mark + 1)};
}

// Gives 0 to 15, or -1 for any other character; form_decode tests for -1 before it does arithmetic
// with the result.
int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding: "+" is a blank, "%XX" a byte, a "%" without two hex digits stays.
std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                   hex_digit(text[i + 2]) >= 0) {
            // Decoded bytes are not looked at again, so "%2B" becomes a plus sign and not a blank:
            // "a%2Bb+c" reads "a+b c".
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    // Validity can only be judged once the whole text is decoded, since one character may be
    // spread over several escapes, as in "%C3%A9".
    if (!is_valid_utf8(out)) return sanitize_utf8(out);
    return out;
}

// The text of a core result; a value that cannot be written (a non-finite
// number) is the core's fault, not bad input, so it leaves as a runtime error.
std::string body_text(const Json& value, const JsonFormat& format) {
    try {
        return json_text(value, format);
    } catch (const ValueError& error) {
        throw std::runtime_error(error.message());
    }
}

HttpResponse json_response(const Json& value) {
    HttpResponse response;
    response.content_type = JSON_TYPE;
    response.body = body_text(value, JSON_DEFAULT);
    return response;
}

// The one place where failures become statuses. Called inside a catch block.
// `input_errors`: whether a value error means bad request input (POST) or a
// fault of the server (GET, where no input reaches the core).
HttpResponse failure_response(bool input_errors) {
    // Rethrowing the exception in flight lets the callers share one list of handlers behind a
    // plain catch (...). Outside a catch block this throw would end the program.
    try {
        throw;
    } catch (const ApplicationClosed& error) {
        return error_response(503, error.message());
    } catch (const ValueError& error) {
        // When input_errors is false this handler returns nothing, and control falls through to
        // the general 500 below, so the message of the value error is not sent.
        if (input_errors) return error_response(400, cut_message(error.message()));
    } catch (...) {
    }
    return error_response(500, LOCAL_FAILURE_MESSAGE);
}

// The type has to be right because FIXED_HEADERS sends nosniff: a browser then refuses a script or
// style sheet served under another type instead of guessing. A new kind of page file needs its
// ending added here.
std::string_view page_type(std::string_view name) noexcept {
    const auto ends_with = [&](std::string_view suffix) {
        // The size is compared first because the subtraction is unsigned and would wrap for a name
        // shorter than the suffix.
        return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    };
    if (ends_with(".html")) return "text/html; charset=utf-8";
    if (ends_with(".js")) return "text/javascript; charset=utf-8";
    if (ends_with(".css")) return "text/css; charset=utf-8";
    if (ends_with(".svg")) return "image/svg+xml; charset=utf-8";
    return "application/octet-stream";
}

// The whole file, or nullopt when it is not a readable regular file.
std::optional<std::string> read_page(const std::filesystem::path& path) {
    // With an error_code the query reports a missing or unreachable path as false instead of
    // throwing, so the caller can answer 404 rather than 500.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text;
    char chunk[16384];
    // The last read usually comes up short and fails the stream although it delivered bytes, hence
    // the test of gcount. A file of 20000 bytes gives 16384, then 3616 with the stream failed,
    // then 0, which ends the loop.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0)
        text.append(chunk, static_cast<std::size_t>(file.gcount()));
    // Reaching the end sets only the eof and fail bits. The bad bit means a real read error, and a
    // page cut short by one must not be served as if it were whole.
    if (file.bad()) return std::nullopt;
    return text;
}

// Whether an If-None-Match value names `etag`: "*", or a list of entity tags
// of which one equals it under the weak comparison (a "W/" prefix is ignored).
bool tag_listed(std::string_view header, std::string_view etag) noexcept {
    if (trim_http_blanks(header) == "*") return true;
    while (!header.empty()) {
        const std::size_t end = header.find(',');
        std::string_view tag = trim_http_blanks(header.substr(0, end));
        // The rest is taken off before the tag is judged, so each turn shortens the header and the
        // loop ends even for empty list items.
        header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
        if (starts_with(tag, "W/")) tag.remove_prefix(2);
        if (tag == etag) return true;
    }
    return false;
}

}  // namespace

// A status without a case here still gives a well-formed status line, but with the reason
// "Unknown"; add a case along with any new status.
std::string_view status_reason(int status) noexcept {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Request Entity Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

void append_response_head(std::string& out, const HttpResponse& response, std::string_view date) {
    out += "HTTP/1.1 ";
    out += std::to_string(response.status);
    out += ' ';
    out += status_reason(response.status);
    out += "\r\nServer: ";
    out += SERVER_PRODUCT;
    out += "\r\nDate: ";
    out += date;
    out += "\r\nContent-Type: ";
    out += response.content_type;
    out += "\r\n";
    // An event stream has no known length, and a 304 carries no body. The length is taken from
    // content() and not from body, because get_api leaves body empty when it answers with a
    // prepared text.
    if (!response.event_stream && response.status != 304) {
        out += "Content-Length: ";
        out += std::to_string(response.content().size());
        out += "\r\n";
    }
    out += FIXED_HEADERS;
    if (response.prepared) {
        out += "ETag: ";
        out += response.prepared->etag;
        out += "\r\n";
    }
    if (!response.extra_name.empty()) {
        out += response.extra_name;
        out += ": ";
        out += response.extra_value;
        out += "\r\n";
    }
    // An event stream already brings its own Connection header through extra_name, so a second,
    // contradicting one is never added to it.
    if (response.close && !response.event_stream) out += "Connection: close\r\n";
    out += "\r\n";
}

std::string http_date() {
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    using namespace std::chrono;
    // Rounding down to seconds and then to days splits the time into a date and a time of day.
    // 90061 seconds after the epoch is day 1 plus 3661 seconds, which prints as "Fri, 02 Jan 1970
    // 01:01:01 GMT". The clock counts in UTC, so no zone conversion is needed.
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss clock(now - day);
    char text[40];
    // The names come from the fixed tables, so the locale cannot change them. c_encoding counts
    // from 0 for Sunday, as DAYS does, while months count from 1 and need the shift. The result
    // has 29 characters for a four-digit year.
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT", DAYS[weekday(day).c_encoding()],
                  static_cast<unsigned>(date.day()), MONTHS[static_cast<unsigned>(date.month()) - 1],
                  static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return text;
}

// Builds the one shape all error answers share, an object with an "error" text. The message is
// repaired when it is not valid UTF-8, since it may come from an exception. The connection stays
// open unless the caller sets close.
HttpResponse error_response(int status, std::string_view message) {
    Json body = Json::object();
    append_member(body, "error", is_valid_utf8(message) ? std::string(message) : sanitize_utf8(message));
    HttpResponse response;
    response.status = status;
    response.content_type = JSON_TYPE;
    response.body = json_text(body);
    return response;
}

// Cuts by code points, not bytes, so a character is never split: "aé€" cut to 2 keeps "aé", which
// is 3 bytes. The text is made valid UTF-8 before it is walked.
std::string cut_message(std::string_view message, std::size_t max_chars) {
    std::string text = is_valid_utf8(message) ? std::string(message) : sanitize_utf8(message);
    std::size_t pos = 0;
    for (std::size_t count = 0; count < max_chars && pos < text.size(); ++count)
        next_code_point(text, pos);
    text.resize(pos);
    return text;
}

// The result is a view into the header, so it must not outlive the request text. When a name
// stands twice the first value wins: looking up b in a=1; b="x"; b=y gives x.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name) {
    // The whole header is read before a value counts: a pair that does not
    // parse leaves the header without any valid cookie, so that text the
    // parser cannot place never decides which value wins.
    std::optional<std::string_view> found;
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        const std::string_view pair = trim_http_blanks(header.substr(0, end));
        header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
        // Empty pieces, as left by a trailing or doubled semicolon, are tolerated and do not count
        // as pairs that fail to parse.
        if (pair.empty()) continue;
        // Only the first "=" separates, so a value may itself contain one: "a=b=c" is the name "a"
        // with the value "b=c".
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view pair_name = trim_http_blanks(pair.substr(0, equals));
        const auto value = cookie_pair_value(trim_http_blanks(pair.substr(equals + 1)));
        if (pair_name.empty() || !std::all_of(pair_name.begin(), pair_name.end(), is_token_char) || !value)
            return std::nullopt;
        if (!found && pair_name == name) found = value;
    }
    return found;
}

// Gives the first non-empty value under the name, or an empty text, so a caller cannot tell a
// missing parameter from an empty one. Pairs are split before decoding, which lets a value hold
// "%26" without being cut there.
std::string query_parameter(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        const std::size_t equals = pair.find('=');
        // Pairs without "=" or with an empty value are skipped, so "?id=&id=x" reads "x".
        if (equals == std::string_view::npos || equals + 1 == pair.size()) continue;
        if (form_decode(pair.substr(0, equals)) != name) continue;
        return form_decode(pair.substr(equals + 1));
    }
    return {};
}

// The empty line after the data ends the event; without it a browser would go on collecting lines
// and not deliver it. Revision 7 gives the payload {"revision":7}.
std::string event_line(std::int64_t revision) {
    std::string line = "data: {\"revision\":";
    line += std::to_string(revision);
    line += "}\n\n";
    return line;
}

// Blocks the calling thread until there is room, the deadline passes or the gate is cancelled.
// With 70 of 100 in use, a share of 40 waits until at least 10 is given back. There is no queue,
// so a smaller share that comes later may be granted first. Each grant must be matched by one
// release with the same cost.
MemoryGate::Outcome MemoryGate::acquire(std::uint64_t cost, std::chrono::steady_clock::time_point deadline) {
    const std::uint64_t share = charge(cost);
    std::unique_lock lock(mutex_);
    // The condition is tested before any waiting, so a deadline already past still gets a grant
    // when there is room. It also turns true on cancellation, which is why cancelled_ has to be
    // looked at before the result counts as a fit.
    const bool fits = changed_.wait_until(lock, deadline, [&] { return cancelled_ || used_ + share <= capacity_; });
    if (cancelled_) return Outcome::cancelled;
    if (!fits) return Outcome::timed_out;
    used_ += share;
    return Outcome::granted;
}

void MemoryGate::release(std::uint64_t cost) {
    std::lock_guard lock(mutex_);
    used_ -= charge(cost);
    // All waiters are woken because their shares differ: waking a single one could pick a share
    // that still does not fit while another that would fit sleeps on.
    changed_.notify_all();
}

// Wakes every waiter with the outcome cancelled and makes later calls to acquire return it at
// once. Shares already granted are still given back through release.
void MemoryGate::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

// The token is moved into token_ and then read again for set_cookie_, so token_ must stay declared
// before set_cookie_ in the class: members are initialised in declaration order, not in the order
// written here. HttpOnly keeps the cookie from page scripts, and SameSite=Strict keeps it off
// requests started by other sites.
Handler::Handler(ServerCore& core, std::string token, std::uint16_t port, std::filesystem::path web_dir,
                 MemoryGate* reports, std::chrono::milliseconds report_wait)
    : core_(core),
      token_(std::move(token)),
      origin_("http://127.0.0.1:" + std::to_string(port)),
      host_("127.0.0.1:" + std::to_string(port)),
      set_cookie_(std::string(SESSION_COOKIE).append("=").append(token_).append(
          "; HttpOnly; SameSite=Strict; Path=/")),
      web_dir_(std::move(web_dir)),
      reports_(reports),
      report_wait_(report_wait) {}

bool Handler::host_allowed(const HttpRequest& request) const {
    // The match is exact, address and port, so a missing header or "localhost" with the right port
    // is refused. A page reached under another name that resolves to this address sends that name
    // here and does not pass.
    return request.host && *request.host == host_;
}

bool Handler::host_guard_passes(const HttpRequest& request) const {
    return !refusal(request);
}

// A value means the request is refused, and nullopt that it may go on. The order decides the
// status: another user gets 403 even when a guard header is repeated, and the host is compared
// only once it is known not to be in doubt.
std::optional<HttpResponse> Handler::refusal(const HttpRequest& request) const {
    if (request.other_user) return error_response(403, OTHER_USER_MESSAGE);
    if (request.repeated_guard_header) return error_response(400, REPEATED_HEADER_MESSAGE);
    if (!host_allowed(request)) return error_response(403, HOST_MESSAGE);
    return std::nullopt;
}

// Needs both the session cookie and, where the client sends an Origin, this server's own. A
// missing Origin is accepted, so the cookie alone decides then. The comparison takes constant time
// so that its duration does not tell how much of a guess was right.
bool Handler::token_valid(const HttpRequest& request) const {
    const auto value = cookie_value(request.cookie.value_or(std::string_view{}), SESSION_COOKIE);
    if (!value || !constant_time_equal(*value, token_)) return false;
    return !request.origin || *request.origin == origin_;
}

// Checks only what the headers tell, in the order guards, token, media type, length, and the first
// failure decides the status. Nullopt means the body may be handled by post.
std::optional<HttpResponse> Handler::check_post(const HttpRequest& request) const {
    auto answer = [&]() -> std::optional<HttpResponse> {
        if (auto refused = refusal(request)) return refused;
        if (!token_valid(request)) return error_response(403, TOKEN_MESSAGE);
        const std::string_view type = request.content_type.value_or(std::string_view{});
        // Parameters after the semicolon are ignored, so "application/json; charset=utf-8" passes.
        // Without a semicolon find gives npos and substr keeps the whole text.
        if (trim(type.substr(0, type.find(';'))) != "application/json")
            return error_response(415, MEDIA_TYPE_MESSAGE);
        // An empty body gets the same 413 as one that is too long; a length of exactly
        // MAX_REQUEST_BODY_BYTES still passes.
        if (request.content_length == 0 || request.content_length > MAX_REQUEST_BODY_BYTES)
            return error_response(413, LENGTH_MESSAGE);
        return std::nullopt;
    }();
    // The body of a refused POST may not have been read. On a connection kept open its bytes would
    // be taken for the start of the next request.
    if (answer) answer->close = true;
    return answer;
}

HttpResponse Handler::respond(const HttpRequest& request) const {
    if (request.other_user || request.repeated_guard_header) {
        // The dereference relies on refusal giving an answer for both conditions tested above; a
        // condition added to one place must be added to the other.
        HttpResponse refused = *refusal(request);
        refused.close = true;
        return refused;
    }
    if (request.method == "GET") return get(request);
    if (request.method == "POST") {
        if (auto answer = check_post(request)) return std::move(*answer);
        return post(request);
    }
    return error_response(501, UNSUPPORTED_METHOD_MESSAGE);
}

HttpResponse Handler::get(const HttpRequest& request) const {
    // A refused request ends its connection: a client that no guard admits
    // must not keep a connection, and with it a place among the connections.
    if (auto refused = refusal(request)) {
        refused->close = true;
        return std::move(*refused);
    }
    const auto [path, query] = split_target(request.target);
    // Only API paths need the token. Pages are served without it, because index.html is what hands
    // the cookie out in the first place; asking for it there would lock out every new browser.
    if (starts_with(path, "/api/")) {
        if (!token_valid(request)) {
            HttpResponse refused = error_response(403, TOKEN_MESSAGE);
            refused.close = true;
            return refused;
        }
        try {
            return get_api(request, path, query);
        } catch (...) {
            return failure_response(false);
        }
    }
    try {
        return page_file(path);
    } catch (...) {
        return failure_response(false);
    }
}

HttpResponse Handler::get_api(const HttpRequest& request, std::string_view path, std::string_view query) const {
    if (path == "/api/state") {
        HttpResponse response;
        response.content_type = JSON_TYPE;
        // The answer shares the prepared text instead of copying it. A core that overrides
        // prepared_state must not return null, since the tag is read from it below.
        response.prepared = core_.prepared_state();
        if (request.if_none_match && tag_listed(*request.if_none_match, response.prepared->etag))
            response.status = 304;
        return response;
    }
    if (path == "/api/events") {
        HttpResponse response;
        response.content_type = EVENT_STREAM_TYPE;
        response.extra_name = "Connection";
        response.extra_value = "keep-alive";
        // This answer carries only the head; the events themselves are written later by whoever
        // sends the response, one event_line at a time.
        response.event_stream = true;
        return response;
    }
    if (path == "/api/export") {
        const bool redacted = export_wants_redaction(query);
        HttpResponse response;
        try {
            response.body = body_text(redacted ? redact_session(core_.export_session()) : core_.export_session(),
                                      JSON_COMPACT);
        } catch (const RedactionIncomplete& error) {
            // Answered here because failure_response would not pass this message on: the user
            // should learn that redaction was what stopped the export. Nothing of the document is
            // sent.
            return error_response(500, error.message());
        }
        response.content_type = DOWNLOAD_JSON_TYPE;
        response.extra_name = "Content-Disposition";
        response.extra_value = redacted ? REDACTED_EXPORT_DISPOSITION : EXPORT_DISPOSITION;
        return response;
    }
    if (path == "/api/edid") return raw_edid(query);
    if (path == "/api/compare") {
        // Missing parameters arrive as empty ids and are left to the core to reject; nullopt
        // becomes 404.
        const std::optional<Json> pair =
            core_.compare_stored(query_parameter(query, "from"), query_parameter(query, "to"));
        return pair ? json_response(*pair) : error_response(404, NO_SNAPSHOT_MESSAGE);
    }
    if (path == "/api/snapshots") return json_response(core_.saved_snapshots());
    if (path == "/api/trends") return json_response(core_.trends());
    return error_response(404, UNKNOWN_ROUTE_MESSAGE);
}

std::shared_ptr<const PreparedAnswer> prepare_answer(const Json& view) {
    auto answer = std::make_shared<PreparedAnswer>();
    answer->body = body_text(view, JSON_DEFAULT);
    answer->etag = entity_tag(answer->body);
    return answer;
}

// By default the state is rebuilt and written out for every request, so an unchanged state saves
// the client the transfer but not the server the work.
std::shared_ptr<const PreparedAnswer> ServerCore::prepared_state() { return prepare_answer(state()); }

std::string entity_tag(std::string_view body) {
    // A 64-bit hash of the bytes and their length: the tag stays the same
    // when a rebuilt text is, and a collision between two texts a client
    // holds in turn is out of reach.
    char text[48];
    // Two hexadecimal numbers of at most 16 digits, the dash, the quotes and the end mark need 36
    // characters, so the buffer suffices. std::hash promises equal results only within one run of
    // the program, so tags must not be kept beyond it.
    std::snprintf(text, sizeof text, "\"%llx-%016llx\"", static_cast<unsigned long long>(body.size()),
                  static_cast<unsigned long long>(std::hash<std::string_view>{}(body)));
    return text;
}

// These defaults serve a core without stored snapshots: a comparison ends in 404, while the two
// lists below are empty arrays sent with status 200.
std::optional<Json> ServerCore::compare_stored(const std::string&, const std::string&) { return std::nullopt; }

Json ServerCore::saved_snapshots() { return Json::array(); }

Json ServerCore::trends() { return Json::array(); }

std::optional<std::string> ServerCore::display_edid_hex(std::string_view id) {
    // The explicit this-> is needed because the new variable already hides the method of the same
    // name in its own initialiser. The corvane:: below is needed likewise, as the member would
    // hide the free function.
    const Json state = this->state();
    const Json* snapshot = find_member(state, "snapshot");
    return snapshot != nullptr ? corvane::display_edid_hex(*snapshot, id) : std::nullopt;
}

std::optional<std::string> display_edid_hex(const Json& snapshot, std::string_view id) {
    const Json* displays = find_member(snapshot, "displays");
    if (displays == nullptr || !displays->is_array()) return std::nullopt;
    for (const Json& display : *displays) {
        const auto display_id = get_text(display, "id");
        // The first display with the id decides. If it has no EDID text the result is nullopt, and
        // later displays with the same id are not tried.
        if (!display_id || *display_id != id) continue;
        const auto hex = get_text(display, "edid_hex");
        return hex ? std::optional<std::string>(*hex) : std::nullopt;
    }
    return std::nullopt;
}

HttpResponse Handler::raw_edid(std::string_view query) const {
    const std::string id = query_parameter(query, "id");
    const std::string format = query_parameter(query, "format");
    if (!format.empty() && format != "report") return error_response(400, EDID_FORMAT_MESSAGE);
    const std::optional<std::string> hex = core_.display_edid_hex(id);
    // An unknown display, one without an EDID and hex text that cannot be decoded all end in the
    // same 404.
    const std::optional<Bytes> bytes = hex ? hex_decode(*hex) : std::nullopt;
    if (!bytes) return error_response(404, NO_EDID_MESSAGE);
    if (!format.empty()) return edid_report_response(*bytes);
    HttpResponse response;
    response.content_type = BINARY_TYPE;
    response.body.assign(bytes->begin(), bytes->end());
    response.extra_name = "Content-Disposition";
    response.extra_value = EDID_DISPOSITION;
    return response;
}

HttpResponse Handler::edid_report_response(const Bytes& bytes) const {
    // Without a gate, reports are built at once and without any limit on how many run together.
    if (reports_ == nullptr) return json_response(edid_report(bytes));
    // An empty EDID still costs 1, so that each running report takes part in the count.
    const std::uint64_t cost = std::max<std::uint64_t>(bytes.size(), 1);
    if (reports_->acquire(cost, std::chrono::steady_clock::now() + report_wait_) != MemoryGate::Outcome::granted)
        // 429, not 503: the page takes a 503 for a stopping core and blocks itself.
        return error_response(429, REPORT_BUSY_MESSAGE);
    // The room is held until the answer has been written and dropped: the
    // tree is gone by then, but the text is as large as it was.
    std::shared_ptr<void> hold(nullptr, [gate = reports_, cost](void*) {
        gate->release(cost);
        // A large report leaves free memory in this thread's arena; hand it back.
        if (cost >= TRIM_AFTER_EDID_BYTES) platform::release_free_memory();
    });
    HttpResponse response = json_response(edid_report(bytes));
    response.hold = std::move(hold);
    return response;
}

HttpResponse Handler::page_file(std::string_view path) const {
    std::string_view name = path == "/" ? std::string_view("index.html") : path;
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    // Only names that match an entry of PAGE_FILES exactly reach the disk. The leading slashes
    // must be gone by then: joined to web_dir_, a name starting with one would replace the
    // directory instead of extending it.
    if (std::find(PAGE_FILES.begin(), PAGE_FILES.end(), name) == PAGE_FILES.end())
        return error_response(404, NOT_FOUND_MESSAGE);
    auto text = read_page(web_dir_ / std::string(name));
    if (!text) return error_response(404, NOT_FOUND_MESSAGE);
    HttpResponse response;
    response.content_type = page_type(name);
    response.body = std::move(*text);
    // Loading the start page is what gives a browser the session cookie that token_valid asks for
    // later. Other page files do not carry it.
    if (name == "index.html") {
        response.extra_name = "Set-Cookie";
        response.extra_value = set_cookie_;
    }
    return response;
}

HttpResponse Handler::post(const HttpRequest& request) const {
    const std::string_view path = split_target(request.target).first;
    try {
        // The body is parsed before the route is looked at, so one that read_json throws on gets
        // the failure answer even under an unknown path.
        const Json body = read_json(request.body);
        if (path == "/api/action") return json_response(core_.action(body));
        if (path == "/api/import") return json_response(core_.import_data(body));
        return error_response(404, UNKNOWN_ROUTE_MESSAGE);
    } catch (...) {
        // Value errors count as bad input here and become 400. A result that cannot be written
        // still ends in 500, because body_text has turned its value error into a runtime error.
        return failure_response(true);
    }
}

}  // namespace corvane
