// The loopback server over real sockets: raw request bytes in, raw response
// bytes out, so status lines, header order and bodies are checked exactly.
#include "server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "support/loopback.h"
#include "support/paths.h"
#include "util/json_text.h"
#include "util/left_behind.h"
#include "util/unicode.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::FakeCore;
using test::RawClient;
using test::RawResponse;
using test::ServingServer;

// Drives a loopback HTTP server with hand-written request bytes and compares status, header order
// and body with the expected bytes. The fixture gives each test its own page folder, fake core and
// running server; a test sets up the core, sends requests through a raw client and checks both the
// answer and whether the connection stays open. Tests of time-outs start a second server over the
// same core with shorter limits. Further down, tests build the server directly to check port
// binding, shutdown and close, and the last ones call its text helpers without a socket. Order
// matters throughout: a connection's rights and deadlines depend on what it has already sent.
const std::vector<std::string> FIXED_HEADER_NAMES = {
    "Server", "Date", "Content-Type", "Content-Length", "Cache-Control", "X-Content-Type-Options",
    "Referrer-Policy", "Cross-Origin-Resource-Policy", "Content-Security-Policy"};
// Written out here instead of being taken from the server, so a changed policy fails
// StateAnswerIsExactOnTheWire until this copy is changed too.
const std::string CSP =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
    "data:; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// Takes the list by value, so FIXED_HEADER_NAMES stays as it is for the next test. The extra name
// goes last, and nested calls set an order: with(with(names, "ETag"), "Connection") demands ETag
// before Connection.
std::vector<std::string> with(std::vector<std::string> names, const std::string& extra) {
    names.push_back(extra);
    return names;
}

// Builds the expected text by hand with the same ": " separator as the server's JSON. Nothing is
// escaped, so use it only for messages without quotes, backslashes or non-ASCII characters;
// BadPostInputAnswers400AndKeepsTheConnection parses the body instead, because its message holds
// "é".
std::string error_body(std::string_view message) { return "{\"error\": \"" + std::string(message) + "\"}"; }

Json demo_view() {
    return read_json(R"({
        "revision": 0, "mode": "demo", "note": "caf\u00e9",
        "snapshot": {"id": "demo-5", "displays": [
            {"id": "linux:card0-HDMI-A-1", "edid_hex": "00ffffffffffff00"},
            {"id": "a b", "edid_hex": "0102"},
            {"id": "empty", "edid_hex": ""},
            {"id": "none", "edid_hex": null},
            {"id": "a+b", "edid_hex": "ff"}
        ]},
        "ratio": 0.5
    })");
}

// Built anew for each test, so core errors, revisions and changed page files do not leak from one
// test to the next.
class ServerTest : public ::testing::Test {
protected:
    // The page files are written before the server starts, and options() needs the folder's path,
    // so the folder has to exist by then. It does, because web is declared first and so
    // constructed first.
    ServerTest() : core(demo_view()) {
        test::write_page_folder(web.path());
        server = std::make_unique<ServingServer>(core, options());
    }

    // Returns a new object on each call. Time-out tests alter their copy and start another server
    // with it, leaving the fixture's server on its default limits.
    ServerOptions options() const {
        ServerOptions o;
        o.web_dir = web.path();
        return o;
    }

    // Sends one request and reads one answer on a connection the caller keeps, which lets tests
    // check what happens to that connection next. Set head_only when no body will follow the head,
    // as after HEAD. A missing answer is recorded as a failure and gives an empty response, since
    // gtest's ASSERT macros cannot be used in a function that returns a value; the caller's checks
    // then run on that empty response.
    RawResponse exchange(RawClient& client, const std::string& request, bool head_only = false) {
        EXPECT_TRUE(client.send(request));
        auto response = client.read_response(head_only);
        if (!response) {
            ADD_FAILURE() << "no response to " << request.substr(0, 80);
            return {};
        }
        return *response;
    }
    // The connection ends with this call, so it suits tests that look at a single answer only. To
    // check reuse or closing, keep a RawClient and call the other overload.
    RawResponse exchange(const std::string& request) {
        RawClient client(port());
        return exchange(client, request);
    }

    std::uint16_t port() const { return server->server.server_port(); }
    std::string host() const { return server->host(); }
    const std::string& token() const { return server->server.token(); }

    // Members are destroyed in reverse order, so the server goes first, while the core it calls
    // and the folder it reads still exist. Keep server last.
    test::TempDir web;
    FakeCore core;
    std::unique_ptr<ServingServer> server;
};

