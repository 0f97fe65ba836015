/*
 * Tests Scopes and PathScope against a real folder tree with symbolic links, and tests the scoped
 * file helpers beside them. A folder grant covers the folder and its direct entries but no
 * subfolder, follows links to canonical paths, and holds the folder by identity as well as by
 * path. Paths holding NUL or bytes that are not UTF-8 are refused. The helpers refuse a link as
 * the last component, bound reads by size, replace a file by putting a new one in its place, and
 * remove a tree only when an EntryCheck accepts every entry it meets.
 */
#include "scopes/scoped_file.h"
#include "scopes/scopes.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Each member of a default Scopes refuses. remote.allows is asked with a window label and an
// address.
TEST(Scopes, EmptyScopesRefuseEverything)
{
    Scopes scopes;
    EXPECT_FALSE(scopes.file_access.is_allowed("/etc/passwd"));
    EXPECT_FALSE(scopes.local_file_scheme.is_allowed("/"));
    EXPECT_FALSE(scopes.http.is_allowed("https://example.com/"));
    EXPECT_FALSE(scopes.programs.is_allowed("sh"));
    EXPECT_FALSE(scopes.remote.allows("main", "https://example.com/"));
}

// A real folder tree: links only mean something on disk.
class PathScopeOnDisk : public ::testing::Test {
protected:
    // SetUp builds allowed/ holding inside.txt, the folder sub, and four links: link-out to
    // outside/secret.txt, folder-out to outside, link-in to inside.txt, and dangling to a missing
    // name in outside. It also builds outside/secret.txt and a link named alias that leads to
    // allowed. That gives allowed six entries.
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

    // Every test of this process uses the same folder name, so TearDown must remove the tree
    // before the next SetUp builds it.
    fs::path m_root = fs::temp_directory_path() / ("kestrova-scope-" + std::to_string(getpid()));
};

TEST_F(PathScopeOnDisk, AFolderAllowsItsOwnEntriesOnly)
{
    PathScope scope;
    // The trailing empty component adds a trailing separator, and the grant still names the
    // folder.
    scope.allow_directory(m_root / "allowed" / "");
    scope.allow_file(m_root / "outside" / "secret.txt");
    EXPECT_TRUE(scope.is_allowed(m_root / "allowed"));
    EXPECT_TRUE(scope.is_allowed(m_root / "allowed" / "a.txt"));
    EXPECT_FALSE(scope.is_allowed(m_root / "allowed" / "sub" / "a.txt"));
    EXPECT_FALSE(scope.is_allowed(m_root / "allowed" / ".." / "outside" / "secret.txt"));
    // "." is folded away, while ".." leading out of the granted folder is refused.
    EXPECT_TRUE(scope.is_allowed(m_root / "outside" / "." / "secret.txt"));
    EXPECT_FALSE(scope.is_allowed(m_root / "outside" / "secret.txt2"));
    EXPECT_FALSE(scope.is_allowed(m_root / "outside"));
    // A relative name is refused even though an allowed file has that last component.
    EXPECT_FALSE(scope.is_allowed("secret.txt"));
    // Nothing is granted for what cannot be opened.
    scope.allow_directory(m_root / "not-there");
    // The grant of a missing folder recorded nothing, so entries under that path stay refused.
    EXPECT_FALSE(scope.is_allowed(m_root / "not-there" / "a.txt"));
}

// A grant holds a folder by its path and its identity together: a folder renamed into a granted
// folder's place is not granted, and a granted folder renamed away leaves its grant where it was.
TEST_F(PathScopeOnDisk, AGrantIsTheFolderItselfWhereItWasHandedOver)
{
    // The grant is taken before both renames, which swap a different folder into its path.
    PathScope scope;
    scope.allow_directory(m_root / "allowed");
    fs::rename(m_root / "allowed", m_root / "moved");
    fs::rename(m_root / "outside", m_root / "allowed");
    EXPECT_FALSE(scope.is_allowed(m_root / "allowed" / "secret.txt"));
    EXPECT_FALSE(scope.open_folder(m_root / "allowed"));
    // The granted folder, now under another name, is not granted there either.
    EXPECT_FALSE(scope.is_allowed(m_root / "moved" / "inside.txt"));
    // The folder itself, an entry of the folder it lies in, may still be named where it was.
    EXPECT_TRUE(scope.entry(m_root / "allowed", LastComponent::AsEntry));
    fs::rename(m_root / "allowed", m_root / "outside");
    fs::rename(m_root / "moved", m_root / "allowed");
    // With the original folder back at its original path, path and identity agree again and the
    // grant holds.
    EXPECT_TRUE(scope.is_allowed(m_root / "allowed" / "inside.txt"));
    EXPECT_TRUE(scope.open_folder(m_root / "allowed"));
}

