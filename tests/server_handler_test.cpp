// Request handling without sockets: each case builds the request the HTTP
// layer would hand over, runs it through `Handler` as a connection does
// (a POST is checked before its body is read, then answered with it) and
// compares status, content type, body, extra header and whether the
// connection ends. The socket tests keep framing, time-outs, the event
// stream and closing; this table keeps the guards, routes and statuses.
#include "server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo.h"
#include "edid_report.h"
#include "redact.h"
#include "support/loopback.h"
#include "support/paths.h"
#include "util/encoding.h"
#include "util/errors.h"
#include "util/json_text.h"

namespace corvane {
namespace {

using test::FakeCore;

// No socket is bound to this port. It only has to agree with the number written out in HOST and
// ORIGIN, because the handler is built with PORT and the requests carry the texts.
constexpr std::uint16_t PORT = 8123;
// Must stay above COOKIE: strings at namespace scope are initialised in the order they are
// defined, and COOKIE is built from this one.
const std::string TOKEN = "Zq3-token_value.9";
const std::string HOST = "127.0.0.1:8123";
const std::string ORIGIN = "http://127.0.0.1:8123";
const std::string COOKIE = "corvane_session=" + TOKEN;

// The type of API answers and errors. The export differs: its rows expect application/json without
// a charset.
const std::string JSON_TYPE = "application/json; charset=utf-8";

// Goes through json_text, so a message is escaped the way the writer does it. The long value error
// with a two-byte character in it relies on that.
std::string error_body(std::string_view message) { return json_text(Json{{"error", std::string(message)}}); }

// A request as it arrives; by default a GET with the right Host and cookie.
struct Request {
    std::string method = "GET";
    std::string target{};
    // For the optional fields nullopt means that the header was not sent, which is not the same as
    // an empty one. The rows "no cookie" and "empty cookie header" cover both for the cookie.
    std::optional<std::string> host = HOST;
    std::optional<std::string> cookie = COOKIE;
    std::optional<std::string> origin{};
    std::optional<std::string> content_type{};
    // Set apart from the body only to declare a length that is not there: the row for 16 MiB + 1
    // sends no bytes, since the declared number alone has to cause the refusal.
    std::optional<std::uint64_t> content_length{};  // nullopt: the body's length
    std::string body{};
    // This flag and the next are findings of the layer below, handed over ready-made. When both
    // are set the answer is the one for another user.
    bool other_user = false;
    bool repeated_guard_header = false;
    std::optional<std::string> if_none_match{};
};

// Prefix is for parser errors: the start of the message is fixed here, and the detail after it is
// left open.
enum class Match { exact, prefix };

// The defaults describe a plain 200 with JSON that leaves the connection open, so a row names only
// what differs. Every field is compared for every row, so a default left in place is a check too:
// no extra header, no event stream, no tag, nothing handed to the core.
struct Expected {
    int status = 200;
    std::string type = JSON_TYPE;
    std::string body{};
    Match match = Match::exact;
    // True for the guards' refusals and for a refused media type or length. A 404, a 501, a bad
    // body and a failure of the core leave the connection open.
    bool close = false;
    std::string extra_name{};
    std::string extra_value{};
    bool event_stream = false;
    // Counts bodies that reached the core, even when the core then throws: the rows for a stopping
    // core expect 1 on a POST. A body that fails to parse counts 0.
    std::size_t bodies_seen = 0;  // request bodies the core was given
    // The verdict of the separate guard method, not of the whole answer. A request with a wrong
    // cookie gets 403 and still passes this guard, because its Host is right.
    bool host_guard_passes = true;
    std::string etag{};  // the ETag header; only a prepared state answer has one
};

struct Case {
    std::string name;
    Request request;
    Expected expected;
    // Runs on the fresh core of its own row before the request is answered. Left empty, the core
    // answers from the shared view.
    std::function<void(FakeCore&)> arrange = {};
};

// A POST that passes the checks when its body is not empty: Host and cookie come from the defaults
// of Request, and the length follows from the body. Rows then spoil one field of the copy they
// get.
Request post(std::string target, std::string body) {
    Request request;
    request.method = "POST";
    request.target = std::move(target);
    request.content_type = "application/json";
    request.body = std::move(body);
    return request;
}

// What a connection does with one request: a POST is checked before its
// body is read and, when that gives no answer, answered with the body.
HttpResponse answer(const Handler& handler, const Request& in) {
    HttpRequest request;
    request.method = in.method;
    request.target = in.target;
    // A header that was not sent leaves the field of HttpRequest at its default, as for the other
    // optional fields below.
    if (in.host) request.host = *in.host;
    if (in.cookie) request.cookie = *in.cookie;
    if (in.origin) request.origin = *in.origin;
    if (in.content_type) request.content_type = *in.content_type;
    if (in.if_none_match) request.if_none_match = *in.if_none_match;
    // Set for a GET too, where it is 0 unless a row says otherwise.
    request.content_length = in.content_length.value_or(in.body.size());
    request.other_user = in.other_user;
    request.repeated_guard_header = in.repeated_guard_header;
    // The body is filled in only after check_post has let the request through, so a check that
    // needed the body would show up here as a wrong answer. An early answer is final and respond
    // is not called.
    if (request.method == "POST") {
        if (auto early = handler.check_post(request)) return std::move(*early);
        request.body = in.body;
    }
    return handler.respond(request);
}

// Cookie, Origin, media type and length are left out on purpose of the copy: the verdict must come
// from the Host and the two flags alone. The method is passed on, yet a PUT with the right Host
// passes.
bool host_guard_passes(const Handler& handler, const Request& in) {
    HttpRequest request;
    request.method = in.method;
    request.target = in.target;
    if (in.host) request.host = *in.host;
    request.other_user = in.other_user;
    request.repeated_guard_header = in.repeated_guard_header;
    return handler.host_guard_passes(request);
}

TEST(ServerHandler, GuardsRoutesAndStatuses) {
    const Bytes edid = make_edid("DEL", 41330, 718042, "DELL U2723QE");
    // Built from the iterator range, so zero bytes inside the EDID do not end the string early.
    const std::string edid_bytes(edid.begin(), edid.end());
    Json view = read_json(R"({"mode": "demo", "note": "caf\u00e9", "snapshot": {"id": "s1", "displays": [
        {"id": "none", "edid_hex": null}]}})");
    // Added after parsing, so the hex text needs no splicing into the raw literal. The display
    // without an EDID stays first and panel becomes the second.
    view["snapshot"]["displays"].push_back(Json{{"id", "panel"}, {"edid_hex", hex_encode(edid)}});
    // The state answer is the view plus a revision, which is 0 for a core that has just been made.
    // Bodies are compared as text, so the members must also come out in the same order.
    Json state = view;
    set_member(state, "revision", 0);
    const std::string state_text = json_text(state);
    // An import is answered with the view plus this marker, an action with the view alone.
    Json imported = view;
    set_member(imported, "imported", true);

    const Json document = read_json(R"({"format": "corvane-session", "version": 1, "exported_at": "x",
        "baseline_id": null, "omitted_snapshot_count": 0, "snapshots": [{"id": "s", "note": "\u00fc", "displays": [
        {"id": "windows:display\\del4321\\5&1a2b3c4&0&uid256", "edid_hex": ")" +
                                     hex_encode(edid) + R"("}]}]})");
    // Exports are written with JSON_COMPACT, while the other JSON bodies use the default form of
    // json_text. Mixing the two up would fail the exact comparison.
    const std::string plain_export = json_text(document, JSON_COMPACT);
    const std::string redacted_export = json_text(redact_session(document), JSON_COMPACT);
    // Stops the test if redaction leaves the document as it was, since the redact rows would then
    // prove nothing.
    ASSERT_NE(plain_export, redacted_export);
    // Two display ids that redaction would make equal: refused, not sent half-done.
    const Json unredactable = read_json(R"({"format": "corvane-session", "version": 1, "snapshots": [{"id": "s",
        "displays": [{"id": "linux:a-718042", "edid_hex": ")" + hex_encode(edid) + R"("},
                     {"id": "linux:a-serial-1"}]}]})");

    test::TempDir web;
    // The page rows depend on what this puts in the folder. They expect app.js, style.css,
    // favicon.svg and lang/ja.js to be readable, logo.svg and lang/fa.js to be absent, and
    // styles.css to be a folder.
    test::write_page_folder(web.path());

    // Handed out by / and /index.html, the latter even when the request has no cookie. That is how
    // a browser first gets the token that the API routes demand.
    const std::string set_cookie = COOKIE + "; HttpOnly; SameSite=Strict; Path=/";
    const std::string action = R"({"action": "pause"})";
    // 499 letters, one character of two bytes, then 100 letters: 600 characters in 601 bytes. A
    // cut to 500 characters keeps 499 + 2 = 501 bytes, which is why the row expects substr(0,
    // 501). A cut at 500 bytes would split the character and leave invalid UTF-8.
    const std::string long_message = std::string(499, 'a') + "\xc3\xa9" + std::string(100, 'b');
    // The text given to close reaches the client as the 503 message. Page files do not need the
    // core, so a style sheet is still served after it.
    const auto closed = [](FakeCore& core) { core.close("The local core is stopping."); };
    const std::string closed_body = error_body("The local core is stopping.");
    // Stands in for the text of a failure that is not the client's doing, so a path or a database
    // message stays out of the answer. It also covers a view holding NaN or infinity, which JSON
    // cannot express: the core succeeds and writing the result fails.
    const std::string local_failure = error_body(LOCAL_FAILURE_MESSAGE);

    // The Host must match to the character: another spelling of the same machine, a missing or
    // different port and a trailing dot are all refused. Pages are held to this as well as the
    // API.
    const Expected host_refused{.status = 403, .body = error_body(HOST_MESSAGE), .close = true,
                                .host_guard_passes = false};
    // Covers cookie and Origin alike, with one message for both. A header with an unparsable pair
    // or a non-ASCII byte is refused although the right token is in it, while a quoted value and
    // blanks around a pair are accepted. Origin may be absent; if sent, it must equal the
    // handler's own, so "null" or a trailing slash fails.
    const Expected token_refused{.status = 403, .body = error_body(TOKEN_MESSAGE), .close = true};
    const Expected other_user{.status = 403, .body = error_body(OTHER_USER_MESSAGE), .close = true,
                              .host_guard_passes = false};
    // Answered 400 and not 403, and before the Host is judged: the default Host in that row is
    // right, and the guard still fails.
    const Expected repeated{.status = 400, .body = error_body(REPEATED_HEADER_MESSAGE), .close = true,
                            .host_guard_passes = false};
    // The tag is computed from the very text that is expected as the body, so any change to the
    // state text changes both. A query after the path makes no difference to either.
    const Expected state_answer{.body = state_text, .etag = entity_tag(state_text)};
    // For paths outside /api/, including /api itself without the slash. A path is matched as sent:
    // /%61pp.js and /lang/../lang/ja.js would lead to listed files once decoded or resolved, and
    // both are 404. A listed name still needs a regular file behind it.
    const Expected page_missing{.status = 404, .body = error_body(NOT_FOUND_MESSAGE)};
    // For paths under /api/, and only once the token has passed: the same route without a cookie
    // is a token refusal, so a stranger cannot learn which routes exist. The path must match
    // whole, and a GET on a POST route counts as unknown.
    const Expected unknown_route{.status = 404, .body = error_body(UNKNOWN_ROUTE_MESSAGE)};
    // Decided before the Host, so a stranger's DELETE gets 501 as well, but after the check for
    // another user, whose PUT gets 403.
    const Expected unsupported{.status = 501, .body = error_body(UNSUPPORTED_METHOD_MESSAGE)};
    // Compared with case: Application/JSON is refused, and so is a longer name that merely starts
    // the same. Parameters after a semicolon and blanks around the type are allowed.
    const Expected media_refused{.status = 415, .body = error_body(MEDIA_TYPE_MESSAGE), .close = true};
    // One answer for both ends of the range: a length of 0 and one of MAX_REQUEST_BODY_BYTES + 1.
    const Expected length_refused{.status = 413, .body = error_body(LENGTH_MESSAGE), .close = true};

    // Each row breaks one thing, or two where the order of checks matters. A bad body on an
    // unknown route is 400, so parsing comes before routing. A ValueError is 400 with its own
    // message on a POST, but 500 with the fixed message on a GET, which has no body to blame.
    const std::vector<Case> cases = {
        // Who may ask: another user, repeated guard fields and the Host come first, on every method.
        {"other user", {.target = "/api/state", .other_user = true}, other_user},
        {"other user on a page", {.target = "/", .other_user = true}, other_user},
        {"other user on a POST", [&] { auto r = post("/api/action", action); r.other_user = true; return r; }(),
         other_user},
        {"other user, other method", {.method = "PUT", .target = "/", .other_user = true}, other_user},
        {"repeated Host or Origin", {.target = "/api/state", .repeated_guard_header = true}, repeated},
        {"repeated fields and another user", {.target = "/", .other_user = true, .repeated_guard_header = true},
         other_user},
        {"no Host", {.target = "/api/state", .host = std::nullopt}, host_refused},
        {"localhost name", {.target = "/api/state", .host = "localhost:8123"}, host_refused},
        {"Host without port", {.target = "/app.js", .host = "127.0.0.1"}, host_refused},
        {"Host with another port", {.target = "/", .host = "127.0.0.1:1"}, host_refused},
        {"Host with a trailing dot", {.target = "/", .host = "127.0.0.1.:8123"}, host_refused},
        {"wrong Host on a POST", [&] { auto r = post("/api/action", action); r.host = "evil.example"; return r; }(),
         host_refused},
        // The API's cookie token and Origin.
        {"no cookie", {.target = "/api/state", .cookie = std::nullopt}, token_refused},
        {"empty cookie header", {.target = "/api/state", .cookie = ""}, token_refused},
        {"wrong token", {.target = "/api/state", .cookie = "corvane_session=" + TOKEN + "x"}, token_refused},
        {"token under another name", {.target = "/api/state", .cookie = "session=" + TOKEN}, token_refused},
        {"unparsable pair beside the token", {.target = "/api/state", .cookie = "flag; " + COOKIE}, token_refused},
        {"non-ASCII cookie", {.target = "/api/state", .cookie = COOKIE + "\xc3\xa9"}, token_refused},
        {"unknown route without cookie", {.target = "/api/nope", .cookie = std::nullopt}, token_refused},
        {"event stream without cookie", {.target = "/api/events", .cookie = std::nullopt}, token_refused},
        {"wrong Origin", {.target = "/api/state", .origin = "http://localhost:8123"}, token_refused},
        {"null Origin", {.target = "/api/state", .origin = "null"}, token_refused},
        {"Origin with a slash", {.target = "/api/state", .origin = ORIGIN + "/"}, token_refused},
        {"right Origin", {.target = "/api/state", .origin = ORIGIN}, state_answer},
        {"quoted cookie", {.target = "/api/state", .cookie = "corvane_session=\"" + TOKEN + "\""}, state_answer},
        {"cookie among others", {.target = "/api/state", .cookie = "theme=dark;" + COOKIE + " ; a=\"b\";"},
         state_answer},
        {"POST without cookie", [&] { auto r = post("/api/action", action); r.cookie.reset(); return r; }(),
         token_refused},
        {"POST from another Origin",
         [&] { auto r = post("/api/action", action); r.origin = "http://evil.example"; return r; }(),
         token_refused},
        {"page without cookie", {.target = "/app.js", .cookie = std::nullopt},
         {.type = "text/javascript; charset=utf-8", .body = "console.log(1);\n"}},
        // A POST's media type and length, checked before the body is read.
        {"text/plain", [&] { auto r = post("/api/action", action); r.content_type = "text/plain"; return r; }(),
         media_refused},
        {"no media type", [&] { auto r = post("/api/action", action); r.content_type.reset(); return r; }(),
         media_refused},
        {"media type in capitals",
         [&] { auto r = post("/api/action", action); r.content_type = "Application/JSON"; return r; }(),
         media_refused},
        {"similar media type",
         [&] { auto r = post("/api/action", action); r.content_type = "application/json-seq"; return r; }(),
         media_refused},
        {"length 0", post("/api/action", ""), length_refused},
        {"16 MiB + 1",
         [&] { auto r = post("/api/import", ""); r.content_length = MAX_REQUEST_BODY_BYTES + 1; return r; }(),
         length_refused},
        {"charset and blanks around the type",
         [&] { auto r = post("/api/action", action); r.content_type = " application/json ;charset=utf-8"; return r; }(),
         {.body = json_text(view), .bodies_seen = 1}},
        // Methods: only GET and POST; the rest is 501 whatever the Host says.
        {"PUT", {.method = "PUT", .target = "/api/state"}, unsupported},
        {"HEAD", {.method = "HEAD", .target = "/"}, unsupported},
        {"DELETE from a stranger", {.method = "DELETE", .target = "/", .host = "evil.example"},
         {.status = 501, .body = error_body(UNSUPPORTED_METHOD_MESSAGE), .host_guard_passes = false}},
        // The API.
        {"state", {.target = "/api/state"}, state_answer},
        {"state with a query", {.target = "/api/state?x=1"}, state_answer},
        {"state with a slash", {.target = "/api/state/"}, unknown_route},
        {"event stream head", {.target = "/api/events"},
         {.type = "text/event-stream", .body = "", .extra_name = "Connection", .extra_value = "keep-alive",
          .event_stream = true}},
        {"export", {.target = "/api/export"},
         {.type = "application/json", .body = plain_export, .extra_name = "Content-Disposition",
          .extra_value = "attachment; filename=\"corvane-session.json\""},
         [&](FakeCore& core) { core.set_export(document); }},
        {"export, redact=0", {.target = "/api/export?redact=0"},
         {.type = "application/json", .body = plain_export, .extra_name = "Content-Disposition",
          .extra_value = "attachment; filename=\"corvane-session.json\""},
         [&](FakeCore& core) { core.set_export(document); }},
        {"export, redact=1", {.target = "/api/export?redact=1"},
         {.type = "application/json", .body = redacted_export, .extra_name = "Content-Disposition",
          .extra_value = "attachment; filename=\"corvane-session-redacted.json\""},
         [&](FakeCore& core) { core.set_export(document); }},
        {"export, any other redact value", {.target = "/api/export?redact=yes"},
         {.type = "application/json", .body = redacted_export, .extra_name = "Content-Disposition",
          .extra_value = "attachment; filename=\"corvane-session-redacted.json\""},
         [&](FakeCore& core) { core.set_export(document); }},
        {"export that redaction cannot make safe", {.target = "/api/export?redact=1"},
         {.status = 500, .body = error_body("Redaction made two display ids equal; nothing was exported.")},
         [&](FakeCore& core) { core.set_export(unredactable); }},
        {"raw EDID", {.target = "/api/edid?id=panel"},
         {.type = "application/octet-stream", .body = edid_bytes, .extra_name = "Content-Disposition",
          .extra_value = "attachment; filename=\"display-profile.bin\""}},
        {"EDID report", {.target = "/api/edid?format=report&id=panel"}, {.body = json_text(edid_report(edid))}},
        {"EDID of a display without one", {.target = "/api/edid?id=none&format=report"},
         {.status = 404, .body = error_body(NO_EDID_MESSAGE)}},
        {"EDID of an unknown display", {.target = "/api/edid?id=nope"},
         {.status = 404, .body = error_body(NO_EDID_MESSAGE)}},
        {"EDID in an unknown format", {.target = "/api/edid?id=panel&format=xml"},
         {.status = 400, .body = error_body(EDID_FORMAT_MESSAGE)}},
        {"comparison of snapshots the core does not hold", {.target = "/api/compare?from=a&to=b"},
         {.status = 404, .body = error_body(NO_SNAPSHOT_MESSAGE)}},
        {"saved snapshots of a core that lists none", {.target = "/api/snapshots"}, {.body = "[]"}},
        {"charted snapshots of a core that lists none", {.target = "/api/trends"}, {.body = "[]"}},
        {"action", post("/api/action", action), {.body = json_text(view), .bodies_seen = 1}},
        {"action with a query", post("/api/action?x=1", action), {.body = json_text(view), .bodies_seen = 1}},
        {"import", post("/api/import", R"({"format": "corvane-session"})"),
         {.body = json_text(imported), .bodies_seen = 1}},
        {"unknown API route", {.target = "/api/nope"}, unknown_route},
        {"unknown POST route", post("/api/unknown", "{}"), unknown_route},
        {"GET on a POST route", {.target = "/api/action"}, unknown_route},
        // Page files from the allow-list, read from the page folder.
        {"root", {.target = "/"},
         {.type = "text/html; charset=utf-8", .body = "<!doctype html><title>t</title>", .extra_name = "Set-Cookie",
          .extra_value = set_cookie}},
        {"index.html without cookie", {.target = "/index.html", .cookie = std::nullopt},
         {.type = "text/html; charset=utf-8", .body = "<!doctype html><title>t</title>", .extra_name = "Set-Cookie",
          .extra_value = set_cookie}},
        {"script with a query", {.target = "/app.js?v=2"},
         {.type = "text/javascript; charset=utf-8", .body = "console.log(1);\n"}},
        {"style sheet", {.target = "/style.css"}, {.type = "text/css; charset=utf-8", .body = "body{}\n"}},
        {"icon", {.target = "/favicon.svg"}, {.type = "image/svg+xml; charset=utf-8", .body = "<svg/>"}},
        {"language file", {.target = "/lang/ja.js"},
         {.type = "text/javascript; charset=utf-8", .body = "window.ja = 1;\n"}},
        {"language file not on the list", {.target = "/lang/xx.js"}, page_missing},
        {"listed language without a file", {.target = "/lang/fa.js"}, page_missing},
        {"language folder", {.target = "/lang"}, page_missing},
        {"dot segment into the language folder", {.target = "/lang/../lang/ja.js"}, page_missing},
        {"capture file, a folder deeper", {.target = "/lang/capture/ja.js"},
         {.type = "text/javascript; charset=utf-8", .body = "window.capture = 1;\n"}},
        {"capture file not on the list", {.target = "/lang/capture/xx.js"}, page_missing},
        {"capture folder", {.target = "/lang/capture/"}, page_missing},
        {"file not on the list", {.target = "/notes.txt"}, page_missing},
        {"listed name without a file", {.target = "/logo.svg"}, page_missing},
        {"listed name that is a folder", {.target = "/styles.css"}, page_missing},
        {"path outside the folder", {.target = "/../web/app.js"}, page_missing},
        {"encoded name", {.target = "/%61pp.js"}, page_missing},
        {"API prefix without slash", {.target = "/api"}, page_missing},
        // Core failures: ApplicationClosed is 503, a value error is bad input on a POST only, the rest 500.
        {"state of a stopping core", {.target = "/api/state"}, {.status = 503, .body = closed_body}, closed},
        {"export of a stopping core", {.target = "/api/export"}, {.status = 503, .body = closed_body}, closed},
        {"EDID of a stopping core", {.target = "/api/edid?id=panel"}, {.status = 503, .body = closed_body}, closed},
        {"action on a stopping core", post("/api/action", action),
         {.status = 503, .body = closed_body, .bodies_seen = 1}, closed},
        {"import on a stopping core", post("/api/import", "{}"),
         {.status = 503, .body = closed_body, .bodies_seen = 1}, closed},
        {"page of a stopping core", {.target = "/style.css"}, {.type = "text/css; charset=utf-8", .body = "body{}\n"},
         closed},
        {"body that is not JSON", post("/api/action", "{nope"),
         {.status = 400, .body = R"({"error": "Invalid JSON: syntax error at line 1)", .match = Match::prefix}},
        {"body that is not UTF-8", post("/api/import", "\"\xff\""),
         {.status = 400, .body = R"({"error": "Invalid JSON: the text is not valid UTF-8)", .match = Match::prefix}},
        {"bad body on an unknown route", post("/api/unknown", "["),
         {.status = 400, .body = R"({"error": "Invalid JSON)", .match = Match::prefix}},
        {"value error of the core", post("/api/action", action),
         {.status = 400, .body = error_body("Unknown action: pause"), .bodies_seen = 1},
         [](FakeCore& core) { core.set_action_error([] { throw ValueError("Unknown action: pause"); }); }},
        {"long value error, cut to 500 characters", post("/api/action", action),
         {.status = 400, .body = error_body(long_message.substr(0, 501)), .bodies_seen = 1},
         [&](FakeCore& core) { core.set_action_error([&] { throw ValueError(long_message); }); }},
        {"other failure of an action", post("/api/action", action),
         {.status = 500, .body = local_failure, .bodies_seen = 1},
         [](FakeCore& core) { core.set_action_error([] { throw std::runtime_error("disk I/O error at /secret"); }); }},
        {"value error on a GET", {.target = "/api/state"}, {.status = 500, .body = local_failure},
         [](FakeCore& core) { core.set_state_error([] { throw ValueError("not the client's fault"); }); }},
        {"other failure on a GET", {.target = "/api/state"}, {.status = 500, .body = local_failure},
         [](FakeCore& core) { core.set_state_error([] { throw std::runtime_error("database is locked"); }); }},
        {"result that cannot be written", {.target = "/api/state"}, {.status = 500, .body = local_failure},
         [](FakeCore& core) { core.set_view(Json{{"ratio", std::nan("")}}); }},
        {"action result that cannot be written", post("/api/action", action),
         {.status = 500, .body = local_failure, .bodies_seen = 1},
         [](FakeCore& core) { core.set_view(Json{{"ratio", std::numeric_limits<double>::infinity()}}); }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new core and handler for every row: a closed core, an arranged error or a counted body
        // must not carry over into the next one.
        FakeCore core(view);
        if (c.arrange) c.arrange(core);
        const Handler handler(core, TOKEN, PORT, web.path());
        const HttpResponse response = answer(handler, c.request);
        const Expected& want = c.expected;
        EXPECT_EQ(response.status, want.status);
        EXPECT_EQ(response.content_type, want.type);
        // Read through content() because a state answer comes with a prepared part, which the
        // other answers need not have.
        const std::string content(response.content());
        // The prefix branch prints the whole content on failure, as the compared piece may be cut
        // off before the interesting part.
        if (want.match == Match::exact)
            EXPECT_EQ(content, want.body);
        else
            EXPECT_EQ(content.substr(0, want.body.size()), want.body) << content;
        // Without a prepared answer the tag counts as empty, which matches the default in
        // Expected. So one line checks both that the state has its tag and that no other row has
        // one.
        EXPECT_EQ(response.prepared ? response.prepared->etag : "", want.etag);
        EXPECT_EQ(response.close, want.close);
        EXPECT_EQ(response.extra_name, want.extra_name);
        EXPECT_EQ(response.extra_value, want.extra_value);
        EXPECT_EQ(response.event_stream, want.event_stream);
        EXPECT_EQ(core.received().size(), want.bodies_seen);
        // Asked again on its own copy of the request, after the core's bodies were counted, so it
        // cannot disturb that count.
        EXPECT_EQ(host_guard_passes(handler, c.request), want.host_guard_passes);
    }
}

// The core is given the body as parsed, once, and only after every check.
TEST(ServerHandler, DateHeaderIsTheCurrentUtcTime) {
    // The C library's own rendering of the same second is the reference; a
    // second boundary between the two readings is allowed for by retrying.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Read before and after http_date. When both readings are equal, the date was made within
        // that same second and can be compared exactly.
        const std::time_t now = std::time(nullptr);
        const std::string date = http_date();
        if (std::time(nullptr) != now) continue;
        std::tm utc{};
        ASSERT_NE(gmtime_r(&now, &utc), nullptr);
        // The rendered form takes 29 characters and the terminating null, so 40 is enough.
        char expected[40];
        // The day and month names follow the C library's locale. A program starts in the "C"
        // locale, which gives the English names that HTTP asks for; a test that changed it would
        // upset this reference.
        std::strftime(expected, sizeof expected, "%a, %d %b %Y %H:%M:%S GMT", &utc);
        EXPECT_EQ(date, expected);
        // One comparison is enough. The failure below is reached only when all three tries
        // straddled a second.
        return;
    }
    FAIL() << "the clock kept crossing second boundaries";
}

TEST(ServerHandler, PostHandsTheParsedBodyToTheCore) {
    FakeCore core;
    test::TempDir web;
    const Handler handler(core, TOKEN, PORT, web.path());
    // An integer and a fraction side by side, so that a number changed on its way to the core
    // would show.
    EXPECT_EQ(answer(handler, post("/api/action", R"({"action": "collect", "n": [1, 2.5]})")).status, 200);
    EXPECT_EQ(answer(handler, post("/api/import", R"({"snapshots": []})")).status, 200);
    // The bodies are expected in the order of the calls. The size is asserted before the elements
    // are read, since a missing one would be an access past the end.
    const std::vector<Json> received = core.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(json_equal(received[0], read_json(R"({"action": "collect", "n": [1, 2.5]})")));
    EXPECT_TRUE(json_equal(received[1], read_json(R"({"snapshots": []})")));
}

// A core that counts how often the state text is asked for.
class CountingCore : public FakeCore {
public:
    using FakeCore::FakeCore;
    // Counts and then hands over to the fake core, so the answer and its tag are the real ones of
    // the view.
    std::shared_ptr<const PreparedAnswer> prepared_state() override {
        ++asked;
        return FakeCore::prepared_state();
    }
    // Read after each request. A plain int will do, as the handler is called on the test's own
    // thread.
    int asked = 0;
};

// A state request that names the current tag gets 304 without a body; any
// other tag, or none, gets the whole text. The guards come first: a refused
// request never reaches the core, whatever tag it sends.
TEST(ServerHandler, StateAnswersConditionalRequests) {
    // The expected text is rebuilt by hand, view plus revision 0, and not taken from the core, so
    // a wrong body cannot agree with itself.
    const Json view = read_json(R"({"mode": "demo", "note": "caf\u00e9"})");
    Json state = view;
    set_member(state, "revision", 0);
    const std::string text = json_text(state);
    const std::string tag = entity_tag(text);
    // The tag includes its quotes and has no weak prefix. The row "tag without quotes" cuts off
    // exactly these two characters.
    ASSERT_EQ(tag.front(), '"');
    ASSERT_EQ(tag.back(), '"');
    // One added blank must already give another tag; the stale rows rest on that.
    const std::string other_tag = entity_tag(text + " ");
    ASSERT_NE(other_tag, tag);

    struct ConditionalCase {
        std::string name;
        Request request;
        int status;
        // Also true for a 304: the current tag is known only from the core, so the state is asked
        // for before the tags are compared.
        bool reaches_core;
    };
    // With nullopt the header is not sent at all, which is a different case from the empty field.
    const auto with_tag = [](std::optional<std::string> value) {
        Request request{.target = "/api/state"};
        request.if_none_match = std::move(value);
        return request;
    };
    // This request and the two after it send the current tag with one guard broken each. If tags
    // were compared first they would get 304 and tell a stranger that the state has not changed.
    // The foreign Origin differs in its port alone.
    Request no_cookie = with_tag(tag);
    no_cookie.cookie = std::nullopt;
    Request wrong_host = with_tag(tag);
    wrong_host.host = "localhost:8123";
    Request foreign_origin = with_tag(tag);
    foreign_origin.origin = "http://127.0.0.1:9999";
    // The comparison is the weak one: W/ in front of a tag and blanks around it are ignored, *
    // matches whatever is current, and one hit in a list is enough. A value without quotes is no
    // tag and gets the full text.
    const std::vector<ConditionalCase> cases = {
        {"no tag", with_tag(std::nullopt), 200, true},
        {"current tag", with_tag(tag), 304, true},
        {"stale tag", with_tag(other_tag), 200, true},
        {"any tag", with_tag("*"), 304, true},
        {"list holding the tag", with_tag(other_tag + ", " + tag), 304, true},
        {"weak form of the tag", with_tag(" W/" + tag + " "), 304, true},
        {"tag without quotes", with_tag(tag.substr(1, tag.size() - 2)), 200, true},
        {"empty field", with_tag(""), 200, true},
        {"current tag without the cookie", no_cookie, 403, false},
        {"current tag with a foreign Host", wrong_host, 403, false},
        {"current tag with a foreign Origin", foreign_origin, 403, false},
    };
    test::TempDir web;
    for (const ConditionalCase& c : cases) {
        SCOPED_TRACE(c.name);
        CountingCore core(view);
        const Handler handler(core, TOKEN, PORT, web.path());
        const HttpResponse response = answer(handler, c.request);
        EXPECT_EQ(response.status, c.status);
        // Exactly once, and not merely at least once: a second call could pair the tag of one
        // state with the text of another.
        EXPECT_EQ(core.asked, c.reaches_core ? 1 : 0);
        if (c.status == 403) {
            EXPECT_EQ(response.prepared, nullptr);
            // A refused answer has nothing prepared, so the checks below would dereference null.
            continue;
        }
        ASSERT_NE(response.prepared, nullptr);
        // Holds for 200 and 304 alike: the tag sent is the current one, whatever the request
        // named.
        EXPECT_EQ(response.prepared->etag, tag);
        EXPECT_EQ(response.content(), c.status == 304 ? "" : text);
        std::string head;
        // The head is built from the same response, with "D" as a short stand-alone date text.
        // Searching with the line ends on both sides makes sure the header is a whole line and not
        // part of another.
        append_response_head(head, response, "D");
        EXPECT_NE(head.find("\r\nETag: " + tag + "\r\n"), std::string::npos) << head;
        // A 304 has no content; a length would have to be that of the whole text.
        if (c.status == 304) {
            // Searching backwards from position 0 can match only at the very start, so this tests
            // the status line as a prefix.
            EXPECT_EQ(head.rfind("HTTP/1.1 304 Not Modified\r\n", 0), 0u) << head;
            EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
        } else {
            EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(text.size()) + "\r\n"), std::string::npos);
        }
    }
}

