/*
 * Intercepts the drag signals of a web view and handles only drags from outside it that offer a
 * URI list. On entering, the motion handler asks for the data so that the hovered paths can be
 * reported; a drop asks again, and the answer finishes the drag. m_awaiting records which request
 * the next data answer belongs to. m_inside, m_hover_reported and m_pending_leave delay a leave to
 * an idle callback, so that a drop that follows GTK's leave cancels it. Every handler runs guarded
 * as a web-view callback, so a failure inside one aborts.
 */
#include "platform/gtk/file_drop.h"

#include "platform/gtk/callback_guard.h"
#include "text/file_uri.h"

#include <utility>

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
    // Disconnecting before the object goes, and removing a pending idle leave, means no handler
    // runs with a freed self.
    g_signal_handlers_disconnect_by_data(m_view, this);
    if (m_pending_leave)
        g_source_remove(m_pending_leave);
}

bool FileDropTarget::is_file_drag(GdkDragContext* context) const
{
    // A drag that started in this view is left to the view.
    if (gtk_drag_get_source_widget(context) == m_view)
        return false;
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list_target())
            return true;
    }
    return false;
}

std::vector<std::filesystem::path> FileDropTarget::paths_of(GtkSelectionData* data)
{
    std::vector<std::filesystem::path> paths;
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** uri = uris; *uri; ++uri) {
            // Only local files have a path; anything else in the list is left out. GLib would give
            // a file on another host the path it has there.
            if (!text::is_local_file_address(*uri))
                continue;
            // g_filename_from_uri gives null for an address it cannot convert, and such an address
            // is skipped.
            if (gchar* file_name = g_filename_from_uri(*uri, nullptr, nullptr)) {
                paths.emplace_back(file_name);
                g_free(file_name);
            }
        }
        g_strfreev(uris);
    }
    return paths;
}

void FileDropTarget::take_uris(GdkDragContext* context, GtkSelectionData* data, guint time)
{
    auto const paths = paths_of(data);
    // The drop counts as a success only when at least one local path came with it. Clearing
    // m_hover_reported keeps a later idle leave from being reported after the drop.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    m_hover_reported = false;
    if (!paths.empty())
        m_events.on_files_dropped(paths);
}

void FileDropTarget::report_left()
{
    // The idle source ends by returning G_SOURCE_REMOVE, so its id is cleared here and is not
    // removed a second time by motion, drop or the destructor.
    m_pending_leave = 0;
    // Paths that come after the drag has gone are not reported.
    if (m_awaiting == Awaiting::HoverPaths)
        m_awaiting = Awaiting::Nothing;
    // A leave is reported only after an entry was reported. A drag whose entry had no local paths
    // reports neither.
    if (!m_hover_reported)
        return;
    m_hover_reported = false;
    m_events.on_file_drag_left();
}

gboolean FileDropTarget::on_left(gpointer self)
{
    guarded(CallbackKind::WebView, [&] { static_cast<FileDropTarget*>(self)->report_left(); });
    return G_SOURCE_REMOVE;
}

gboolean FileDropTarget::on_drag_motion(
    GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer self)
{
    bool handled = false;
    guarded(CallbackKind::WebView, [&] {
        auto* target = static_cast<FileDropTarget*>(self);
        if (!target->is_file_drag(context))
            return;
        // For example, the sequence leave, then motion in the same dispatch, cancels the queued
        // leave, and the entry is not asked for again.
        if (target->m_pending_leave) {
            // Back over the view before the leave was told: the drag never left.
            g_source_remove(target->m_pending_leave);
            target->m_pending_leave = 0;
            target->m_inside = true;
        } else if (!target->m_inside) {
            // Entering: the paths come with the data, asked for now.
            target->m_inside = true;
            target->m_hover_reported = false;
            target->m_awaiting = Awaiting::HoverPaths;
            gtk_drag_get_data(view, context, uri_list_target(), time);
        }
        // Copy is offered whenever the source allows it; otherwise the source's suggested action
        // is used.
        GdkDragAction action = gdk_drag_context_get_actions(context) & GDK_ACTION_COPY
            ? GDK_ACTION_COPY
            : gdk_drag_context_get_suggested_action(context);
        gdk_drag_status(context, action, time);
        // Returning TRUE marks the view as a drop site at this point and keeps the view's own
        // motion handler from seeing the drag.
        handled = true;
    });
    return handled;
}

void FileDropTarget::on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer self)
{
    guarded(CallbackKind::WebView, [&] {
        auto* target = static_cast<FileDropTarget*>(self);
        if (!target->is_file_drag(context))
            return;
        // Stopping the emission keeps the view from handling the leave itself.
        g_signal_stop_emission_by_name(view, "drag-leave");
        target->m_inside = false;
        // At most one idle leave is queued at a time.
        if (!target->m_pending_leave)
            target->m_pending_leave = g_idle_add(on_left, target);
    });
}

gboolean FileDropTarget::on_drag_drop(
    GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer self)
{
    bool handled = false;
    guarded(CallbackKind::WebView, [&] {
        auto* target = static_cast<FileDropTarget*>(self);
        if (!target->is_file_drag(context))
            return;
        // The leave GTK sent just before is no leave.
        if (target->m_pending_leave) {
            g_source_remove(target->m_pending_leave);
            target->m_pending_leave = 0;
        }
        target->m_awaiting = Awaiting::DropPaths;
        // The paths arrive in on_drag_data_received, which finishes the drag through take_uris.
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
        // Answers for other targets, and drags that belong to the view, go on to the view.
        if (gtk_selection_data_get_target(data) != uri_list_target() || !target->is_file_drag(context))
            return;
        g_signal_stop_emission_by_name(view, "drag-data-received");
        // Exchanging clears the request, so a second answer to the same request is ignored.
        auto const awaiting = std::exchange(target->m_awaiting, Awaiting::Nothing);
        if (awaiting == Awaiting::DropPaths) {
            target->take_uris(context, data, time);
            return;
        }
        if (awaiting != Awaiting::HoverPaths)
            return;
        // A hover without local paths reports nothing and leaves m_hover_reported false.
        auto const paths = paths_of(data);
        if (paths.empty())
            return;
        target->m_hover_reported = true;
        target->m_events.on_file_drag_entered(paths);
    });
}

} // namespace kestrova::platform
