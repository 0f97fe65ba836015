/*
 * Keeps a cursor chosen by the shell on the view's GDK window, above whatever cursor the page
 * sets, and grabs or warps the pointer for the toplevel window. set_visible, set_icon and
 * set_border only record state and call apply, which picks the override and, once there is one,
 * starts watching the view window's cursor property. keep_override then puts the override back
 * each time the page changes the cursor, and keeps the page's cursor to restore when the override
 * is dropped. The realize handler reapplies once the view has a window, and detach must run before
 * the window or view go away.
 */
#include "platform/gtk/window_cursor.h"

#include "platform/gtk/callback_guard.h"

#include <algorithm>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <string_view>

namespace kestrova::platform {

namespace {

// An exact, case-sensitive match against the CSS keywords, so "Pointer" is rejected while
// "pointer" passes.
bool is_css_cursor_name(std::string_view name)
{
    static constexpr std::string_view NAMES[] = { "default", "none", "context-menu", "help", "pointer",
        "progress", "wait", "cell", "crosshair", "text", "vertical-text", "alias", "copy", "move", "no-drop",
        "not-allowed", "grab", "grabbing", "all-scroll", "col-resize", "row-resize", "n-resize", "e-resize",
        "s-resize", "w-resize", "ne-resize", "nw-resize", "se-resize", "sw-resize", "ew-resize", "ns-resize",
        "nesw-resize", "nwse-resize", "zoom-in", "zoom-out" };
    return std::ranges::find(NAMES, name) != std::end(NAMES);
}

// Success never reaches here because set_grab returns before calling this; every status not listed
// gets the generic text.
char const* grab_failure_text(GdkGrabStatus status)
{
    switch (status) {
    case GDK_GRAB_ALREADY_GRABBED:
        return "another program holds it";
    case GDK_GRAB_INVALID_TIME:
        return "the request came too late";
    case GDK_GRAB_NOT_VIEWABLE:
        return "the window is not viewable";
    case GDK_GRAB_FROZEN:
        return "the pointer is frozen by another grab";
    default:
        return "the window system refused";
    }
}

} // namespace

WindowCursor::WindowCursor(GtkWindow* window, GtkWidget* view)
    : m_window(window)
    , m_view(view)
{
    // Connected after the view's own handler, so the view's GdkWindow exists by the time apply
    // looks for it.
    g_signal_connect_after(m_view, "realize", G_CALLBACK(on_view_realize), this);
}

WindowCursor::~WindowCursor()
{
    detach();
}

void WindowCursor::detach()
{
    // Watching stops while the pointers are still set; afterwards apply finds no window and does
    // nothing, and grab or move report the window as not shown.
    stop_watching();
    if (m_view)
        g_signal_handlers_disconnect_by_data(m_view, this);
    m_window = nullptr;
    m_view = nullptr;
}

void WindowCursor::set_visible(bool visible)
{
    m_hidden = !visible;
    apply();
}

std::optional<std::string> WindowCursor::set_icon(std::string const& name)
{
    // "default" passes the name check only to clear the icon; a border or hidden cursor can still
    // override the page.
    if (!is_css_cursor_name(name))
        return "unknown cursor icon `" + name + "`";
    // The arrow is what the page shows by default, so it hands the cursor back to the page.
    if (name == "default") {
        m_icon = {};
        apply();
        return std::nullopt;
    }
    GdkDisplay* display = gdk_display_get_default();
    auto cursor
        = GObjectPtr<GdkCursor>::adopt(display ? gdk_cursor_new_from_name(display, name.c_str()) : nullptr);
    if (!cursor)
        return "the cursor theme has no `" + name + "` cursor";
    m_icon = std::move(cursor);
    apply();
    return std::nullopt;
}

// The current border cursor is dropped first, so if there is no display or no cursor of that name,
// the icon or the page shows instead.
void WindowCursor::set_border(std::optional<WindowEdge> edge)
{
    // The page reports every pointer move: most leave the cursor as it is.
    if (edge == m_border_edge)
        return;
    m_border_edge = edge;
    m_border = {};
    GdkDisplay* display = gdk_display_get_default();
    if (edge && display)
        m_border = GObjectPtr<GdkCursor>::adopt(gdk_cursor_new_from_name(display, border_cursor_name(*edge)));
    apply();
}

std::optional<std::string> WindowCursor::set_grab(bool grab)
{
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    if (!grab) {
        // Letting go needs no window: the grab may have outlived the window's map.
        if (m_grabbed && seat)
            gdk_seat_ungrab(seat);
        // Cleared even when there is no seat to ungrab from, so a later release call does nothing.
        m_grabbed = false;
        return std::nullopt;
    }
    GdkWindow* window = gdk_window();
    // GDK grabs only for a window on the screen, and complains of any other.
    if (!window || !gdk_window_is_viewable(window))
        return "the window is not shown";
    if (!seat)
        return "the display has no pointer";
    // Takes every pointing device; owner_events is TRUE, so the program's own windows still get
    // their events in the normal way.
    GdkGrabStatus status = gdk_seat_grab(
        seat, window, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr, nullptr);
    if (status == GDK_GRAB_SUCCESS) {
        m_grabbed = true;
        return std::nullopt;
    }
    return std::string("the pointer could not be grabbed: ") + grab_failure_text(status);
}

std::optional<std::string> WindowCursor::move_to(PixelPoint position)
{
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()))
        return "moving the cursor needs an X11 session";
