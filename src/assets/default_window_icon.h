#pragma once

#include <cstdint>
#include <vector>

namespace kestrova::assets {

// The first image of the application's icon file, decoded: rows from top to bottom, four bytes
// per pixel (red, green, blue, alpha).
struct DefaultWindowIcon {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    std::vector<std::uint8_t> pixels;
};

} // namespace kestrova::assets
