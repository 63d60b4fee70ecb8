// The desktop window on Linux: a GTK 3 window holding a WebKitGTK web view.
//
// The library is opened with dlopen when a run first asks for a window, not
// linked: a browser-mode run then neither needs WebKitGTK installed nor pays
// for loading its hundred-odd libraries, and a missing or too old library is
// a message, not a failed start. The headers are still used at build time, so
// every call below is checked against the real declarations.
#include <dlfcn.h>

#include <clocale>
#include <cstdlib>
#include <exception>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/desktop.h"

namespace corvane::desktop {

namespace {

constexpr const char* LIBRARY = "libwebkit2gtk-4.1.so.0";
constexpr const char* INSTALL_HINT = "(Debian: apt-get install libwebkit2gtk-4.1-0)";

// Every toolkit function the window uses, looked up in the library (and the
// GTK, GLib and GObject libraries it depends on).
#define CORVANE_DESKTOP_FUNCTIONS(X)                           \
    X(g_set_prgname)                                           \
    X(g_set_application_name)                                  \
    X(g_signal_connect_data)                                   \
    X(g_object_unref)                                          \
    X(g_unix_fd_add)                                           \
    X(g_source_remove)                                         \
    X(gtk_disable_setlocale)                                   \
    X(gtk_init_check)                                          \
    X(gtk_window_new)                                          \
    X(gtk_window_set_title)                                    \
    X(gtk_window_set_icon_name)                                \
    X(gtk_window_set_default_size)                             \
    X(gtk_window_set_geometry_hints)                           \
    X(gtk_container_add)                                       \
    X(gtk_widget_show_all)                                     \
    X(gtk_widget_destroy)                                      \
    X(gtk_main)                                                \
    X(gtk_main_quit)                                           \
    X(webkit_web_context_new_ephemeral)                        \
    X(webkit_web_context_new)                                  \
    X(webkit_web_view_new_with_context)                        \
    X(webkit_web_view_load_uri)                                \
    X(webkit_web_view_get_settings)                            \
    X(webkit_settings_set_hardware_acceleration_policy)        \
    X(webkit_navigation_policy_decision_get_navigation_action) \
    X(webkit_navigation_action_get_request)                    \
    X(webkit_uri_request_get_uri)                              \
    X(webkit_policy_decision_ignore)

struct Toolkit {
#define CORVANE_DECLARE(name) decltype(&::name) name = nullptr;
    CORVANE_DESKTOP_FUNCTIONS(CORVANE_DECLARE)
#undef CORVANE_DECLARE
};

Toolkit gtk;  // filled once by available(); read only on the main thread afterwards

struct Window {
    WindowOptions options;
    GtkWidget* widget = nullptr;  // null until the event loop shows it
};

struct Windows {
    std::map<WindowId, Window> open;  // ordered by id, which is creation order
    WindowId next_id = 1;
    WebKitWebContext* context = nullptr;  // while the loop runs
    bool running = false;
    std::exception_ptr failure;  // thrown by the wake-up callback, re-thrown by run
};

Windows state;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

Availability load() {
    void* library = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        return {false, std::string("whose library cannot be loaded (") + (error != nullptr ? error : LIBRARY) +
                           "): install it " + INSTALL_HINT + "."};
    }
    // The library stays loaded for the rest of the process: GTK cannot be unloaded.
    Toolkit found;
    std::string missing;
#define CORVANE_LOOK_UP(name)                                                          \
    found.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));           \
    if (found.name == nullptr && missing.empty()) missing = #name;
    CORVANE_DESKTOP_FUNCTIONS(CORVANE_LOOK_UP)
#undef CORVANE_LOOK_UP
    if (!missing.empty())
        return {false, "whose installed library is too old (it lacks " + missing + "): update it " + INSTALL_HINT +
                           "."};
    gtk = found;

    if (env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty())
        return {false, "which cannot open a window here: there is no graphical display (DISPLAY and "
                       "WAYLAND_DISPLAY are not set)."};
    // GTK would set every locale category from the environment; numbers in
    // this process are always written with a decimal point, and system error
    // texts stay untranslated, so only the character type follows the user
    // (keyboard input methods need it).
    gtk.gtk_disable_setlocale();
    std::setlocale(LC_CTYPE, "");
    // The program name is the window class the desktop entry matches.
    gtk.g_set_prgname("corvane");
    gtk.g_set_application_name("Corvane");
    if (!gtk.gtk_init_check(nullptr, nullptr)) {
        const std::string display = env("DISPLAY").empty() ? env("WAYLAND_DISPLAY") : env("DISPLAY");
        return {false, "which cannot open the graphical display " + display + "."};
    }
    return {true, ""};
}

