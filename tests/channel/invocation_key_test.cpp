/*
 * Tests z85_encode on fixed byte groups and InvocationKey, which is generated fresh or built from
 * given bytes and holds a 20-character Z85 text. The key accepts an offered text only when it
 * equals that text exactly.
 */
#include "channel/invocation_key.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <string_view>

namespace kestrova {
namespace {

TEST(Z85, EncodesTheReferenceVector)
{
    // ZeroMQ's published example: these eight bytes encode as "HelloWorld".
    std::array<std::uint8_t, 8> bytes { 0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B };
    EXPECT_EQ(z85_encode(bytes), "HelloWorld");
    std::array<std::uint8_t, 4> extremes { 0xFF, 0xFF, 0xFF, 0xFF };
    // Four 0xFF bytes check the top of the 32-bit range for a single five-character group.
    EXPECT_EQ(z85_encode(extremes), "%nSc0");
}

TEST(InvocationKey, IsTwentyZ85CharactersFreshEachRun)
{
    // The 85 characters of the Z85 alphabet; every character of a generated key must be one of
    // them.
    constexpr std::string_view alphabet
        = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    auto first = InvocationKey::generate();
    auto second = InvocationKey::generate();
    EXPECT_EQ(first.text().size(), 20u);
    EXPECT_TRUE(std::ranges::all_of(
        first.text(), [&](char c) { return alphabet.find(c) != std::string_view::npos; }));
    // Two keys from one run must differ, so generate cannot be returning a fixed text.
    EXPECT_NE(first.text(), second.text());
}

TEST(InvocationKey, MatchesOnlyItsExactText)
{
    InvocationKey::Bytes bytes {};
    bytes.fill(0x42);
    auto key = InvocationKey::from_bytes(bytes);
    EXPECT_TRUE(key.matches(key.text()));
    // Matching is exact: an extra space, a 19-character prefix and the empty string are all
    // refused.
    EXPECT_FALSE(key.matches(key.text() + " "));
    EXPECT_FALSE(key.matches(key.text().substr(0, 19)));
    EXPECT_FALSE(key.matches(""));
}

} // namespace
} // namespace kestrova
