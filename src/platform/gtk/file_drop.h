#pragma once

#include "platform/platform.h"

#include <gtk/gtk.h>

namespace kestrova::platform {

// Takes file drags from other programs away from the web view, which would otherwise open the file in
// place of the page, and reports the dropped files. Drags that start in the view stay the view's.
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

    static gboolean on_drag_motion(
        GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self);
    static void on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer self);
    static gboolean on_drag_drop(
        GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer self);
    static void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint,
        GtkSelectionData* data, guint, guint time, gpointer self);

    GtkWidget* m_view;
    NativeWindowEvents& m_events;
};

} // namespace kestrova::platform
