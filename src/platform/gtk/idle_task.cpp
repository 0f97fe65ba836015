/*
 * Boxes each task on the heap for a GLib main-loop source that runs it once, guarded, then lets
 * GLib free it through delete_task.
 */
#include "platform/gtk/idle_task.h"

#include "platform/gtk/callback_guard.h"

#include <glib.h>

namespace kestrova::platform {

namespace {

gboolean run_task(gpointer task)
{
    guarded(CallbackKind::Program, [&] { (*static_cast<std::function<void()>*>(task))(); });
    // One run per scheduling: returning remove drops the source, which then calls delete_task.
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer task)
{
    delete static_cast<std::function<void()>*>(task);
}

} // namespace

void run_when_idle(std::function<void()> task)
{
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), delete_task);
}

void run_after(unsigned milliseconds, std::function<void()> task)
{
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, milliseconds, run_task, new std::function<void()>(std::move(task)), delete_task);
}

} // namespace kestrova::platform
