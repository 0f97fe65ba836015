#include "platform/gtk/window_icon.h"

#include "platform/gtk/gobject_ptr.h"

namespace kestrova::platform {

void set_window_icon(GtkWindow* window, Icon const& icon)
{
    if (icon.rgba.empty()) {
        gtk_window_set_icon(window, nullptr);
        return;
    }
    // The pixbuf borrows the pixels; the window keeps a copy of its own.
    auto pixels = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
            static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
    auto copy = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_copy(pixels.get()));
    gtk_window_set_icon(window, copy.get());
}

} // namespace kestrova::platform
