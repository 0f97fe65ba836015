#include "platform/gtk/native_window.h"

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/dialogs.h"
#include "platform/gtk/input_shape.h"
#include "platform/gtk/monitors.h"
#include "platform/gtk/web_view.h"
#include "platform/gtk/window_cursor.h"
#include "platform/gtk/window_icon.h"
#include "platform/gtk/window_theme.h"
#include "platform/window_border.h"

#include <chrono>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace kestrova::platform {

namespace {

// Xlib names a macro ButtonPress.
using HeldPress = decltype(std::declval<WebView>().held_press());

class GtkNativeWindow final : public NativeWindow {
public:
    GtkNativeWindow(WebContext& context, NativeWindowOptions const& options, NativeWindowEvents& events)
        : m_events(events)
        , m_view(std::make_unique<WebView>(context, options, events))
        , m_window(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))
        , m_cursor(m_window, m_view->widget())
    {
        auto const& spec = options.window;
        gtk_container_add(GTK_CONTAINER(m_window), m_view->widget());
        connect_events();
        apply_spec(spec, options.icon);
        // After the window's own theme is set: the shell hears of changes from then on.
        m_theme_watch.emplace(m_events);

        if (!spec.visible) {
            m_hidden = HiddenState {};
            if (spec.position && !spec.center)
                m_hidden->outer_position = spec.position;
            m_hidden->inner_size = spec.inner_size;
            m_hidden->fullscreen = spec.fullscreen;
            m_maximized = spec.maximized;
        }
        m_start_url = options.start_url;
        webkit_web_view_load_uri(m_view->get(), m_start_url.c_str());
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
        m_cursor.detach();
        m_theme_watch.reset();
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }

    // The window manager places a window that is mapped again as if it were new, so the window keeps
    // its own position across hiding and showing: moved before the map and once more after it, for
    // window managers that place it during the map.
    void show() override
    {
        if (!m_window)
            return;
        auto position = m_hidden ? m_hidden->restore_position : std::nullopt;
        if (position)
            gtk_window_move(m_window, position->x, position->y);
        gtk_widget_show(GTK_WIDGET(m_window));
        if (position)
            gtk_window_move(m_window, position->x, position->y);
        m_hidden.reset();
    }

    void hide() override
    {
        if (!m_window)
            return;
        if (gtk_widget_get_visible(GTK_WIDGET(m_window)) && !m_hidden)
            m_hidden = shown_state();
        gtk_widget_hide(GTK_WIDGET(m_window));
    }

    // Wayland tells no program whether its window is minimised, so the window remembers asking.
    void minimize() override
    {
        if (!m_window)
            return;
        m_minimize_asked = true;
        if (m_hidden)
            m_hidden->minimized = true;
        gtk_window_iconify(m_window);
    }

