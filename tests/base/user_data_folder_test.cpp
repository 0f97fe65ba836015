/*
 * Tests how the user data folder is chosen from an XDG_DATA_HOME value and a home directory. An
 * absolute value is used as given, trailing slash included. Any other value, whether unset, empty
 * or relative, falls back to .local/share under the home, or to no folder when there is no home.
 */
#include "base/user_data_folder.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

TEST(UserDataFolder, OnlyAnAbsoluteXdgDataHomeIsUsed)
{
    struct Case {
        std::optional<std::string_view> xdg_data_home;
        std::optional<fs::path> expected;
    };
    Case const cases[] = {
        { "/srv/data", fs::path("/srv/data") },
        { "/srv/data/", fs::path("/srv/data/") },
        { std::nullopt, fs::path("/home/ada/.local/share") },
        { "", fs::path("/home/ada/.local/share") },
        // Relative values are ignored, whatever they look like.
        { "data", fs::path("/home/ada/.local/share") },
        { "./data", fs::path("/home/ada/.local/share") },
        { "../share", fs::path("/home/ada/.local/share") },
        { "~/share", fs::path("/home/ada/.local/share") },
    };
    // Every fallback case expects .local/share joined to the home passed here.
    for (auto const& test : cases) {
        EXPECT_EQ(user_data_folder_from(test.xdg_data_home, "/home/ada"), test.expected)
            << test.xdg_data_home.value_or("(unset)");
    }
}

TEST(UserDataFolder, WithoutAHomeOnlyAnAbsoluteValueGivesOne)
{
    EXPECT_EQ(user_data_folder_from("/srv/data", fs::path()), fs::path("/srv/data"));
    // An empty path means no home, and a relative value then gives no folder at all.
    EXPECT_EQ(user_data_folder_from("data", fs::path()), std::nullopt);
    EXPECT_EQ(user_data_folder_from(std::nullopt, fs::path()), std::nullopt);
}

} // namespace
} // namespace kestrova
