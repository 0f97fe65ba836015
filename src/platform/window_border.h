#pragma once

// Where on an undecorated window's border the pointer is, for the resize that the window manager
// would offer on a frame. Pure, so that the backend's part is only to ask and to act.

#include "platform/platform.h"

#include <cmath>
#include <optional>

namespace kestrova::platform {

enum class WindowEdge { North, NorthEast, East, SouthEast, South, SouthWest, West, NorthWest };

// Wide enough to hit with a hand that aims at the window's edge, a few pixels either way.
inline constexpr double WINDOW_BORDER_THICKNESS = 12;

// The edge or corner under `x`, `y` (logical pixels from the window's top left corner) of a window of
// `size` logical pixels, whose border is `thickness` logical pixels wide. The test is made in the
// window's device pixels at `scale`, as the screen shows it. None inside the border and outside the
// window.
inline std::optional<WindowEdge> border_edge(
    double x, double y, PixelSize size, double thickness, double scale)
{
    if (!(scale > 0) || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    double const px = std::floor(x * scale);
    double const py = std::floor(y * scale);
    double const width = size.width * scale;
    double const height = size.height * scale;
    double const border = thickness * scale;
    if (px < 0 || py < 0 || px >= width || py >= height)
        return std::nullopt;
    bool const west = px < border;
    bool const east = !west && px >= width - border;
    bool const north = py < border;
    bool const south = !north && py >= height - border;
    if (north)
        return west ? WindowEdge::NorthWest : east ? WindowEdge::NorthEast : WindowEdge::North;
    if (south)
        return west ? WindowEdge::SouthWest : east ? WindowEdge::SouthEast : WindowEdge::South;
    if (west)
        return WindowEdge::West;
    if (east)
        return WindowEdge::East;
    return std::nullopt;
}

// The CSS name of the cursor that shows the resize from `edge`.
inline char const* border_cursor_name(WindowEdge edge)
{
    switch (edge) {
    case WindowEdge::North:
        return "n-resize";
    case WindowEdge::South:
        return "s-resize";
    case WindowEdge::East:
        return "e-resize";
    case WindowEdge::West:
        return "w-resize";
    case WindowEdge::NorthWest:
    case WindowEdge::SouthEast:
        return "nwse-resize";
    case WindowEdge::NorthEast:
    case WindowEdge::SouthWest:
        return "nesw-resize";
    }
    return "default";
}

} // namespace kestrova::platform
