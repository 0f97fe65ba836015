/*
 * Reads monitor facts from the default GDK display into MonitorInfo values, each built by
 * monitor_info from model, geometry and scale. Lookups by window, by primary or by index return
 * nothing, or an empty list, when there is no display or no monitor.
 */
#include "platform/gtk/monitors.h"

namespace kestrova::platform {

namespace {

MonitorInfo monitor_info(GdkMonitor* monitor)
{
    MonitorInfo info;
    // The model may be null, and the name then keeps its default.
    if (char const* model = gdk_monitor_get_model(monitor))
        info.name = model;
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    info.position = { geometry.x, geometry.y };
    info.size = { geometry.width, geometry.height };
    info.scale_factor = gdk_monitor_get_scale_factor(monitor);
    return info;
}

} // namespace

std::optional<MonitorInfo> monitor_of(GtkWindow* window)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return std::nullopt;
    GdkMonitor* monitor = nullptr;
    // A realized window is matched by its GDK window and an unrealized one by its top-left
    // position. A null window finds no monitor.
    if (GdkWindow* gdk_window = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr) {
        monitor = gdk_display_get_monitor_at_window(display, gdk_window);
    } else if (window) {
        PixelPoint position;
        gtk_window_get_position(window, &position.x, &position.y);
        monitor = gdk_display_get_monitor_at_point(display, position.x, position.y);
    }
    return monitor ? std::optional(monitor_info(monitor)) : std::nullopt;
}

std::optional<MonitorInfo> primary_monitor()
{
    GdkDisplay* display = gdk_display_get_default();
    // The display may have no primary monitor set, which gives nullopt.
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    return monitor ? std::optional(monitor_info(monitor)) : std::nullopt;
}

std::vector<MonitorInfo> available_monitors()
{
    std::vector<MonitorInfo> monitors;
    GdkDisplay* display = gdk_display_get_default();
    // No display counts as zero monitors, so the list comes back empty.
    int count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int index = 0; index < count; ++index) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, index))
            monitors.push_back(monitor_info(monitor));
    }
    return monitors;
}

std::optional<GdkRectangle> work_area_for(GdkWindow* window)
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = nullptr;
    if (window)
        monitor = gdk_display_get_monitor_at_window(display, window);
    if (!monitor)
        monitor = gdk_display_get_primary_monitor(display);
    // Falls back to index 0 only when there is at least one monitor.
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return std::nullopt;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return area;
}

} // namespace kestrova::platform
