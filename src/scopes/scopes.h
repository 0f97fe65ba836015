#pragma once

// The access scopes of the built-in services and the local-file scheme. Each starts from the
// configuration's lists (all empty in this program) and is shared between the event-loop thread and
// the worker threads, so changes are guarded.

#include "base/file_descriptor.h"

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// A path's last component, as an entry of its folder: the folder is held open, so what is done with
// the entry happens in the folder that was judged, wherever it stands by then.
struct ScopedEntry {
    // Open with O_PATH: good for the *at calls, not for reading the folder itself.
    FileDescriptor folder;
    std::string name;
    // The folder's real path and the name, for texts.
    std::filesystem::path path;
};

// How the last component of a path is taken: followed where it leads, as reads do, or as the entry it
// is, as every change of the file system does, so that a link is removed or renamed itself.
enum class LastComponent { Followed, AsEntry };

// Paths the file service and the local-file scheme may touch. Grows when the user drops or picks
// files; never shrinks. A grant names a folder by its canonical path and its identity (device and
// inode) together, and every judgement opens the folder and compares both: a folder renamed into a
// granted folder's place is not the granted one, and one renamed elsewhere leaves its grant behind.
// So no sequence of renames reaches further than what was handed over and the direct entries of
// handed-over folders.
class PathScope {
public:
    // Each configured path is allowed as it stands, as allow_file does: a folder named there is not
    // opened to its entries.
    explicit PathScope(std::vector<std::filesystem::path> const& allowed_files = {});

    // Both take the path where it leads; they grant nothing for a path that cannot be opened.
    void allow_file(std::filesystem::path const& path);
    // Allows the folder itself and its direct entries, not its subfolders' contents.
    void allow_directory(std::filesystem::path const& path);

    // The path's last component in its open folder when the scope holds it. Refused: a relative
    // path, a ".." component, a NUL byte, a path that is not UTF-8, a followed link that leads
    // nowhere, a path whose folder cannot be opened.
    std::optional<ScopedEntry> entry(std::filesystem::path const& path, LastComponent last) const;

    // The canonical form of `path` when it lies inside the scope, links followed, for the caller to
    // use in its place.
    std::optional<std::filesystem::path> resolve(std::filesystem::path const& path) const;
    bool is_allowed(std::filesystem::path const& path) const { return resolve(path).has_value(); }

    // The folder at `path`, open for listing, when the scope holds its contents: a folder that was
    // handed over itself, not a subfolder that is only one of its entries.
    std::optional<FileDescriptor> open_folder(std::filesystem::path const& path) const;

    // Whether the entry `name` of the open folder lies in the scope, taken as it stands: a link entry
    // is judged as the entry it is, not by where it leads.
    bool holds_entry(int folder, std::string_view name) const;

    // Called with each path the scope has allowed, after the judgement and before the caller uses it:
    // for tests that change the file system in between.
    void set_after_check(std::function<void(std::filesystem::path const&)> hook);

private:
    struct Identity {
        std::uint64_t device;
        std::uint64_t inode;
        auto operator<=>(Identity const&) const = default;
    };
    // All direct entries of a folder, or only the one named.
    struct Grant {
        std::filesystem::path folder;
        Identity identity;
        std::optional<std::string> name;
        auto operator<=>(Grant const&) const = default;
    };
    static std::optional<Grant> folder_grant(int folder);
    void allow(int folder, std::optional<std::string> name);
    bool holds(Grant const& folder, std::string_view name) const;
    void after_check(std::filesystem::path const& path) const;

    mutable std::mutex m_mutex;
    std::set<Grant> m_grants;
    std::function<void(std::filesystem::path const&)> m_after_check;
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