    void unminimize() override
    {
        if (!m_window)
            return;
        m_minimize_asked = false;
        if (m_hidden)
            m_hidden->minimized = false;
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
    std::uint64_t current_document() const override { return m_view ? m_view->current_document() : 0; }

    void evaluate_script(std::string const& script) override
    {
        if (m_window)
            m_view->evaluate_script(script);
    }

    // A view whose process ended before its first document committed has nothing to reload.
    void reload() override
    {
        if (!m_window)
            return;
        if (webkit_web_view_get_uri(m_view->get()))
            webkit_web_view_reload(m_view->get());
        else
            webkit_web_view_load_uri(m_view->get(), m_start_url.c_str());
    }

    void destroy() override
    {
        if (m_window)
            gtk_widget_destroy(GTK_WIDGET(m_window));
    }

    bool is_resizable() const override { return m_window && gtk_window_get_resizable(m_window); }

    bool is_maximized() const override { return m_window && m_maximized; }

    // GTK keeps the request of a hidden window for its next map, and the window answers it until then.
    void maximize() override
    {
        if (!m_window)
            return;
        if (m_hidden)
            m_maximized = true;
        gtk_window_maximize(m_window);
    }

    void unmaximize() override
    {
        if (!m_window)
            return;
        if (m_hidden && m_maximized) {
            m_maximized = false;
            // The size it had before is the window manager's to give back.
            m_hidden->inner_size.reset();
        }
        gtk_window_unmaximize(m_window);
    }

    void page_pointer(PagePointer pointer) override
    {
        if (!m_window)
            return;
        HeldPress press;
        if (pointer == PagePointer::PrimaryPressed)
            press = m_view->held_press();
        auto edge = border_under_pointer(press);
        m_cursor.set_border(edge);
        // GTK resizes only a window that is shown, and the press must still be down.
        if (!edge || !press || press->button != GDK_BUTTON_PRIMARY)
            return;
        m_view->forget_held_press();
        m_cursor.set_border(std::nullopt);
        gtk_window_begin_resize_drag(m_window, gdk_edge(*edge), static_cast<gint>(press->button),
            press->root_x, press->root_y, press->time);
    }

    void start_dragging() override
    {
        if (!m_window)
            return;
        auto press = m_view->held_press();
        // GTK moves only a window that is shown.
        if (!press || !gtk_widget_get_visible(GTK_WIDGET(m_window)))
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

    double scale_factor() const override
    {
        return m_window ? gtk_widget_get_scale_factor(GTK_WIDGET(m_window)) : 1;
    }

    // Where the view's area starts on the screen.
    PixelPoint inner_position() const override
    {
        if (m_hidden && m_hidden->outer_position)
            return { m_hidden->outer_position->x + m_hidden->frame_offset.x,
                m_hidden->outer_position->y + m_hidden->frame_offset.y };
        PixelPoint position;
        if (GdkWindow* window = gdk_window())
            gdk_window_get_origin(window, &position.x, &position.y);
        else if (m_window)
            gtk_window_get_position(m_window, &position.x, &position.y);
        return position;
    }

    // Where the window manager's frame starts.
    PixelPoint outer_position() const override
    {
        if (m_hidden && m_hidden->outer_position)
            return *m_hidden->outer_position;
        PixelPoint position;
        if (GdkWindow* window = gdk_window()) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(window, &frame);
            position = { frame.x, frame.y };
        } else if (m_window) {
            gtk_window_get_position(m_window, &position.x, &position.y);
        }
        return position;
    }

    PixelSize inner_size() const override
    {
        if (m_hidden && m_hidden->inner_size)
            return *m_hidden->inner_size;
        PixelSize size;
        if (m_window)
            gtk_window_get_size(m_window, &size.width, &size.height);
        return size;
    }

    PixelSize outer_size() const override
    {
        if (m_hidden) {
            auto inner = inner_size();
            return { inner.width + m_hidden->frame_extra.width, inner.height + m_hidden->frame_extra.height };
        }
        if (GdkWindow* window = gdk_window()) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(window, &frame);
            return { frame.width, frame.height };
        }
        return inner_size();
    }

    bool is_fullscreen() const override
    {
        return m_hidden ? m_hidden->fullscreen : has_state(GDK_WINDOW_STATE_FULLSCREEN);
    }
    bool is_minimized() const override
    {
        return m_hidden ? m_hidden->minimized : m_minimize_asked || has_state(GDK_WINDOW_STATE_ICONIFIED);
    }
    bool is_focused() const override { return m_window && gtk_window_is_active(m_window); }
    bool is_decorated() const override { return m_window && gtk_window_get_decorated(m_window); }
    bool is_maximizable() const override { return m_maximizable; }
    bool is_minimizable() const override { return m_minimizable; }
    bool is_closable() const override { return m_window && gtk_window_get_deletable(m_window); }
    bool is_visible() const override { return m_window && gtk_widget_get_visible(GTK_WIDGET(m_window)); }

    std::string title() const override
    {
        char const* title = m_window ? gtk_window_get_title(m_window) : nullptr;
        return title ? title : "";
    }

    WindowTheme theme() const override { return current_theme(); }

    std::optional<MonitorInfo> current_monitor() const override { return monitor_of(m_window); }
    std::optional<MonitorInfo> primary_monitor() const override { return platform::primary_monitor(); }
    std::vector<MonitorInfo> available_monitors() const override { return platform::available_monitors(); }

    // In the work area of the window's monitor, so that panels do not cover it.
    void center() override
    {
        if (!m_window)
            return;
        auto area = work_area_for(gdk_window());
        if (!area)
            return;
        auto size = outer_size();
        move({ area->x + (area->width - size.width) / 2, area->y + (area->height - size.height) / 2 });
    }

    // X11 knows one kind of attention, the urgency hint.
    void request_user_attention(std::optional<UserAttention> attention) override
    {
        if (m_window)
            gtk_window_set_urgency_hint(m_window, attention.has_value());
    }

