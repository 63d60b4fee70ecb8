// The EDID report and the redacted export over the loopback server: the
// report beside the unchanged raw download, answered from the core's raw
// EDID of a display, and the export with and without redaction.
#include <gtest/gtest.h>

#include "app.h"
#include "demo.h"
#include "edid_report.h"
#include "redact.h"
#include "server.h"
#include "support/loopback.h"
#include "support/paths.h"
#include "util/json_text.h"

namespace corvane {
namespace {

using test::FakeCore;
using test::RawClient;
using test::RawResponse;
using test::ServingServer;

// The send check is non-fatal, so the read is tried even after a failed send. With no response the
// failure is recorded and a default RawResponse returned, so no empty optional is dereferenced.
RawResponse round_trip(RawClient& client, const std::string& request) {
    EXPECT_TRUE(client.send(request));
    auto response = client.read_response();
    if (!response) {
        ADD_FAILURE() << "no response to " << request.substr(0, 80);
        return {};
    }
    return *response;
}

ServerOptions no_pages(const test::TempDir& web) {
    ServerOptions options;
    options.web_dir = web.path();
    return options;
}

// The message is pasted in unescaped, so it must hold no quote, backslash or control character.
// Bodies are compared byte for byte, down to the blank after the colon.
std::string error_body(std::string_view message) { return "{\"error\": \"" + std::string(message) + "\"}"; }

TEST(ServerEdid, ReportBesideTheRawDownload) {
    const Bytes edid = make_edid("DEL", 41330, 718042, "DELL U2723QE");
    Json view = Json::object();
    // Hex digits need no JSON escaping, so the EDID can be spliced into the text.
    append_member(view, "snapshot",
                  read_json(R"({"displays": [{"id": "panel", "edid_hex": ")" + hex_encode(edid) +
                            R"("}, {"id": "empty", "edid_hex": ""}, {"id": "none", "edid_hex": null}]})"));
    // Locals are destroyed in reverse order: the client goes first, then the server, then the core
    // the server was given.
    FakeCore core(view);
    test::TempDir web;
    ServingServer server(core, no_pages(web));
    RawClient client(server.server.server_port());
    struct Case {
        std::string query;
        int status;
        std::string type;
        std::string body;
    };
    const std::string json = "application/json; charset=utf-8";
    // Parameter order does not matter, and a blank format counts as no format. A null EDID and an
    // unknown id get the same 404, while the display named empty is answered 200 with the report
    // on Bytes{}.
    const std::vector<Case> cases = {
        {"?id=panel&format=report", 200, json, json_text(edid_report(edid))},
        {"?format=report&id=empty", 200, json, json_text(edid_report(Bytes{}))},
        {"?id=panel", 200, "application/octet-stream", std::string(edid.begin(), edid.end())},
        {"?id=panel&format=", 200, "application/octet-stream", std::string(edid.begin(), edid.end())},
        {"?id=none&format=report", 404, json, error_body(NO_EDID_MESSAGE)},
        {"?id=unknown&format=report", 404, json, error_body(NO_EDID_MESSAGE)},
        {"?id=panel&format=xml", 400, json, error_body(EDID_FORMAT_MESSAGE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const RawResponse response = round_trip(client, server.get("/api/edid" + c.query));
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.header("Content-Type"), c.type);
        EXPECT_EQ(response.body, c.body);
        // Checked in both directions: the raw download must carry the header and the JSON answers
        // must not.
        EXPECT_EQ(response.header("Content-Disposition").has_value(), c.type == "application/octet-stream");
    }
}

