#pragma once

#include "platform/platform.h"

#include <gtk/gtk.h>

namespace kestrova::platform {

// Takes file drags from other programs away from the web view, which would otherwise open the file in
// place of the page, and reports them: a drag entering with its paths, leaving or cancelled, and
// the dropped files. Drags that start in the view stay the view's.
class FileDropTarget {
public:
    // `view` must outlive this.
    FileDropTarget(GtkWidget* view, NativeWindowEvents& events);
    ~FileDropTarget();
    FileDropTarget(FileDropTarget const&) = delete;
    FileDropTarget& operator=(FileDropTarget const&) = delete;

private:
    bool is_file_drag(GdkDragContext* context) const;
    void take_uris(GdkDragContext* context, GtkSelectionData* data, guint time);
    void report_left();

    static std::vector<std::filesystem::path> paths_of(GtkSelectionData* data);
    static gboolean on_left(gpointer self);

    static gboolean on_drag_motion(
        GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer self);
    static void on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer self);
    static gboolean on_drag_drop(
        GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer self);
    static void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint,
        GtkSelectionData* data, guint, guint time, gpointer self);

    // The data asked for: the paths a drag carries as it enters, or those it drops.
    enum class Awaiting { Nothing, HoverPaths, DropPaths };

    GtkWidget* m_view;
    NativeWindowEvents& m_events;
    // A drag over the view since its last motion, not yet left.
    bool m_inside { false };
    bool m_hover_reported { false };
    Awaiting m_awaiting { Awaiting::Nothing };
    // GTK sends a leave right before every drop, so a leave is reported from an idle callback that
    // the drop, coming in the same dispatch, takes back.
    guint m_pending_leave { 0 };
};

} // namespace kestrova::platform