// A token is judged by the first pair of its name in the Cookie header; the
// token of another handler never passes.
TEST(ServerHandler, OnlyThisHandlersTokenPasses) {
    FakeCore core;
    test::TempDir web;
    const Handler handler(core, TOKEN, PORT, web.path());
    // This token begins with the whole of the first one, so a comparison that stopped at the
    // shorter length would let the request through.
    const Handler other(core, TOKEN + "2", PORT, web.path());
    Request request{.target = "/api/state"};
    EXPECT_EQ(answer(handler, request).status, 200);
    EXPECT_EQ(answer(other, request).status, 403);
    // The right pair first passes in spite of the wrong one after it. With the order turned round
    // the wrong pair is judged and the right one does not help.
    request.cookie = COOKIE + "; corvane_session=other";
    EXPECT_EQ(answer(handler, request).status, 200);
    request.cookie = "corvane_session=other; " + COOKIE;
    EXPECT_EQ(answer(handler, request).status, 403);
    // The origin is made up from the port the handler was given, and is the value a request's
    // Origin has to equal.
    EXPECT_EQ(handler.origin(), ORIGIN);
    EXPECT_EQ(handler.token(), TOKEN);
}

// The served list and the page folder of the source tree name the same
// files: a page or language file added without listing it would never reach
// a browser, and a listed name without a file would be a dead entry.
TEST(ServerHandler, PageFilesAreThePageFolder) {
    // The real folder of the source tree, not the temporary one the other tests fill.
    const std::filesystem::path web = test::source_dir() / "web";
    std::vector<std::string> on_disk;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(web)) {
        // Folders are passed over. The path relative to web, with forward slashes, has the form of
        // the list: lang/ja.js and not an absolute path.
        if (entry.is_regular_file()) on_disk.push_back(entry.path().lexically_relative(web).generic_string());
    }
    std::vector<std::string> listed(PAGE_FILES.begin(), PAGE_FILES.end());
    // Directory iteration has no fixed order, so both sides are sorted. Duplicates stay in, so a
    // name listed twice fails the comparison as well.
    std::sort(on_disk.begin(), on_disk.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, on_disk);
}

}  // namespace
}  // namespace corvane
