#pragma once

#include "platform/platform.h"

#include <gtk/gtk.h>

namespace kestrova::platform {

// An empty icon takes the window's icon away.
void set_window_icon(GtkWindow* window, Icon const& icon);

} // namespace kestrova::platform
