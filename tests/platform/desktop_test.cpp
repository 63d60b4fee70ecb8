// The native window, seen from outside as a user sees it: the real executables
// on a virtual X display, screenshots of the window, the window manager's
// close request, signals, and what the web view keeps between runs.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "support/paths.h"
#include "support/program.h"
#include "support/x11_display.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::Launch;
using test::Pixels;
using test::Program;
using test::blank;
using test::shows_gauge;

// Generous: a sanitizer build starts the web view several times slower.
constexpr auto PAGE_LIMIT = 90s;

std::uint16_t port_of(const std::optional<std::string>& first_line) {
    constexpr std::string_view PREFIX = "Corvane 0.1.0b3: http://127.0.0.1:";
    const std::string line = first_line.value_or("");
    if (!line.starts_with(PREFIX) || line.size() == PREFIX.size() ||
        line.find_first_not_of("0123456789", PREFIX.size()) != std::string::npos)
        return 0;
    return static_cast<std::uint16_t>(std::stoi(line.substr(PREFIX.size())));
}

void save_ppm(const Pixels& pixels, const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << pixels.width << ' ' << pixels.height << "\n255\n";
    for (const std::uint32_t p : pixels.rgb) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
    }
}

// The processes the run started (the web view's web and network processes).
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        char state = '?';
        long ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent) children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

bool all_ended(const std::vector<pid_t>& pids, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::any_of(pids.begin(), pids.end(), running)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class DesktopWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new test::VirtualDisplay(1600, 1200); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }

    // Everything the run and its web view might write stays in the test's
    // own home directory.
    Launch launch(const std::filesystem::path& executable = {}, bool own_group = false) const {
        Launch out;
        out.executable = executable;
        out.own_process_group = own_group;
        out.env = {"DISPLAY=" + display_->name(), "HOME=" + home_.path().string(),
                   "XDG_DATA_HOME=" + (home_.path() / "data").string(),
                   "XDG_CACHE_HOME=" + (home_.path() / "cache").string(),
                   "XDG_CONFIG_HOME=" + (home_.path() / "config").string()};
        out.unset = {"WAYLAND_DISPLAY"};
        // Under the leak checker: it cannot walk the thread-local storage of a
        // process with WebKit's threads (its tracer crashes), and the toolkit
        // libraries keep their caches until exit (see the suppression file).
        // Release builds ignore this.
        out.env.push_back("LSAN_OPTIONS=use_tls=0:print_suppressions=0:suppressions=" +
                          (test::source_dir() / "tests" / "support" / "desktop-lsan.supp").string());
        return out;
    }

    // Screenshots of the window until `done` holds for one; the last one.
    std::optional<Pixels> watch(Window window, const std::function<bool(const Pixels&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + PAGE_LIMIT;
        std::optional<Pixels> last;
        while (std::chrono::steady_clock::now() < deadline) {
            last = display_->screenshot(window);
            if (last && done(*last)) return last;
            std::this_thread::sleep_for(200ms);
        }
        if (last) {
            const auto path = test::binary_dir() / "desktop-window-failure.ppm";
            save_ppm(*last, path);
            ADD_FAILURE() << "the window never showed what was expected; its last screenshot: " << path;
        }
        return std::nullopt;
    }

    static test::VirtualDisplay* display_;
    test::TempDir home_;
};

test::VirtualDisplay* DesktopWindow::display_ = nullptr;

TEST_F(DesktopWindow, PackagedProgramShowsTheLiveDashboardAndStopsOnSigterm) {
    Program program({}, launch(test::binary_dir() / "corvane-app"));
    ASSERT_NE(port_of(program.line(30s)), 0) << program.err();
    EXPECT_EQ(program.line(), "Mode: live \u00b7 local metadata only \u00b7 history: " +
                                  (home_.path() / "data" / "corvane").string());
    const auto window = display_->wait_for("Corvane", PAGE_LIMIT);
    ASSERT_TRUE(window) << program.err();

    const auto attributes = display_->attributes(*window);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->width, 1440);
    EXPECT_EQ(attributes->height, 960);
    const auto hints = display_->size_hints(*window);
    ASSERT_TRUE(hints);
    EXPECT_TRUE(hints->flags & PMinSize);
    EXPECT_EQ(hints->min_width, 880);
    EXPECT_EQ(hints->min_height, 600);
    // The class the desktop entry's StartupWMClass names.
    EXPECT_EQ(display_->window_class(*window), std::make_pair(std::string("corvane"), std::string("Corvane")));

    // This computer's readiness may be anything (0 draws no arc): the page is
    // drawn, and the demo run below shows the gauge itself.
    ASSERT_TRUE(watch(*window, [](const Pixels& p) { return !blank(p); })) << program.err();
    const std::vector<pid_t> web_processes = children_of(program.pid());
    EXPECT_FALSE(web_processes.empty());

    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(5s), 0) << program.err();
    EXPECT_EQ(program.err(), "");
    EXPECT_FALSE(display_->find("Corvane"));
    EXPECT_TRUE(all_ended(web_processes, 10s));
}

