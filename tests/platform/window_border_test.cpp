#include "platform/window_border.h"

#include <gtest/gtest.h>
#include <limits>

namespace kestrova::platform {
namespace {

TEST(WindowBorder, EdgesCornersAndTheInsideOfAWindow)
{
    using enum WindowEdge;
    struct Case {
        double x;
        double y;
        PixelSize size;
        double thickness;
        double scale;
        std::optional<WindowEdge> edge;
    };
    PixelSize const window { 600, 400 };
    for (auto const& [x, y, size, thickness, scale, edge] : {
             // The four edges, at the outermost pixel and at the innermost of the border.
             Case { 0, 200, window, 12, 1, West },
             Case { 11.9, 200, window, 12, 1, West },
             Case { 599, 200, window, 12, 1, East },
             Case { 588, 200, window, 12, 1, East },
             Case { 300, 0, window, 12, 1, North },
             Case { 300, 399.5, window, 12, 1, South },
             Case { 300, 388, window, 12, 1, South },
             // The corners, where two edges meet.
             Case { 2, 3, window, 12, 1, NorthWest },
             Case { 597, 1, window, 12, 1, NorthEast },
             Case { 599, 399, window, 12, 1, SouthEast },
             Case { 5, 395, window, 12, 1, SouthWest },
             // Just inside the border, and the middle.
             Case { 12, 200, window, 12, 1, std::nullopt },
             Case { 587.9, 200, window, 12, 1, std::nullopt },
             Case { 300, 12, window, 12, 1, std::nullopt },
             Case { 300, 200, window, 12, 1, std::nullopt },
             // A thinner border.
             Case { 5, 200, window, 4, 1, std::nullopt },
             Case { 3, 200, window, 4, 1, West },
             // Outside the window, where a late report of the page may put the pointer.
             Case { -1, 200, window, 12, 1, std::nullopt },
             Case { 600, 200, window, 12, 1, std::nullopt },
             Case { 300, 400, window, 12, 1, std::nullopt },
             // In device pixels at the window's scale: 11.8 logical pixels are 23 device pixels at 2,
             // inside a border of 24.
             Case { 11.8, 200, window, 12, 2, West },
             Case { 12, 200, window, 12, 2, std::nullopt },
             Case { 599.9, 200, window, 12, 2, East },
             Case { 6, 200, window, 6.5, 1.5, West },
             // A window narrower than two borders: the west edge wins.
             Case { 10, 200, { 15, 400 }, 12, 1, West },
             Case { 14, 200, { 15, 400 }, 12, 1, East },
             // Nothing to hit without a scale or a position.
             Case { 0, 0, window, 12, 0, std::nullopt },
             Case { std::numeric_limits<double>::quiet_NaN(), 0, window, 12, 1, std::nullopt },
         }) {
        EXPECT_EQ(border_edge(x, y, size, thickness, scale), edge)
            << x << "," << y << " in " << size.width << "x" << size.height << ", border " << thickness
            << " at scale " << scale;
    }
}

} // namespace
} // namespace kestrova::platform
