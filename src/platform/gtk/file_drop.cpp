#include "platform/gtk/file_drop.h"

#include "platform/gtk/callback_guard.h"

namespace kestrova::platform {

namespace {

GdkAtom uri_list_target()
{
    return gdk_atom_intern_static_string("text/uri-list");
}

} // namespace

FileDropTarget::FileDropTarget(GtkWidget* view, NativeWindowEvents& events)
    : m_view(view)
    , m_events(events)
{
    // Connected before the view's own handlers run, so that a handled drag never reaches them.
    g_signal_connect(m_view, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(m_view, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(m_view, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(m_view, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
}

FileDropTarget::~FileDropTarget()
{
    g_signal_handlers_disconnect_by_data(m_view, this);
}

bool FileDropTarget::is_file_drag(GdkDragContext* context) const
{
    if (gtk_drag_get_source_widget(context) == m_view)
        return false;
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list_target())
            return true;
    }
    return false;
}

void FileDropTarget::take_uris(GdkDragContext* context, GtkSelectionData* data, guint time)
{
    std::vector<std::filesystem::path> paths;
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** uri = uris; *uri; ++uri) {
            // Only local files have a path; anything else in the list is left out.
            if (gchar* file_name = g_filename_from_uri(*uri, nullptr, nullptr)) {
                paths.emplace_back(file_name);
                g_free(file_name);
            }
        }
        g_strfreev(uris);
    }
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (!paths.empty())
        m_events.on_files_dropped(paths);
}

gboolean FileDropTarget::on_drag_motion(
    GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self)
{
    bool handled = false;
    guarded(CallbackKind::WebView, [&] {
        if (!static_cast<FileDropTarget*>(self)->is_file_drag(context))
            return;
        GdkDragAction action = gdk_drag_context_get_actions(context) & GDK_ACTION_COPY
            ? GDK_ACTION_COPY
            : gdk_drag_context_get_suggested_action(context);
        gdk_drag_status(context, action, time);
        handled = true;
    });
    return handled;
}

void FileDropTarget::on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer self)
{
    guarded(CallbackKind::WebView, [&] {
        if (static_cast<FileDropTarget*>(self)->is_file_drag(context))
            g_signal_stop_emission_by_name(view, "drag-leave");
    });
}

gboolean FileDropTarget::on_drag_drop(
    GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer self)
{
    bool handled = false;
    guarded(CallbackKind::WebView, [&] {
        if (!static_cast<FileDropTarget*>(self)->is_file_drag(context))
            return;
        gtk_drag_get_data(view, context, uri_list_target(), time);
        handled = true;
    });
    return handled;
}

void FileDropTarget::on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint,
    GtkSelectionData* data, guint, guint time, gpointer self)
{
    guarded(CallbackKind::WebView, [&] {
        auto* target = static_cast<FileDropTarget*>(self);
        if (gtk_selection_data_get_target(data) != uri_list_target() || !target->is_file_drag(context))
            return;
        g_signal_stop_emission_by_name(view, "drag-data-received");
        target->take_uris(context, data, time);
    });
}

} // namespace kestrova::platform