#endif
    GdkWindow* window = gdk_window();
    if (!window || !gdk_window_is_viewable(window))
        return "the window is not shown";
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return "the display has no pointer";
    PixelPoint origin;
    gdk_window_get_origin(window, &origin.x, &origin.y);
    // The view point is turned into screen coordinates: an origin of (100, 50) and a position of
    // (10, 20) warp the pointer to (110, 70).
    gdk_device_warp(pointer, gdk_window_get_screen(window), origin.x + position.x, origin.y + position.y);
    return std::nullopt;
}

GdkWindow* WindowCursor::gdk_window() const
{
    return m_window ? gtk_widget_get_window(GTK_WIDGET(m_window)) : nullptr;
}

// The view sets the page's cursor on its own window whenever the page changes it; while ours holds,
// it is put back at once, and the page's is kept for when ours is given up.
void WindowCursor::apply()
{
    GdkWindow* window = m_view ? gtk_widget_get_window(m_view) : nullptr;
    if (!window)
        return;
    GdkCursor* wanted = override_cursor();
    // With no override there is no need to watch a new window. When watching does start, the
    // cursor shown at that moment is taken as the page's; a weak pointer clears m_watched if the
    // window is destroyed.
    if (window != m_watched) {
        if (!wanted)
            return;
        stop_watching();
        m_watched = window;
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&m_watched));
        m_page_cursor = GObjectPtr<GdkCursor>::retain(gdk_window_get_cursor(window));
        g_signal_connect(window, "notify::cursor", G_CALLBACK(on_view_cursor_changed), this);
    }
    GdkCursor* cursor = wanted ? wanted : m_page_cursor.get();
    // Set only when it differs, because each set fires notify::cursor and so calls keep_override
    // again.
    if (gdk_window_get_cursor(window) != cursor)
        gdk_window_set_cursor(window, cursor);
}

void WindowCursor::stop_watching()
{
    if (!m_watched)
        return;
    g_signal_handlers_disconnect_by_data(m_watched, this);
    g_object_remove_weak_pointer(G_OBJECT(m_watched), reinterpret_cast<gpointer*>(&m_watched));
    m_watched = nullptr;
}

GdkCursor* WindowCursor::override_cursor()
{
    // The blank cursor is made once, on first use, and kept afterwards.
    if (m_hidden) {
        if (!m_blank)
            m_blank = GObjectPtr<GdkCursor>::adopt(
                gdk_cursor_new_for_display(gdk_display_get_default(), GDK_BLANK_CURSOR));
        return m_blank.get();
    }
    return m_border ? m_border.get() : m_icon.get();
}

void WindowCursor::keep_override(GdkWindow* view_window)
{
    GdkCursor* now = gdk_window_get_cursor(view_window);
    GdkCursor* wanted = override_cursor();
    // The first test matches the echo of our own set; the second matches our own restoring of the
    // page's cursor. Any other value is new from the page. If the page sets "text" while a border
    // cursor holds, "text" is recorded and the border cursor goes back, and clearing the border
    // later brings "text" back.
    if (now == wanted || (!wanted && now == m_page_cursor.get()))
        return;
    m_page_cursor = GObjectPtr<GdkCursor>::retain(now);
    if (wanted)
        gdk_window_set_cursor(view_window, wanted);
}

void WindowCursor::on_view_realize(GtkWidget*, gpointer self)
{
    guarded(CallbackKind::Program, [&] { static_cast<WindowCursor*>(self)->apply(); });
}

void WindowCursor::on_view_cursor_changed(GdkWindow* view_window, GParamSpec*, gpointer self)
{
    guarded(CallbackKind::Program, [&] { static_cast<WindowCursor*>(self)->keep_override(view_window); });
}

} // namespace kestrova::platform
