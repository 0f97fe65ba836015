#pragma once

// The one way from a window's configuration (compiled in, or sent by a page) to what the backend
// creates: every number checked against the window system's range.

#include "config/window_spec.h"
#include "platform/platform.h"

#include <string>
#include <variant>

namespace kestrova {

// X11 keeps positions and sizes in 16 bits.
inline constexpr double MIN_WINDOW_COORDINATE = -32768;
inline constexpr double MAX_WINDOW_COORDINATE = 32767;
inline constexpr double MAX_WINDOW_EXTENT = 32767;

struct WindowValueError {
    std::string message;
};

// A logical-pixel coordinate, rounded; an error naming `name` when the value is not a finite number
// within the range.
std::variant<int, WindowValueError> window_coordinate(double value, std::string_view name);
// A width or height, rounded: finite and from 0 to MAX_WINDOW_EXTENT.
std::variant<int, WindowValueError> window_extent(double value, std::string_view name);

std::variant<platform::WindowDescription, WindowValueError> window_description(WindowSpec const&);

} // namespace kestrova
