/*
 * Sets a window's input shape: an empty region lets the pointer pass through, and no region
 * restores the whole window.
 */
#include "platform/gtk/input_shape.h"

namespace kestrova::platform {

void set_pointer_passes_through(GdkWindow* window, bool passes)
{
    if (!passes) {
        gdk_window_input_shape_combine_region(window, nullptr, 0, 0);
        return;
    }
    cairo_region_t* empty = cairo_region_create();
    gdk_window_input_shape_combine_region(window, empty, 0, 0);
    cairo_region_destroy(empty);
}

} // namespace kestrova::platform
