#include "scopes/scopes.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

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

} // namespace
} // namespace kestrova
