#include "base/random.h"

#include <array>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace kestrova {
namespace {

TEST(RandomUuid, IsVersionFourInTheHyphenatedLowerCaseForm)
{
    std::regex const form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        auto uuid = random_uuid();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(FillRandom, FillsEveryByte)
{
    // 4096 bytes that all stay zero would mean the buffer was not written past some point.
    std::array<std::uint8_t, 4096> bytes {};
    fill_random(bytes);
    std::size_t last_nonzero = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != 0)
            last_nonzero = i;
    EXPECT_GT(last_nonzero, bytes.size() - 64);
}

} // namespace
} // namespace kestrova
