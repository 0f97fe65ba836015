#include "platform/gtk/gtk_platform.h"

#include "base/fatal.h"
#include "base/user_data_folder.h"
#include "platform/gtk/gobject_ptr.h"

#include <atomic>
#include <cstdlib>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <string_view>
#include <webkit2/webkit2.h>

namespace kestrova::platform {

namespace {

// Where a callback runs decides how a failure in it ends the process: one in the event loop's own
// window callbacks stops the program with 101; one inside a web-view callback cannot pass it and
// aborts.
enum class CallbackKind { Window, WebView };

// Nothing may escape a GTK or WebKit callback: a failure there ends the process with its report.
template<typename Function> void guarded(CallbackKind kind, SourceLocation location, Function&& function)
{
    std::string failure;
    try {
        function();
        return;
    } catch (std::exception const& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown failure";
    }
    if (kind == CallbackKind::Window)
        fatal_stop(location, failure);
    fatal_abort_in_callback(location, failure);
}

bool is_deliverable_header_value(std::string_view value)
{
    for (unsigned char c : value) {
        if (c != '\t' && (c < 0x20 || c > 0x7e))
            return false;
    }
    return true;
}

std::vector<HttpHeader> read_request_headers(WebKitURISchemeRequest* request)
{
    std::vector<HttpHeader> headers;
    if (SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            soup_headers,
            [](char const* name, char const* value, gpointer data) {
                static_cast<std::vector<HttpHeader>*>(data)->push_back({ name, value });
            },
            &headers);
    }
    return headers;
}

void deliver_response(WebKitURISchemeRequest* request, SchemeResponse response)
{
    auto size = response.body.size();
    // The stream takes the body over instead of copying it.
    auto* body = new std::string(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), size, [](gpointer data) { delete static_cast<std::string*>(data); }, body);
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);

    auto answer = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    char const* phrase = soup_status_get_phrase(response.status);
    webkit_uri_scheme_response_set_status(answer.get(), response.status, phrase && *phrase ? phrase : "OK");
    webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());

    // Once a header list is set the page sees only what it holds, so Content-Type goes in it too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (is_deliverable_header_value(response.content_type))
        soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
    for (auto const& header : response.headers) {
        if (is_deliverable_header_value(header.value))
            soup_message_headers_append(headers, header.name.c_str(), header.value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

class GtkNativeWindow;

class GtkPlatform final : public Platform {
public:
    GtkPlatform()
        : m_automation(
            std::string_view(std::getenv("KESTROVA_AUTOMATION") ? std::getenv("KESTROVA_AUTOMATION") : "")
            == "1")
    {
        if (!gtk_init_check(nullptr, nullptr))
            throw PlatformError("failed to open the display");
    }

    bool is_main_thread() const override { return g_thread_self() == m_main_thread; }

    std::optional<std::filesystem::path> user_data_folder() const override
    {
        // Read here rather than through g_get_user_data_dir, which also takes a relative value.
        char const* xdg_data_home = g_getenv("XDG_DATA_HOME");
        char const* home = g_get_home_dir();
        return user_data_folder_from(
            xdg_data_home ? std::optional<std::string_view>(xdg_data_home) : std::nullopt,
            home ? std::filesystem::path(home) : std::filesystem::path());
    }

    void register_scheme(std::string const& scheme, SchemeHandler handler) override
    {
        m_schemes[scheme] = std::move(handler);
    }

    std::unique_ptr<NativeWindow> create_window(
        NativeWindowOptions const& options, NativeWindowEvents& events) override;

    bool post(std::function<void()> task) override
    {
        if (m_stopped.load())
            return false;
        auto* heap_task = new std::function<void()>(std::move(task));
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                guarded(CallbackKind::Window, { "src/platform/gtk/gtk_platform.cpp", __LINE__, 17 },
                    [&] { (*static_cast<std::function<void()>*>(data))(); });
                return G_SOURCE_REMOVE;
            },
            heap_task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        return true;
    }

    // Not built yet.
    void run_on_worker(std::function<void()> task) override { post(std::move(task)); }
    void show_notification(std::string const&, std::optional<std::string> const&) override { }
    std::optional<std::string> open_address(std::string const&) override { return "not built yet"; }

    int run() override
    {
        gtk_main();
        m_stopped = true;
        return m_exit_code;
    }

    void quit(int exit_code) override
    {
        m_exit_code = exit_code;
        gtk_main_quit();
    }

    WebKitWebContext* web_context(std::optional<std::filesystem::path> const& data_folder);
    bool automation() const { return m_automation; }

    // The view that an automation session drives: the first window's.
    WebKitWebView* m_automation_view { nullptr };

private:
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);

    bool m_automation;
    GThread* m_main_thread { g_thread_self() };
    std::atomic<bool> m_stopped { false };
    int m_exit_code { 0 };
    std::map<std::string, SchemeHandler> m_schemes;
    GObjectPtr<WebKitWebContext> m_context;
};