    // A window that may not be resized takes its default size, so the default becomes the size the
    // window has now: the user's resizing stays.
    void set_resizable(bool resizable) override
    {
        if (!m_window)
            return;
        if (!resizable && gtk_window_get_resizable(m_window)) {
            PixelSize size;
            gtk_window_get_size(m_window, &size.width, &size.height);
            gtk_window_set_default_size(m_window, size.width, size.height);
        }
        gtk_window_set_resizable(m_window, resizable);
    }

    void set_maximizable(bool maximizable) override
    {
        m_maximizable = maximizable;
        apply_functions();
    }

    void set_minimizable(bool minimizable) override
    {
        m_minimizable = minimizable;
        apply_functions();
    }

    void set_closable(bool closable) override
    {
        if (!m_window)
            return;
        // GTK sets the window's functions for this itself, dropping the others.
        gtk_window_set_deletable(m_window, closable);
        apply_functions();
    }

    void set_title(std::string const& title) override
    {
        if (m_window)
            gtk_window_set_title(m_window, title.c_str());
    }

    void set_decorations(bool decorations) override
    {
        if (!m_window)
            return;
        if (!gtk_window_get_resizable(m_window) && gtk_widget_get_mapped(GTK_WIDGET(m_window))) {
            // A change that follows one still being answered keeps the size from before both.
            PixelSize size;
            if (m_fixed_size)
                size = m_fixed_size->size;
            else
                gtk_window_get_size(m_window, &size.width, &size.height);
            m_fixed_size = FixedSize { size };
        }
        gtk_window_set_decorated(m_window, decorations);
        if (m_fixed_size)
            watch_fixed_size();
    }

    void set_always_on_top(bool above) override
    {
        if (m_window)
            gtk_window_set_keep_above(m_window, above);
    }

    void set_content_protected(bool protect) override { m_content_protected = protect; }

    void set_size(PixelSize size) override
    {
        if (!m_window)
            return;
        // A size of the page's own replaces the one kept through a change of decorations.
        m_fixed_size.reset();
        // The default size too, which GTK uses while the window is hidden or not resizable.
        gtk_window_set_default_size(m_window, size.width, size.height);
        gtk_window_resize(m_window, size.width, size.height);
        if (m_hidden && !m_maximized && !m_hidden->fullscreen)
            m_hidden->inner_size = size;
    }

    void set_min_size(std::optional<PixelSize> size) override
    {
        m_min_size = size;
        apply_size_limits();
    }

    void set_max_size(std::optional<PixelSize> size) override
    {
        m_max_size = size;
        apply_size_limits();
    }

    void set_position(PixelPoint position) override { move(position); }

    void set_fullscreen(bool fullscreen) override
    {
        if (!m_window)
            return;
        if (m_hidden) {
            if (m_hidden->fullscreen && !fullscreen)
                m_hidden->inner_size.reset();
            m_hidden->fullscreen = fullscreen;
        }
        if (fullscreen)
            gtk_window_fullscreen(m_window);
        else
            gtk_window_unfullscreen(m_window);
    }

    void set_icon(Icon const& icon) override
    {
        if (m_window)
            set_window_icon(m_window, icon);
    }

    void set_skip_taskbar(bool skip) override
    {
        if (m_window)
            gtk_window_set_skip_taskbar_hint(m_window, skip);
    }

    std::optional<std::string> set_cursor_grab(bool grab) override { return m_cursor.set_grab(grab); }
    void set_cursor_visible(bool visible) override { m_cursor.set_visible(visible); }
    std::optional<std::string> set_cursor_icon(std::string const& name) override
    {
        return m_cursor.set_icon(name);
    }
    std::optional<std::string> set_cursor_position(PixelPoint position) override
    {
        return m_cursor.move_to(position);
    }

    void set_ignore_cursor_events(bool ignore) override
    {
        m_ignore_cursor_events = ignore;
        if (GdkWindow* window = gdk_window())
            set_pointer_passes_through(window, ignore);
    }

