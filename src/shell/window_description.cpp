#include "shell/window_description.h"

#include <optional>

namespace kestrova {

namespace {

// Unpacks a checked value into `target`, or keeps the first error.
template<typename Target>
bool take(std::variant<int, WindowValueError> result, Target& target, std::optional<WindowValueError>& error)
{
    if (auto const* failure = std::get_if<WindowValueError>(&result)) {
        if (!error)
            error = *failure;
        return false;
    }
    target = std::get<int>(result);
    return true;
}

} // namespace

std::variant<platform::WindowDescription, WindowValueError> window_description(WindowSpec const& spec)
{
    platform::WindowDescription description;
    std::optional<WindowValueError> error;

    take(window_extent(spec.width, "width"), description.inner_size.width, error);
    take(window_extent(spec.height, "height"), description.inner_size.height, error);
    if (auto size = window_min_size(spec)) {
        platform::PixelSize pixels;
        if (take(window_extent(size->width, "minWidth"), pixels.width, error)
            && take(window_extent(size->height, "minHeight"), pixels.height, error))
            description.min_size = pixels;
    }
    if (auto size = window_max_size(spec)) {
        platform::PixelSize pixels;
        if (take(window_extent(size->width, "maxWidth"), pixels.width, error)
            && take(window_extent(size->height, "maxHeight"), pixels.height, error))
            description.max_size = pixels;
    }
    if (auto position = window_position(spec)) {
        platform::PixelPoint point;
        if (take(window_coordinate(position->x, "x"), point.x, error)
            && take(window_coordinate(position->y, "y"), point.y, error))
            description.position = point;
    }
    if (error)
        return *error;
    if (auto area_error
        = window_area_error(description.inner_size.width, description.inner_size.height, "size"))
        return *area_error;
    if (description.min_size) {
        if (auto area_error
            = window_area_error(description.min_size->width, description.min_size->height, "minimum size"))
            return *area_error;
    }
    if (auto title_error = window_title_error(spec.title))
        return *title_error;
    // The engine takes the user agent as a C string.
    if (spec.userAgent && spec.userAgent->find('\0') != std::string::npos)
        return WindowValueError {
            "invalid window userAgent: it holds U+0000, where the web view would cut it"
        };

    description.title = spec.title;
    description.center = spec.center;
    description.resizable = spec.resizable;
    description.maximizable = spec.maximizable;
    description.minimizable = spec.minimizable;
    description.closable = spec.closable;
    description.decorations = spec.decorations;
    description.always_on_top = spec.alwaysOnTop;
    description.skip_taskbar = spec.skipTaskbar;
    description.maximized = spec.maximized;
    description.fullscreen = spec.fullscreen;
    description.transparent = spec.transparent;
    description.visible = spec.visible;
    if (spec.theme)
        description.theme
            = *spec.theme == Theme::Dark ? platform::WindowTheme::Dark : platform::WindowTheme::Light;
    description.user_agent = spec.userAgent;
    return description;
}

} // namespace kestrova