// A link in the last component: followed by a read, taken as itself by a change.
TEST_F(PathScopeOnDisk, TheLastComponentIsFollowedOrTakenAsTheEntryItIs)
{
    // entry resolves a path inside the scope. Followed resolves a link in the last component and
    // requires that the target be in scope. AsEntry takes the link itself as an entry of the
    // granted folder. Links in earlier components are always resolved, so folder-out/secret.txt
    // leaves the scope. Reaching link-out through alias reports it under allowed, and a trailing
    // slash or "." names the folder itself.
    PathScope scope;
    scope.allow_directory(m_root / "allowed");
    struct Case {
        fs::path path;
        LastComponent last;
        std::optional<fs::path> entry;
    };
    std::vector<Case> const cases {
        { m_root / "allowed" / "link-in", LastComponent::Followed, m_root / "allowed" / "inside.txt" },
        { m_root / "allowed" / "link-in", LastComponent::AsEntry, m_root / "allowed" / "link-in" },
        { m_root / "allowed" / "link-out", LastComponent::Followed, std::nullopt },
        { m_root / "allowed" / "link-out", LastComponent::AsEntry, m_root / "allowed" / "link-out" },
        { m_root / "allowed" / "dangling", LastComponent::Followed, std::nullopt },
        { m_root / "allowed" / "dangling", LastComponent::AsEntry, m_root / "allowed" / "dangling" },
        { m_root / "allowed" / "folder-out" / "", LastComponent::AsEntry, m_root / "allowed" / "folder-out" },
        { m_root / "allowed" / "folder-out" / "secret.txt", LastComponent::AsEntry, std::nullopt },
        { m_root / "alias" / "link-out", LastComponent::AsEntry, m_root / "allowed" / "link-out" },
        { m_root / "allowed" / ".", LastComponent::AsEntry, m_root / "allowed" },
    };
    for (auto const& c : cases) {
        auto const entry = scope.entry(c.path, c.last);
        // Only the path of the returned entry is compared, with an empty optional standing for a
        // refusal.
        EXPECT_EQ(entry ? std::optional(entry->path) : std::nullopt, c.entry)
            << c.path << (c.last == LastComponent::AsEntry ? " as entry" : " followed");
    }
}

// The grant made through alias covers the canonical allowed folder, so a file asked for by either
// name matches. is_allowed follows a link in the last component: link-in stays inside, while
// link-out, folder-out and dangling point into outside and are refused.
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
    // resolve returns the canonical path of the link's target.
    EXPECT_EQ(scope.resolve(m_root / "alias" / "link-in"), fs::canonical(m_root / "allowed" / "inside.txt"));
}

// A file grant made through a link records the target. Neither the link's own folder nor the
// target's folder is granted by it.
TEST_F(PathScopeOnDisk, AllowedFileThroughALinkIsItsTarget)
{
    PathScope scope;
    scope.allow_file(m_root / "allowed" / "link-out");
    EXPECT_TRUE(scope.is_allowed(m_root / "outside" / "secret.txt"));
    EXPECT_FALSE(scope.is_allowed(m_root / "outside"));
    EXPECT_FALSE(scope.is_allowed(m_root / "allowed" / "inside.txt"));
}

// A folder with a UTF-8 name can be granted and used. The list then gives NUL in two places, three
// byte sequences that are not valid UTF-8, and a name one byte shorter than the granted folder's,
// and each must be refused by both is_allowed and entry.
TEST_F(PathScopeOnDisk, RefusesNulAndBytesThatAreNotUtf8)
{
    fs::create_directories(m_root / "caf\xC3\xA9");
    PathScope scope;
    scope.allow_directory(m_root / "allowed");
    scope.allow_directory(m_root / "caf\xC3\xA9");
    EXPECT_TRUE(scope.is_allowed(m_root / "caf\xC3\xA9" / "menu.txt"));
    auto const allowed = (m_root / "allowed").string();
    for (auto const& path : std::vector<std::string> {
             allowed + std::string("/a.txt\0.png", 11),
             allowed + std::string("\0/a.txt", 7),
             allowed + "/\xFF.txt",
             allowed + "/\xC3(.txt",
             allowed + "/\xED\xA0\x80.txt",
             (m_root / "caf\xE9" / "menu.txt").string(),
         }) {
        EXPECT_FALSE(scope.is_allowed(path)) << ::testing::PrintToString(path);
        EXPECT_FALSE(scope.entry(path, LastComponent::AsEntry)) << ::testing::PrintToString(path);
    }
    // What cannot be checked is not allowed either.
    std::ofstream(m_root / "outside" / "\xFF") << "x";
    // The grant names a file whose name is not UTF-8, so nothing usable is recorded.
    scope.allow_file(m_root / "outside" / "\xFF");
    EXPECT_FALSE(scope.is_allowed(m_root / "outside" / "\xFF"));
}

