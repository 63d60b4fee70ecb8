// The loopback server answering GET /api/state from a core that returns a
// demo-sized state view: the handler alone, one persistent connection, and
// (when wrk is installed) wrk with 2 threads and 16 connections, whose
// requests per second and 99th-percentile latency become counters. Then what
// a new connection costs, with and without learning the user that owns the
// client's socket (and that lookup alone, by either source, beside 0 or 512
// other open connections); and the peak resident size while 1 or 32 clients
// import a 16 MiB session at once into the real core.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "app.h"
#include "demo.h"
#include "models.h"
#include "server.h"
#include "util/json_text.h"
#include "platform/peer_user.h"
#include "util/timestamp.h"

namespace {

using corvane::Json;

// About the shape and size of the demo state view: the current snapshot with
// decoded EDID trees, the comparison's display pairs, findings, events and history.
Json demo_state_view() {
    const Json session = corvane::demo_session();
    // rows refers into session rather than copying it, so session has to stay alive until the
    // history loop at the end has read the last row.
    const Json& rows = session.at("snapshots");
    // The last row plays the current snapshot and row 0 the baseline. Of the baseline only
    // captured_at goes into the view, while the current snapshot goes in whole.
    const Json current = corvane::normalize_snapshot(rows.at(rows.size() - 1));
    const Json baseline = corvane::normalize_snapshot(rows.at(0));
    Json view = Json::object();
    corvane::append_member(view, "revision", 12);
    corvane::append_member(view, "mode", "demo");
    corvane::append_member(view, "monitoring", false);
    corvane::append_member(view, "snapshot", current);
    corvane::append_member(view, "baseline", Json{{"id", "demo-0"}, {"captured_at", baseline.at("captured_at")},
                                                  {"source", "demo"}});
    Json pairs = Json::array();
    // One pair per display of the current snapshot, each holding the whole display record again,
    // so a display's decoded tree is written twice in the view: once under snapshot and once here.
    for (std::size_t i = 0; i < current.at("displays").size(); ++i)
        pairs.push_back(Json{{"status", "changed"}, {"current", current.at("displays").at(i)},
                             {"changes", Json::array({Json{{"field", "mode.refresh_hz"}, {"before", 60.0},
                                                           {"after", 59.94}}})}});
    corvane::append_member(view, "comparison", Json{{"summary", {{"added", 1}, {"removed", 0}, {"changed", 2}}},
                                                    {"displays", pairs}, {"events", Json::array()}});
    Json findings = Json::array();
    // Each finding carries 520 characters of filler (240 of detail, 2 x 80 of evidence, 120 of
    // explanation), so the eight add about 4 KiB of plain text to the view.
    for (int i = 0; i < 8; ++i)
        findings.push_back(Json{{"id", std::string("f").append(std::to_string(i))}, {"severity", "medium"},
                                {"title", "A finding title of ordinary length"},
                                {"detail", std::string(240, 'd')},
                                {"evidence", Json::array({std::string(80, 'e'), std::string(80, 'e')})},
                                {"innocent_explanations", Json::array({std::string(120, 'i')})}});
    corvane::append_member(view, "findings", findings);
    corvane::append_member(view, "readiness", Json{{"score", 37.5}, {"level", "moderate"},
                                                   {"features", Json::array({1, 2, 3, 4, 5})},
                                                   {"limitations", Json::array({std::string(200, 'l')})}});
    Json events = Json::array();
    // The 40 events bring 160 characters of detail each, 6400 in all, spread over many small
    // objects, so both string copying and per-member work weigh in the timings.
    for (int i = 0; i < 40; ++i)
        events.push_back(Json{{"id", i}, {"kind", "display_changed"}, {"title", "Display mode changed"},
                              {"detail", std::string(160, 'x')}, {"display_id", "demo:panel-1"},
                              {"created_at", "2026-01-01T00:00:00.000+00:00"}, {"source", "demo"},
                              {"snapshot_id", "demo-3"}, {"evidence", Json::array({"before: 60.0", "after: 59.94"})}});
    corvane::append_member(view, "events", events);
    Json history = Json::array();
    // History keeps one short entry per demo row, with the number of displays instead of the
    // displays themselves, so it grows with the rows and not with their EDID trees.
    for (const Json& row : rows)
        history.push_back(Json{{"id", row.at("id")}, {"captured_at", row.at("captured_at")}, {"source", "demo"},
                               {"display_count", row.at("displays").size()}});
    corvane::append_member(view, "history", history);
    corvane::append_member(view, "resources", Json{{"snapshots", 6}, {"edid_blobs", 2}, {"storage_bytes", 212992},
                                                   {"cpu_percent", 0.42}, {"rss_mb", 14.2}});
    corvane::append_member(view, "config", Json{{"poll_seconds", 60}, {"capture_poll_seconds", 5}});
    corvane::append_member(view, "interface_preferences", nullptr);
    corvane::append_member(view, "watcher", Json{{"active", false}, {"detail", "Demo mode"}});
    corvane::append_member(view, "replay", Json{{"index", 5}, {"total", 6}});
    return view;
}

// Returns a deep copy of the view under a lock, as the core does.
class StateCore : public corvane::ServerCore {
public:
    // The view is built once, here, so a timed request pays for copying and writing it but not for
    // normalising the demo session.
    StateCore() : view_(demo_state_view()) {}
    Json state() override {
        // The return value is copied from view_ before the guard is released, so simultaneous
        // requests make their copies one after another and that wait is part of what the
        // connection benchmarks measure.
        std::lock_guard lock(mutex_);
        return view_;
    }
    // The argument is ignored and view_ is not changed, so after any request the next state answer
    // is still the same; import_data and export_session work the same way.
    Json action(const Json&) override { return state(); }
    Json import_data(const Json&) override { return state(); }
    Json export_session() override { return state(); }
    bool stopping() const override { return false; }
    // Sleeps for the full timeout and then reports 12, the revision written in the view, so a
    // waiter never sees a change. Nothing wakes the sleep early.
    std::int64_t wait_revision(std::int64_t, std::chrono::milliseconds timeout) override {
        std::this_thread::sleep_for(timeout);
        return 12;
    }

private:
    std::mutex mutex_;
    Json view_;
};

// A server on its own thread for the length of one benchmark. The member order matters: core is
// built before the server that refers to it, and the thread comes last so that serve() starts on a
// finished server.
struct Running {
    // Port 0 lets the system choose a free port, so clients have to ask server_port() for the real
    // one.
    explicit Running(corvane::ServerOptions options = {}) : server(core, 0, std::move(options)) {}
    StateCore core;
    corvane::LocalServer server;
    std::thread thread{[this] { server.serve(); }};
    ~Running() {
        // The server is stopped before the join, because the thread is inside serve() and the join
        // waits for that call to return. The join must happen here: destroying a std::thread that
        // is still joinable ends the program.
        server.shutdown();
        server.close();
        thread.join();
    }
    // Builds a request carrying this server's own port in Host and its token in the cookie. There
    // is no Connection header, so under HTTP/1.1 the connection stays open for the next request.
    std::string request() const {
        return "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.server_port()) +
               "\r\nCookie: corvane_session=" + server.token() + "\r\n\r\n";
    }
};

// Opens a blocking loopback connection and hands the descriptor to the caller, who closes it. The
// result is -1 when either the socket or the connection fails.
int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads one answer with a Content-Length body; returns its status (0 on failure).
int read_answer(int fd, std::string& pending) {
    char buffer[65536];
    std::size_t head_end;
    // pending may already hold bytes from an earlier read, so it is searched before anything is
    // received; a whole answer waiting there needs no recv for its head.
    while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return 0;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t at = pending.find("Content-Length: ");
    // A match beyond the end of the head would be text inside the body, so it does not count as
    // the header.
    if (at == std::string::npos || at > head_end) return 0;
    // The 16 skips "Content-Length: " and the 4 is the blank line's "\r\n\r\n". With head_end at
    // 150 and a length of 1000, the answer ends at byte 1154. stoul stops at the carriage return,
    // so the rest of the text after the number does no harm.
    const std::size_t total = head_end + 4 + std::stoul(pending.substr(at + 16));
    while (pending.size() < total) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return 0;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    // "HTTP/1.1 " takes nine characters, so the three status digits start at index 9.
    const int status = std::stoi(pending.substr(9, 3));
    // Only this answer is removed; bytes received beyond it stay in pending for the next call on
    // the same connection.
    pending.erase(0, total);
    return status;
}

void allow_descriptors(rlim_t count) {
    rlimit limit{};
    // Raises the soft limit only, and no further than the hard limit, which needs no privilege. A
    // limit already at or above count is left as it is.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < count) {
        limit.rlim_cur = std::min(count, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void BM_HandlerState(benchmark::State& state) {
    StateCore core;
    // The token and port given here return in the cookie and the Host below, so the request has
    // the same form as one from Running::request(), with no socket or server thread involved.
    const corvane::Handler handler(core, "token", 1, "/nonexistent");
    corvane::HttpRequest request;
    request.method = "GET";
    request.target = "/api/state";
    request.host = "127.0.0.1:1";
    request.cookie = "corvane_session=token";
    std::size_t bytes = 0;
    for (auto _ : state) {
        const corvane::HttpResponse response = handler.respond(request);
        bytes = response.content().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["body_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HandlerState)->Unit(benchmark::kMicrosecond);

// What a kept state text costs when it is built: writing the view, then its
// tag from the bytes (the other way, a change counter, costs nothing here
// but would not keep the tag of a rebuilt text that came out the same).
void BM_StateText(benchmark::State& state) {
    // The view is built before the loop, so the timing covers only the writing of its text.
    const Json view = demo_state_view();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = corvane::json_text(view, corvane::JSON_DEFAULT);
        bytes = text.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["body_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateText)->Unit(benchmark::kMicrosecond);

// The text is written once outside the loop, leaving only the hashing or scanning of entity_tag in
// the timing; body_bytes gives the size that the time should be read against.
void BM_StateTag(benchmark::State& state) {
    const std::string text = corvane::json_text(demo_state_view(), corvane::JSON_DEFAULT);
    for (auto _ : state) benchmark::DoNotOptimize(corvane::entity_tag(text));
    state.counters["body_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_StateTag)->Unit(benchmark::kMicrosecond);

void BM_LoopbackStateOneConnection(benchmark::State& state) {
    Running running;
    const std::string request = running.request();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(running.server.server_port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    // Without TCP_NODELAY the kernel may hold back a small write while earlier data is
    // unacknowledged, and that delay would show up as server latency.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Kept across iterations, since all answers arrive on one connection and a read may end
    // anywhere in the stream.
    std::string pending;
    char buffer[65536];
    for (auto _ : state) {
        if (::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) break;
        // Read the head, then the body its Content-Length announces.
        std::size_t head_end;
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t at = pending.find("Content-Length: ");
        const std::size_t total = head_end + 4 + std::stoul(pending.substr(at + 16));
        while (pending.size() < total) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        // Drops the finished answer so that the next search for a blank line finds the next head
        // and not this one.
        pending.erase(0, total);
    }
    ::close(fd);
}
BENCHMARK(BM_LoopbackStateOneConnection)->Unit(benchmark::kMicrosecond);

// wrk against the in-process server; skipped when wrk is not installed.
void BM_WrkState(benchmark::State& state) {
    // The shell's command -v exits with a nonzero status when wrk is not on the path. The check
    // comes before Running, so no server is started for a skipped run.
    if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
        state.SkipWithError("wrk is not installed (apt-get install wrk)");
        return;
    }
    Running running;
    // Seconds of load per run, 10 unless the variable is set; a value of 30 gives -d30s.
    const char* seconds = std::getenv("CORVANE_WRK_SECONDS");
    // --latency makes wrk print the percentile table that the 99% pattern below reads, and 2>&1
    // brings its error messages into the same output, so a failed run can show them in the skip
    // message.
    const std::string command = std::string("wrk -t2 -c16 -d") + (seconds ? seconds : "10") +
                                "s --latency -H 'Cookie: corvane_session=" + running.server.token() +
                                "' http://127.0.0.1:" + std::to_string(running.server.server_port()) +
                                "/api/state 2>&1";
    std::string output;
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("cannot start wrk");
            return;
        }
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr) output += line;
        ::pclose(pipe);
    }
    // The match objects hold iterators into output, so output must not change until the counters
    // have been read from them.
    std::smatch rate;
    std::smatch p99;
    std::smatch errors;
    if (!std::regex_search(output, rate, std::regex(R"(Requests/sec:\s+([0-9.]+))")) ||
        !std::regex_search(output, p99, std::regex(R"(99%\s+([0-9.]+)(us|ms|s))"))) {
        state.SkipWithError(("unexpected wrk output: " + output).c_str());
        return;
    }
    // wrk picks the unit by size, so the figure is brought to milliseconds: 850us becomes 0.85,
    // 1.85ms stays 1.85 and 1.2s becomes 1200.
    const double scale = p99[2] == "us" ? 0.001 : p99[2] == "ms" ? 1.0 : 1000.0;
    state.counters["requests_per_s"] = std::stod(rate[1]);
    state.counters["p99_ms"] = std::stod(p99[1]) * scale;
    // No such line in the output counts as zero. A count above zero means the request rate
    // includes error answers and is no measure of the state view.
    state.counters["non_2xx"] =
        std::regex_search(output, errors, std::regex(R"(Non-2xx or 3xx responses:\s+(\d+))")) ? std::stod(errors[1]) : 0;
    std::fputs(output.c_str(), stderr);
}
// The load comes from another process while this thread waits on the pipe, so real time is
// reported and not CPU time. One iteration is enough, as it already lasts the whole wrk run.
BENCHMARK(BM_WrkState)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new connection per request: connect, GET /api/state, read the answer,
// close. Argument: whether the server learns the owner of the client's socket.
void BM_NewConnectionState(benchmark::State& state) {
    corvane::ServerOptions options;
    options.own_user_only = state.range(0) != 0;
    Running running(options);
    const std::string request = running.request();
    std::string pending;
    for (auto _ : state) {
        const int fd = connect_to(running.server.server_port());
        // The steps run from left to right and stop at the first failure, so an answer is awaited
        // only after the whole request was sent on an open connection.
        if (fd < 0 || ::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()) ||
            read_answer(fd, pending) != 200) {
            state.SkipWithError("request failed");
            break;
        }
        ::close(fd);
        // The next answer comes from a different connection, so nothing left over from this one
        // may be put in front of it.
        pending.clear();
    }
}
BENCHMARK(BM_NewConnectionState)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The owner lookup alone for one accepted connection, beside range(0) other
// open loopback connections; range(1): 0 socket diagnostics, 1 /proc tables.
void BM_PeerUserLookup(benchmark::State& state) {
    using namespace corvane::platform::peer_user_detail;
    const auto others = static_cast<std::size_t>(state.range(0));
    // Both ends of every connection live in this process, so 512 others need 1024 descriptors; the
    // 64 spare ones cover the measured pair, the listener and whatever else is open. That asks for
    // 1088.
    allow_descriptors(2 * others + 64);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address is bound with port 0, and getsockname then writes the chosen port back into it
    // for connect_to.
    socklen_t size = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1024);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::vector<int> fds;
    // The <= makes one connection more than others: the last pair is the one looked up, so with 0
    // others there is still one to measure.
    for (std::size_t i = 0; i <= others; ++i) {
        // One thread can do both ends in turn because the kernel completes the handshake into the
        // listen queue before accept is called. Accepting straight away keeps that queue short.
        fds.push_back(connect_to(ntohs(address.sin_port)));
        fds.push_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    }
    // The last descriptor pushed is an accepted one, so the lookup starts from the server's end of
    // the connection, as it would for a real client.
    const auto ends = connection_ends(fds.back());
    if (!ends || fds.back() < 0) {
        state.SkipWithError("no connection");
    } else {
        const bool proc = state.range(1) != 0;
        for (auto _ : state) {
            const auto user = proc ? user_from_proc(*ends) : user_from_sock_diag(*ends).user;
            if (!user) {
                state.SkipWithError("owner not found");
                break;
            }
            benchmark::DoNotOptimize(user);
        }
    }
    for (const int fd : fds) ::close(fd);
    ::close(listener);
}
// Gives four runs: each source with 0 and with 512 other connections, which shows whether its cost
// grows with the number of open sockets.
BENCHMARK(BM_PeerUserLookup)->ArgsProduct({{0, 512}, {0, 1}})->Unit(benchmark::kMicrosecond);

// A session of `rows` one-display snapshots whose import request, the session
// text inside {"encoding": "json", "content": ...}, is just under `limit` bytes.
std::string import_request(std::size_t rows, std::size_t limit) {
    const Json demo = corvane::demo_session();
    Json base = demo.at("snapshots").at(1);
    // Removes the second display of the row used as a template, then the parts below that the
    // import is to go without, so that the text is mostly rows and padding.
    base["displays"].erase(1);
    base.erase("observations");
    base.erase("coverage");
    base["displays"][0]["metadata"]["note"] = "";
    // Builds the whole request with pad filler characters in every row's note. It overwrites the
    // note in the shared base each time, so a second call does not add to the padding of the
    // first.
    const auto build = [&](std::size_t pad) {
        base["displays"][0]["metadata"]["note"] = std::string(pad, 'n');
        Json snapshots = Json::array();
        for (std::size_t i = 0; i < rows; ++i) {
            Json row = base;
            row["id"] = "row-" + std::to_string(i);
            row["captured_at"] =
                corvane::canonical_timestamp(1'800'000'000'000'000 + static_cast<std::int64_t>(i) * 1'000'000);
            // Refresh rates run from 30 to 119 and start again (row 89 has 119, row 90 has 30), so
            // two neighbouring rows always differ in their settings.
            row["displays"][0]["settings"]["refresh_hz"] = 30 + static_cast<int>(i % 90);
            snapshots.push_back(std::move(row));
        }
        Json session = Json::object();
        session["format"] = "corvane-session";
        session["version"] = 1;
        // Names the first row, so rows must be at least 1; the padding below divides by it as
        // well.
        session["baseline_id"] = "row-0";
        session["snapshots"] = std::move(snapshots);
        Json body = Json::object();
        body["encoding"] = "json";
        // The session becomes a string inside the body, where its quotes are escaped a second
        // time. The request is therefore longer than the session text, and its size is measured on
        // a finished body.
        body["content"] = corvane::json_text(session);
        return corvane::json_text(body);
    };
    // Padding adds exactly its length per row (no character of it is escaped).
    const std::size_t bare = build(0).size();
    // The room left is shared equally among the rows, less one character each to stay below the
    // limit. With a bare size of 6,000,000, a limit of 16,000,000 and 10,000 rows, each note gets
    // 999 characters and the request is 15,990,000 bytes. A bare request already at the limit gets
    // no padding.
    return build(bare < limit ? (limit - bare) / rows - 1 : 0);
}

// Finds the line of /proc/self/status that starts with field, colon included, and turns its kB
// figure into MiB: 20480 kB gives 20. stod skips the blanks before the number and stops at the
// unit. The result is -1 when the field is not there.
double resident_mib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string_view(field).size())) / 1024.0;
    return -1;
}

// range(0) clients POST the same 16 MiB session to /api/import at once, over
// loopback, into the real core (demo mode, a fresh store). The peak resident
// size of the whole process is measured from just before they start; each
// waits for its turn as long as it takes.
void BM_ConcurrentImports(benchmark::State& state) {
    // Built once before the loop and shared by every client, so its memory is already part of the
    // resident size read before the imports.
    const std::string body = import_request(10000, corvane::MAX_REQUEST_BODY_BYTES);
    for (auto _ : state) {
        // The process id in the name keeps two benchmark processes from sharing a store.
        const auto dir = std::filesystem::temp_directory_path() / ("corvane-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        {
            // app is declared before the server that calls it and so outlives it. The enclosing
            // block ends both before the directory is removed.
            corvane::Application app(dir / "history.sqlite3");
            corvane::ServerOptions options;
            options.body_wait = std::chrono::minutes(30);
            corvane::LocalServer server(app, 0, options);
            std::thread serving([&] { server.serve(); });
            // The head is a separate string so that clients can send the one shared body as it is;
            // a joined request per client would add 16 MiB each to the peak being measured.
            const std::string head = "POST /api/import HTTP/1.1\r\nHost: 127.0.0.1:" +
                                     std::to_string(server.server_port()) + "\r\nCookie: corvane_session=" +
                                     server.token() + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n";
            const double before = resident_mib("VmRSS:");
            // The temporary stream is flushed and closed at the end of this statement, so the
            // reset is done before any client starts.
            std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
            std::atomic<int> ok{0};
            std::atomic<int> failed{0};
            const auto start = std::chrono::steady_clock::now();
            std::vector<std::thread> clients;
            for (int i = 0; i < state.range(0); ++i) {
                // Everything is captured by reference, which holds because all clients are joined
                // before any of these variables goes out of scope. The shared strings are only
                // read, and the two counters are atomic.
                clients.emplace_back([&] {
                    const int fd = connect_to(server.server_port());
                    std::string pending;
                    const bool sent = fd >= 0 && ::send(fd, head.data(), head.size(), 0) > 0 &&
                                      ::send(fd, body.data(), body.size(), 0) == static_cast<ssize_t>(body.size());
                    (sent && read_answer(fd, pending) == 200 ? ok : failed)++;
                    if (fd >= 0) ::close(fd);
                });
            }
            // After the joins every client has counted itself once, so imports_ok and failed add
            // up to range(0), and the clock read next covers the slowest client.
            for (std::thread& client : clients) client.join();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Reports the wall time from the first client's start to the last one's end, leaving
            // out the setup of the store and server and their teardown.
            state.SetIterationTime(seconds);
            state.counters["body_MiB"] = static_cast<double>(body.size()) / 1048576.0;
            state.counters["imports_ok"] = ok.load();
            state.counters["failed"] = failed.load();
            state.counters["rss_before_MiB"] = before;
            // Read while the server is still up, so it is the highest resident size since the
            // reset, including the shared body and the client threads of this process.
            state.counters["peak_rss_MiB"] = resident_mib("VmHWM:");
            state.counters["rss_after_MiB"] = resident_mib("VmRSS:");
            // The server is stopped and its thread joined before app is closed, so no request can
            // reach the application while it closes.
            server.shutdown();
            server.close();
            serving.join();
            app.close();
        }
        std::filesystem::remove_all(dir);
    }
}
BENCHMARK(BM_ConcurrentImports)->Arg(1)->Arg(32)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
