#pragma once

// The range of window positions and sizes the window system can hold, for every value that comes
// from a configuration or a page.

#include <string>
#include <string_view>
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

} // namespace kestrova