// AT_FDCWD makes read_file_at take the path as given, relative to the working folder or absolute.
std::optional<std::string> read(fs::path const& path, std::size_t max_bytes, std::error_code& error)
{
    return read_file_at(AT_FDCWD, path.c_str(), max_bytes, error);
}

// These refusals concern links alone, not scope. link-in leads inside, yet reading it still fails
// with too_many_symbolic_link_levels. replace_file_at refuses the dangling link without creating
// its target, leaves link-out and secret.txt as they were, and refuses a folder with
// is_a_directory.
TEST_F(PathScopeOnDisk, ReadingAndWritingRefuseALinkInTheLastComponent)
{
    std::error_code error;
    EXPECT_EQ(read(m_root / "allowed" / "inside.txt", 1024, error), "inside");
    EXPECT_FALSE(read(m_root / "allowed" / "link-in", 1024, error));
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
    EXPECT_FALSE(read(m_root / "allowed", 1024, error)) << "a folder is no file";
    EXPECT_FALSE(read(m_root / "allowed" / "missing", 1024, error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);

    EXPECT_TRUE(replace_file_at(AT_FDCWD, (m_root / "allowed" / "new.txt").c_str(), "made", error));
    EXPECT_EQ(read(m_root / "allowed" / "new.txt", 1024, error), "made");
    EXPECT_FALSE(replace_file_at(AT_FDCWD, (m_root / "allowed" / "dangling").c_str(), "planted", error));
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
    EXPECT_FALSE(fs::exists(m_root / "outside" / "not-yet"));
    EXPECT_FALSE(replace_file_at(AT_FDCWD, (m_root / "allowed" / "link-out").c_str(), "overwritten", error));
    EXPECT_EQ(read(m_root / "outside" / "secret.txt", 1024, error), "secret");
    EXPECT_FALSE(replace_file_at(AT_FDCWD, (m_root / "allowed" / "sub").c_str(), "x", error));
    EXPECT_EQ(error, std::errc::is_a_directory);
    EXPECT_TRUE(fs::is_symlink(m_root / "allowed" / "link-out"));
    // Six entries come from SetUp plus new.txt makes seven, so the refused replacements left no
    // file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "allowed"), fs::directory_iterator()), 7)
        << "no new file is left behind";
}

TEST_F(PathScopeOnDisk, ReplacingAFileKeepsItsPermissionBits)
{
    auto const path = m_root / "allowed" / "inside.txt";
    auto const bits = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(path, bits);
    // The hard link is made before the replacement, so it keeps the old file's content.
    fs::create_hard_link(path, m_root / "outside" / "hard-link");
    std::error_code error;
    ASSERT_TRUE(replace_file_at(AT_FDCWD, path.c_str(), "replaced", error)) << error.message();
    EXPECT_EQ(read(path, 1024, error), "replaced");
    // The bits here are owner read and write plus group read. They must survive on the new file
    // that took the name.
    EXPECT_EQ(fs::status(path).permissions(), bits);
    // A new file took the name: another name of the old one keeps the old content.
    EXPECT_EQ(read(m_root / "outside" / "hard-link", 1024, error), "inside");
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
    EXPECT_FALSE(read(sparse, 1024, error));
    EXPECT_EQ(error, std::errc::file_too_large);
    auto const exact = m_root / "outside" / "exact";
    std::ofstream(exact) << std::string(1024, 'a');
    EXPECT_EQ(read(exact, 1024, error), std::string(1024, 'a'));
    // The bound is inclusive: 1024 bytes pass a bound of 1024 and fail a bound of 1023.
    EXPECT_FALSE(read(exact, 1023, error));
    EXPECT_EQ(error, std::errc::file_too_large);
}

TEST_F(PathScopeOnDisk, CopyingStreamsAndRefusesALinkAsDestination)
{
    std::error_code error;
    // open_file_no_follow returns an object whose file member is an open descriptor, and it
    // refuses a link, as the call on link-out shows.
    auto const source = open_file_no_follow(m_root / "allowed" / "inside.txt", error);
    ASSERT_TRUE(source);
    EXPECT_TRUE(copy_file_at(source->file.get(), AT_FDCWD, (m_root / "allowed" / "copy.txt").c_str(), error));
    EXPECT_EQ(read(m_root / "allowed" / "copy.txt", 1024, error), "inside");
    EXPECT_FALSE(open_file_no_follow(m_root / "allowed" / "link-out", error));
    EXPECT_FALSE(
        copy_file_at(source->file.get(), AT_FDCWD, (m_root / "allowed" / "link-out").c_str(), error));
    EXPECT_EQ(read(m_root / "outside" / "secret.txt", 1024, error), "secret");
    // is_same_file follows link-in to inside.txt, so it matches the source. The copy is a
    // different file even though its content is the same.
    EXPECT_TRUE(is_same_file(source->file.get(), AT_FDCWD, (m_root / "allowed" / "link-in").c_str()));
    EXPECT_FALSE(is_same_file(source->file.get(), AT_FDCWD, (m_root / "allowed" / "copy.txt").c_str()));
}

// The scope's own judgement of each entry, as the file service asks it.
EntryCheck scope_check(PathScope const& scope)
{
    // The lambda holds the scope by reference, so the EntryCheck must not outlive it. It ignores
    // the path argument and judges by the folder descriptor and the name.
    return [&scope](int folder, fs::path const&, std::string_view name) {
        return scope.holds_entry(folder, name);
    };
}

// remove_tree_at refuses to start from alias, because its last component is a link.
TEST_F(PathScopeOnDisk, RemovingATreeTakesLinksAsEntriesAndFollowsNone)
{
    fs::create_directories(m_root / "allowed" / "empty");
    PathScope scope;
    scope.allow_directory(m_root / "allowed");
    // Grants do not reach into subfolders, so sub needs its own grant for note.txt to be held.
    scope.allow_directory(m_root / "allowed" / "sub");
    std::ofstream(m_root / "allowed" / "sub" / "note.txt") << "note";
    // Through "alias", a link to the folder, the tree is refused: its last component is a link.
    EXPECT_FALSE(remove_tree_at(AT_FDCWD, (m_root / "alias").c_str(), scope_check(scope)).removed());
    EXPECT_TRUE(fs::exists(m_root / "allowed" / "inside.txt"));

    auto const removal = remove_tree_at(AT_FDCWD, (m_root / "allowed").c_str(), scope_check(scope));
    EXPECT_TRUE(removal.removed()) << removal.error.message();
    // symlink_status checks the entry itself, so a link left at that name would still count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_root / "allowed")));
    // The links went; what they led to stays.
    EXPECT_TRUE(fs::exists(m_root / "outside" / "secret.txt"));
    EXPECT_TRUE(fs::is_directory(m_root / "outside"));
}

// deep.txt lies in sub, which is not granted. removal.refused names the first entry refused, and
// all the other entries, links included, are still present afterwards.
TEST_F(PathScopeOnDisk, RemovingATreeRefusesAnEntryTheScopeDoesNotHoldAndRemovesNothing)
{
    std::ofstream(m_root / "allowed" / "sub" / "deep.txt") << "deep";
    PathScope scope;
    scope.allow_directory(m_root / "allowed");
    auto const removal = remove_tree_at(AT_FDCWD, (m_root / "allowed").c_str(), scope_check(scope));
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
    // Counts the questions about inside.txt so that the rename happens once. A second rename would
    // fail, because outside is already gone.
    int asked_for_inside = 0;
    auto const check = [&](int folder, fs::path const&, std::string_view name) {
        // Once the first pass has listed the folder, a rename on another thread moves a folder into
        // the tree whose contents the scope does not hold where it now stands.
        if (name == "inside.txt" && ++asked_for_inside == 1)
            fs::rename(m_root / "outside", m_root / "allowed" / "moved-in");
        return scope.holds_entry(folder, name);
    };
    // outside's grant holds the folder at its old path, so inside the tree its entries are not
    // held and the walk must refuse them.
    auto const removal = remove_tree_at(AT_FDCWD, (m_root / "allowed").c_str(), check);
    ASSERT_TRUE(removal.refused);
    EXPECT_EQ(*removal.refused, m_root / "allowed" / "moved-in" / "secret.txt");
    std::error_code error;
    // The refused file is still readable, so nothing under the moved-in folder was removed.
    EXPECT_EQ(read(m_root / "allowed" / "moved-in" / "secret.txt", 1024, error), "secret");
}

} // namespace
} // namespace kestrova
