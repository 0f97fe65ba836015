/*
 * Checks values from a configuration or a page against what the window system and the web engine
 * can hold. Each check returns either the rounded value or a WindowValueError whose message names
 * the setting. The three number checks share checked and differ only in their bounds.
 */
#include "config/window_range.h"

#include <algorithm>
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
    // Rounding happens after the range test and goes to the nearest integer, with halves away from
    // zero, so 1200.5 becomes 1201 and -0.4 becomes 0.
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

std::variant<int, WindowValueError> set_window_extent(double value, std::string_view name)
{
    return checked(value, name, MIN_SET_WINDOW_EXTENT, MAX_WINDOW_EXTENT);
}

std::optional<WindowValueError> window_area_error(int width, int height, std::string_view name, int scale)
{
    // Negative sides count as 0 and a scale below 1 counts as 1. The product is taken in 64 bits,
    // so 32767×32767 gives 1,073,676,289 and is rejected against 2^29 = 536,870,912, while
    // 1200×800 at scale 2 gives 3,840,000 and passes.
    auto const side = static_cast<std::uint64_t>(std::max(scale, 1));
    auto const area = static_cast<std::uint64_t>(std::max(width, 0))
        * static_cast<std::uint64_t>(std::max(height, 0)) * side * side;
    if (area <= MAX_WINDOW_AREA)
        return std::nullopt;
    auto const at_scale = side == 1 ? std::string() : " at scale " + std::to_string(side);
    return WindowValueError { "invalid window " + std::string(name) + ": " + std::to_string(width) + "x"
        + std::to_string(height) + at_scale + " is " + std::to_string(area) + " pixels, more than the "
        + std::to_string(MAX_WINDOW_AREA) + " the web engine can draw" };
}

std::optional<std::string> window_title_problem(std::string_view text)
{
    // The NUL check comes first, so a long title that holds U+0000 reports the NUL; size() counts
    // bytes, not characters.
    if (text.find('\0') != std::string_view::npos)
        return "the text holds U+0000, where the window system would cut it";
    if (text.size() > MAX_WINDOW_TITLE_BYTES)
        return std::to_string(text.size()) + " bytes of UTF-8, more than the "
            + std::to_string(MAX_WINDOW_TITLE_BYTES) + " the window system takes";
    return std::nullopt;
}

std::optional<WindowValueError> window_title_error(std::string_view text)
{
    if (auto problem = window_title_problem(text))
        return WindowValueError { "invalid window title: " + *problem };
    return std::nullopt;
}

} // namespace kestrova