void GtkPlatform::on_scheme_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto* handler = static_cast<SchemeHandler*>(data);
    guarded(CallbackKind::WebView, { "src/platform/gtk/gtk_platform.cpp", __LINE__, 5 }, [&] {
        char const* uri = webkit_uri_scheme_request_get_uri(request);
        char const* method = webkit_uri_scheme_request_get_http_method(request);
        std::optional<SchemeResponse> response;
        if (uri && method) {
            // The body is never read: webkit_uri_scheme_request_get_http_body dereferences a null
            // pointer for a body that holds a blob (a Blob, a File, a FormData with one), and the
            // headers do not tell such a body from a safe one.
            SchemeRequest scheme_request {
                .uri = uri,
                .method = method,
                .headers = read_request_headers(request),
            };
            response = (*handler)(scheme_request);
        }
        if (response) {
            deliver_response(request, std::move(*response));
            return;
        }
        // Left unanswered by the shell: the web view treats it as a failed load.
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "no answer");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    });
}

void GtkPlatform::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data)
{
    auto* platform = static_cast<GtkPlatform*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Kestrova");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
        G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
            return static_cast<GtkPlatform*>(data)->m_automation_view;
        }),
        platform);
}

WebKitWebContext* GtkPlatform::web_context(std::optional<std::filesystem::path> const& data_folder)
{
    if (m_context)
        return m_context.get();

    if (data_folder) {
        auto cache = *data_folder / "cache";
        auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", data_folder->c_str(), "base-cache-directory", cache.c_str(), nullptr));
        m_context = GObjectPtr<WebKitWebContext>::adopt(
            webkit_web_context_new_with_website_data_manager(manager.get()));
    } else {
        m_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    }

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context.get());
    for (auto& [scheme, handler] : m_schemes) {
        webkit_web_context_register_uri_scheme(
            m_context.get(), scheme.c_str(), on_scheme_request, &handler, nullptr);
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }

    if (m_automation) {
        webkit_web_context_set_automation_allowed(m_context.get(), TRUE);
        g_signal_connect(m_context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return m_context.get();
}

class GtkNativeWindow final : public NativeWindow {
public:
    GtkNativeWindow(GtkPlatform& platform, NativeWindowOptions const& options, NativeWindowEvents& events)
        : m_events(events)
        , m_message_handler(options.message_handler_name)
    {
        auto const& spec = options.window;
        WebKitWebContext* context = platform.web_context(options.data_folder);

        auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        for (auto const& source : options.document_start_scripts) {
            WebKitUserScript* script
                = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(content.get(), script);
            webkit_user_script_unref(script);
        }
        if (!m_message_handler.empty()) {
            auto signal = "script-message-received::" + m_message_handler;
            g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(on_script_message), this);
            webkit_user_content_manager_register_script_message_handler(
                content.get(), m_message_handler.c_str());
        }

        auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
        if (spec.user_agent)
            webkit_settings_set_user_agent(settings.get(), spec.user_agent->c_str());

        m_view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content.get(),
                "settings", settings.get(), "is-controlled-by-automation", platform.automation(), nullptr));
        if (!m_view)
            throw PlatformError("the web view could not be created");
        if (!platform.m_automation_view)
            platform.m_automation_view = m_view;

        m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        apply_spec(spec, options.icon);
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));

        g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete_event), this);
        g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);

        webkit_web_view_load_uri(m_view, options.start_url.c_str());
        gtk_widget_show(GTK_WIDGET(m_view));
        if (spec.visible)
            gtk_widget_show(GTK_WIDGET(m_window));
    }

    ~GtkNativeWindow() override
    {
        if (!m_window)
            return;
        // Released with the shell after a failed start: no events for an object that is going away.
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }

    // The window manager places a window that is mapped again as if it were new, so the window keeps
    // its own position across hiding and showing: moved before the map and once more after it, for
    // window managers that place it during the map.
    void show() override
    {
        if (!m_window)
            return;
        if (m_hidden_position)
            gtk_window_move(m_window, m_hidden_position->x, m_hidden_position->y);
        gtk_widget_show(GTK_WIDGET(m_window));
        if (m_hidden_position)
            gtk_window_move(m_window, m_hidden_position->x, m_hidden_position->y);
        m_hidden_position.reset();
    }
    void hide() override
    {
        if (!m_window)
            return;
        if (gtk_widget_get_visible(GTK_WIDGET(m_window))) {
            PixelPoint position;
            gtk_window_get_position(m_window, &position.x, &position.y);
            m_hidden_position = position;
        }
        gtk_widget_hide(GTK_WIDGET(m_window));
    }
    void minimize() override
    {
        if (m_window)
            gtk_window_iconify(m_window);
    }
    void unminimize() override
    {
        if (m_window)
            gtk_window_deiconify(m_window);
    }
    bool is_foreground() const override { return m_window && gtk_window_is_active(m_window); }

    void bring_to_foreground() override
    {
        if (!m_window)
            return;
        // X servers refuse focus requests without a recent timestamp.
        guint32 timestamp = GDK_CURRENT_TIME;
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window));
        if (gdk_window && GDK_IS_X11_WINDOW(gdk_window))
            timestamp = gdk_x11_get_server_time(gdk_window);
        gtk_window_present_with_time(m_window, timestamp);
    }

    std::string current_url() const override
    {
        char const* uri = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
        return uri ? uri : "";
    }

    void evaluate_script(std::string const& script) override
    {
        if (m_view)
            webkit_web_view_evaluate_javascript(m_view, script.data(), static_cast<gssize>(script.size()),
                nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    void destroy() override
    {
        if (m_window)
            gtk_widget_destroy(GTK_WIDGET(m_window));
    }

    // Not built yet.
    bool is_resizable() const override { return m_window && gtk_window_get_resizable(m_window); }
    bool is_maximized() const override { return m_window && gtk_window_is_maximized(m_window); }
    void maximize() override
    {
        if (m_window)
            gtk_window_maximize(m_window);
    }
    void unmaximize() override
    {
        if (m_window)
            gtk_window_unmaximize(m_window);
    }
    void start_dragging() override { }
    void show_message_box(MessageBoxOptions const&, MessageBoxDone done) override { done(false); }
    void show_file_chooser(FileChooserOptions const&, FileChooserDone done) override { done({}); }

private:
    void apply_spec(WindowDescription const& spec, Icon const& icon)
    {
        gtk_window_set_title(m_window, spec.title.c_str());
        gtk_window_set_default_size(m_window, spec.inner_size.width, spec.inner_size.height);

        GdkGeometry geometry {};
        int hints = 0;
        if (spec.min_size) {
            geometry.min_width = spec.min_size->width;
            geometry.min_height = spec.min_size->height;
            hints |= GDK_HINT_MIN_SIZE;
        }
        if (spec.max_size) {
            geometry.max_width = spec.max_size->width;
            geometry.max_height = spec.max_size->height;
            hints |= GDK_HINT_MAX_SIZE;
        }
        if (hints)
            gtk_window_set_geometry_hints(m_window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));

        if (spec.center)
            gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
        else if (spec.position)
            gtk_window_move(m_window, spec.position->x, spec.position->y);

        gtk_window_set_resizable(m_window, spec.resizable);
        gtk_window_set_deletable(m_window, spec.closable);
        gtk_window_set_decorated(m_window, spec.decorations);
        gtk_window_set_keep_above(m_window, spec.always_on_top);
        gtk_window_set_skip_taskbar_hint(m_window, spec.skip_taskbar);
        if (spec.maximized)
            gtk_window_maximize(m_window);
        if (spec.fullscreen)
            gtk_window_fullscreen(m_window);
        if (spec.theme != WindowTheme::System)
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                spec.theme == WindowTheme::Dark, nullptr);
        if (spec.transparent) {
            if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(m_window))))
                gtk_widget_set_visual(GTK_WIDGET(m_window), visual);
            gtk_widget_set_app_paintable(GTK_WIDGET(m_window), TRUE);
            GdkRGBA clear { 0, 0, 0, 0 };
            webkit_web_view_set_background_color(m_view, &clear);
        }

        if (!icon.rgba.empty()) {
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                static_cast<int>(icon.width), static_cast<int>(icon.height), static_cast<int>(icon.width * 4),
                nullptr, nullptr);
            // The pixbuf borrows the pixels; the window keeps a copy of its own.
            GdkPixbuf* copy = gdk_pixbuf_copy(pixbuf);
            gtk_window_set_icon(m_window, copy);
            g_object_unref(copy);
            g_object_unref(pixbuf);
        }

        // Window managers learn which title-bar buttons to offer from the window's function hints.
        if (!spec.maximizable || !spec.minimizable) {
            gtk_widget_realize(GTK_WIDGET(m_window));
            int disabled = GDK_FUNC_ALL;
            if (!spec.maximizable)
                disabled |= GDK_FUNC_MAXIMIZE;
            if (!spec.minimizable)
                disabled |= GDK_FUNC_MINIMIZE;
            gdk_window_set_functions(
                gtk_widget_get_window(GTK_WIDGET(m_window)), static_cast<GdkWMFunction>(disabled));
        }
    }

    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data)
    {
        guarded(CallbackKind::Window, { "src/platform/gtk/gtk_platform.cpp", __LINE__, 9 },
            [&] { static_cast<GtkNativeWindow*>(data)->m_events.on_close_requested(); });
        return TRUE;
    }

    static void on_destroy(GtkWidget*, gpointer data)
    {
        auto* self = static_cast<GtkNativeWindow*>(data);
        self->m_window = nullptr;
        self->m_view = nullptr;
        guarded(CallbackKind::Window, { "src/platform/gtk/gtk_platform.cpp", __LINE__, 9 },
            [&] { self->m_events.on_destroyed(); });
    }

    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
    {
        guarded(CallbackKind::WebView, { "src/platform/gtk/gtk_platform.cpp", __LINE__, 9 }, [&] {
            JSCValue* value = webkit_javascript_result_get_js_value(result);
            // Only texts are page messages; anything else is dropped.
            if (!value || !jsc_value_is_string(value))
                return;
            // JavaScriptCore's UTF-8 conversion stops at a lone surrogate, so those become U+FFFD
            // first; the text is then taken as bytes, so a U+0000 in it does not end it either.
            JSCContext* context = jsc_value_get_context(value);
            auto to_well_formed = GObjectPtr<JSCValue>::adopt(
                jsc_context_evaluate(context, "(function (text) { return text.toWellFormed(); })", -1));
            GObjectPtr<JSCValue> well_formed;
            if (to_well_formed && jsc_value_is_function(to_well_formed.get()))
                well_formed = GObjectPtr<JSCValue>::adopt(
                    jsc_value_function_call(to_well_formed.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE));
            if (!well_formed || !jsc_value_is_string(well_formed.get())) {
                jsc_context_clear_exception(context);
                well_formed = GObjectPtr<JSCValue>::retain(value);
            }
            std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes(
                jsc_value_to_string_as_bytes(well_formed.get()), g_bytes_unref);
            gsize size = 0;
            auto const* text
                = bytes ? static_cast<char const*>(g_bytes_get_data(bytes.get(), &size)) : nullptr;
            static_cast<GtkNativeWindow*>(data)->m_events.on_page_message(
                text ? std::string_view(text, size) : std::string_view());
        });
    }

    NativeWindowEvents& m_events;
    std::string m_message_handler;
    std::optional<PixelPoint> m_hidden_position;
    GtkWindow* m_window { nullptr };
    WebKitWebView* m_view { nullptr };
};

std::unique_ptr<NativeWindow> GtkPlatform::create_window(
    NativeWindowOptions const& options, NativeWindowEvents& events)
{
    return std::make_unique<GtkNativeWindow>(*this, options, events);
}

} // namespace

std::unique_ptr<Platform> make_gtk_platform()
{
    return std::make_unique<GtkPlatform>();
}

} // namespace kestrova::platform
