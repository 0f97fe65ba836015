#pragma once

#include <cstdint>
#include <vector>

namespace kestrova {

// A decoded image: rows from top to bottom, four bytes per pixel (red, green, blue, alpha).
struct Icon {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    std::vector<std::uint8_t> rgba;
};

} // namespace kestrova
