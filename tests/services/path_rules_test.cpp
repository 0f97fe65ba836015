/*
 * Checks the pure path rules and the base folders table by feeding case tables to each function
 * and comparing the results. Normalizing, joining and resolving are covered first, then splitting
 * a path into dirname, basename and extension, then the temporary folder. After that come the base
 * folders built from a FolderEnvironment, and resolve_path, which places a relative path under one
 * of those folders. Functions that can fail return a variant of a string or PathError.
 * resolved_or_error folds both into one string, so a single expected column holds both answers and
 * refusals.
 */
#include "services/path_rules.h"

#include <gtest/gtest.h>
#include <set>

namespace kestrova::services {
namespace {

using Folders = std::map<std::string, std::string, std::less<>>;

// Flattens a result so answers and refusals compare as plain strings: a PathError with message "x"
// becomes "error: x", and a string comes back unchanged.
std::string resolved_or_error(std::variant<std::string, PathError> const& result)
{
    if (auto const* error = std::get_if<PathError>(&result))
        return "error: " + error->message;
    return std::get<std::string>(result);
}

// The rules these cases fix: an empty path becomes ".". A trailing slash survives. A ".." directly
// under the root is dropped ("/.." gives "/"), while one that climbs above a relative start is
// kept ("../a/../.." gives "../.."). Names that merely contain dots, such as "..." or "..name",
// are ordinary names.
TEST(PathRules, NormalizeCollapsesDotsAndSlashesAndKeepsATrailingSlash)
{
    struct Case {
        std::string path;
        std::string normalized;
    };
    // Worked trace for "a/./b/../../../c": "." is skipped and the parts are a, b. The first ".."
    // drops b, the next drops a, and the third has nothing to drop in a relative path, so it
    // stays. Adding c gives "../c".
    Case const cases[] = {
        { "", "." },
        { ".", "." },
        { "./", "./" },
        { "..", ".." },
        { "/", "/" },
        { "//", "/" },
        { "///a", "/a" },
        { "/a//b/./c/..", "/a/b" },
        { "a/", "a/" },
        { "a//b///", "a/b/" },
        { "./a", "a" },
        { "a/..", "." },
        { "a/../", "./" },
        { "../a/../..", "../.." },
        { "a/./b/../../../c", "../c" },
        { "/..", "/" },
        { "/../a/..", "/" },
        { "...", "..." },
        { ".hidden/..name/x.", ".hidden/..name/x." },
        { "ü/ñ/../日本.txt", "ü/日本.txt" },
    };
    // The input path is streamed after the check so that a failure names the case that broke.
    for (auto const& test : cases)
        EXPECT_EQ(normalize_path(test.path), test.normalized) << test.path;
}

// Joining treats a later absolute part as one more piece, so {"a", "/b"} gives "a/b";
// resolve_paths instead restarts at an absolute part. Empty parts add no separator, and the joined
// text is then normalized.
TEST(PathRules, JoinSkipsEmptyPartsAndNormalizes)
{
    struct Case {
        std::vector<std::string> paths;
        std::string joined;
    };
    // Worked case: {"a", "../b"} joins to "a/../b", which normalizes to "b". {"/", ".."} stays "/"
    // because ".." cannot climb above the root.
    Case const cases[] = {
        { {}, "." },
        { { "" }, "." },
        { { "", "" }, "." },
        { { "a", "../b" }, "b" },
        { { "a", "", "b" }, "a/b" },
        { { "a", "." }, "a" },
        { { "/a/", "b/" }, "/a/b/" },
        { { "a", "/b" }, "a/b" },
        { { "/", ".." }, "/" },
        { { "..", "..", "a" }, "../../a" },
        { { "données", "./é.txt" }, "données/é.txt" },
    };
    // PrintToString renders the whole vector of parts, since a vector has no stream operator of
    // its own.
    for (auto const& test : cases)
        EXPECT_EQ(join_paths(test.paths), test.joined) << ::testing::PrintToString(test.paths);
}

// Parts are read from the right until one is absolute, and everything left of it is ignored. When
// no part is absolute, the current directory is put in front. Unlike normalize_path, the result
// loses its trailing slash. Example: {"a", "/b/", "c//d"} stops at "/b/", so "a" is dropped and
// the result is "/b/c/d".
TEST(PathRules, ResolveTakesPartsFromTheRightUntilOneIsAbsolute)
{
    struct Case {
        std::vector<std::string> paths;
        std::string resolved;
    };
    // An absolute current directory. It is only consulted by cases that have no absolute part.
    std::string const current = "/home/ana/work";
    Case const cases[] = {
        { {}, "/home/ana/work" },
        { { "" }, "/home/ana/work" },
        { { "." }, "/home/ana/work" },
        { { "a/b/" }, "/home/ana/work/a/b" },
        { { "/a", "b", "../c" }, "/a/c" },
        { { "/a", "/b", "c" }, "/b/c" },
        { { "a", "/b/", "c//d" }, "/b/c/d" },
        { { "/x/", "", "." }, "/x" },
        { { "..", "..", "..", "..", ".." }, "/" },
        { { "ñ", "..", "ü" }, "/home/ana/work/ü" },
    };
    for (auto const& test : cases) {
        EXPECT_EQ(resolved_or_error(resolve_paths(test.paths, current)), test.resolved)
            << ::testing::PrintToString(test.paths);
    }
}

// The current directory is only needed when no part is absolute. An absent, relative or empty
// current then gives the same error, while {"/a", "b"} resolves whatever the current is.
TEST(PathRules, ResolveNeedsAnAbsoluteCurrentDirectoryOnlyWhenNoPartIsAbsolute)
{
    EXPECT_EQ(resolved_or_error(resolve_paths({ "/a", "b" }, std::nullopt)), "/a/b");
    EXPECT_EQ(resolved_or_error(resolve_paths({ "/a", "b" }, "relative")), "/a/b");
    for (auto const& current : { std::optional<std::string>(), std::optional<std::string>("relative"),
             std::optional<std::string>("") }) {
        EXPECT_EQ(resolved_or_error(resolve_paths({ "a" }, current)),
            "error: the current directory is not available")
            << current.value_or("<none>");
    }
}

// The parent as POSIX's dirname gives it, with a leading "//" kept as a root of its own (the C
// library's choice where POSIX leaves it open).
TEST(PathRules, PartsOfAPath)
{
    // One row holds a path and the four answers the splitting functions give for it.
    struct Case {
        std::string path;
        std::string dirname;
        std::string basename;
        std::string extname;
        bool absolute;
    };
    // Trailing slashes are dropped before the split, so "/a/b/" has dirname "/a". The extension
    // starts at the last dot of the basename, but a dot in the first position does not count. So
    // ".bashrc" has none, "..a" gives ".a", and "..." and "a." both give ".". Exactly two leading
    // slashes form their own root ("//a" has dirname "//"), while three or more collapse to "/".
    Case const cases[] = {
        { "", ".", "", "", false },
        { ".", ".", ".", "", false },
        { "..", ".", "..", "", false },
        { "...", ".", "...", ".", false },
        { "/", "/", "", "", true },
        { "//", "//", "", "", true },
        { "///", "/", "", "", true },
        { "/a", "/", "a", "", true },
        { "//a", "//", "a", "", true },
        { "//a//", "//", "a", "", true },
        { "///a", "/", "a", "", true },
        { "//a//b//", "//a", "b", "", true },
        { "///a//b", "///a", "b", "", true },
        { "a/", ".", "a", "", false },
        { "/a/b/", "/a", "b", "", true },
        { "/a/b.txt", "/a", "b.txt", ".txt", true },
        { "a//b", "a", "b", "", false },
        { "/a//b.c//", "/a", "b.c", ".c", true },
        { "./a.b", ".", "a.b", ".b", false },
        { "a.tar.gz", ".", "a.tar.gz", ".gz", false },
        { "a.", ".", "a.", ".", false },
        { "..a", ".", "..a", ".a", false },
        { ".bashrc", ".", ".bashrc", "", false },
        { "/home/.bashrc/", "/home", ".bashrc", "", true },
        { "dir.d/file", "dir.d", "file", "", false },
        { "chemin/résumé.pdf", "chemin", "résumé.pdf", ".pdf", false },
        { "/照片/猫.jpeg", "/照片", "猫.jpeg", ".jpeg", true },
    };
    // All four functions are checked on the same path, so one row documents how they agree with
    // one another.
    for (auto const& test : cases) {
        EXPECT_EQ(path_dirname(test.path), test.dirname) << test.path;
        EXPECT_EQ(path_basename(test.path), test.basename) << test.path;
        EXPECT_EQ(path_extname(test.path), test.extname) << test.path;
        EXPECT_EQ(path_is_absolute(test.path), test.absolute) << test.path;
    }
}

// TMPDIR is used only when it is absolute, and it is normalized without a trailing slash. An
// absent, empty or relative value falls back to "/tmp".
TEST(PathRules, TempFolderIsAnAbsoluteTmpdirOrTmp)
{
    EXPECT_EQ(temp_folder(std::nullopt), "/tmp");
    EXPECT_EQ(temp_folder(""), "/tmp");
    EXPECT_EQ(temp_folder("scratch"), "/tmp");
    EXPECT_EQ(temp_folder("/var/tmp/"), "/var/tmp");
    EXPECT_EQ(temp_folder("/scratch//ana/./"), "/scratch/ana");
}

// Every field is set. Some values carry trailing or doubled slashes so that the expected folders
// show the normalization. The user folders have non-ASCII names to show that they pass through
// byte for byte.
FolderEnvironment complete_environment()
{
    return FolderEnvironment {
        .home = "/home/ana",
        .xdg_data_home = "/srv/data/",
        .xdg_config_home = "/cfg",
        .xdg_cache_home = "/var/cache//ana",
        .xdg_state_home = "/state",
        .xdg_runtime_dir = "/run/user/1000",
        .tmpdir = "/var/tmp/",
        .desktop_dir = "/home/ana/Bureau",
        .documents_dir = "/home/ana/Documents",
        .download_dir = "/home/ana/Téléchargements",
        .music_dir = "/home/ana/Musique",
        .pictures_dir = "/home/ana/Images",
        .videos_dir = "/home/ana/Vidéos",
        .templates_dir = "/home/ana/Modèles",
        .publicshare_dir = "/home/ana/Public",
    };
}

// The app folders are the XDG folder plus the app identifier. appLocalData equals appData, and
// appLog sits under the state home. executable is always home plus ".local/bin", and font is the
// data home plus "fonts".
TEST(BaseFolders, EveryNameHasItsFolderInACompleteEnvironment)
{
    Folders const expected = {
        { "appCache", "/var/cache/ana/com.kestrova.app" },
        { "appConfig", "/cfg/com.kestrova.app" },
        { "appData", "/srv/data/com.kestrova.app" },
        { "appLocalData", "/srv/data/com.kestrova.app" },
        { "appLog", "/state/com.kestrova.app" },
        { "audio", "/home/ana/Musique" },
        { "cache", "/var/cache/ana" },
        { "config", "/cfg" },
        { "data", "/srv/data" },
        { "desktop", "/home/ana/Bureau" },
        { "document", "/home/ana/Documents" },
        { "download", "/home/ana/Téléchargements" },
        { "executable", "/home/ana/.local/bin" },
        { "font", "/srv/data/fonts" },
        { "home", "/home/ana" },
        { "localData", "/srv/data" },
        { "picture", "/home/ana/Images" },
        { "public", "/home/ana/Public" },
        { "runtime", "/run/user/1000" },
        { "temp", "/var/tmp" },
        { "template", "/home/ana/Modèles" },
        { "video", "/home/ana/Vidéos" },
    };
    // The second argument is the app identifier that every app folder ends in.
    auto const folders = base_folders_from_environment(complete_environment(), "com.kestrova.app");
    EXPECT_EQ(folders.paths, expected);

    // Comparing name sets ties BASE_FOLDER_NAMES to the table: a name added to that list without a
    // folder in a complete environment makes this check fail.
    std::set<std::string_view> names(BASE_FOLDER_NAMES.begin(), BASE_FOLDER_NAMES.end());
    std::set<std::string_view> filled;
    for (auto const& [name, path] : folders.paths)
        filled.insert(name);
    EXPECT_EQ(filled, names);
}

TEST(BaseFolders, RelativeAndEmptyValuesAreIgnoredAndTheXdgHomesFallBackUnderHome)
{
    // Each relative or empty XDG home falls back to its default under home: ".local/share",
    // ".config", ".cache" and ".local/state". "~/.state" counts as relative, because the tilde is
    // not expanded. A relative runtime dir or user folder is dropped with no fallback, a relative
    // TMPDIR gives "/tmp", and the trailing slash of home is removed.
    FolderEnvironment environment {
        .home = "/home/ana/",
        .xdg_data_home = "data",
        .xdg_config_home = "./cfg",
        .xdg_cache_home = "",
        .xdg_state_home = "~/.state",
        .xdg_runtime_dir = "run/user/1000",
        .tmpdir = "tmp",
        .desktop_dir = "Desktop",
        // xdg-user-dirs switches a folder off by pointing it at the home folder.
        .documents_dir = "/home/ana/",
        .download_dir = "/home/ana/Downloads",
    };
    // "document" is absent because its value equals home, and "desktop" and "runtime" are absent
    // because their values are relative.
    Folders const expected = {
        { "appCache", "/home/ana/.cache/com.kestrova.app" },
        { "appConfig", "/home/ana/.config/com.kestrova.app" },
        { "appData", "/home/ana/.local/share/com.kestrova.app" },
        { "appLocalData", "/home/ana/.local/share/com.kestrova.app" },
        { "appLog", "/home/ana/.local/state/com.kestrova.app" },
        { "cache", "/home/ana/.cache" },
        { "config", "/home/ana/.config" },
        { "data", "/home/ana/.local/share" },
        { "download", "/home/ana/Downloads" },
        { "executable", "/home/ana/.local/bin" },
        { "font", "/home/ana/.local/share/fonts" },
        { "home", "/home/ana" },
        { "localData", "/home/ana/.local/share" },
        { "temp", "/tmp" },
    };
    EXPECT_EQ(base_folders_from_environment(environment, "com.kestrova.app").paths, expected);
}

// Without an absolute home there are no defaults under it, so home, executable and the XDG
// fallbacks all vanish. Only absolute values count, and temp still falls back to "/tmp". The loop
// shows that an absent home and a relative home act the same.
TEST(BaseFolders, WithoutAnAbsoluteHomeOnlyAbsoluteXdgValuesCount)
{
    for (auto const& home : { std::optional<std::string>(), std::optional<std::string>("home/ana") }) {
        FolderEnvironment environment {
            .home = home,
            .xdg_config_home = "/cfg",
            .xdg_cache_home = "cache",
            .desktop_dir = "/home/ana/Desktop",
        };
        Folders const expected = {
            { "appConfig", "/cfg/com.kestrova.app" },
            { "config", "/cfg" },
            { "desktop", "/home/ana/Desktop" },
            { "temp", "/tmp" },
        };
        EXPECT_EQ(base_folders_from_environment(environment, "com.kestrova.app").paths, expected)
            << home.value_or("<none>");
    }
}

// The path is joined under the folder and normalized. An empty path, ".", or a path that cancels
// itself gives the folder itself. A trailing slash is kept ("a/../b//c/"), and "..hidden" is a
// plain name, not a parent step.
TEST(ResolvePath, JoinsThePathUnderItsBaseFolder)
{
    struct Case {
        std::string directory;
        std::string path;
        std::string resolved;
    };
    Case const cases[] = {
        { "appData", "", "/srv/data/com.kestrova.app" },
        { "appData", ".", "/srv/data/com.kestrova.app" },
        { "appData", "a/..", "/srv/data/com.kestrova.app" },
        { "appData", "db/state.json", "/srv/data/com.kestrova.app/db/state.json" },
        { "appConfig", "a/../b//c/", "/cfg/com.kestrova.app/b/c/" },
        { "home", "docs/./ü.txt", "/home/ana/docs/ü.txt" },
        { "home", "..hidden", "/home/ana/..hidden" },
        { "temp", "x", "/var/tmp/x" },
    };
    auto const folders = base_folders_from_environment(complete_environment(), "com.kestrova.app");
    for (auto const& test : cases) {
        EXPECT_EQ(resolved_or_error(resolve_path(test.directory, test.path, folders)), test.resolved)
            << test.directory << " " << test.path;
    }
}

// The order of refusals follows from these rows. The name is checked first, case-sensitively
// ("AppData" is unknown). Next comes the folder's availability: "desktop" with an empty path is
// refused for that, not for the path. Then absolute paths, "//x" included, are refused. Last, a
// path whose normalized form climbs above the folder is refused, even into a sibling app folder.
// Each message quotes the path as given.
TEST(ResolvePath, RefusesUnknownAndMissingFoldersAndPathsThatLeaveTheirFolder)
{
    struct Case {
        std::string directory;
        std::string path;
        std::string error;
    };
    Case const cases[] = {
        { "AppData", "x", "unknown base folder: AppData" },
        { "resource", "x", "unknown base folder: resource" },
        { "", "x", "unknown base folder: " },
        { "runtime", "x", "base folder not available: runtime" },
        { "desktop", "", "base folder not available: desktop" },
        { "appData", "/etc/passwd", "path must be relative to its base folder: /etc/passwd" },
        { "appData", "//x", "path must be relative to its base folder: //x" },
        { "appData", "..", "path leaves its base folder: .." },
        { "appData", "../", "path leaves its base folder: ../" },
        { "appData", "../com.kestrova.other/x", "path leaves its base folder: ../com.kestrova.other/x" },
        { "appData", "a/../../x", "path leaves its base folder: a/../../x" },
        { "home", "./a/b/../../..", "path leaves its base folder: ./a/b/../../.." },
    };
    // Only home is set, so the XDG folders fall back under it, and runtime and desktop stay
    // unavailable.
    FolderEnvironment environment { .home = "/home/ana" };
    auto const folders = base_folders_from_environment(environment, "com.kestrova.app");
    for (auto const& test : cases) {
        EXPECT_EQ(resolved_or_error(resolve_path(test.directory, test.path, folders)), "error: " + test.error)
            << test.directory << " " << test.path;
    }
}

} // namespace
} // namespace kestrova::services
