/*
 * Checks the built-in window icon and the application icon file. default_window_icon must be a 32
 * by 32 RGBA image with every pixel opaque and more than one colour. The icon file must hold six
 * PNG-encoded images in a fixed order of sizes, and the first of them, decoded to RGBA, must equal
 * the built-in icon pixel for pixel.
 */
#include "assets/embedded_page.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <sstream>

namespace {

std::string read_file(char const* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// Reads an unsigned little-endian integer of 1 to 4 bytes; at() throws past the end, so a short
// file fails the test instead of being read beyond. Example: bytes 06 00 at offset 4 with size 2
// give 6.
std::uint32_t little_endian(std::string const& bytes, std::size_t offset, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.at(offset + i))) << (8 * i);
    return value;
}

bool every_alpha_is_opaque(std::vector<std::uint8_t> const& rgba)
{
    // Alpha is the fourth byte of each RGBA pixel, so the indices are 3, 7, 11 and so on.
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 255)
            return false;
    }
    return true;
}

TEST(DefaultWindowIcon, IsThirtyTwoSquareWithEveryPixelOpaque)
{
    auto const icon = kestrova::assets::default_window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 1024u * 4);
    EXPECT_TRUE(every_alpha_is_opaque(icon.rgba));
    // Not one flat colour: the mark is drawn on the background.
    EXPECT_FALSE(std::all_of(icon.rgba.begin(), icon.rgba.end(),
        [&](std::uint8_t byte) { return byte == icon.rgba[0] || byte == 255; }));
}

TEST(ApplicationIcon, HoldsSixOpaquePngImagesInTheirOrder)
{
    auto const file = read_file(KESTROVA_ICON_FILE);
    ASSERT_GE(file.size(), 6u);
    // An icon file starts with three 16-bit fields: a reserved 0, the type 1 for icons, and the
    // image count.
    EXPECT_EQ(little_endian(file, 0, 2), 0u);
    EXPECT_EQ(little_endian(file, 2, 2), 1u);
    ASSERT_EQ(little_endian(file, 4, 2), 6u);

    std::uint32_t const sizes[] = { 32, 16, 24, 48, 64, 256 };
    for (std::size_t i = 0; i < 6; ++i) {
        // Directory entries are 16 bytes each after the 6-byte header; the width is at byte 0, the
        // data size at byte 8 and the data offset at byte 12.
        std::size_t const entry = 6 + 16 * i;
        std::uint32_t const edge = little_endian(file, entry, 1);
        // One byte cannot hold 256, so a stored width of 0 stands for it.
        EXPECT_EQ(edge == 0 ? 256 : edge, sizes[i]) << "image " << i;
        std::uint32_t const size = little_endian(file, entry + 8, 4);
        std::uint32_t const offset = little_endian(file, entry + 12, 4);
        ASSERT_LE(std::size_t { offset } + size, file.size());

        png_image image {};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data() + offset, size)) << "image " << i;
        image.format = PNG_FORMAT_RGBA;
        // PNG_IMAGE_SIZE uses the format set just before, here 4 bytes per pixel.
        std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
        EXPECT_EQ(image.width, sizes[i]);
        EXPECT_EQ(image.height, sizes[i]);
        EXPECT_TRUE(every_alpha_is_opaque(pixels)) << "image " << i;

        if (i == 0) {
            // The 32-pixel image comes first and must equal the built-in icon, so the file and the
            // code cannot drift apart.
            EXPECT_EQ(pixels, kestrova::assets::default_window_icon().rgba);
        }
    }
}

} // namespace
