#include "scopes/scoped_file.h"
#include "scopes/scopes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

TEST(Scopes, EmptyScopesRefuseEverything)
{
    Scopes scopes;
    EXPECT_FALSE(scopes.file_access.is_allowed("/etc/passwd"));
    EXPECT_FALSE(scopes.local_file_scheme.is_allowed("/"));
    EXPECT_FALSE(scopes.http.is_allowed("https://example.com/"));
    EXPECT_FALSE(scopes.programs.is_allowed("sh"));
    EXPECT_FALSE(scopes.remote.allows("main", "https://example.com/"));
}

TEST(PathScope, AFolderAllowsItsOwnEntriesOnly)
{
    PathScope scope;
    scope.allow_directory("/home/user/drop/");
    scope.allow_file("/tmp/picked.txt");
    EXPECT_TRUE(scope.is_allowed("/home/user/drop"));
    EXPECT_TRUE(scope.is_allowed("/home/user/drop/a.txt"));
    EXPECT_FALSE(scope.is_allowed("/home/user/drop/sub/a.txt"));
    EXPECT_FALSE(scope.is_allowed("/home/user/drop/../secret"));
    EXPECT_TRUE(scope.is_allowed("/tmp/./picked.txt"));
    EXPECT_FALSE(scope.is_allowed("/tmp/picked.txt2"));
    EXPECT_FALSE(scope.is_allowed("picked.txt"));
}

// A real folder tree: links only mean something on disk.
class PathScopeOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_root / "allowed" / "sub");
        fs::create_directories(m_root / "outside");
        std::ofstream(m_root / "allowed" / "inside.txt") << "inside";
        std::ofstream(m_root / "outside" / "secret.txt") << "secret";
        fs::create_symlink(m_root / "outside" / "secret.txt", m_root / "allowed" / "link-out");
        fs::create_symlink(m_root / "outside", m_root / "allowed" / "folder-out");
        fs::create_symlink(m_root / "allowed" / "inside.txt", m_root / "allowed" / "link-in");
        fs::create_symlink(m_root / "outside" / "not-yet", m_root / "allowed" / "dangling");
        fs::create_symlink(m_root / "allowed", m_root / "alias");
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root = fs::temp_directory_path() / ("kestrova-scope-" + std::to_string(getpid()));
};

