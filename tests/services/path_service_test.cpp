/*
 * Tests the Path and Os modules end to end through the service fixture. Each message is sent as
 * the page sends it, and the answer comes back as a reply or a rejection. Argument errors name the
 * key, with an index for array elements such as `paths[1]`, along with the command. An unknown
 * command names its module. Path's resolvePath takes its base folders from the process environment
 * and the fake platform's special folders, and Os answers from uname and the environment.
 */
#include "service_fixture.h"
#include "services/os_facts.h"

#include <cstdlib>
#include <filesystem>
#include <sys/utsname.h>

namespace kestrova::testing {
namespace {

using PathService = ServiceTest;
using OsService = ServiceTest;

// One message to send and the answer it must produce.
struct Case {
    Json message;
    Answer expected;
};

// The rows show the service keeping each rule's edge cases: join keeps the last part's trailing
// slash ("b/c/"), and resolve ignores "/x" and "y" because "/a" comes later.
TEST_F(PathService, AnswersThePathRulesAndNamesBadArguments)
{
    std::vector<Case> const cases {
        { { { "cmd", "normalize" }, { "path", "/a//b/./c/../d/" } }, reply("/a/b/d/") },
        { { { "cmd", "normalize" }, { "path", "" } }, reply(".") },
        { { { "cmd", "join" }, { "paths", { "a", "", "../b", "c/" } } }, reply("b/c/") },
        { { { "cmd", "join" }, { "paths", Json::array() } }, reply(".") },
        { { { "cmd", "resolve" }, { "paths", { "/x", "y", "/a", "b/../c" } } }, reply("/a/c") },
        { { { "cmd", "dirname" }, { "path", "/a/b/" } }, reply("/a") },
        { { { "cmd", "basename" }, { "path", "/a/b.tar.gz" } }, reply("b.tar.gz") },
        { { { "cmd", "extname" }, { "path", "/a/b.tar.gz" } }, reply(".gz") },
        { { { "cmd", "extname" }, { "path", ".bashrc" } }, reply("") },
        { { { "cmd", "isAbsolute" }, { "path", "/etc" } }, reply(true) },
        { { { "cmd", "isAbsolute" }, { "path", "etc" } }, reply(false) },
        { { { "cmd", "normalize" } },
            rejection(
                "invalid args `path` for command `normalize`: command normalize missing required key path") },
        { { { "cmd", "basename" }, { "path", 3 } },
            rejection(
                "invalid args `path` for command `basename`: invalid type: integer `3`, expected a string") },
        { { { "cmd", "join" }, { "paths", "a/b" } },
            rejection("invalid args `paths` for command `join`: invalid type: string \"a/b\", expected a "
                      "sequence") },
        { { { "cmd", "resolve" }, { "paths", { "a", 1 } } },
            rejection("invalid args `paths[1]` for command `resolve`: invalid type: integer `1`, expected a "
                      "string") },
        { { { "cmd", "resolvePath" }, { "path", "x" } },
            rejection("invalid args `directory` for command `resolvePath`: command resolvePath missing "
                      "required key directory") },
        { { { "cmd", "relative" }, { "path", "x" } },
            rejection("unknown command `relative` of the `Path` module") },
    };
    // The message is dumped on failure to identify the row.
    for (auto const& c : cases)
        EXPECT_EQ(ask("Path", c.message), c.expected) << c.message.dump();
}

// With no absolute part, the process's real working directory is the base. The expected value
// avoids "//a/b" when that directory is the root.
TEST_F(PathService, ResolvesRelativePartsAgainstTheCurrentDirectory)
{
    auto const here = std::filesystem::current_path().string();
    EXPECT_EQ(ask("Path", { { "cmd", "resolve" }, { "paths", { "a", "b/" } } }),
        reply(here == "/" ? "/a/b" : here + "/a/b"));
}

// HOME, XDG_DATA_HOME and XDG_CONFIG_HOME are set before the first call, and XDG_RUNTIME_DIR is
// removed. XDG_CONFIG_HOME is relative on purpose, to exercise its fallback.
TEST_F(PathService, ResolvesUnderTheBaseFoldersOfThisSession)
{
    ::setenv("HOME", "/home/ana", 1);
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    // The document folder comes from the fake platform's special folders rather than the
    // environment. With no download entry given, that folder is refused below.
    m_platform.special_folders = { { "documents", "/home/ana/Papers" } };
    // Wraps one resolvePath call, so each check reads as a folder name and a path.
    auto resolve = [this](std::string directory, std::string path) {
        return ask("Path", { { "cmd", "resolvePath" }, { "directory", directory }, { "path", path } });
    };
    EXPECT_EQ(resolve("appData", "db/x.sqlite"), reply("/srv/data/com.kestrova.app/db/x.sqlite"));
    // A relative XDG value is ignored for the home's default.
    EXPECT_EQ(resolve("appConfig", ""), reply("/home/ana/.config/com.kestrova.app"));
    // "a/../b" normalizes to "b" under the platform's documents folder.
    EXPECT_EQ(resolve("document", "a/../b"), reply("/home/ana/Papers/b"));
    EXPECT_EQ(resolve("download", "x"), rejection("base folder not available: download"));
    EXPECT_EQ(resolve("runtime", "x"), rejection("base folder not available: runtime"));
    EXPECT_EQ(
        resolve("appData", "../../etc/passwd"), rejection("path leaves its base folder: ../../etc/passwd"));
    EXPECT_EQ(resolve("home", "/etc"), rejection("path must be relative to its base folder: /etc"));
    EXPECT_EQ(resolve("Home", "x"), rejection("unknown base folder: Home"));
}

// uname gives the expected release and machine, with arch_name mapping the machine name. The
// trailing slashes of TMPDIR are dropped. The LC_ALL value with its "@latin" modifier comes back
// as the tag "sr-Latn-RS".
TEST_F(OsService, AnswersTheMachineFacts)
{
    utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    ::setenv("TMPDIR", "/var/tmp//", 1);
    ::setenv("LC_ALL", "sr_RS.UTF-8@latin", 1);
    EXPECT_EQ(ask("Os", { { "cmd", "platform" } }), reply("linux"));
    EXPECT_EQ(ask("Os", { { "cmd", "osType" } }), reply("Linux"));
    EXPECT_EQ(ask("Os", { { "cmd", "version" } }), reply(names.release));
    EXPECT_EQ(ask("Os", { { "cmd", "arch" } }), reply(services::arch_name(names.machine)));
    EXPECT_EQ(ask("Os", { { "cmd", "tempdir" } }), reply("/var/tmp"));
    EXPECT_EQ(ask("Os", { { "cmd", "locale" } }), reply("sr-Latn-RS"));
    ::setenv("LC_ALL", "C", 1);
    // The "C" locale has no language, so the answer is null.
    EXPECT_EQ(ask("Os", { { "cmd", "locale" } }), reply(nullptr));
    EXPECT_EQ(
        ask("Os", { { "cmd", "hostname" } }), rejection("unknown command `hostname` of the `Os` module"));
}

} // namespace
} // namespace kestrova::testing
