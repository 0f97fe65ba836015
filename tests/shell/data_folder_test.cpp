/*
 * prepare_data_folder appends an application name to a base folder, creates any missing parents
 * and returns the joined path. An existing entry of that name is returned untouched, even a
 * regular file. A parent that cannot hold folders makes it throw filesystem_error, and an absent
 * or empty base gives an empty optional without touching the disk.
 */
#include "shell/data_folder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

struct DataFolderTest : ::testing::Test {
    // The base folder is named after the process id. SetUp clears anything left from an earlier
    // run.
    fs::path base = fs::temp_directory_path() / ("kestrova-data-" + std::to_string(::getpid()));
    void SetUp() override { fs::remove_all(base); }
    void TearDown() override { fs::remove_all(base); }
};

TEST_F(DataFolderTest, CreatesTheFolderWithItsMissingParents)
{
    auto folder = prepare_data_folder(base / "share", "com.kestrova.app");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, base / "share" / "com.kestrova.app");
    EXPECT_TRUE(fs::is_directory(*folder));
}

TEST_F(DataFolderTest, AnExistingFolderIsUsedAsItIs)
{
    fs::create_directories(base / "com.kestrova.app");
    std::ofstream(base / "com.kestrova.app" / "profile") << "kept";
    auto before = fs::last_write_time(base / "com.kestrova.app");
    EXPECT_EQ(prepare_data_folder(base, "com.kestrova.app"), base / "com.kestrova.app");
    // An unchanged write time shows that nothing was created or removed inside the existing
    // folder.
    EXPECT_EQ(fs::last_write_time(base / "com.kestrova.app"), before);
    EXPECT_TRUE(fs::exists(base / "com.kestrova.app" / "profile"));
}

TEST_F(DataFolderTest, AFileOfThatNameCountsAsExisting)
{
    fs::create_directories(base);
    std::ofstream(base / "com.kestrova.app") << "not a folder";
    EXPECT_EQ(prepare_data_folder(base, "com.kestrova.app"), base / "com.kestrova.app");
    EXPECT_TRUE(fs::is_regular_file(base / "com.kestrova.app"));
}

TEST_F(DataFolderTest, AParentThatRefusesCreationFails)
{
    fs::create_directories(base);
    std::ofstream(base / "plain-file") << "x";
    try {
        prepare_data_folder(base / "plain-file" / "share", "com.kestrova.app");
        FAIL() << "no failure";
    } catch (fs::filesystem_error const& error) {
        // The parent is a regular file, so creating "share" under it fails with not_a_directory.
        EXPECT_EQ(error.code(), std::errc::not_a_directory);
    }
}

TEST_F(DataFolderTest, NoBaseFolderGivesNoDataFolder)
{
    EXPECT_FALSE(prepare_data_folder(std::nullopt, "com.kestrova.app"));
    // An empty path is treated like no base at all.
    EXPECT_FALSE(prepare_data_folder(fs::path(), "com.kestrova.app"));
    EXPECT_FALSE(fs::exists(base));
}

} // namespace
} // namespace kestrova
