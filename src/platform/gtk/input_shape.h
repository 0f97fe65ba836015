#pragma once

#include <gtk/gtk.h>

namespace kestrova::platform {

// A window that passes the pointer through has an empty input shape: its clicks reach what lies below.
void set_pointer_passes_through(GdkWindow* window, bool passes);

} // namespace kestrova::platform
