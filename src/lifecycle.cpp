#include "lifecycle.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "app.h"
#include "collectors/base.h"
#include "collectors/capture.h"
#include "collectors/factory.h"
#include "config.h"
#include "edid.h"
#include "edid_tool.h"
#include "models.h"
#include "platform/child.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "server.h"
#include "util/errors.h"
#include "util/json_text.h"
#include "util/unicode.h"

namespace corvane {

// ---- One-shot collection ----

Json collect_once(Collector& collector, CaptureMonitor& capture) {
    Json row = normalize_snapshot(collector.collect());
    set_member(row, "display_sampled_at", *find_member(row, "captured_at"));
    capture.sample(true);
    capture.apply(row);
    return normalize_snapshot(row);
}

namespace {

// ---- The native window ----

constexpr int WINDOW_WIDTH = 1440;
constexpr int WINDOW_HEIGHT = 960;
constexpr int WINDOW_MIN_WIDTH = 880;
constexpr int WINDOW_MIN_HEIGHT = 600;

void check_desktop() {
    const desktop::Availability status = desktop::available();
    if (!status.available)
        throw UsageError("The native window needs the optional desktop component, " + status.reason +
                         " Browser mode needs no packages: run corvane without --desktop (add --live for this "
                         "computer's displays).");
}

// Shows the dashboard in a window until it is closed or a stop signal
// arrives; the signal handler only wakes this loop, which then closes the
// first open window.
void show_window(const std::string& origin, const platform::StopSignals& signals) {
    desktop::create_window({"Corvane", origin, WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_MIN_WIDTH, WINDOW_MIN_HEIGHT});
    desktop::RunOptions run;
    run.private_mode = true;
    run.waker = &signals.waker();
    run.on_wake = [&signals] {
        signals.waker().drain();
        if (!signals.stopped()) return;
        const auto open = desktop::windows();
        if (!open.empty()) desktop::destroy_window(open.front());
    };
    desktop::run(run);
}

// The message an operating-system error gives for a file, in the usual
// "[Errno N] text: 'path'" form.
std::string file_error(int error, const std::filesystem::path& path) {
    return "[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": '" + path.string() + "'";
}

// Reads the file in chunks and gives up as soon as it has more than
// MAX_SESSION_BYTES, whatever size the file reports (0 for /proc files), so
// memory stays bounded. Only regular files are read, and opening does not
// wait for a FIFO's writer.
std::string read_session_file(const std::filesystem::path& path) {
    constexpr std::size_t CHUNK = 65536;
    std::string text;
    try {
        platform::ReadFile file(path);
        const platform::FileFacts facts = file.facts();
        if (facts.kind == platform::FileKind::directory) throw UsageError(file_error(EISDIR, path));
        if (facts.kind != platform::FileKind::regular)
            throw UsageError("Session file is not a regular file: '" + path.string() + "'");
        if (static_cast<std::uint64_t>(facts.size) > MAX_SESSION_BYTES) throw UsageError("Session file exceeds 16 MiB");
        text.reserve(static_cast<std::size_t>(facts.size) + CHUNK);
        std::size_t used = 0;
        for (;;) {
            text.resize(used + CHUNK);
            const std::size_t n = file.read_some(text.data() + used, CHUNK).value_or(0);
            if (n == 0) break;
            used += n;
            if (used > MAX_SESSION_BYTES) throw UsageError("Session file exceeds 16 MiB");
        }
        text.resize(used);
    } catch (const std::system_error& error) {
        throw UsageError(file_error(error.code().value(), path));
    }
    return text;
}

// The display name the dashboard's import gives a raw EDID: the first
// display-name descriptor's printable text, when the base block has one.
std::string monitor_name(const Bytes& bytes) {
    if (bytes.size() < 128 || !std::equal(HEADER.begin(), HEADER.end(), bytes.begin())) return {};
    for (std::size_t o = 54; o <= 108; o += 18) {
        if (bytes[o] != 0 || bytes[o + 1] != 0 || bytes[o + 2] != 0 || bytes[o + 3] != 0xFC) continue;
        std::string name;
        for (std::size_t i = o + 5; i < o + 18 && bytes[i] != 0x0A; ++i)
            if (bytes[i] >= 0x20 && bytes[i] < 0x7F) name.push_back(static_cast<char>(bytes[i]));
        const auto first = name.find_first_not_of(' ');
        if (first == std::string::npos) return {};
        return name.substr(first, name.find_last_not_of(' ') - first + 1);
    }
    return {};
}

// A failure that ends the run with status 1, as one line.
std::string failure_text(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "Out of memory";
    return error.what();
}

// Value errors and operating-system errors are the user's to fix through the
// options (a data directory, a file, a port): usage errors. Anything else
// (a damaged database, memory exhaustion) is a failure with status 1.
bool is_usage_failure(const std::exception& error) {
    return dynamic_cast<const ValueError*>(&error) != nullptr || dynamic_cast<const UsageError*>(&error) != nullptr ||
           dynamic_cast<const std::system_error*>(&error) != nullptr;
}

}  // namespace

Json session_file_import_body(std::string_view content, const std::filesystem::path& path) {
    // JSON is what begins with "{" or "[" (after a byte-order mark, which the
    // JSON reader then refuses with its own message); everything else is
    // taken as a raw EDID, detected as corvane-edid and the page detect it.
    std::string_view start = content;
    if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
    const auto first = start.find_first_not_of(" \t\r\n");
    Json body = Json::object();
    if (first != std::string_view::npos && (start[first] == '{' || start[first] == '[')) {
        if (!is_valid_utf8(content)) throw UsageError("Session file is not valid UTF-8 text");
        append_member(body, "encoding", "json");
        append_member(body, "content", std::string(content));
        return body;
    }
    auto edid = read_edid_content(content);
    if (edid.index() == 1) throw UsageError("Session file is not an EDID or a session: " + std::get<1>(edid));
    const Bytes& bytes = std::get<0>(edid);
    const std::string file = sanitize_utf8(path.filename().string());
    const std::string monitor = monitor_name(bytes);
    append_member(body, "encoding", "base64");
    append_member(body, "content", base64_encode(bytes));
    append_member(body, "filename", monitor.empty() ? file : monitor + " (" + file + ")");
    return body;
}

int run_collect_once() {
    std::unique_ptr<Collector> collector;
    std::unique_ptr<CaptureMonitor> capture;
    try {
        collector = create_collector();
        capture = std::make_unique<CaptureMonitor>(default_config().capture);
        const Json row = collect_once(*collector, *capture);
        collector->stop_watching();
        capture->close();
        std::string text = json_text(row, JSON_INDENTED);
        text.push_back('\n');
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& error) {
        if (collector) collector->stop_watching();
        if (capture) capture->close();
        // The entry reports it (status 1), now that both are closed.
        throw std::runtime_error(error.what());
    }
}

namespace {

// The core of the run, with the session file imported when one is named.
std::unique_ptr<Application> open_core(const CommandLine& options, const std::filesystem::path& data_dir) {
    ApplicationOptions core_options;
    core_options.poll_seconds = options.poll_seconds;
    std::unique_ptr<Application> app;
    try {
        app = std::make_unique<Application>(data_dir / "history.sqlite3", options.live ? Mode::live : Mode::demo,
                                            core_options);
    } catch (const std::exception& error) {
        if (is_usage_failure(error)) throw UsageError(error.what());
        throw std::runtime_error(failure_text(error));
    }

    if (options.import_session) {
        try {
            const std::string content = read_session_file(*options.import_session);
            app->import_data(session_file_import_body(content, *options.import_session));
        } catch (const std::exception& error) {
            app->close();
            if (is_usage_failure(error)) throw UsageError(error.what());
            throw std::runtime_error(failure_text(error));
        }
    }
    return app;
}

// The loopback server over `app`; closes the core when it cannot start.
std::shared_ptr<LocalServer> open_server(Application& app, long long port) {
    try {
        return std::make_shared<LocalServer>(app, static_cast<std::uint16_t>(port));
    } catch (const std::exception& error) {
        app.close();
        if (dynamic_cast<const std::system_error*>(&error) != nullptr)
            throw UsageError(std::string("Cannot start loopback server: ") + error.what());
        throw std::runtime_error(failure_text(error));
    }
}

// The lines that tell where the dashboard is and what it shows.
void announce(const LocalServer& server, Mode mode, const std::filesystem::path& data_dir) {
    std::printf("Corvane %s: %s\n", VERSION, server.origin().c_str());
    std::fflush(stdout);
    // The folder as UTF-8 on every system (Windows paths are UTF-16).
    const std::u8string folder = data_dir.u8string();
    std::printf("Mode: %s \u00b7 local metadata only \u00b7 history: %s\n", std::string(mode_text(mode)).c_str(),
                reinterpret_cast<const char*>(folder.c_str()));
    std::fflush(stdout);
    std::printf("Press Ctrl+C to stop.\n");
    std::fflush(stdout);
}

}  // namespace

int run_dashboard(const CommandLine& options) {
    if (options.desktop) check_desktop();

    const std::filesystem::path data_dir = options.data_dir ? *options.data_dir : default_data_dir();
    std::unique_ptr<Application> app = open_core(options, data_dir);
    // Shared with the HTTP thread.
    const std::shared_ptr<LocalServer> server = open_server(*app, options.port);

    // From here on every failure is reported with status 1 after the whole
    // ordered shutdown; the handlers stay in force until its very end.
    std::optional<std::string> failure;
    long opener = 0;
    std::thread http;
    std::optional<platform::StopSignals> signals;
    try {
        app->start();
        http = std::thread([server] {
            platform::name_this_thread("corvane-http");
            try {
                server->serve();
            } catch (const std::exception&) {
                // The run ends through its stop flag; a failed accept loop only stops serving.
            }
        });
        signals.emplace();
        announce(*server, app->mode(), data_dir);
        if (options.desktop) {
            show_window(server->origin(), *signals);
        } else {
            if (!options.no_browser) opener = platform::open_in_browser(server->origin());
            signals->wait();
        }
    } catch (const std::exception& error) {
        failure = failure_text(error);
    }
    server->shutdown();
    app->close();
    server->close();
    // shutdown() returned only once serve() had left its loop, or made a
    // serve() that had not begun yet return at once; either way the HTTP
    // thread has nothing left to wait for, so the join is immediate.
    if (http.joinable()) http.join();
    platform::reap_if_ended(opener);
    if (server->connection_count() > 0) {
        // A connection thread that outlived its 2 s may still return from a
        // call into the closed core: the core is kept, not freed, for the
        // few moments until the process ends.
        [[maybe_unused]] static Application* volatile kept = nullptr;  // a root for leak checkers
        kept = app.release();
    }
    signals.reset();  // the previous SIGINT and SIGTERM handlers are back from here on
    // Reported by the entry (status 1) like every other failure, once
    // everything is down.
    if (failure) throw std::runtime_error(*failure);
    return 0;
}

}  // namespace corvane
