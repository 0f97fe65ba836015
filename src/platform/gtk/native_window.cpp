#include "platform/gtk/native_window.h"

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/dialogs.h"
#include "platform/gtk/web_view.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace kestrova::platform {

namespace {

class GtkNativeWindow final : public NativeWindow {
public:
    GtkNativeWindow(WebContext& context, NativeWindowOptions const& options, NativeWindowEvents& events)
        : m_events(events)
        , m_view(std::make_unique<WebView>(context, options, events))
    {
        auto const& spec = options.window;
        m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        apply_spec(spec, options.icon);
        gtk_container_add(GTK_CONTAINER(m_window), m_view->widget());

        g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete_event), this);
        g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
        g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_window_state_event), this);

        webkit_web_view_load_uri(m_view->get(), options.start_url.c_str());
        gtk_widget_show(m_view->widget());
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

    std::string current_url() const override { return m_window ? m_view->current_url() : std::string(); }

    void evaluate_script(std::string const& script) override
    {
        if (m_window)
            m_view->evaluate_script(script);
    }

    void destroy() override
    {
        if (m_window)
            gtk_widget_destroy(GTK_WIDGET(m_window));
    }

    bool is_resizable() const override { return m_window && gtk_window_get_resizable(m_window); }

    bool is_maximized() const override { return m_window && m_maximized; }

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

    void start_dragging() override
    {
        if (!m_window)
            return;
        auto press = m_view->held_press();
        if (!press)
            return;
        m_view->forget_held_press();
        gtk_window_begin_move_drag(
            m_window, static_cast<gint>(press->button), press->root_x, press->root_y, press->time);
    }

    void show_message_box(MessageBoxOptions const& options, MessageBoxDone done) override
    {
        platform::show_message_box(m_window, options, std::move(done));
    }

    void show_file_chooser(FileChooserOptions const& options, FileChooserDone done) override
    {
        platform::show_file_chooser(m_window, options, std::move(done));
    }

    // Not built yet: the window queries and setters.
    double scale_factor() const override { return 1; }
    PixelPoint inner_position() const override { return {}; }
    PixelPoint outer_position() const override { return {}; }
    PixelSize inner_size() const override { return {}; }
    PixelSize outer_size() const override { return {}; }
    bool is_fullscreen() const override { return false; }
    bool is_minimized() const override { return false; }
    bool is_focused() const override { return false; }
    bool is_decorated() const override { return true; }
    bool is_maximizable() const override { return true; }
    bool is_minimizable() const override { return true; }
    bool is_closable() const override { return true; }
    bool is_visible() const override { return true; }
    std::string title() const override { return {}; }
    WindowTheme theme() const override { return WindowTheme::Light; }
    std::optional<MonitorInfo> current_monitor() const override { return std::nullopt; }
    std::optional<MonitorInfo> primary_monitor() const override { return std::nullopt; }
    std::vector<MonitorInfo> available_monitors() const override { return {}; }
    void center() override { }
    void request_user_attention(std::optional<UserAttention>) override { }
    void set_resizable(bool) override { }
    void set_maximizable(bool) override { }
    void set_minimizable(bool) override { }
    void set_closable(bool) override { }
    void set_title(std::string const&) override { }
    void set_decorations(bool) override { }
    void set_always_on_top(bool) override { }
    void set_content_protected(bool) override { }
    void set_size(PixelSize) override { }
    void set_min_size(std::optional<PixelSize>) override { }
    void set_max_size(std::optional<PixelSize>) override { }
    void set_position(PixelPoint) override { }
    void set_fullscreen(bool) override { }
    void set_icon(Icon const&) override { }
    void set_skip_taskbar(bool) override { }
    std::optional<std::string> set_cursor_grab(bool) override { return "not built yet"; }
    void set_cursor_visible(bool) override { }
    std::optional<std::string> set_cursor_icon(std::string const&) override { return "not built yet"; }
    std::optional<std::string> set_cursor_position(PixelPoint) override { return "not built yet"; }
    void set_ignore_cursor_events(bool) override { }
    void set_document_start_scripts(std::vector<std::string> const&) override { }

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
            webkit_web_view_set_background_color(m_view->get(), &clear);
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

    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self)
    {
        guarded(CallbackKind::Window,
            [&] { static_cast<GtkNativeWindow*>(self)->m_events.on_close_requested(); });
        // The shell decides whether the window goes.
        return TRUE;
    }

    static void on_destroy(GtkWidget*, gpointer self)
    {
        guarded(CallbackKind::Window, [&] {
            auto* window = static_cast<GtkNativeWindow*>(self);
            window->m_window = nullptr;
            window->m_maximized = false;
            window->m_events.on_destroyed();
        });
    }

    static gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self)
    {
        guarded(CallbackKind::Window, [&] {
            static_cast<GtkNativeWindow*>(self)->m_maximized
                = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        });
        return FALSE;
    }

    NativeWindowEvents& m_events;
    std::unique_ptr<WebView> m_view;
    GtkWindow* m_window { nullptr };
    bool m_maximized { false };
    std::optional<PixelPoint> m_hidden_position;
};

} // namespace

std::unique_ptr<NativeWindow> make_native_window(
    WebContext& context, NativeWindowOptions const& options, NativeWindowEvents& events)
{
    return std::make_unique<GtkNativeWindow>(context, options, events);
}

} // namespace kestrova::platform
