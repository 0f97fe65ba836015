#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"
#include "platform/window_border.h"

#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace kestrova::platform {

// The cursor the shell sets over a window's view, which wins over the page's own, and the pointer's
// grab and position. Event-loop thread only.
class WindowCursor {
public:
    // Both must outlive this, or be given up through `detach` first.
    WindowCursor(GtkWindow* window, GtkWidget* view);
    ~WindowCursor();
    WindowCursor(WindowCursor const&) = delete;
    WindowCursor& operator=(WindowCursor const&) = delete;

    void set_visible(bool visible);
    // The error text when the name is no CSS cursor or the cursor theme lacks it.
    std::optional<std::string> set_icon(std::string const& name);
    // The resize cursor of the border under the pointer, which wins over the icon; none gives the
    // cursor back to the icon or the page.
    void set_border(std::optional<WindowEdge> edge);
    std::optional<std::string> set_grab(bool grab);
    // `position` is in the view's area.
    std::optional<std::string> move_to(PixelPoint position);

    // The window is going: its widgets are watched no more.
    void detach();

private:
    GdkWindow* gdk_window() const;
    void apply();
    void stop_watching();
    GdkCursor* override_cursor();
    void keep_override(GdkWindow* view_window);

    static void on_view_realize(GtkWidget*, gpointer self);
    static void on_view_cursor_changed(GdkWindow* view_window, GParamSpec*, gpointer self);

    GtkWindow* m_window;
    GtkWidget* m_view;
    bool m_grabbed { false };
    bool m_hidden { false };
    GObjectPtr<GdkCursor> m_icon;
    std::optional<WindowEdge> m_border_edge;
    GObjectPtr<GdkCursor> m_border;
    GObjectPtr<GdkCursor> m_blank;
    GObjectPtr<GdkCursor> m_page_cursor;
    // The view's window whose cursor changes are watched; cleared by GObject when it goes.
    GdkWindow* m_watched { nullptr };
};

} // namespace kestrova::platform
