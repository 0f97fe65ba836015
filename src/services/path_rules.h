#pragma once

// The rules behind the Path service: POSIX path texts taken apart and put together the way a user of
// a path library expects (Node's path.posix), and the well-known base folders a page may name.
// Nothing here looks at the file system; the texts are UTF-8, and since only the ASCII bytes "/" and
// "." are ever looked at, every cut falls between whole characters.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrova::services {

struct PathError {
    std::string message;
};

bool path_is_absolute(std::string_view path);

// Collapses repeated slashes, "." and "name/.."; keeps a trailing slash, and the ".." that climb
// above the start of a relative path. "" gives ".".
std::string normalize_path(std::string_view path);

// The non-empty parts joined with "/" and normalised; "." when nothing is left.
std::string join_paths(std::vector<std::string> const& paths);

// An absolute, normalised path without a trailing slash: the parts are taken from right to left
// until one is absolute, and the current directory goes in front when none is. The error when it is
// needed and `current_directory` is missing or not absolute.
std::variant<std::string, PathError> resolve_paths(
    std::vector<std::string> const& paths, std::optional<std::string> const& current_directory);

// Trailing slashes do not count as a part: dirname("/a/b/") is "/a", basename("/a/b/") is "b". The
// parent keeps no slash at its end unless it is the root: dirname("/a//b") is "/a".
std::string path_dirname(std::string_view path);
std::string path_basename(std::string_view path);
// From the last "." of the base name; "" when there is none, or when the name starts with its only
// dot (".bashrc") or is "..".
std::string path_extname(std::string_view path);

// TMPDIR when it is absolute, else "/tmp"; normalised, without a trailing slash.
std::string temp_folder(std::optional<std::string> const& tmpdir);

// The names a page may give as "directory" of resolvePath, in lower camel case.
inline constexpr std::array<std::string_view, 22> BASE_FOLDER_NAMES = {
    "appCache",
    "appConfig",
    "appData",
    "appLocalData",
    "appLog",
    "audio",
    "cache",
    "config",
    "data",
    "desktop",
    "document",
    "download",
    "executable",
    "font",
    "home",
    "localData",
    "picture",
    "public",
    "runtime",
    "temp",
    "template",
    "video",
};

// The base folders this session knows, by their name in BASE_FOLDER_NAMES, each an absolute,
// normalised path without a trailing slash. A name that is missing has no folder here (no
// XDG_RUNTIME_DIR, a user folder that is not set up).
struct BaseFolders {
    std::map<std::string, std::string, std::less<>> paths;
};

// What the environment says about the folders, as the platform read it; an unset variable is
// missing. The user folders are those of xdg-user-dirs, already expanded. Every member has its
// default so that a caller names only the ones it has.
struct FolderEnvironment {
    std::optional<std::string> home {};
    std::optional<std::string> xdg_data_home {};
    std::optional<std::string> xdg_config_home {};
    std::optional<std::string> xdg_cache_home {};
    std::optional<std::string> xdg_state_home {};
    std::optional<std::string> xdg_runtime_dir {};
    std::optional<std::string> tmpdir {};
    std::optional<std::string> desktop_dir {};
    std::optional<std::string> documents_dir {};
    std::optional<std::string> download_dir {};
    std::optional<std::string> music_dir {};
    std::optional<std::string> pictures_dir {};
    std::optional<std::string> videos_dir {};
    std::optional<std::string> templates_dir {};
    std::optional<std::string> publicshare_dir {};
};

// Relative values are ignored, as the XDG base directory rules ask, and the XDG homes fall back to
// ~/.local/share, ~/.config, ~/.cache and ~/.local/state. The application's folders are
// `app_identifier` under the data, config, cache and state homes.
BaseFolders base_folders_from_environment(FolderEnvironment const&, std::string_view app_identifier);

// `path` under the base folder named `directory`, joined as join_paths does. Page input: a `path`
// that is absolute or climbs out of the base folder with ".." is refused, as is a name that is not
// in BASE_FOLDER_NAMES or a folder this session does not have.
std::variant<std::string, PathError> resolve_path(
    std::string_view directory, std::string_view path, BaseFolders const&);

} // namespace kestrova::services
