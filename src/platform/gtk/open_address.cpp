/*
 * Opens an address with the desktop's default handler for its scheme, using the default display's
 * launch context when there is a display, and turns a failure into text.
 */
#include "platform/gtk/open_address.h"

#include "platform/gtk/gobject_ptr.h"

#include <gtk/gtk.h>

namespace kestrova::platform {

std::optional<std::string> launch_default_handler(std::string const& address)
{
    // The display's launch context lets the handler's window come up in front.
    GObjectPtr<GAppLaunchContext> context;
    if (GdkDisplay* display = gdk_display_get_default())
        context = GObjectPtr<GAppLaunchContext>::adopt(
            G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));

    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), context.get(), &error))
        return std::nullopt;
    // A failure that leaves no GError still yields a message, so the caller always gets text back.
    std::string message = error ? error->message : "the address could not be opened";
    g_clear_error(&error);
    return message;
}

} // namespace kestrova::platform