// True when `uri` stays on the dashboard's own origin (including the page's
// own blob: downloads). Anything else (a dropped file, a link elsewhere)
// would replace the dashboard in a window that has no address bar.
bool on_origin(std::string_view uri, std::string_view origin) {
    if (uri.starts_with("blob:")) uri.remove_prefix(5);
    if (!uri.starts_with(origin)) return false;
    const std::string_view rest = uri.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    const auto* origin = static_cast<const std::string*>(data);
    WebKitNavigationAction* action = gtk.webkit_navigation_policy_decision_get_navigation_action(
        reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
    const gchar* uri = gtk.webkit_uri_request_get_uri(gtk.webkit_navigation_action_get_request(action));
    if (uri != nullptr && on_origin(uri, *origin)) return FALSE;  // the default handling
    gtk.webkit_policy_decision_ignore(decision);
    return TRUE;
}

void forget_origin(gpointer data, GClosure*) { delete static_cast<std::string*>(data); }

void on_window_destroyed(GtkWidget*, gpointer data) {
    state.open.erase(static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(data)));
    if (state.open.empty() && state.running) gtk.gtk_main_quit();
}

void show(WindowId id, Window& window) {
    GtkWidget* widget = gtk.gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* gtk_window = reinterpret_cast<GtkWindow*>(widget);
    gtk.gtk_window_set_title(gtk_window, window.options.title.c_str());
    gtk.gtk_window_set_icon_name(gtk_window, "corvane");
    gtk.gtk_window_set_default_size(gtk_window, window.options.width, window.options.height);
    GdkGeometry geometry{};
    geometry.min_width = window.options.min_width;
    geometry.min_height = window.options.min_height;
    gtk.gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);

    GtkWidget* view = gtk.webkit_web_view_new_with_context(state.context);
    // The dashboard is a flat document: drawing it in software saves the web
    // process a GL context and its buffers (about a third of the window run's
    // memory, and a faster first paint) and avoids GPU-driver faults that
    // leave web views blank.
    gtk.webkit_settings_set_hardware_acceleration_policy(
        gtk.webkit_web_view_get_settings(reinterpret_cast<WebKitWebView*>(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk.g_signal_connect_data(view, "decide-policy", reinterpret_cast<GCallback>(on_decide_policy),
                              new std::string(window.options.url), forget_origin, GConnectFlags{});
    gtk.gtk_container_add(reinterpret_cast<GtkContainer*>(widget), view);
    gtk.g_signal_connect_data(widget, "destroy", reinterpret_cast<GCallback>(on_window_destroyed),
                              reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(id)), nullptr, GConnectFlags{});
    window.widget = widget;
    gtk.webkit_web_view_load_uri(reinterpret_cast<WebKitWebView*>(view), window.options.url.c_str());
    gtk.gtk_widget_show_all(widget);
}

void destroy_all() {
    while (!state.open.empty()) destroy_window(state.open.begin()->first);
}

gboolean on_wake_fd(gint, GIOCondition, gpointer data) {
    const auto* options = static_cast<const RunOptions*>(data);
    try {
        if (options->on_wake) options->on_wake();
    } catch (...) {
        state.failure = std::current_exception();
        destroy_all();
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

Availability available() {
    static const Availability result = load();
    return result;
}

WindowId create_window(const WindowOptions& options) {
    if (!available().available) throw std::logic_error("The desktop window is not available");
    const WindowId id = state.next_id++;
    Window& window = state.open.emplace(id, Window{options, nullptr}).first->second;
    if (state.running) show(id, window);
    return id;
}

void run(const RunOptions& options) {
    if (!available().available) throw std::logic_error("The desktop window is not available");
    if (state.running) throw std::logic_error("The desktop event loop is already running");
    if (state.open.empty()) return;

    state.context = options.private_mode ? gtk.webkit_web_context_new_ephemeral() : gtk.webkit_web_context_new();
    state.failure = nullptr;
    state.running = true;
    for (auto& [id, window] : state.open)
        if (window.widget == nullptr) show(id, window);
    const guint watch = options.waker == nullptr
                            ? 0
                            : gtk.g_unix_fd_add(static_cast<gint>(options.waker->native_handle()), G_IO_IN,
                                                on_wake_fd, const_cast<RunOptions*>(&options));
    if (!state.open.empty()) gtk.gtk_main();
    if (watch != 0) gtk.g_source_remove(watch);
    state.running = false;
    destroy_all();
    gtk.g_object_unref(state.context);
    state.context = nullptr;
    if (state.failure) std::rethrow_exception(std::exchange(state.failure, nullptr));
}

std::vector<WindowId> windows() {
    std::vector<WindowId> ids;
    ids.reserve(state.open.size());
    for (const auto& entry : state.open) ids.push_back(entry.first);
    return ids;
}

void destroy_window(WindowId id) {
    const auto found = state.open.find(id);
    if (found == state.open.end()) return;
    if (found->second.widget != nullptr) {
        gtk.gtk_widget_destroy(found->second.widget);  // its destroy handler forgets it
    } else {
        state.open.erase(found);
    }
}

}  // namespace corvane::desktop
