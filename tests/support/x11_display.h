// A virtual X display (Xvfb) for tests and benchmarks of the native window:
// finds top-level windows by title, reads their size hints, takes screenshots
// of them and closes them the way a window manager's close button does; and
// what a screenshot of the dashboard shows. Header-only, so only the programs
// that include it need Xlib.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row

    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// A blank or half-drawn window is one colour, or very nearly.
inline bool blank(const Pixels& pixels) {
    std::map<std::uint32_t, std::size_t> counts;
    for (const std::uint32_t p : pixels.rgb) ++counts[p];
    std::size_t most = 0;
    for (const auto& entry : counts) most = std::max(most, entry.second);
    return counts.size() < 32 || most * 10 > pixels.rgb.size() * 9;
}

// The side of the largest square painted in a single colour of `colours`.
// The gauge's arc is the only wide stroke the dashboard paints in a tone
// colour; text, dots and badge borders in those colours stay a few pixels wide.
inline int largest_square(const Pixels& pixels, const std::vector<std::uint32_t>& colours) {
    int best = 0;
    std::vector<int> previous(static_cast<std::size_t>(pixels.width) + 1, 0);
    std::vector<int> current(previous.size(), 0);
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint32_t p = pixels.at(x, y);
            const bool tone = std::find(colours.begin(), colours.end(), p) != colours.end();
            const bool same_as_above = y > 0 && pixels.at(x, y - 1) == p;
            const bool same_as_left = x > 0 && pixels.at(x - 1, y) == p;
            const bool same_as_diagonal = x > 0 && y > 0 && pixels.at(x - 1, y - 1) == p;
            const auto i = static_cast<std::size_t>(x) + 1;
            if (!tone) {
                current[i] = 0;
            } else if (same_as_above && same_as_left && same_as_diagonal) {
                current[i] = 1 + std::min({previous[i], previous[i - 1], current[i - 1]});
            } else {
                current[i] = 1;
            }
            best = std::max(best, current[i]);
        }
        std::swap(previous, current);
    }
    return best;
}

// The gauge's tone colours in the light and the dark theme: calm, warn, alert, neutral.
inline const std::vector<std::uint32_t> GAUGE_TONES = {0x1c6b40, 0x7a4f00, 0xa4231b, 0x475263,
                                                0x7dd6a3, 0xf1c56f, 0xff9a90, 0xb7c1cd};

inline bool shows_gauge(const Pixels& pixels) { return !blank(pixels) && largest_square(pixels, GAUGE_TONES) >= 8; }

class VirtualDisplay {
public:
    // Starts Xvfb on a free display number (it picks one itself and tells it
    // through a pipe). Throws when Xvfb is not installed or does not start.
    VirtualDisplay(int width, int height) {
        int ready[2];
        if (pipe(ready) != 0) throw std::runtime_error("pipe");
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(ready[1]);
        server_ = fork();
        if (server_ == 0) {
            ::close(ready[0]);
            const int null = ::open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(ready[1]);
        std::string number;
        char c = 0;
        while (::read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        ::close(ready[0]);
        if (server_ < 0 || number.empty()) {
            stop();
            throw std::runtime_error("Xvfb did not start (scripts/setup.sh installs it)");
        }
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
        if (display_ == nullptr) {
            stop();
            throw std::runtime_error("cannot connect to Xvfb on " + name_);
        }
        // A window that goes away between two requests is an expected event
        // here, not a reason for Xlib to end the test program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~VirtualDisplay() {
        if (display_ != nullptr) XCloseDisplay(display_);
        stop();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The value for DISPLAY, such as ":1".
    const std::string& name() const { return name_; }

    // The mapped top-level window with this title, if there is one.
    std::optional<Window> find(const std::string& title) {
        XSync(display_, False);
        Window root_return = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count) == 0)
            return std::nullopt;
        std::optional<Window> found;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display_, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
                continue;
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
                if (title == name) found = children[i];
                XFree(name);
            }
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    // Waits up to `limit` for the window to be mapped.
    std::optional<Window> wait_for(const std::string& title, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto window = find(title)) return window;
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::optional<XWindowAttributes> attributes(Window window) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
        return attributes;
    }

    std::optional<XSizeHints> size_hints(Window window) {
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(display_, window, &hints, &supplied) == 0) return std::nullopt;
        return hints;
    }

    std::optional<std::pair<std::string, std::string>> window_class(Window window) {
        XClassHint hint{};
        if (XGetClassHint(display_, window, &hint) == 0) return std::nullopt;
        std::pair<std::string, std::string> out{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return out;
    }

    // The window's content as it is on the screen.
    std::optional<Pixels> screenshot(Window window) {
        const auto info = attributes(window);
        if (!info) return std::nullopt;
        XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(info->width),
                                  static_cast<unsigned>(info->height), AllPlanes, ZPixmap);
        if (image == nullptr) return std::nullopt;
        Pixels pixels{image->width, image->height, {}};
        pixels.rgb.reserve(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height));
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                pixels.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        XDestroyImage(image);
        return pixels;
    }

    // What a window manager sends when the user clicks the close button.
    void request_close(Window window) {
        Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
        Atom delete_window = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(delete_window);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

private:
    void stop() {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
            server_ = 0;
        }
    }

    pid_t server_ = 0;
    std::string name_;
    Display* display_ = nullptr;
};

}  // namespace corvane::test
