#include "config/window_range.h"

#include <cmath>

namespace kestrova {

namespace {

std::variant<int, WindowValueError> checked(double value, std::string_view name, double low, double high)
{
    if (!std::isfinite(value) || value < low || value > high) {
        auto range
            = std::to_string(static_cast<long>(low)) + " to " + std::to_string(static_cast<long>(high));
        return WindowValueError { "invalid window " + std::string(name) + ": expected a finite number from "
            + range };
    }
    return static_cast<int>(std::lround(value));
}

} // namespace

std::variant<int, WindowValueError> window_coordinate(double value, std::string_view name)
{
    return checked(value, name, MIN_WINDOW_COORDINATE, MAX_WINDOW_COORDINATE);
}

std::variant<int, WindowValueError> window_extent(double value, std::string_view name)
{
    return checked(value, name, 0, MAX_WINDOW_EXTENT);
}

} // namespace kestrova
