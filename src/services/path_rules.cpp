#include "services/path_rules.h"

#include <algorithm>

namespace kestrova::services {

namespace {

// The parts of `path` with "." and "name/.." taken out, joined by single slashes. A ".." with
// nothing left to remove stays only where the path may climb, that is when it is relative.
std::string collapse_parts(std::string_view path, bool may_climb)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = std::min(path.find('/', start), path.size());
        auto part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (may_climb)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string collapsed;
    for (auto part : parts) {
        if (!collapsed.empty())
            collapsed += '/';
        collapsed += part;
    }
    return collapsed;
}

std::string_view without_trailing_slashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// An absolute folder from the environment, normalised; nothing when it is unset, empty or relative.
std::optional<std::string> absolute_folder(std::optional<std::string> const& value)
{
    if (!value || !path_is_absolute(*value))
        return std::nullopt;
    return std::string(without_trailing_slashes(normalize_path(*value)));
}

std::string child_folder(std::string const& folder, std::string_view name)
{
    return join_paths({ folder, std::string(name) });
}

bool is_base_folder_name(std::string_view name)
{
    return std::find(BASE_FOLDER_NAMES.begin(), BASE_FOLDER_NAMES.end(), name) != BASE_FOLDER_NAMES.end();
}

} // namespace

bool path_is_absolute(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

std::string normalize_path(std::string_view path)
{
    if (path.empty())
        return ".";
    bool const absolute = path_is_absolute(path);
    bool const trailing_slash = path.back() == '/';
    auto collapsed = collapse_parts(path, !absolute);
    if (collapsed.empty())
        return absolute ? "/" : trailing_slash ? "./" : ".";
    if (trailing_slash)
        collapsed += '/';
    return absolute ? "/" + collapsed : collapsed;
}

std::string join_paths(std::vector<std::string> const& paths)
{
    std::string joined;
    for (auto const& path : paths) {
        if (path.empty())
            continue;
        if (!joined.empty())
            joined += '/';
        joined += path;
    }
    return normalize_path(joined);
}

std::variant<std::string, PathError> resolve_paths(
    std::vector<std::string> const& paths, std::optional<std::string> const& current_directory)
{
    // Only the parts from the last absolute one on count. They are found first and joined once,
    // left to right, so that the work grows with the parts' length and not with its square.
    auto first = paths.end();
    while (first != paths.begin()) {
        --first;
        if (path_is_absolute(*first))
            break;
    }
    bool const has_absolute = first != paths.end() && path_is_absolute(*first);
    std::string resolved;
    if (!has_absolute) {
        if (!current_directory || !path_is_absolute(*current_directory))
            return PathError { "the current directory is not available" };
        resolved = *current_directory;
    }
    for (auto path = first; path != paths.end(); ++path) {
        if (path->empty())
            continue;
        if (!resolved.empty())
            resolved += '/';
        resolved += *path;
    }
    return "/" + collapse_parts(resolved, false);
}

std::string path_dirname(std::string_view path)
{
    if (path.empty())
        return ".";
    if (path.find_first_not_of('/') == std::string_view::npos)
        return path == "//" ? "//" : "/";
    auto trimmed = without_trailing_slashes(path);
    auto slash = trimmed.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    // A leading "//" may name a root of its own, so it stays whole: "//a" has the parent "//". Any
    // other run of slashes before the last part goes, so "/a//b" has the parent "/a".
    auto parent = trimmed.substr(0, slash + 1);
    if (parent == "//")
        return "//";
    return std::string(without_trailing_slashes(parent));
}

std::string path_basename(std::string_view path)
{
    auto trimmed = without_trailing_slashes(path);
    if (trimmed == "/")
        return "";
    auto slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string path_extname(std::string_view path)
{
    auto base = path_basename(path);
    auto dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0 || base == "..")
        return "";
    return base.substr(dot);
}

std::string temp_folder(std::optional<std::string> const& tmpdir)
{
    return absolute_folder(tmpdir).value_or("/tmp");
}

BaseFolders base_folders_from_environment(
    FolderEnvironment const& environment, std::string_view app_identifier)
{
    BaseFolders folders;
    auto add = [&](std::string_view name, std::optional<std::string> const& folder) {
        if (folder)
            folders.paths.emplace(std::string(name), *folder);
    };
    auto const home = absolute_folder(environment.home);
    auto xdg_home = [&](std::optional<std::string> const& value, std::string_view fallback) {
        if (auto folder = absolute_folder(value))
            return folder;
        if (home)
            return std::optional(child_folder(*home, fallback));
        return std::optional<std::string>();
    };
    auto app_folder = [&](std::optional<std::string> const& base) {
        return base ? std::optional(child_folder(*base, app_identifier)) : std::nullopt;
    };
    // xdg-user-dirs marks a user folder as switched off by setting it to the home folder itself.
    auto user_folder = [&](std::optional<std::string> const& value) {
        auto folder = absolute_folder(value);
        return folder == home ? std::nullopt : folder;
    };

    auto const data = xdg_home(environment.xdg_data_home, ".local/share");
    auto const config = xdg_home(environment.xdg_config_home, ".config");
    auto const cache = xdg_home(environment.xdg_cache_home, ".cache");
    auto const state = xdg_home(environment.xdg_state_home, ".local/state");

    add("home", home);
    add("data", data);
    // The XDG rules have one data home, shared by the machine-local and the roaming kinds.
    add("localData", data);
    add("config", config);
    add("cache", cache);
    add("runtime", absolute_folder(environment.xdg_runtime_dir));
    add("temp", temp_folder(environment.tmpdir));
    add("font", data ? std::optional(child_folder(*data, "fonts")) : std::nullopt);
    add("executable", home ? std::optional(child_folder(*home, ".local/bin")) : std::nullopt);
    add("appData", app_folder(data));
    add("appLocalData", app_folder(data));
    add("appConfig", app_folder(config));
    add("appCache", app_folder(cache));
    // Logs are what the state home is for.
    add("appLog", app_folder(state));
    add("desktop", user_folder(environment.desktop_dir));
    add("document", user_folder(environment.documents_dir));
    add("download", user_folder(environment.download_dir));
    add("audio", user_folder(environment.music_dir));
    add("picture", user_folder(environment.pictures_dir));
    add("video", user_folder(environment.videos_dir));
    add("template", user_folder(environment.templates_dir));
    add("public", user_folder(environment.publicshare_dir));
    return folders;
}

std::variant<std::string, PathError> resolve_path(
    std::string_view directory, std::string_view path, BaseFolders const& folders)
{
    if (!is_base_folder_name(directory))
        return PathError { "unknown base folder: " + std::string(directory) };
    auto folder = folders.paths.find(directory);
    if (folder == folders.paths.end())
        return PathError { "base folder not available: " + std::string(directory) };
    if (path_is_absolute(path))
        return PathError { "path must be relative to its base folder: " + std::string(path) };
    auto const relative = normalize_path(path);
    if (relative == ".." || relative.starts_with("../"))
        return PathError { "path leaves its base folder: " + std::string(path) };
    return join_paths({ folder->second, std::string(path) });
}

} // namespace kestrova::services