TEST_F(ServerTest, StateAnswerIsExactOnTheWire) {
    const RawResponse response = exchange(server->get("/api/state"));
    const std::string body = json_text(demo_view());
    // An assertion, because the comparison of the whole head below would be hard to read if a
    // header were missing or out of place.
    ASSERT_EQ(response.header_names(), with(FIXED_HEADER_NAMES, "ETag"));
    const std::string date = response.header("Date").value_or("");
    EXPECT_TRUE(std::regex_match(date, std::regex(R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT)")))
        << date;
    // The date cannot be foretold, so its shape is checked above and the received text is put in
    // here; every other byte of the head is fixed. The client's head leaves out the blank line
    // that ends it, hence no line break after the tag.
    const std::string expected_head = "HTTP/1.1 200 OK\r\nServer: Corvane/0.1\r\nDate: " + date +
                                      "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                                      std::to_string(body.size()) +
                                      "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                                      "Referrer-Policy: no-referrer\r\nCross-Origin-Resource-Policy: same-origin\r\n"
                                      "Content-Security-Policy: " + CSP + "\r\nETag: " + entity_tag(body);
    EXPECT_EQ(response.head, expected_head);
    EXPECT_EQ(response.body, body);
    // ", " and ": " separators, non-ASCII escaped.
    EXPECT_NE(response.body.find("\"note\": \"caf\\u00e9\", \"snapshot\": {"), std::string::npos);
}

// The tag of the last answer gets 304 with the tag and no body, and the
// connection reads on past it; once the view changes the same tag gets the
// new text.
TEST_F(ServerTest, StateNotModifiedOnTheWire) {
    // All three requests share this connection on purpose. If the 304 were followed by stray body
    // bytes, the next answer would not parse.
    RawClient client(port());
    const RawResponse first = exchange(client, server->get("/api/state"));
    ASSERT_EQ(first.status, 200);
    const auto tag = first.header("ETag");
    ASSERT_TRUE(tag);
    // The tag goes back exactly as received, quotes included if it has them. The same condition
    // line is used before and after the change, so only the view can explain the different
    // answers.
    const std::string condition = "If-None-Match: " + *tag + "\r\n";

    const RawResponse same = exchange(client, server->get("/api/state", condition));
    EXPECT_EQ(same.status, 304);
    EXPECT_EQ(same.head.substr(0, same.head.find("\r\n")), "HTTP/1.1 304 Not Modified");
    EXPECT_EQ(same.header("ETag"), tag);
    EXPECT_EQ(same.header("Cache-Control"), "no-store");
    EXPECT_EQ(same.header("Content-Length"), std::nullopt);
    EXPECT_EQ(same.body, "");

    // Raises the revision from 0 to 1, which changes the JSON text and with it the tag made from
    // that text.
    core.notify();
    const RawResponse changed = exchange(client, server->get("/api/state", condition));
    EXPECT_EQ(changed.status, 200);
    Json view = demo_view();
    set_member(view, "revision", 1);
    EXPECT_EQ(changed.body, json_text(view));
    EXPECT_EQ(changed.header("ETag"), entity_tag(changed.body));
    EXPECT_NE(changed.header("ETag"), tag);
}

// The expected results also fix the order of the checks. Two Host fields give 400 even when one is
// wrong, so repetition is judged before the value. An unknown API route without a cookie gives 403
// and not 404, so the token is checked before the route is looked up.
TEST_F(ServerTest, GuardsOnGetRefuseAndCloseOrAdmitAndKeepTheConnection) {
    const std::string port_text = std::to_string(port());
    const std::string good_cookie = "Cookie: corvane_session=" + token() + "\r\n";
    const std::string good_origin = "Origin: http://" + host() + "\r\n";
    struct Case {
        std::string name;
        std::string request;
        int status;
        // Doubles as the switch in the loop below: with no message the case must be admitted and
        // keep its connection, with one it must be refused and closed.
        std::string message;  // empty: the state view
    };
    // Writes only the headers it is given. The cases need that to leave out Host or send it twice,
    // which a helper that adds its own headers could not do.
    const auto get = [](const std::string& target, const std::string& headers) {
        return "GET " + target + " HTTP/1.1\r\n" + headers + "\r\n";
    };
    const std::string host_line = "Host: " + host() + "\r\n";
    const std::string host_message(HOST_MESSAGE);
    const std::string token_message(TOKEN_MESSAGE);
    const std::string repeated_message(REPEATED_HEADER_MESSAGE);
    const std::vector<Case> cases = {
        {"localhost name on /", get("/", "Host: localhost:" + port_text + "\r\n"), 403, host_message},
        {"localhost name on the API", get("/api/state", "Host: localhost:" + port_text + "\r\n" + good_cookie), 403,
         host_message},
        {"no Host", get("/", ""), 403, host_message},
        {"Host without port", get("/app.js", "Host: 127.0.0.1\r\n"), 403, host_message},
        {"Host with another port", get("/", "Host: 127.0.0.1:1\r\n"), 403, host_message},
        {"two Host fields, both right", get("/api/state", host_line + host_line + good_cookie), 400, repeated_message},
        {"two Host fields, wrong one first", get("/", "Host: evil.example\r\n" + host_line), 400, repeated_message},
        {"two Host fields, right one first", get("/", host_line + "host: evil.example\r\n"), 400, repeated_message},
        {"two Origin fields, both right", get("/api/state", host_line + good_cookie + good_origin + good_origin), 400,
         repeated_message},
        {"two Origin fields, right one first",
         get("/api/state", host_line + good_cookie + good_origin + "Origin: http://evil.example\r\n"), 400,
         repeated_message},
        {"two Origin fields on a page", get("/", host_line + good_origin + good_origin), 400, repeated_message},
        {"no cookie", get("/api/state", host_line), 403, token_message},
        {"unknown route without cookie", get("/api/nope", host_line), 403, token_message},
        {"wrong cookie", get("/api/state", host_line + "Cookie: corvane_session=" + token().substr(1) + "x\r\n"), 403,
         token_message},
        {"token under another name", get("/api/state", host_line + "Cookie: session=" + token() + "\r\n"), 403,
         token_message},
        {"non-ASCII cookie", get("/api/state", host_line + "Cookie: corvane_session=" + token() + "\xc3\xa9\r\n"),
         403, token_message},
        {"non-ASCII cookie only", get("/api/state", host_line + "Cookie: corvane_session=\xc3\xa9\r\n"), 403,
         token_message},
        {"non-ASCII value of another cookie",
         get("/api/state", host_line + "Cookie: name=\xc3\xa9; corvane_session=" + token() + "\r\n"), 403,
         token_message},
        {"unparsable pair before the token",
         get("/api/state", host_line + "Cookie: flag; corvane_session=" + token() + "\r\n"), 403, token_message},
        {"unparsable pair after the token",
         get("/api/state", host_line + "Cookie: corvane_session=" + token() + "; a b=1\r\n"), 403, token_message},
        {"open quote before the token",
         get("/api/state", host_line + "Cookie: x=\"a; corvane_session=" + token() + "\r\n"), 403, token_message},
        {"empty cookie header", get("/api/state", host_line + "Cookie: \r\n"), 403, token_message},
        {"wrong Origin", get("/api/state", host_line + good_cookie + "Origin: http://localhost:" + port_text + "\r\n"),
         403, token_message},
        {"null Origin", get("/api/state", host_line + good_cookie + "Origin: null\r\n"), 403, token_message},
        {"Origin with a slash", get("/api/state", host_line + good_cookie + "Origin: http://" + host() + "/\r\n"),
         403, token_message},
        {"right cookie, no Origin", get("/api/state", host_line + good_cookie), 200, ""},
        {"right Origin", get("/api/state", host_line + good_cookie + good_origin), 200, ""},
        {"quoted cookie", get("/api/state", host_line + "Cookie: corvane_session=\"" + token() + "\"\r\n"), 200, ""},
        {"cookie among others",
         get("/api/state", host_line + "Cookie: theme=dark;corvane_session=" + token() + " ; a=\"b\";\r\n"), 200,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case, since a refusal closes it and an earlier admitted
        // request would change how later ones are treated.
        RawClient client(port());
        const RawResponse response = exchange(client, c.request);
        EXPECT_EQ(response.status, c.status);
        if (c.message.empty()) {
            EXPECT_EQ(response.body, json_text(demo_view()));
            // Admitted: the connection stays for the next request.
            EXPECT_EQ(exchange(client, server->get("/api/state")).status, 200);
        } else {
            // Refused: the answer, then the end of the connection.
            EXPECT_EQ(response.body, error_body(c.message));
            EXPECT_EQ(response.header_names(), with(FIXED_HEADER_NAMES, "Connection"));
            EXPECT_EQ(response.header("Connection"), "close");
            EXPECT_TRUE(client.closed_within(3s));
        }
    }
}

TEST_F(ServerTest, FailedGuardOnPostClosesWithoutReadingTheBody) {
    const std::string body = R"({"action": "collect"})";
    // Each request fails one guard and is right in the others: a wrong host name with a good
    // cookie, a good host without a cookie, then a good host and cookie with a foreign Origin. The
    // bodies are complete and valid, so nothing but the guard can cause the refusal.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"POST /api/action HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) + "\r\nCookie: " +
             server->cookie() + "\r\nContent-Type: application/json\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body,
         std::string(HOST_MESSAGE)},
        {"POST /api/action HTTP/1.1\r\nHost: " + host() +
             "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
             body,
         std::string(TOKEN_MESSAGE)},
        {"POST /api/action HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " + server->cookie() +
             "\r\nOrigin: http://evil.example\r\nContent-Type: application/json\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body,
         std::string(TOKEN_MESSAGE)},
    };
    for (const auto& [request, message] : cases) {
        SCOPED_TRACE(message);
        RawClient client(port());
        const RawResponse response = exchange(client, request);
        EXPECT_EQ(response.status, 403);
        EXPECT_EQ(response.body, error_body(message));
        EXPECT_EQ(response.header_names(), with(FIXED_HEADER_NAMES, "Connection"));
        EXPECT_EQ(response.header("Connection"), "close");
        EXPECT_TRUE(client.closed_within(3s));
    }
    // Checked after all three, so one action that slipped past a guard before its 403 was sent
    // would show up here.
    EXPECT_TRUE(core.received().empty());
}

TEST_F(ServerTest, PostMediaTypesAndLengths) {
    struct Case {
        std::string name;
        std::string headers;  // after Host and Cookie
        std::string body;
        int status;
        std::string message;  // empty: success
    };
    const std::string json = R"({"action": "pause"})";
    const std::string length = "Content-Length: " + std::to_string(json.size()) + "\r\n";
    // The type must be application/json in lower case, and may be followed by blanks or
    // parameters; application/json-seq shows that a matching beginning is not enough. A length
    // must be given and lie between 1 and 16 MiB: 16777217 is 16 * 1024 * 1024 + 1. That case
    // sends no body at all, so the answer has to come from the header alone, without waiting for
    // the bytes.
    const std::vector<Case> cases = {
        {"plain type", "Content-Type: application/json\r\n" + length, json, 200, ""},
        {"charset parameter", "Content-Type: application/json; charset=utf-8\r\n" + length, json, 200, ""},
        {"blanks around the type", "Content-Type:  application/json ;x=y\r\n" + length, json, 200, ""},
        {"text/plain", "Content-Type: text/plain\r\n" + length, json, 415, std::string(MEDIA_TYPE_MESSAGE)},
        {"no type", length, json, 415, std::string(MEDIA_TYPE_MESSAGE)},
        {"type in capitals", "Content-Type: Application/JSON\r\n" + length, json, 415,
         std::string(MEDIA_TYPE_MESSAGE)},
        {"similar type", "Content-Type: application/json-seq\r\n" + length, json, 415,
         std::string(MEDIA_TYPE_MESSAGE)},
        {"length 0", "Content-Type: application/json\r\nContent-Length: 0\r\n", "", 413,
         std::string(LENGTH_MESSAGE)},
        {"no length", "Content-Type: application/json\r\n", "", 413, std::string(LENGTH_MESSAGE)},
        {"16 MiB + 1", "Content-Type: application/json\r\nContent-Length: 16777217\r\n", "", 413,
         std::string(LENGTH_MESSAGE)},
        {"chunked body", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n",
         std::to_string(json.size()) + "\r\n" + json + "\r\n0\r\n\r\n", 413, std::string(LENGTH_MESSAGE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port());
        const RawResponse response =
            exchange(client, "POST /api/action HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " + server->cookie() +
                                 "\r\n" + c.headers + "\r\n" + c.body);
        EXPECT_EQ(response.status, c.status);
        if (c.message.empty()) {
            EXPECT_EQ(response.body, json_text(demo_view()));
            EXPECT_EQ(response.header("Connection"), std::nullopt);
            // Still open for the next request.
            EXPECT_EQ(exchange(client, server->get("/api/state")).status, 200);
        } else {
            EXPECT_EQ(response.body, error_body(c.message));
            // A 415 or 413 is decided before the body is read. Bytes left on the connection would
            // be taken for the next request, so the server has to close it.
            EXPECT_EQ(response.header("Connection"), "close");
            EXPECT_TRUE(client.closed_within(3s));
        }
    }
    // Three of the eleven cases are admitted, so any other count means that a refused body reached
    // the core or an accepted one did not. It is an assertion because the next line reads element
    // 0.
    ASSERT_EQ(core.received().size(), 3u);
    EXPECT_TRUE(json_equal(core.received()[0], read_json(json)));
}

TEST_F(ServerTest, BadPostInputAnswers400AndKeepsTheConnection) {
    // In bytes this is 499 + 2 + 100 = 601, in characters 600. The two-byte "é" is character 500,
    // so a cut that counted bytes would split it.
    const std::string long_message = std::string(499, 'a') + "\xc3\xa9" + std::string(100, 'b');
    // Makes an action that reaches the core fail with a ValueError, which the server answers with
    // 400 and the error's own text. The lambda holds long_message by reference, so it must not be
    // called after this test's body has ended.
    core.set_action_error([&] { throw ValueError(long_message); });
    struct Case {
        std::string name;
        std::string target;
        std::string body;
        int status;
        std::string message;
    };
    // The first three bodies fail in the JSON reader, so their message is the reader's and not the
    // core's. The nesting case opens 600 arrays against a limit of 512. The last two cases fix an
    // order: the body is parsed before the route is looked up, so an unknown path gives 404 with a
    // valid body but 400 with a broken one.
    const std::vector<Case> cases = {
        {"not JSON", "/api/action", "{nope", 400, "Invalid JSON: syntax error at line 1"},
        {"invalid UTF-8", "/api/action", "\"\xff\"", 400, "Invalid JSON: the text is not valid UTF-8"},
        {"nesting too deep", "/api/import", std::string(600, '[') + std::string(600, ']'), 400,
         "Invalid JSON: nesting deeper than 512 levels"},
        {"core value error cut to 500 characters", "/api/action", "{}", 400, long_message.substr(0, 501)},
        {"unknown path after a valid body", "/api/unknown", "{}", 404, std::string(UNKNOWN_ROUTE_MESSAGE)},
        {"unknown path with a bad body", "/api/unknown", "[", 400, ""},
    };
    // One connection for all cases. These errors come after the whole body has been read, so the
    // next request starts at a clean boundary and there is no need to close.
    RawClient client(port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawResponse response = exchange(client, server->post(c.target, c.body));
        EXPECT_EQ(response.status, c.status);
        const Json body = read_json(response.body);
        const auto message = get_text(body, "error");
        ASSERT_TRUE(message);
        // Reader messages may say more after the position; core messages are exact.
        if (!c.message.empty() && c.status == 400 && c.message.rfind("Invalid JSON", 0) == 0) {
            EXPECT_EQ(message->substr(0, c.message.size()), c.message);
        } else if (!c.message.empty()) {
            EXPECT_EQ(*message, c.message);
        }
        EXPECT_EQ(response.header("Connection"), std::nullopt);
        EXPECT_EQ(exchange(client, server->get("/api/state")).status, 200);
    }
    // The cut keeps whole characters: 499 + "é" = 500 code points.
    EXPECT_EQ(code_point_length(long_message.substr(0, 501)), 500u);
}

TEST_F(ServerTest, OtherCoreFailuresAnswer500) {
    // The text names a path, which must not reach the client. Unlike a ValueError, whose message
    // is passed on with 400, any other exception gives the fixed local failure text and 500.
    core.set_action_error([] { throw std::runtime_error("disk I/O error at /secret/path"); });
    RawClient client(port());
    const RawResponse response = exchange(client, server->post("/api/action", "{}"));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, error_body(LOCAL_FAILURE_MESSAGE));
    EXPECT_EQ(exchange(client, server->get("/api/state")).status, 200);

    // A core result that cannot be written is the core's fault, not bad input.
    core.set_action_error({});
    core.set_view(read_json(R"({"x": 1})"));
    core.set_state_error([] { throw std::runtime_error("database is locked"); });
    // The same rule on the reading side: an exception from state() also gives the fixed text, not
    // "database is locked".
    EXPECT_EQ(exchange(client, server->get("/api/state")).body, error_body(LOCAL_FAILURE_MESSAGE));
}

TEST_F(ServerTest, StoppingCoreAnswers503) {
    const std::string message = "The local core is stopping. Refresh after it restarts.";
    // The text given to close() is the one clients must receive with each 503.
    core.close(message);
    RawClient client(port());
    // "/api/edid?id=empty" would give 200 on a running core, so the 503 shows that the core's
    // state is what decides.
    for (const std::string target : {"/api/state", "/api/export", "/api/edid?id=empty"}) {
        SCOPED_TRACE(target);
        const RawResponse response = exchange(client, server->get(target));
        EXPECT_EQ(response.status, 503);
        EXPECT_EQ(response.body, error_body(message));
    }
    const RawResponse posted = exchange(client, server->post("/api/action", R"({"action": "collect"})"));
    EXPECT_EQ(posted.status, 503);
    // The body was read before the core refused, so the connection can go on, and the page request
    // below uses it.
    EXPECT_EQ(posted.header("Connection"), std::nullopt);
    // Pages do not need the core.
    EXPECT_EQ(exchange(client, "GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n").status, 200);
}

TEST_F(ServerTest, PageFilesFromTheAllowList) {
    struct Case {
        std::string target;
        int status;
        std::string type;
        std::string body;  // or the error message
    };
    // The path is compared as sent: "/%61pp.js" is not decoded to "/app.js", and "/lang/./ja.js"
    // is not shortened. Two things are removed first, the query and extra slashes at the front, so
    // "//app.js" works while "//" alone does not count as the index. Being on the list is not
    // enough either, since the name must also be a regular file in the folder.
    const std::vector<Case> cases = {
        {"/", 200, "text/html; charset=utf-8", "<!doctype html><title>t</title>"},
        {"/index.html", 200, "text/html; charset=utf-8", "<!doctype html><title>t</title>"},
        {"/app.js", 200, "text/javascript; charset=utf-8", "console.log(1);\n"},
        {"//app.js", 200, "text/javascript; charset=utf-8", "console.log(1);\n"},
        {"/app.js?v=2", 200, "text/javascript; charset=utf-8", "console.log(1);\n"},
        {"/style.css", 200, "text/css; charset=utf-8", "body{}\n"},
        {"/favicon.svg", 200, "image/svg+xml; charset=utf-8", "<svg/>"},
        {"/lang/ja.js", 200, "text/javascript; charset=utf-8", "window.ja = 1;\n"},
        {"/lang/xx.js", 404, "", std::string(NOT_FOUND_MESSAGE)},  // in the folder, not on the list
        {"/lang/./ja.js", 404, "", std::string(NOT_FOUND_MESSAGE)},
        {"/lang/", 404, "", std::string(NOT_FOUND_MESSAGE)},
        {"/%61pp.js", 404, "", std::string(NOT_FOUND_MESSAGE)},
        {"/web/app.js", 404, "", std::string(NOT_FOUND_MESSAGE)},
        {"/notes.txt", 404, "", std::string(NOT_FOUND_MESSAGE)},
        {"/../web/app.js", 404, "", std::string(NOT_FOUND_MESSAGE)},
        {"/logo.svg", 404, "", std::string(NOT_FOUND_MESSAGE)},    // a page name, but no such file
        {"/styles.css", 404, "", std::string(NOT_FOUND_MESSAGE)},  // a directory
        {"//", 404, "", std::string(NOT_FOUND_MESSAGE)},
        {"/api", 404, "", std::string(NOT_FOUND_MESSAGE)},
    };
    RawClient client(port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // No cookie is sent. Pages have to work without one, because the index page is where a
        // browser gets the token in the first place.
        const RawResponse response = exchange(client, "GET " + c.target + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
        EXPECT_EQ(response.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(response.header("Content-Type"), c.type);
            EXPECT_EQ(response.body, c.body);
            // Both spellings of the index hand out the session cookie. The other pages must not,
            // which the exact header list in the else branch checks.
            const bool index = c.target == "/" || c.target == "/index.html";
            if (index) {
                EXPECT_EQ(response.header_names(), with(FIXED_HEADER_NAMES, "Set-Cookie"));
                EXPECT_EQ(response.header("Set-Cookie"),
                          "corvane_session=" + token() + "; HttpOnly; SameSite=Strict; Path=/");
            } else {
                EXPECT_EQ(response.header_names(), FIXED_HEADER_NAMES);
            }
        } else {
            EXPECT_EQ(response.header("Content-Type"), "application/json; charset=utf-8");
            EXPECT_EQ(response.body, error_body(c.body));
        }
    }
    // Read afresh on every request.
    test::write_file(web.path() / "app.js", "changed();\n");
    EXPECT_EQ(exchange(client, "GET /app.js HTTP/1.1\r\nHost: " + host() + "\r\n\r\n").body, "changed();\n");
}

TEST_F(ServerTest, RawEdidDownloads) {
    struct Case {
        std::string query;
        int status;
        std::string body;
    };
    const std::string missing = error_body(NO_EDID_MESSAGE);
    // In a query "+" means a space, so "a+b" finds the display "a b" and gives bytes 01 02, while
    // "a%2Bb" finds "a+b" and gives ff. Empty values are passed over, so "?id=&id=empty" uses the
    // second one; otherwise the first match wins, even with the name escaped as "%69d". The
    // profile that starts with a zero byte needs its length of 8 spelled out, or the C string
    // would end at once.
    const std::vector<Case> cases = {
        {"", 404, missing},
        {"?id=", 404, missing},
        {"?id", 404, missing},
        {"?name=empty", 404, missing},
        {"?id=unknown", 404, missing},
        {"?id=none", 404, missing},  // edid_hex null
        {"?id=empty", 200, ""},
        {"?id=a+b", 200, "\x01\x02"},
        {"?id=a%20b", 200, "\x01\x02"},
        {"?id=a%2Bb", 200, "\xff"},
        {"?id=linux%3Acard0-HDMI-A-1", 200, std::string("\x00\xff\xff\xff\xff\xff\xff\x00", 8)},
        {"?id=&id=empty", 200, ""},
        {"?x=1&%69d=a+b&id=empty", 200, "\x01\x02"},
        {"?id=%zz", 404, missing},
    };
    RawClient client(port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const RawResponse response = exchange(client, server->get("/api/edid" + c.query));
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
        // A display with an empty profile belongs here: it gives 200 with no bytes and still has
        // the download headers. Only a null profile or an unknown display gives 404.
        if (c.status == 200) {
            EXPECT_EQ(response.header_names(), with(FIXED_HEADER_NAMES, "Content-Disposition"));
            EXPECT_EQ(response.header("Content-Type"), "application/octet-stream");
            EXPECT_EQ(response.header("Content-Disposition"), "attachment; filename=\"display-profile.bin\"");
        }
    }
}

TEST_F(ServerTest, ExportIsACompactDownload) {
    // The values are picked for what a rewrite could change: "ü" must come out escaped, 60.0 must
    // keep its fraction and not become 60, and the members must keep their order.
    const Json document = read_json(R"({"format": "corvane-session", "version": 1,
        "snapshots": [{"id": "x", "note": "\u00fc", "r": 59.94, "n": 60.0}]})");
    core.set_export(document);
    const RawResponse response = exchange(server->get("/api/export"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header_names(), with(FIXED_HEADER_NAMES, "Content-Disposition"));
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    EXPECT_EQ(response.header("Content-Disposition"), "attachment; filename=\"corvane-session.json\"");
    // No blanks after commas and colons here, unlike the state answer, which uses ", " and ": ".
    EXPECT_EQ(response.body,
              R"({"format":"corvane-session","version":1,"snapshots":[{"id":"x","note":"\u00fc","r":59.94,"n":60.0}]})");
}

TEST_F(ServerTest, UnknownApiRouteAndOtherMethods) {
    RawClient client(port());
    RawResponse response = exchange(client, server->get("/api/nope"));
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, error_body(UNKNOWN_ROUTE_MESSAGE));
    // A slash at the end makes a different route; it is not dropped.
    EXPECT_EQ(exchange(client, server->get("/api/state/")).body, error_body(UNKNOWN_ROUTE_MESSAGE));

    // This needs no cookie to get 501, and the connection stays open afterwards only because the
    // GETs above have already passed the Host guard on it. The stranger at the end sends a PUT
    // without that history and is cut off.
    response = exchange(client, "PUT /api/state HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    EXPECT_EQ(response.status, 501);
    EXPECT_EQ(response.head.substr(0, 29), "HTTP/1.1 501 Not Implemented\r");
    EXPECT_EQ(response.body, error_body(UNSUPPORTED_METHOD_MESSAGE));

    // HEAD gets the head only, so the next answer on the connection is intact.
    response = exchange(client, "HEAD / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n", true);
    EXPECT_EQ(response.status, 501);
    EXPECT_EQ(exchange(client, server->get("/api/state")).body, json_text(demo_view()));

    // A body the server does not read ends the connection after the answer.
    response = exchange(client, "DELETE / HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: 3\r\n\r\nabc");
    EXPECT_EQ(response.status, 501);
    EXPECT_EQ(response.header("Connection"), "close");
    EXPECT_TRUE(client.closed_within(3s));

    // On a connection where no request has passed the Host guard, any answer is the last.
    RawClient stranger(port());
    response = exchange(stranger, "PUT / HTTP/1.1\r\nHost: evil.example\r\n\r\n");
    EXPECT_EQ(response.status, 501);
    EXPECT_EQ(response.header("Connection"), "close");
    EXPECT_TRUE(stranger.closed_within(3s));
}

TEST_F(ServerTest, MalformedRequestsGetTheHttpLayersAnswer) {
    struct Case {
        std::string name;
        std::string request;
        int status;
        std::string message;
    };
    // These fail while the request is being parsed, before any guard: the negative length comes
    // without a cookie and still gets 400, not 403. "12abc" must be refused as a whole, since a
    // parser that stopped at the first letter would take it as 12.
    const std::vector<Case> cases = {
        {"bad request line", "NOT HTTP AT ALL\r\n\r\n", 400, std::string(BAD_REQUEST_MESSAGE)},
        {"bad version", "GET / HTTP/9\r\nHost: " + host() + "\r\n\r\n", 400, std::string(BAD_REQUEST_MESSAGE)},
        {"length not an integer",
         "POST /api/action HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " + server->cookie() +
             "\r\nContent-Type: application/json\r\nContent-Length: 12abc\r\n\r\n{}",
         400, std::string(BAD_REQUEST_MESSAGE)},
        {"negative length",
         "POST /api/action HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: -1\r\n\r\n", 400,
         std::string(BAD_REQUEST_MESSAGE)},
        {"header too large", "GET / HTTP/1.1\r\nHost: " + host() + "\r\nX-Big: " + std::string(70000, 'x') + "\r\n\r\n",
         431, std::string(HEADER_TOO_LARGE_MESSAGE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port());
        const RawResponse response = exchange(client, c.request);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, error_body(c.message));
        EXPECT_EQ(response.header_names(), with(FIXED_HEADER_NAMES, "Connection"));
        // After a request that could not be parsed, nobody can tell where the next one starts, so
        // the connection cannot be used again.
        EXPECT_TRUE(client.closed_within(3s));
    }
}

TEST_F(ServerTest, PersistentPipelinedAndClosingClients) {
    RawClient client(port());
    // Two requests in one write, answered in order on the same connection.
    ASSERT_TRUE(client.send(server->get("/api/edid?id=a+b") + server->get("/api/state")));
    auto first = client.read_response();
    auto second = client.read_response();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, "\x01\x02");
    EXPECT_EQ(second->body, json_text(demo_view()));

    // The client asks to close: the answer says so, then the connection ends.
    RawResponse response = exchange(client, server->get("/api/state", "Connection: close\r\n"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header_names(), with(with(FIXED_HEADER_NAMES, "ETag"), "Connection"));
    EXPECT_TRUE(client.closed_within(3s));

    // HTTP/1.0 without keep-alive.
    RawClient old(port());
    // HTTP/1.0 closes by default, so no Connection header is sent, yet the answer has to announce
    // the close.
    response = exchange(old, "GET /app.js HTTP/1.0\r\nHost: " + host() + "\r\n\r\n");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Connection"), "close");
    EXPECT_TRUE(old.closed_within(3s));
}

TEST_F(ServerTest, ExpectContinueGetsAnInterimAnswer) {
    RawClient client(port());
    const std::string body = R"({"action": "resume"})";
    // Only the head is sent here. A server that waited for the body before answering would leave
    // both sides waiting, and the read below would come back without the interim answer.
    ASSERT_TRUE(client.send("POST /api/action HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " + server->cookie() +
                            "\r\nContent-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n"));
    // Reading up to the blank line also takes the interim answer off the connection, so that
    // read_response() below starts at the real one.
    EXPECT_EQ(client.read_until("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(client.send(body));
    const auto response = client.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}

TEST_F(ServerTest, EventStreamSendsTheRevisionAtOnceAndOnEveryChange) {
    // Set before the client connects, so a first event with 7 shows that the stream begins with
    // the current revision and does not wait for a change.
    core.set_revision(7);
    RawClient client(port());
    ASSERT_TRUE(client.send(server->get("/api/events")));
    // An event stream has no length and no end of its own, so only the head can be read as a
    // response; the events are then read up to their blank lines.
    const auto response = client.read_response(true);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    // Listed in full because FIXED_HEADER_NAMES contains Content-Length, which a stream without a
    // known end cannot send.
    EXPECT_EQ(response->header_names(),
              std::vector<std::string>({"Server", "Date", "Content-Type", "Cache-Control", "X-Content-Type-Options",
                                        "Referrer-Policy", "Cross-Origin-Resource-Policy",
                                        "Content-Security-Policy", "Connection"}));
    EXPECT_EQ(response->header("Content-Type"), "text/event-stream");
    EXPECT_EQ(response->header("Connection"), "keep-alive");

    const auto first = client.read_until("\n\n", 2s);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "data: {\"revision\":7}\n\n");
    EXPECT_EQ(first->size(), 22u);  // twenty characters, then the two line feeds

    const auto sent = std::chrono::steady_clock::now();
    core.notify();
    EXPECT_EQ(client.read_until("\n\n", 2s), "data: {\"revision\":8}\n\n");
    // The tight limit shows that notify() wakes the stream, as opposed to the change being found
    // at some later repeat.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 200ms);

    // The core closes: at most one more line, then the end.
    core.close();
    EXPECT_TRUE(client.closed_within(2s));
    // Polled, because the client can see the end of the connection slightly before the server has
    // taken it off its count.
    EXPECT_TRUE(test::eventually([&] { return server->server.connection_count() == 0; }));
}

TEST_F(ServerTest, IdleEventStreamRepeatsTheRevision) {
    ServerOptions quick = options();
    quick.event_interval = 300ms;
    // A second server over the same core, with the fixture's own still running. Its port, host and
    // token differ, so requests must be built with fast and not with server.
    ServingServer fast(core, quick);
    core.set_revision(3);
    RawClient client(fast.server.server_port());
    ASSERT_TRUE(client.send(fast.get("/api/events")));
    ASSERT_TRUE(client.read_response(true));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client.read_until("\n\n", 2s), "data: {\"revision\":3}\n\n");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Three lines span two intervals of 300 ms, 600 ms in all. The 50 ms less allow for the clock
    // starting only after the head was read, when the first interval may already be running.
    EXPECT_GE(elapsed, 550ms);  // first at once, then two intervals
    EXPECT_LT(elapsed, 1500ms);
}

TEST_F(ServerTest, EventStreamEndsWhenThePeerLeavesOrTheServerCloses) {
    {
        RawClient client(port());
        ASSERT_TRUE(client.send(server->get("/api/events")));
        // Waiting for an event ensures that the stream is really running before its connection is
        // counted.
        ASSERT_TRUE(client.read_until("\n\n", 2s));
        EXPECT_EQ(server->server.connection_count(), 1u);
    }
    // Noticed without waiting for the next event.
    EXPECT_TRUE(test::eventually([&] { return server->server.connection_count() == 0; }, 2s));

    RawClient client(port());
    ASSERT_TRUE(client.send(server->get("/api/events")));
    ASSERT_TRUE(client.read_until("\n\n", 2s));
    const auto start = std::chrono::steady_clock::now();
    // The stream's thread is waiting for the core at this moment. The limit of one second requires
    // stop() to wake it.
    server->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(client.closed_within(1s));
}

TEST_F(ServerTest, TimeOutsEndSilentAndSlowClients) {
    ServerOptions quick = options();
    // Short enough to keep the test quick, and the lower and upper bounds below are set around it.
    quick.io_timeout = 300ms;
    ServingServer fast(core, quick);
    const auto port_number = fast.server.server_port();

    // Silent after connecting.
    RawClient silent(port_number);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(silent.closed_within(3s));
    // Set a little under 300 ms to allow for timer differences. It makes sure that the connection
    // ended through the time-out and was not refused at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);

    // One header byte every 50 ms: the limit is for the whole head, not per byte.
    RawClient slow(port_number);
    const std::string request = fast.get("/api/state");
    start = std::chrono::steady_clock::now();
    bool cut = false;
    // With 50 ms between bytes, a limit that started again on each byte would never reach 300 ms.
    // The whole request has well over 100 bytes and would take more than 5 seconds to send, so
    // ending within 1500 ms proves one deadline for the head.
    for (char c : request) {
        // A failed send is as good a sign as a readable socket: which of the two shows the close
        // first depends on timing.
        if (!slow.send(std::string(1, c))) {
            cut = true;
            break;
        }
        // Poll serves two ends: it is the 50 ms pause between bytes, and it returns early once the
        // server has answered or closed.
        pollfd p{slow.fd(), POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            cut = true;
            break;
        }
    }
    EXPECT_TRUE(cut);
    EXPECT_TRUE(slow.closed_within(2s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);

    // A body that stops short: 500 once the limit has passed, then the end.
    RawClient short_body(port_number);
    const std::string body = R"({"action": "collect"})";
    const std::string post = fast.post("/api/action", body);
    // The body has 21 bytes and the head promises them all, but only 16 are sent. The server
    // therefore has to wait for the rest until its limit passes.
    ASSERT_TRUE(short_body.send(post.substr(0, post.size() - 5)));
    const auto response = short_body.read_response(false, 3s);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(response->body, error_body(LOCAL_FAILURE_MESSAGE));
    EXPECT_TRUE(short_body.closed_within(3s));

    // A prompt client on the same server is served.
    RawClient prompt(port_number);
    EXPECT_EQ(exchange(prompt, fast.get("/api/state")).status, 200);
}

TEST_F(ServerTest, StrangersGetAShortDeadlineUntilARequestPassesTheHostGuard) {
    ServerOptions quick = options();
    // The two limits are far apart so that the bounds below can tell them apart: an end within 2 s
    // can only come from the 200 ms limit, as the usual one is 3 s.
    quick.first_request_timeout = 200ms;
    quick.io_timeout = 3s;
    ServingServer fast(core, quick);
    const auto port_number = fast.server.server_port();

    // Silent, or a head that never ends: cut at the short deadline, long before the usual one.
    RawClient silent(port_number);
    RawClient unfinished(port_number);
    // The Host line is right but the blank line is missing. Until the head is complete no guard
    // can pass it, so the short deadline still holds.
    ASSERT_TRUE(unfinished.send("GET / HTTP/1.1\r\nHost: " + fast.host() + "\r\n"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(silent.closed_within(2s));
    EXPECT_TRUE(unfinished.closed_within(2s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    // Once a request has passed the Host guard, the connection has the usual time-out.
    RawClient known(port_number);
    EXPECT_EQ(exchange(known, "GET /app.js HTTP/1.1\r\nHost: " + fast.host() + "\r\n\r\n").status, 200);
    // One idle second is five times the first deadline yet well under 3 s, so a connection still
    // on the short limit would be cut here.
    EXPECT_FALSE(known.closed_within(1s));
    EXPECT_EQ(exchange(known, fast.get("/api/state")).status, 200);
}

// Root can make sockets that another user owns; other runs skip this.
TEST_F(ServerTest, OtherUsersAreRefusedWhileTheOwnUserIsServed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a socket that another user owns";
    // It only has to differ from the user the test runs as, which is root with id 0.
    constexpr uid_t OTHER = 65534;
    const std::string page = "GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n";
    const std::string action = R"({"action": "pause"})";
    // Apart from the page, the requests carry the valid token, so nothing but the socket's owner
    // can be the reason for refusal. The page matters as much, since its answer would otherwise
    // hand the token to the other user.
    for (const std::string& request : {page, server->get("/api/state"), server->get("/api/export"),
                                       server->get("/api/events"), server->post("/api/action", action),
                                       server->post("/api/import", "{}")}) {
        // Cut at the first line end, so that a trace names the request line without the cookie.
        SCOPED_TRACE(request.substr(0, request.find('\r')));
        RawClient other(port(), OTHER);
        const RawResponse refused = exchange(other, request);
        EXPECT_EQ(refused.status, 403);
        EXPECT_EQ(refused.body, error_body(OTHER_USER_MESSAGE));
        EXPECT_EQ(refused.header("Set-Cookie"), std::nullopt);
        EXPECT_EQ(refused.header("Connection"), "close");
        EXPECT_TRUE(other.closed_within(3s));
    }
    // Has to come before the own user's action, which adds the single entry counted below.
    EXPECT_TRUE(core.received().empty());

    // The own user, at the same time, on the same server.
    RawClient own(port());
    const RawResponse served = exchange(own, page);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.header("Set-Cookie"), "corvane_session=" + token() + "; HttpOnly; SameSite=Strict; Path=/");
    EXPECT_EQ(exchange(own, server->get("/api/state")).body, json_text(demo_view()));
    EXPECT_EQ(exchange(own, server->post("/api/action", action)).status, 200);
    EXPECT_EQ(core.received().size(), 1u);

    // Started as root through sudo by that user, the server counts it as its own.
    const char* previous = std::getenv("SUDO_UID");
    // Copied into a string because setenv() may invalidate the pointer that getenv() returned.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("SUDO_UID", std::to_string(OTHER).c_str(), 1);
    // The variable is set only while this server is being constructed and restored before the
    // first request, so the test depends on the server reading it during construction. Restoring
    // it straight away also keeps the setting out of later tests.
    ServingServer through_sudo(core, options());
    saved ? ::setenv("SUDO_UID", saved->c_str(), 1) : ::unsetenv("SUDO_UID");
    RawClient invoking(through_sudo.server.server_port(), OTHER);
    EXPECT_EQ(exchange(invoking, through_sudo.get("/api/state")).status, 200);
}

TEST(LocalServerTest, TokensAreFreshAndOriginNamesThePort) {
    FakeCore core;
    // Port 0 lets the system pick a free port. Both servers are alive together, so the ports have
    // to differ.
    LocalServer first(core, 0);
    LocalServer second(core, 0);
    for (const LocalServer* server : {&first, &second}) {
        EXPECT_EQ(server->token().size(), 43u);
        // These characters can stand in a cookie value as they are, without quotes or escaping,
        // which the Cookie lines in these tests rely on.
        EXPECT_TRUE(std::regex_match(server->token(), std::regex("[A-Za-z0-9_-]{43}"))) << server->token();
        EXPECT_NE(server->server_port(), 0);
        EXPECT_EQ(server->origin(), "http://127.0.0.1:" + std::to_string(server->server_port()));
    }
    EXPECT_NE(first.token(), second.token());
    EXPECT_NE(first.server_port(), second.server_port());
}

TEST(LocalServerTest, PortInUseIsAnOperatingSystemError) {
    FakeCore core;
    LocalServer first(core, 0);
    try {
        // Asks for the port that first still holds. Keep first alive through this block, or the
        // second bind could succeed.
        LocalServer second(core, first.server_port());
        FAIL() << "bound a port in use";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EADDRINUSE);
        // The message is the system's text alone, with no prefix such as the name of the failed
        // call.
        EXPECT_EQ(std::string(error.what()), "Address already in use");
    }
}

TEST(LocalServerTest, ShutdownStopsAcceptingWhileOpenConnectionsGoOn) {
    test::TempDir web;
    FakeCore core(read_json(R"({"ok": true})"));
    ServerOptions options;
    options.web_dir = web.path();
    LocalServer server(core, 0, options);
    const auto port = server.server_port();
    const std::string request =
        "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nCookie: corvane_session=" +
        server.token() + "\r\n\r\n";

    // serve() blocks until shutdown, so it needs a thread of its own. The client may connect
    // before that thread has run, which relies on the constructor having opened the port already.
    std::thread serving([&] { server.serve(); });
    RawClient client(port);
    ASSERT_TRUE(client.send(request));
    // A complete answer proves that the connection has been accepted. Otherwise shutdown could
    // come first and leave it waiting in the queue.
    ASSERT_TRUE(client.read_response());

    server.shutdown();  // returns once the accept loop has
    serving.join();
    // Sent on the old connection after the accept loop has ended: shutdown() stops newcomers only,
    // and open connections last until close().
    ASSERT_TRUE(client.send(request));
    const auto response = client.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);

    server.close();
    EXPECT_TRUE(client.closed_within(2s));
    // Read directly, without polling: close() waits for its connection threads, so the count has
    // to be 0 when it returns.
    EXPECT_EQ(server.connection_count(), 0u);
    // Keep the braces: with parentheses the statement would declare a new variable called port and
    // connect to nothing.
    EXPECT_THROW(RawClient{port}, std::runtime_error);  // nothing listens any more

    // A second shutdown, a close and a serve after them return at once.
    server.shutdown();
    server.close();
    server.serve();
}

// A core whose state() blocks until released.
class BlockingCore : public FakeCore {
public:
    // Signals that a server thread has arrived, then holds it until release(). The lock is given
    // up before the base class is called, so BlockingCore's mutex is not held while FakeCore does
    // its own work.
    Json state() override {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        lock.unlock();
        return FakeCore::state();
    }
    // Waits at most 5 s and does not report a time-out, so a server that never calls the core
    // makes the later checks fail instead of hanging the test here. Once a thread has entered, it
    // returns at once after taking the lock.
    void wait_entered() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 5s, [&] { return entered_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        // Stays set, so calls to state() after the release pass straight through.
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    // Shared by both waits, which is why the code wakes all waiters and each wait checks its own
    // flag.
    std::condition_variable changed_;
    // Both flags are read and written under mutex_ and only ever go from false to true.
    bool entered_ = false;
    bool released_ = false;
};

TEST(LocalServerTest, CloseWaitsBoundedForAThreadInsideTheCore) {
    // Declared outside the block that holds the server, because the stuck thread still uses the
    // core after the server object is gone.
    BlockingCore core;
    std::thread([] {}).join();  // a sanitizer starts its own helper thread with the first thread
    // The baseline for the check at the end, taken before the server or its threads exist.
    const std::size_t idle = test::thread_count();
    {
        ServerOptions options;
        // The time close() may spend on a thread that does not come back. The one-second bound
        // below leaves room around it.
        options.close_wait = 200ms;
        auto server = std::make_unique<LocalServer>(core, 0, options);
        std::thread serving([&] { server->serve(); });
        RawClient client(server->server_port());
        ASSERT_TRUE(client.send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(server->server_port()) + "\r\nCookie: corvane_session=" +
                                server->token() + "\r\n\r\n"));
        // Without this, shutdown could run before the request reached the core, and there would be
        // no stuck thread to test.
        core.wait_entered();
        const auto start = std::chrono::steady_clock::now();
        // Earlier tests in the same process may have raised this counter already, so only the
        // difference counts.
        const std::uint64_t left = threads_left_behind();
        server->shutdown();
        serving.join();
        server->close();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(server->connection_count(), 1u);  // still inside the core
        EXPECT_EQ(threads_left_behind(), left + 1);
        server.reset();  // the server object goes while its thread is still out
    }
    // Comes after the server object is destroyed on purpose: the thread wakes, finishes its answer
    // and cleans up with no server object left.
    core.release();
    // The thread finishes on its own and takes the server's remains with it.
    EXPECT_TRUE(test::eventually([&] { return test::thread_count() == idle; }));
    // Nothing joins a detached thread: take the core's locks once more so that
    // its last use of the core is ordered before the core goes.
    core.wait_entered();
    core.received();
}

TEST(LocalServerTest, ShutdownBeforeServeMakesServeReturn) {
    FakeCore core;
    LocalServer server(core, 0);
    // A stop request made before serve() has to be remembered. If serve() forgot it, the call
    // below would block for good, so a hang is how this test fails.
    server.shutdown();
    server.serve();
    SUCCEED();
}

TEST(ServerTextTest, CookieValues) {
    struct Case {
        std::string header;
        std::optional<std::string> value;
    };
    // The result tells an empty value from none: "corvane_session=" gives an empty string, the
    // bare name gives nothing. A pair splits at its first "=", so "a=b" survives as a value, and
    // the first of two equal names wins. The name must match in full, which "xcorvane_session"
    // checks. Empty parts between semicolons are passed over, unlike parts that do not parse.
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"corvane_session=abc", "abc"},
        {"  corvane_session = abc  ", "abc"},
        {"a=1;corvane_session=abc;b=2", "abc"},
        {"corvane_session=\"abc\"", "abc"},
        {"corvane_session=", ""},
        {"corvane_session=\"\"", ""},
        {"corvane_session=a=b", "a=b"},
        {"\tcorvane_session=abc;", "abc"},
        {"a=1;; corvane_session=abc", "abc"},
        {"corvane_session", std::nullopt},
        {"xcorvane_session=abc", std::nullopt},
        {"corvane_session=abc; corvane_session=def", "abc"},
        // Any pair that does not parse leaves no valid cookie, wherever it stands.
        {"corvane_session=a\xc3\xa9", std::nullopt},
        {"a=\xc3\xa9; corvane_session=abc", std::nullopt},
        {"corvane_session=\"abc", std::nullopt},
        {"corvane_session=abc\"", std::nullopt},
        {"corvane_session=a\"b\"c", std::nullopt},
        {"flag; corvane_session=abc", std::nullopt},
        {"corvane_session=abc; flag", std::nullopt},
        {"=x; corvane_session=abc", std::nullopt},
        {"a b=1; corvane_session=abc", std::nullopt},
        {"a(b)=1; corvane_session=abc", std::nullopt},
        {"corvane_session=abc; x=a b", std::nullopt},
        {"corvane_session=abc; x=a,b", std::nullopt},
        {"corvane_session=abc; x=a\\b", std::nullopt},
        {"corvane_session=abc; x=\x01", std::nullopt},
        {"x=\"a; corvane_session=abc\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const auto value = cookie_value(c.header, SESSION_COOKIE);
        // Copied into std::string so that both sides have the same type and a failure prints the
        // text.
        EXPECT_EQ(value ? std::optional<std::string>(*value) : std::nullopt, c.value);
    }
}

TEST(ServerTextTest, QueryParameters) {
    // A missing name and an empty value both give "", so callers cannot tell them apart, and the
    // EDID route answers 404 for either. Escapes that are not two hex digits stay as written,
    // while the decoded byte ff, which is not valid UTF-8, becomes U+FFFD. Names are decoded
    // before they are compared: "i%64" is "id".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"id=", ""},
        {"id", ""},
        {"id=x", "x"},
        {"id=a+b%20c", "a b c"},
        {"id=%e2%82%ac", "\xe2\x82\xac"},
        {"id=%ff", "\xef\xbf\xbd"},
        {"id=%zz%4", "%zz%4"},
        {"other=1&&id=two&id=three", "two"},
        {"i%64=yes", "yes"},
    };
    for (const auto& [query, value] : cases) {
        SCOPED_TRACE(query);
        EXPECT_EQ(query_parameter(query, "id"), value);
    }
}

TEST(ServerTextTest, MessagesAreCutByCharacters) {
    EXPECT_EQ(cut_message(std::string(600, 'x')), std::string(500, 'x'));
    EXPECT_EQ(cut_message("short"), "short");
    // 499 letters and two characters of three bytes each make 501 characters. The cut at 500 keeps
    // the first of the two whole, giving 502 bytes.
    const std::string wide = std::string(499, 'x') + "\xe2\x82\xac\xe2\x82\xac";
    EXPECT_EQ(cut_message(wide), std::string(499, 'x') + "\xe2\x82\xac");
    // The invalid byte is replaced by U+FFFD and counts as one character, so a limit of 2 keeps
    // "a" and the replacement and drops "b". The literal is split because "\xffb" would be read as
    // a single hex escape.
    EXPECT_EQ(cut_message("a\xff" "b", 2), "a\xef\xbf\xbd");
    EXPECT_EQ(event_line(7), "data: {\"revision\":7}\n\n");
}

}  // namespace
}  // namespace corvane
