#pragma once

// The access scopes of the built-in services and the local-file scheme. Each starts from the
// configuration's lists (all empty in this program) and is shared between the event-loop thread and
// the worker threads, so changes are guarded.

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Paths the file service and the local-file scheme may touch. Grows when the user drops or picks
// files; never shrinks. Paths are compared in canonical form, so a link inside an allowed folder
// that leads out of it is outside the scope.
class PathScope {
public:
    // Each configured path is allowed as it stands, as allow_file does: a folder named there is not
    // opened to its entries.
    explicit PathScope(std::vector<std::filesystem::path> const& allowed_files = {});

    void allow_file(std::filesystem::path const& path);
    // Allows the folder itself and its direct entries, not its subfolders' contents.
    void allow_directory(std::filesystem::path const& path);

    // The canonical form of `path` when it lies inside the scope, for the caller to use in its place
    // so that it touches exactly what was checked. Refused: a relative path, a ".." component, a NUL
    // byte, a path that is not UTF-8.
    std::optional<std::filesystem::path> resolve(std::filesystem::path const& path) const;
    bool is_allowed(std::filesystem::path const& path) const { return resolve(path).has_value(); }

    // The canonical form of `path` when the scope holds the folder's contents: a folder that was
    // allowed itself, not a subfolder that is only one of its entries.
    std::optional<std::filesystem::path> resolve_folder(std::filesystem::path const& path) const;

    // Whether the entry `name` of the folder whose real, canonical path is `folder` lies in the
    // scope, taken as it stands: a link entry is judged as the entry it is, not by where it leads.
    // For walks that hold the folder open and so never look a path up again.
    bool holds_entry(std::filesystem::path const& folder, std::string_view name) const;

private:
    mutable std::mutex m_mutex;
    std::set<std::filesystem::path> m_files;
    std::set<std::filesystem::path> m_directories;
};

// True for a path component "..", split at "/" and "\" alike.
bool has_parent_component(std::string_view path);

// Addresses the HTTP service may reach: each entry is a prefix of an allowed address.
class HttpScope {
public:
    explicit HttpScope(std::vector<std::string> allowed_prefixes = {});
    bool is_allowed(std::string_view url) const;

private:
    std::vector<std::string> m_allowed_prefixes;
};

// Programs the shell service may run, by their configured names.
class ProgramScope {
public:
    explicit ProgramScope(std::vector<std::string> allowed_programs = {});
    bool is_allowed(std::string_view program) const;

private:
    std::vector<std::string> m_allowed_programs;
};

// Remote pages that may use the command channel, per window label and address prefix.
struct RemoteAccessRule {
    std::string window_label;
    std::string url_prefix;
};

class RemoteScope {
public:
    explicit RemoteScope(std::vector<RemoteAccessRule> rules = {});
    bool allows(std::string_view window_label, std::string_view url) const;

private:
    std::vector<RemoteAccessRule> m_rules;
};

enum class PathKind {
    File,
    Folder,
};

struct Scopes {
    RemoteScope remote;
    PathScope file_access;
    PathScope local_file_scheme;
    HttpScope http;
    ProgramScope programs;

    // What the user dropped or picked is theirs to use for the rest of the run, by the file service
    // and the local-file scheme alike: a file itself, a folder with its direct entries.
    void allow_users_choice(std::filesystem::path const& path, PathKind kind);
};

} // namespace kestrova