TEST_F(PathScopeOnDisk, ComparesCanonicalPaths)
{
    PathScope scope;
    // Allowed through a link to the folder, asked through its real name, and the other way round.
    scope.allow_directory(m_root / "alias");
    struct Case {
        fs::path path;
        bool allowed;
    };
    std::vector<Case> const cases {
        { m_root / "allowed" / "inside.txt", true },
        { m_root / "alias" / "inside.txt", true },
        { m_root / "alias" / "." / "inside.txt", true },
        { m_root / "alias" / "new-file.txt", true },
        { m_root / "allowed" / "link-in", true },
        { m_root / "allowed" / "link-out", false },
        { m_root / "allowed" / "folder-out", false },
        { m_root / "allowed" / "folder-out" / "secret.txt", false },
        { m_root / "allowed" / "dangling", false },
        { m_root / "allowed" / "sub" / "x", false },
        { m_root / "outside" / "secret.txt", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(scope.is_allowed(c.path), c.allowed) << c.path;
    EXPECT_EQ(scope.resolve(m_root / "alias" / "link-in"), fs::canonical(m_root / "allowed" / "inside.txt"));
}

TEST_F(PathScopeOnDisk, AllowedFileThroughALinkIsItsTarget)
{
    PathScope scope;
    scope.allow_file(m_root / "allowed" / "link-out");
    EXPECT_TRUE(scope.is_allowed(m_root / "outside" / "secret.txt"));
    EXPECT_FALSE(scope.is_allowed(m_root / "outside"));
    EXPECT_FALSE(scope.is_allowed(m_root / "allowed" / "inside.txt"));
}

TEST(PathScope, RefusesNulAndBytesThatAreNotUtf8)
{
    PathScope scope;
    scope.allow_directory("/home/user/drop");
    scope.allow_directory("/home/user/caf\xC3\xA9");
    EXPECT_TRUE(scope.is_allowed("/home/user/caf\xC3\xA9/menu.txt"));
    for (auto const& path : std::vector<std::string> {
             std::string("/home/user/drop/a.txt\0.png", 26),
             std::string("/home/user/drop\0/a.txt", 22),
             "/home/user/drop/\xFF.txt",
             "/home/user/drop/\xC3(.txt",
             "/home/user/drop/\xED\xA0\x80.txt",
             "/home/user/caf\xE9/menu.txt",
         }) {
        EXPECT_FALSE(scope.is_allowed(path)) << testing::PrintToString(path);
    }
    // What cannot be checked is not allowed either.
    scope.allow_file("/home/user/\xFF");
    EXPECT_FALSE(scope.is_allowed("/home/user/\xFF"));
}

TEST_F(PathScopeOnDisk, ReadingAndWritingRefuseALinkInTheLastComponent)
{
    std::error_code error;
    EXPECT_EQ(read_file_no_follow(m_root / "allowed" / "inside.txt", 1024, error), "inside");
    EXPECT_FALSE(read_file_no_follow(m_root / "allowed" / "link-in", 1024, error));
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
    EXPECT_FALSE(read_file_no_follow(m_root / "allowed", 1024, error)) << "a folder is no file";
    EXPECT_FALSE(read_file_no_follow(m_root / "allowed" / "missing", 1024, error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);

    EXPECT_TRUE(write_file_no_follow(m_root / "allowed" / "new.txt", "made", error));
    EXPECT_EQ(read_file_no_follow(m_root / "allowed" / "new.txt", 1024, error), "made");
    EXPECT_FALSE(write_file_no_follow(m_root / "allowed" / "dangling", "planted", error));
    EXPECT_FALSE(fs::exists(m_root / "outside" / "not-yet"));
    EXPECT_FALSE(write_file_no_follow(m_root / "allowed" / "link-out", "overwritten", error));
    EXPECT_EQ(read_file_no_follow(m_root / "outside" / "secret.txt", 1024, error), "secret");
}

TEST_F(PathScopeOnDisk, ReadingStopsAtItsBoundWhateverTheStatedSize)
{
    auto const sparse = m_root / "outside" / "sparse";
    {
        std::ofstream(sparse) << "x";
    }
    // A terabyte that takes no room: only its stated size is large.
    fs::resize_file(sparse, std::uintmax_t { 1 } << 40);
    std::error_code error;
    EXPECT_FALSE(read_file_no_follow(sparse, 1024, error));
    EXPECT_EQ(error, std::errc::file_too_large);
    auto const exact = m_root / "outside" / "exact";
    std::ofstream(exact) << std::string(1024, 'a');
    EXPECT_EQ(read_file_no_follow(exact, 1024, error), std::string(1024, 'a'));
    EXPECT_FALSE(read_file_no_follow(exact, 1023, error));
    EXPECT_EQ(error, std::errc::file_too_large);
}

TEST_F(PathScopeOnDisk, CopyingStreamsAndRefusesALinkAsSource)
{
    std::error_code error;
    EXPECT_TRUE(
        copy_file_no_follow(m_root / "allowed" / "inside.txt", m_root / "allowed" / "copy.txt", error));
    EXPECT_EQ(read_file_no_follow(m_root / "allowed" / "copy.txt", 1024, error), "inside");
    EXPECT_FALSE(
        copy_file_no_follow(m_root / "allowed" / "link-out", m_root / "allowed" / "copy.txt", error));
    EXPECT_FALSE(
        copy_file_no_follow(m_root / "allowed" / "inside.txt", m_root / "allowed" / "link-out", error));
    EXPECT_EQ(read_file_no_follow(m_root / "outside" / "secret.txt", 1024, error), "secret");
}

// The scope's own judgement of each entry, as the file service asks it.
EntryCheck scope_check(PathScope const& scope)
{
    return
        [&scope](fs::path const& folder, std::string_view name) { return scope.holds_entry(folder, name); };
}

TEST_F(PathScopeOnDisk, RemovingATreeTakesLinksAsEntriesAndFollowsNone)
{
    fs::create_directories(m_root / "allowed" / "empty");
    PathScope scope;
    scope.allow_directory(m_root / "allowed");
    scope.allow_directory(m_root / "allowed" / "sub");
    std::ofstream(m_root / "allowed" / "sub" / "note.txt") << "note";
    // Through "alias", a link to the folder, the tree is refused: its last component is a link.
    EXPECT_FALSE(remove_tree_no_follow(m_root / "alias", scope_check(scope)).removed());
    EXPECT_TRUE(fs::exists(m_root / "allowed" / "inside.txt"));

    auto const removal = remove_tree_no_follow(m_root / "allowed", scope_check(scope));
    EXPECT_TRUE(removal.removed()) << removal.error.message();
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_root / "allowed")));
    // The links went; what they led to stays.
    EXPECT_TRUE(fs::exists(m_root / "outside" / "secret.txt"));
    EXPECT_TRUE(fs::is_directory(m_root / "outside"));
}

TEST_F(PathScopeOnDisk, RemovingATreeRefusesAnEntryTheScopeDoesNotHoldAndRemovesNothing)
{
    std::ofstream(m_root / "allowed" / "sub" / "deep.txt") << "deep";
    PathScope scope;
    scope.allow_directory(m_root / "allowed");
    auto const removal = remove_tree_no_follow(m_root / "allowed", scope_check(scope));
    ASSERT_TRUE(removal.refused);
    EXPECT_EQ(*removal.refused, m_root / "allowed" / "sub" / "deep.txt");
    for (auto const* name : { "inside.txt", "link-out", "folder-out", "sub/deep.txt" })
        EXPECT_TRUE(fs::exists(fs::symlink_status(m_root / "allowed" / name))) << name;
}

TEST_F(PathScopeOnDisk, RemovingATreeChecksAFolderMovedInAfterTheFirstCheck)
{
    PathScope scope;
    scope.allow_directory(m_root / "allowed");
    scope.allow_directory(m_root / "outside");
    int asked_for_inside = 0;
    auto const check = [&](fs::path const& folder, std::string_view name) {
        // Once the first pass has listed the folder, a rename on another thread moves a folder into
        // the tree whose contents the scope does not hold where it now stands.
        if (name == "inside.txt" && ++asked_for_inside == 1)
            fs::rename(m_root / "outside", m_root / "allowed" / "moved-in");
        return scope.holds_entry(folder, name);
    };
    auto const removal = remove_tree_no_follow(m_root / "allowed", check);
    ASSERT_TRUE(removal.refused);
    EXPECT_EQ(*removal.refused, m_root / "allowed" / "moved-in" / "secret.txt");
    std::error_code error;
    EXPECT_EQ(read_file_no_follow(m_root / "allowed" / "moved-in" / "secret.txt", 1024, error), "secret");
}

} // namespace
} // namespace kestrova
