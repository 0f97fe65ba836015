#pragma once

#include "platform/platform.h"

#include <gtk/gtk.h>
#include <optional>

namespace kestrova::platform {

// The theme GTK draws with: dark when the program prefers dark or the theme's name says so.
WindowTheme current_theme();

// GTK 3 has one such setting for the whole process: the last window to ask sets it for all.
void prefer_theme(WindowTheme theme);

// Reports each change of the theme to a window's events until it is destroyed. Event-loop thread only.
class ThemeWatch {
public:
    explicit ThemeWatch(NativeWindowEvents& events);
    ~ThemeWatch();
    ThemeWatch(ThemeWatch const&) = delete;
    ThemeWatch& operator=(ThemeWatch const&) = delete;

private:
    void report_if_changed();

    static void on_theme_setting(GtkSettings*, GParamSpec*, gpointer self);

    NativeWindowEvents& m_events;
    std::optional<WindowTheme> m_last_theme;
};

} // namespace kestrova::platform
