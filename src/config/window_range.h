#pragma once

// The range of window positions, sizes, titles and icons the window system can hold, for every value
// that comes from a configuration or a page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestrova {

// X11 keeps positions and sizes in 16 bits.
inline constexpr double MIN_WINDOW_COORDINATE = -32768;
inline constexpr double MAX_WINDOW_COORDINATE = 32767;
inline constexpr double MAX_WINDOW_EXTENT = 32767;
// GTK refuses to resize a window to nothing.
inline constexpr double MIN_SET_WINDOW_EXTENT = 1;
// The web engine's web process crashes drawing a view of more pixels than this, and crashes again
// each time the page is loaded into the same size.
inline constexpr std::uint64_t MAX_WINDOW_AREA = std::uint64_t { 1 } << 29;

// An X server without big requests takes 262,140 bytes in one request, and the title goes out in one
// property as UTF-8 and in another as compound text, which can be up to two and a half times as long.
inline constexpr std::size_t MAX_WINDOW_TITLE_BYTES = 65536;
// GDK makes an X pixmap of the icon, and the X server makes none wider or taller than 32767.
inline constexpr std::uint64_t MAX_WINDOW_ICON_SIDE = 32767;
// GDK sends the icon as one property of one 32-bit value a pixel, two more for its size, in at most
// 262,044 values, and silently leaves out an icon that does not fit.
inline constexpr std::uint64_t MAX_WINDOW_ICON_PIXELS = 262042;

struct WindowValueError {
    std::string message;
};

// A logical-pixel coordinate, rounded; an error naming `name` when the value is not a finite number
// within the range.
std::variant<int, WindowValueError> window_coordinate(double value, std::string_view name);
// A width or height, rounded: finite and from 0 to MAX_WINDOW_EXTENT.
std::variant<int, WindowValueError> window_extent(double value, std::string_view name);
// A width or height a page sets on an open window: finite and from 1 to MAX_WINDOW_EXTENT.
std::variant<int, WindowValueError> set_window_extent(double value, std::string_view name);

// An error naming `name` ("size", "minimum size") when the engine cannot draw a window of that many
// logical pixels, each `scale` × `scale` of the screen's; none when it can.
std::optional<WindowValueError> window_area_error(
    int width, int height, std::string_view name, int scale = 1);

// Why the window system cannot take `text` as a window's title: a U+0000, where it would cut the
// title, or more than MAX_WINDOW_TITLE_BYTES. None when it can.
std::optional<std::string> window_title_problem(std::string_view text);
// The same as the error for a window's `title`.
std::optional<WindowValueError> window_title_error(std::string_view text);

} // namespace kestrova