TEST(ServerEdid, ReportComesFromTheCoresCurrentSnapshot) {
    test::TempDir dir;
    Application app(dir.path() / "h.sqlite3");
    // Kept as a named value because display is a reference into it and is read until the report is
    // compared.
    const Json state = app.state();
    const Json& display = state.at("snapshot").at("displays").at(0);
    const std::string id = display.at("id").get<std::string>();
    EXPECT_EQ(app.display_edid_hex(id), display.at("edid_hex").get<std::string>());
    EXPECT_EQ(app.display_edid_hex("no such display"), std::nullopt);

    test::TempDir web;
    ServingServer server(app, no_pages(web));
    RawClient client(server.server.server_port());
    // The id goes into the query as it is, so this relies on it holding no character that needs
    // percent-encoding.
    const RawResponse response = round_trip(client, server.get("/api/edid?id=" + id + "&format=report"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, json_text(edid_report(*hex_decode(display.at("edid_hex").get<std::string>()))));
    // The server stops before its core closes. After close the lookup throws ApplicationClosed,
    // unlike the unknown id above, which gives nullopt.
    server.stop();
    app.close();
    EXPECT_THROW(app.display_edid_hex(id), ApplicationClosed);
}

// Reports share bounded room, costed by the EDID's length: one that finds
// none within its wait is answered 429 with a fixed message, the room a
// report takes stays taken until its answer is dropped (after writing), and
// the raw download takes none.
TEST(ServerEdid, ReportsWaitForRoomAndHoldItUntilWritten) {
    const Bytes edid = make_edid();  // 128 bytes
    Json view = Json::object();
    append_member(view, "snapshot",
                  read_json(R"({"displays": [{"id": "panel", "edid_hex": ")" + hex_encode(edid) + R"("}]})"));
    FakeCore core(view);
    test::TempDir web;
    // Room for 2 * 128 = 256 bytes: two reports fit and a third does not. The zero wait passed to
    // the handler turns the third away at once.
    MemoryGate gate(2 * edid.size());
    const Handler handler(core, "token", 8080, web.path(), &gate, std::chrono::milliseconds(0));
    // Calls the handler without a socket, so the test itself decides how long each HttpResponse
    // lives. Host and cookie must match the port and token given to the handler, or the request
    // would be refused with 403.
    const auto get = [&](const char* target) {
        HttpRequest request;
        request.method = "GET";
        request.target = target;
        request.host = "127.0.0.1:8080";
        request.cookie = "corvane_session=token";
        return handler.respond(request);
    };
    const char* report = "/api/edid?id=panel&format=report";
    {
        // Both answers are named so that they live to the end of the block. As temporaries they
        // would give their room back at once and the third request would succeed.
        const HttpResponse first = get(report);
        const HttpResponse second = get(report);
        EXPECT_EQ(first.status, 200);
        EXPECT_EQ(second.status, 200);
        EXPECT_EQ(second.body, json_text(edid_report(edid)));
        const HttpResponse refused = get(report);
        EXPECT_EQ(refused.status, 429);
        EXPECT_EQ(refused.body, error_body(REPORT_BUSY_MESSAGE));
        EXPECT_EQ(status_reason(429), "Too Many Requests");
        EXPECT_EQ(get("/api/edid?id=panel").status, 200);
    }
    EXPECT_EQ(get(report).status, 200);  // both answers were dropped: room again

    // A cost above the capacity is charged as the capacity, so it runs alone.
    MemoryGate small(100);
    // A deadline that is already due, so acquire decides at once instead of blocking the test.
    const auto now = std::chrono::steady_clock::now();
    // 1000 is charged as 100 and fills the gate, so one more byte would make 101 and times out.
    // Releasing the same 1000 gives back 100, after which a cost of exactly 100 fits again.
    EXPECT_EQ(small.acquire(1000, now), MemoryGate::Outcome::granted);
    EXPECT_EQ(small.acquire(1, now), MemoryGate::Outcome::timed_out);
    small.release(1000);
    EXPECT_EQ(small.acquire(100, now), MemoryGate::Outcome::granted);
    // Cancelled while the gate is full: the next acquire reports that, although its deadline is an
    // hour away.
    small.cancel();
    EXPECT_EQ(small.acquire(1, now + std::chrono::hours(1)), MemoryGate::Outcome::cancelled);
}

TEST(ServerEdid, RedactedExport) {
    const Bytes edid = make_edid("DEL", 41330, 718042, "DELL U2723QE");
    const Json document = read_json(R"({"format": "corvane-session", "version": 1, "exported_at": "x",
        "baseline_id": null, "omitted_snapshot_count": 0, "snapshots": [{"id": "s", "displays": [
        {"id": "windows:display\\del4321\\5&1a2b3c4&0&uid256", "edid_hex": ")" +
                                     hex_encode(edid) + R"("}]}]})");
    FakeCore core;
    core.set_export(document);
    test::TempDir web;
    ServingServer server(core, no_pages(web));
    RawClient client(server.server.server_port());
    const std::string plain = json_text(document, JSON_COMPACT);
    const std::string redacted = json_text(redact_session(document), JSON_COMPACT);
    // If redaction changed nothing, the table could not tell the two bodies apart.
    ASSERT_NE(plain, redacted);
    struct Case {
        std::string query;
        const std::string* body;
        std::string file;
    };
    // No query at all gives the plain export. %30 is the percent-encoded form of 0 and still
    // redacts, so only the literal character switches redaction off.
    const std::vector<Case> cases = {
        {"", &plain, "corvane-session.json"},
        {"?redact=0", &plain, "corvane-session.json"},
        {"?redact=1", &redacted, "corvane-session-redacted.json"},
        // Anything but "0" redacts: a mistyped value or name never leaks serials.
        {"?redact=yes", &redacted, "corvane-session-redacted.json"},
        {"?redact=", &redacted, "corvane-session-redacted.json"},
        {"?redact", &redacted, "corvane-session-redacted.json"},
        {"?Redact=1", &redacted, "corvane-session-redacted.json"},
        {"?redact=%30", &redacted, "corvane-session-redacted.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const RawResponse response = round_trip(client, server.get("/api/export" + c.query));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.header("Content-Type"), "application/json");
        EXPECT_EQ(response.header("Content-Disposition"), "attachment; filename=\"" + c.file + "\"");
        EXPECT_EQ(response.body, *c.body);
    }
}

// A document that redaction cannot make safe and whole (here two display ids
// that would become equal) is refused, not sent half-done.
TEST(ServerEdid, RedactionRefused) {
    // The number 718042 also appears in the first display id. With it replaced by serial-1,
    // linux:a-718042 becomes linux:a-serial-1, which the second display already uses.
    const Bytes edid = make_edid("DEL", 41330, 718042, "DELL U2723QE");
    const Json document = read_json(R"({"format": "corvane-session", "version": 1, "snapshots": [{"id": "s",
        "displays": [{"id": "linux:a-718042", "edid_hex": ")" + hex_encode(edid) + R"("},
                     {"id": "linux:a-serial-1"}]}]})");
    FakeCore core;
    core.set_export(document);
    test::TempDir web;
    ServingServer server(core, no_pages(web));
    RawClient client(server.server.server_port());
    const RawResponse response = round_trip(client, server.get("/api/export?redact=1"));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, R"({"error": "Redaction made two display ids equal; nothing was exported."})");
    // The same document still exports plain, so the refusal belongs to the redaction and leaves
    // the connection usable.
    EXPECT_EQ(round_trip(client, server.get("/api/export")).status, 200);
}

}  // namespace
}  // namespace corvane