    void set_document_start_scripts(std::vector<DocumentScript> const& scripts) override
    {
        m_view->set_document_start_scripts(scripts);
    }

private:
    void apply_spec(WindowDescription const& spec, Icon const& icon)
    {
        gtk_window_set_title(m_window, spec.title.c_str());
        gtk_window_set_default_size(m_window, spec.inner_size.width, spec.inner_size.height);
        m_min_size = spec.min_size;
        m_max_size = spec.max_size;
        apply_size_limits();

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
        prefer_theme(spec.theme);
        if (spec.transparent) {
            if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(m_window))))
                gtk_widget_set_visual(GTK_WIDGET(m_window), visual);
            gtk_widget_set_app_paintable(GTK_WIDGET(m_window), TRUE);
            GdkRGBA clear { 0, 0, 0, 0 };
            webkit_web_view_set_background_color(m_view->get(), &clear);
        }
        if (!icon.rgba.empty())
            set_window_icon(m_window, icon);

        m_maximizable = spec.maximizable;
        m_minimizable = spec.minimizable;
        // Before the map, so that the window manager offers the right title-bar buttons from the start.
        if (!spec.maximizable || !spec.minimizable || !spec.closable)
            gtk_widget_realize(GTK_WIDGET(m_window));
    }

    void connect_events()
    {
        g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete_event), this);
        g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
        g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_window_state_event), this);
        // After GTK's own, which sets the functions for the close button alone.
        g_signal_connect_after(m_window, "realize", G_CALLBACK(on_realize), this);
        g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure_event), this);
        g_signal_connect(m_window, "focus-in-event", G_CALLBACK(on_focus_in_event), this);
        g_signal_connect(m_window, "focus-out-event", G_CALLBACK(on_focus_out_event), this);
        g_signal_connect(m_window, "notify::scale-factor", G_CALLBACK(on_scale_factor_changed), this);
    }

    // Only a window without the window manager's frame, which the user may resize, and which has a
    // size of its own to change, has a border of ours. The pointer's place is GDK's, since a page
    // can report any.
    std::optional<WindowEdge> border_under_pointer(HeldPress const& press) const
    {
        GdkWindow* window = gdk_window();
        if (!window || !gdk_window_is_viewable(window) || gtk_window_get_decorated(m_window)
            || !gtk_window_get_resizable(m_window) || m_maximized
            || (gdk_window_get_state(window) & (GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_MAXIMIZED)))
            return std::nullopt;
        double x = 0;
        double y = 0;
        if (press) {
            int origin_x = 0;
            int origin_y = 0;
            gdk_window_get_origin(window, &origin_x, &origin_y);
            x = press->root_x - origin_x;
            y = press->root_y - origin_y;
        } else {
            GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
            GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
            if (!pointer)
                return std::nullopt;
            gdk_window_get_device_position_double(window, pointer, &x, &y, nullptr);
        }
        PixelSize size { gdk_window_get_width(window), gdk_window_get_height(window) };
        return border_edge(x, y, size, WINDOW_BORDER_THICKNESS, gdk_window_get_scale_factor(window));
    }

    static GdkWindowEdge gdk_edge(WindowEdge edge)
    {
        switch (edge) {
        case WindowEdge::North:
            return GDK_WINDOW_EDGE_NORTH;
        case WindowEdge::NorthEast:
            return GDK_WINDOW_EDGE_NORTH_EAST;
        case WindowEdge::East:
            return GDK_WINDOW_EDGE_EAST;
        case WindowEdge::SouthEast:
            return GDK_WINDOW_EDGE_SOUTH_EAST;
        case WindowEdge::South:
            return GDK_WINDOW_EDGE_SOUTH;
        case WindowEdge::SouthWest:
            return GDK_WINDOW_EDGE_SOUTH_WEST;
        case WindowEdge::West:
            return GDK_WINDOW_EDGE_WEST;
        case WindowEdge::NorthWest:
            return GDK_WINDOW_EDGE_NORTH_WEST;
        }
        return GDK_WINDOW_EDGE_SOUTH_EAST;
    }

    // What a window shows, kept while it is hidden: the window system forgets the state of a window
    // that is not mapped, while GTK keeps what it was asked for the next map.
    struct HiddenState {
        // Where the window goes when it is shown again, in GTK's terms, and its frame there.
        std::optional<PixelPoint> restore_position;
        std::optional<PixelPoint> outer_position;
        PixelPoint frame_offset;
        // None when it is the window manager's to choose.
        std::optional<PixelSize> inner_size;
        PixelSize frame_extra;
        bool fullscreen { false };
        bool minimized { false };
    };

    HiddenState shown_state() const
    {
        HiddenState state;
        PixelPoint position;
        gtk_window_get_position(m_window, &position.x, &position.y);
        state.restore_position = position;
        auto outer = outer_position();
        auto inner = inner_position();
        state.outer_position = outer;
        state.frame_offset = { inner.x - outer.x, inner.y - outer.y };
        auto inner_extent = inner_size();
        auto outer_extent = outer_size();
        state.inner_size = inner_extent;
        state.frame_extra
            = { outer_extent.width - inner_extent.width, outer_extent.height - inner_extent.height };
        state.fullscreen = is_fullscreen();
        state.minimized = is_minimized();
        return state;
    }

    // A Wayland compositor answers a window's new frame with a size that counts the old frame, and a
    // window that may not be resized would keep it for good: it takes its own size back once the
    // answer is in, which comes in its own time: watched for a second, mended a few times at most.
    struct FixedSize {
        PixelSize size;
        std::chrono::steady_clock::time_point until { std::chrono::steady_clock::now()
            + std::chrono::seconds(1) };
        int tries { 3 };
    };

    struct FixedSizeWatch {
        GtkNativeWindow* window;
        std::weak_ptr<int> alive;
    };

    void watch_fixed_size()
    {
        if (m_fixed_size_watched)
            return;
        m_fixed_size_watched = true;
        g_timeout_add_full(G_PRIORITY_DEFAULT, 100, on_fixed_size_tick, new FixedSizeWatch { this, m_alive },
            [](gpointer watch) { delete static_cast<FixedSizeWatch*>(watch); });
    }

    // Whether to look again.
    bool keep_fixed_size()
    {
        if (!m_window || !m_fixed_size || gtk_window_get_resizable(m_window)
            || std::chrono::steady_clock::now() > m_fixed_size->until) {
            m_fixed_size.reset();
            m_fixed_size_watched = false;
            return false;
        }
        PixelSize now;
        gtk_window_get_size(m_window, &now.width, &now.height);
        auto& fixed = *m_fixed_size;
        if (now != fixed.size && fixed.tries > 0) {
            --fixed.tries;
            gtk_window_set_default_size(m_window, fixed.size.width, fixed.size.height);
            gtk_window_resize(m_window, fixed.size.width, fixed.size.height);
        }
        return true;
    }

    static gboolean on_fixed_size_tick(gpointer data)
    {
        bool again = false;
        guarded(CallbackKind::Program, [&] {
            auto* watch = static_cast<FixedSizeWatch*>(data);
            again = !watch->alive.expired() && watch->window->keep_fixed_size();
        });
        return again ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }

    void move(PixelPoint position)
    {
        if (!m_window)
            return;
        gtk_window_move(m_window, position.x, position.y);
        if (m_hidden)
            m_hidden->restore_position = m_hidden->outer_position = position;
    }

    GdkWindow* gdk_window() const { return m_window ? gtk_widget_get_window(GTK_WIDGET(m_window)) : nullptr; }

    bool has_state(GdkWindowState state) const
    {
        GdkWindow* window = gdk_window();
        return window && (gdk_window_get_state(window) & state);
    }

    void apply_size_limits()
    {
        if (!m_window)
            return;
        GdkGeometry geometry {};
        int hints = 0;
        if (m_min_size) {
            geometry.min_width = m_min_size->width;
            geometry.min_height = m_min_size->height;
            hints |= GDK_HINT_MIN_SIZE;
        }
        if (m_max_size) {
            geometry.max_width = m_max_size->width;
            geometry.max_height = m_max_size->height;
            hints |= GDK_HINT_MAX_SIZE;
        }
        // A window that never had limits is left to GTK's own sizing.
        if (hints == 0 && !m_had_size_limits)
            return;
        m_had_size_limits = true;
        gtk_window_set_geometry_hints(m_window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    }

    // Window managers learn which title-bar buttons to offer from the window's function hints, which
    // hold the close button as well.
    void apply_functions()
    {
        GdkWindow* window = gdk_window();
        if (!window)
            return;
        int disabled = GDK_FUNC_ALL;
        if (!m_maximizable)
            disabled |= GDK_FUNC_MAXIMIZE;
        if (!m_minimizable)
            disabled |= GDK_FUNC_MINIMIZE;
        if (!gtk_window_get_deletable(m_window))
            disabled |= GDK_FUNC_CLOSE;
        gdk_window_set_functions(window, static_cast<GdkWMFunction>(disabled));
    }

    template<typename Event>
    void report_if_changed(std::optional<Event>& last, Event now, void (NativeWindowEvents::*report)(Event))
    {
        if (last == now)
            return;
        last = now;
        (m_events.*report)(now);
    }

    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self)
    {
        guarded(CallbackKind::Program,
            [&] { static_cast<GtkNativeWindow*>(self)->m_events.on_close_requested(); });
        // The shell decides whether the window goes.
        return TRUE;
    }

    static void on_destroy(GtkWidget*, gpointer self)
    {
        guarded(CallbackKind::Program, [&] {
            auto* window = static_cast<GtkNativeWindow*>(self);
            window->m_theme_watch.reset();
            window->m_cursor.detach();
            window->m_view->withdraw_from_automation();
            window->m_window = nullptr;
            window->m_events.on_destroyed();
        });
    }

    // A window that is unmapped loses its state in the window manager's eyes; what it will show is
    // the window's own until it is mapped again.
    static gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self)
    {
        guarded(CallbackKind::Program, [&] {
            auto* window = static_cast<GtkNativeWindow*>(self);
            if (window->m_hidden)
                return;
            window->m_maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
            if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED)
                && !(event->new_window_state & GDK_WINDOW_STATE_ICONIFIED))
                window->m_minimize_asked = false;
        });
        return FALSE;
    }

    static void on_realize(GtkWidget*, gpointer self)
    {
        guarded(CallbackKind::Program, [&] {
            auto* window = static_cast<GtkNativeWindow*>(self);
            if (!window->m_maximizable || !window->m_minimizable)
                window->apply_functions();
            if (window->m_ignore_cursor_events)
                set_pointer_passes_through(window->gdk_window(), true);
        });
    }

    // Runs before GTK's own handler, so the window's cached size is still the old one: the event's
    // is the new inner size.
    static gboolean on_configure_event(GtkWidget*, GdkEventConfigure* event, gpointer self)
    {
        guarded(CallbackKind::Program, [&] {
            auto* window = static_cast<GtkNativeWindow*>(self);
            window->report_if_changed(
                window->m_last_position, window->outer_position(), &NativeWindowEvents::on_moved);
            window->report_if_changed(window->m_last_size, PixelSize { event->width, event->height },
                &NativeWindowEvents::on_resized);
        });
        return FALSE;
    }

    // A window that has the focus is not minimised, whoever restored it.
    static gboolean on_focus_in_event(GtkWidget*, GdkEventFocus*, gpointer self)
    {
        guarded(CallbackKind::Program, [&] {
            auto* window = static_cast<GtkNativeWindow*>(self);
            window->m_minimize_asked = false;
            window->m_events.on_focus_changed(true);
        });
        return FALSE;
    }

    static gboolean on_focus_out_event(GtkWidget*, GdkEventFocus*, gpointer self)
    {
        guarded(CallbackKind::Program,
            [&] { static_cast<GtkNativeWindow*>(self)->m_events.on_focus_changed(false); });
        return FALSE;
    }

    static void on_scale_factor_changed(GtkWidget*, GParamSpec*, gpointer self)
    {
        guarded(CallbackKind::Program, [&] {
            auto* window = static_cast<GtkNativeWindow*>(self);
            window->m_events.on_scale_changed(window->scale_factor());
        });
    }

    NativeWindowEvents& m_events;
    std::unique_ptr<WebView> m_view;
    // Cleared when the window is destroyed.
    GtkWindow* m_window;
    WindowCursor m_cursor;
    std::optional<ThemeWatch> m_theme_watch;
    std::string m_start_url;
    bool m_maximized { false };
    // Set while the window is hidden.
    std::optional<HiddenState> m_hidden;
    bool m_minimize_asked { false };
    std::optional<FixedSize> m_fixed_size;
    bool m_fixed_size_watched { false };
    // Timers hold it weakly: the window may be gone by the time they fire.
    std::shared_ptr<int> m_alive { std::make_shared<int>() };
    bool m_maximizable { true };
    bool m_minimizable { true };
    // X11 has no way to keep a window out of screen captures.
    bool m_content_protected { false };
    std::optional<PixelSize> m_min_size;
    std::optional<PixelSize> m_max_size;
    bool m_had_size_limits { false };
    bool m_ignore_cursor_events { false };
    std::optional<PixelPoint> m_last_position;
    std::optional<PixelSize> m_last_size;
};

} // namespace

std::unique_ptr<NativeWindow> make_native_window(
    WebContext& context, NativeWindowOptions const& options, NativeWindowEvents& events)
{
    return std::make_unique<GtkNativeWindow>(context, options, events);
}

} // namespace kestrova::platform