TEST_F(DesktopWindow, DemoDashboardShowsTheGaugeAndEndsOnCloseOrCtrlC) {
    for (const bool close_button : {true, false}) {
        SCOPED_TRACE(close_button ? "close button" : "Ctrl+C");
        Program program({"--desktop", "--demo", "--data-dir", (home_.path() / "history").string()},
                        launch({}, true));
        ASSERT_NE(port_of(program.line(30s)), 0) << program.err();
        EXPECT_EQ(program.line(), "Mode: demo \u00b7 local metadata only \u00b7 history: " +
                                      (home_.path() / "history").string());
        const auto window = display_->wait_for("Corvane", PAGE_LIMIT);
        ASSERT_TRUE(window) << program.err();
        const auto shot = watch(*window, shows_gauge);
        ASSERT_TRUE(shot) << program.err();
        // Kept for a person to look at (the window as the user sees it).
        save_ppm(*shot, test::binary_dir() / "desktop-window-gauge.ppm");
        const std::vector<pid_t> web_processes = children_of(program.pid());

        if (close_button) {
            display_->request_close(*window);
        } else {
            program.signal_group(SIGINT);  // the terminal's Ctrl+C reaches the web view's processes too
        }
        EXPECT_EQ(program.wait(5s), 0) << program.err();
        EXPECT_FALSE(display_->find("Corvane"));
        EXPECT_TRUE(all_ended(web_processes, 10s));
        EXPECT_EQ(program.err(), "");
    }
}

// A page in place of the dashboard that tells by its colour what the web
// view's storage held when it opened: red when a cookie or web storage entry
// from an earlier run is there. Otherwise it stores both and opens once more:
// green when they were kept within the run, yellow when storage does not work
// at all (so a green window always means "kept within, not between runs").
constexpr const char* PROBE_PAGE = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title></head>
<body><script src="app.js"></script></body></html>
)";
constexpr const char* PROBE_SCRIPT = R"((function () {
  var KEY = "corvane-probe";
  var stored = localStorage.getItem(KEY) !== null;
  var cookie = document.cookie.indexOf("corvane_probe=") >= 0;
  var colour;
  if (location.search !== "?second") {
    if (stored || cookie) {
      colour = "#ff0000";
    } else {
      localStorage.setItem(KEY, "1");
      document.cookie = "corvane_probe=1; Max-Age=86400; Path=/; SameSite=Strict";
      location.replace("/?second");
      return;
    }
  } else {
    colour = stored && cookie ? "#00ff00" : "#ffff00";
  }
  document.documentElement.style.background = colour;
})();
)";

constexpr std::uint32_t GREEN = 0x00ff00;
constexpr std::uint32_t RED = 0xff0000;
constexpr std::uint32_t YELLOW = 0xffff00;

TEST_F(DesktopWindow, PrivateModeKeepsNoCookiesOrStorageBetweenRuns) {
    // The real program, beside the probe page instead of the dashboard.
    const std::filesystem::path app = home_.path() / "app";
    std::filesystem::create_directories(app / "web");
    std::filesystem::copy_file(test::binary_dir() / "corvane", app / "corvane");
    std::ofstream(app / "web" / "index.html") << PROBE_PAGE;
    std::ofstream(app / "web" / "app.js") << PROBE_SCRIPT;

    std::string port = "0";
    for (const int run : {1, 2}) {
        SCOPED_TRACE("run " + std::to_string(run));
        Program program({"--desktop", "--demo", "--data-dir", (home_.path() / "history").string(), "--port", port},
                        launch(app / "corvane"));
        const std::uint16_t bound = port_of(program.line(30s));
        ASSERT_NE(bound, 0) << program.err();
        // The same origin both times, so that kept storage would be found.
        port = std::to_string(bound);
        const auto window = display_->wait_for("Corvane", PAGE_LIMIT);
        ASSERT_TRUE(window) << program.err();
        const auto shot = watch(*window, [](const Pixels& p) {
            const std::uint32_t centre = p.at(p.width / 2, p.height / 2);
            return centre == GREEN || centre == RED || centre == YELLOW;
        });
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->at(shot->width / 2, shot->height / 2), GREEN) << "red: kept from run 1; yellow: no storage";
        program.signal(SIGTERM);
        EXPECT_EQ(program.wait(5s), 0) << program.err();
    }
    // Nor did the web view write its data or cache folders (a kept session
    // writes them under the program's name in XDG_DATA_HOME and XDG_CACHE_HOME).
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "data"));
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "cache" / "corvane"));
}

}  // namespace
}  // namespace corvane
