#pragma once

#include "platform/platform.h"

#include <gtk/gtk.h>
#include <optional>
#include <vector>

namespace kestrova::platform {

// The monitor that holds most of the window, or the one at its position while it has no GDK window.
std::optional<MonitorInfo> monitor_of(GtkWindow* window);
std::optional<MonitorInfo> primary_monitor();
std::vector<MonitorInfo> available_monitors();

// The area free of panels on the window's monitor, else on the primary or first one.
std::optional<GdkRectangle> work_area_for(GdkWindow* window);

} // namespace kestrova::platform
