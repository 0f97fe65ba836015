#include "platform/gtk/window_theme.h"

#include "platform/gtk/callback_guard.h"

#include <string>

namespace kestrova::platform {

// Works out light or dark from GTK's settings and lets the program force its dark preference.
// ThemeWatch listens to both settings that feed that choice and sends an event only when the
// derived theme changes.
WindowTheme current_theme()
{
    GtkSettings* settings = gtk_settings_get_default();
    // With no settings, as when there is no display, the theme counts as light.
    if (!settings)
        return WindowTheme::Light;
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(
        settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    std::string theme_name = name ? name : "";
    g_free(name);
    for (auto& c : theme_name)
        c = static_cast<char>(g_ascii_tolower(c));
    // Either setting makes it dark: a theme named "Adwaita-Dark" becomes "adwaita-dark" after
    // lowering and counts as dark.
    return prefer_dark || theme_name.ends_with("-dark") ? WindowTheme::Dark : WindowTheme::Light;
}

void prefer_theme(WindowTheme theme)
{
    // System changes nothing, so whatever the setting holds now stays in force.
    if (theme != WindowTheme::System)
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
            theme == WindowTheme::Dark, nullptr);
}

ThemeWatch::ThemeWatch(NativeWindowEvents& events)
    : m_events(events)
{
    GtkSettings* settings = gtk_settings_get_default();
    g_signal_connect(
        settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme_setting), this);
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_setting), this);
    m_last_theme = current_theme();
}

// The settings outlive every window.
ThemeWatch::~ThemeWatch()
{
    if (GtkSettings* settings = gtk_settings_get_default())
        g_signal_handlers_disconnect_by_data(settings, this);
}

void ThemeWatch::report_if_changed()
{
    WindowTheme now = current_theme();
    // One switch can notify both properties; comparing with the last result means "Adwaita" to
    // "Yaru" while still light reports nothing.
    if (m_last_theme == now)
        return;
    m_last_theme = now;
    m_events.on_theme_changed(now);
}

void ThemeWatch::on_theme_setting(GtkSettings*, GParamSpec*, gpointer self)
{
    guarded(CallbackKind::Program, [&] { static_cast<ThemeWatch*>(self)->report_if_changed(); });
}

} // namespace kestrova::platform
