/*
 * PathScope judges paths by grants keyed on a folder's real path together with its device and
 * inode, all taken from an open descriptor. A path is first checked as text (absolute, UTF-8, no
 * NUL, no ".."), then split into a folder and a last component. The folder is opened, and its
 * grant is looked up under the mutex. A grant without a name covers every direct entry of the
 * folder; one with a name covers only that entry. Grants are added by the same route they are
 * judged by, so a grant matches only while the same folder stands at the same real path. The HTTP,
 * program and remote scopes are plain prefix or equality lists.
 */
#include "scopes/scopes.h"

#include "scopes/scoped_file.h"
#include "text/utf8.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

// Links are followed as far as the path exists; the rest is taken lexically. Nothing when the
// system cannot resolve the existing part (a loop of links, a component that is no folder), or when
// what is left is a link that leads nowhere: where it would lead is unknown.
std::optional<fs::path> canonical_form(fs::path const& path)
{
    std::error_code error;
    // With the error-code overload, failure is reported through `error` rather than thrown.
    auto canonical = fs::weakly_canonical(path, error);
    if (error)
        return std::nullopt;
    // weakly_canonical keeps a last component unresolved only when it does not exist. So a link
    // found here is one whose target is missing, as for /a/dead pointing to /missing.
    if (fs::is_symlink(fs::symlink_status(canonical, error)))
        return std::nullopt;
    // A closing "/" leaves an empty filename. "/home/u/" becomes "/home/u", so that filename()
    // gives "u"; the root "/" has no relative path and stays as it is.
    if (!canonical.has_filename() && canonical.has_relative_path())
        canonical = canonical.parent_path();
    return canonical;
}

bool is_checkable(fs::path const& path)
{
    auto const& text = path.native();
    return path.is_absolute() && text.find('\0') == std::string::npos && text::is_valid_utf8(text)
        && !has_parent_component(text);
}

// The canonical form of a path the scope can judge: absolute, UTF-8, without NUL or "..".
std::optional<fs::path> checked_canonical_form(fs::path const& path)
{
    return is_checkable(path) ? canonical_form(path) : std::nullopt;
}

bool is_entry_name(std::string_view name)
{
    // A single component: "a/b", "." or "" could not name one entry of one folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The folder a checkable path's last component lies in, and that component: where the path leads,
// or the path as it stands with only "." components and a closing "/" taken out.
std::optional<std::pair<fs::path, std::string>> split(fs::path const& path, LastComponent last)
{
    if (!is_checkable(path))
        return std::nullopt;
    fs::path target;
    if (last == LastComponent::Followed) {
        auto canonical = canonical_form(path);
        if (!canonical)
            return std::nullopt;
        target = std::move(*canonical);
    } else {
        // lexically_normal drops "." and keeps the closing separator. "/a/./b/" becomes "/a/b/",
        // then "/a/b" below, and splits into "/a" and "b".
        target = path.lexically_normal();
        if (!target.has_filename())
            target = target.parent_path();
    }
    auto name = target.filename().string();
    // The root, or a name such as "..", yields no entry: "/" has an empty filename, which is
    // refused here.
    if (!is_entry_name(name))
        return std::nullopt;
    return std::pair { target.parent_path(), std::move(name) };
}

FileDescriptor open_folder_path(fs::path const& path, int flags)
{
    // O_DIRECTORY makes the open fail for anything but a folder, including a link to one. Callers
    // pass O_PATH for judging, or O_RDONLY to list the folder.
    return FileDescriptor(::open(path.c_str(), flags | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

bool has_parent_component(std::string_view path)
{
    std::size_t start = 0;
    // The test is `<=`, not `<`, so the component after the last separator is examined too. In
    // "a/..", the second pass takes start 2 and end 4 and finds "..". An empty path gives one
    // empty component and false.
    while (start <= path.size()) {
        auto end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

PathScope::PathScope(std::vector<fs::path> const& allowed_files)
{
    for (auto const& path : allowed_files)
        allow_file(path);
}

std::optional<PathScope::Grant> PathScope::folder_grant(int folder)
{
    // The grant is built from what the descriptor stands for now, not from the text that opened
    // it; the name is left for the caller to set.
    auto real_path = real_path_of(folder);
    struct stat facts { };
    if (!real_path || ::fstat(folder, &facts) != 0 || !S_ISDIR(facts.st_mode))
        return std::nullopt;
    return Grant { std::move(*real_path),
        { static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino) }, {} };
}

void PathScope::allow(int folder, std::optional<std::string> name)
{
    auto grant = folder_grant(folder);
    if (!grant)
        return;
    grant->name = std::move(name);
    std::scoped_lock lock(m_mutex);
    // The grants form a set, so allowing the same thing twice leaves one grant.
    m_grants.insert(std::move(*grant));
}

void PathScope::allow_file(fs::path const& path)
{
    // Followed: a link to a file grants the target's name in the target's folder, not the link's
    // own entry.
    auto const parts = split(path, LastComponent::Followed);
    if (!parts)
        return;
    auto const folder = open_folder_path(parts->first, O_PATH);
    if (folder.is_open())
        allow(folder.get(), parts->second);
}

void PathScope::allow_directory(fs::path const& path)
{
    auto const canonical = checked_canonical_form(path);
    if (!canonical)
        return;
    auto const folder = open_folder_path(*canonical, O_PATH);
    if (!folder.is_open())
        return;
    allow(folder.get(), std::nullopt);
    // The folder itself, as an entry of the folder it lies in.
    allow_file(*canonical);
}

bool PathScope::holds(Grant const& folder, std::string_view name) const
{
    std::scoped_lock lock(m_mutex);
    // A grant without a name, which covers the whole folder, is looked up first, then the grant
    // for this exact name.
    return m_grants.contains(Grant { folder.folder, folder.identity, std::nullopt })
        || m_grants.contains(Grant { folder.folder, folder.identity, std::string(name) });
}

void PathScope::after_check(fs::path const& path) const
{
    std::function<void(fs::path const&)> hook;
    {
        std::scoped_lock lock(m_mutex);
        // The hook is copied under the lock and called outside it. std::mutex is not recursive, so
        // a hook that called set_after_check would otherwise deadlock.
        hook = m_after_check;
    }
    if (hook)
        hook(path);
}

void PathScope::set_after_check(std::function<void(fs::path const&)> hook)
{
    std::scoped_lock lock(m_mutex);
    m_after_check = std::move(hook);
}

std::optional<ScopedEntry> PathScope::entry(fs::path const& path, LastComponent last) const
{
    auto parts = split(path, last);
    if (!parts)
        return std::nullopt;
    // The folder judged here is the descriptor that is returned, so later *at calls act in this
    // folder even if its path changes afterwards.
    auto folder = open_folder_path(parts->first, O_PATH);
    if (!folder.is_open())
        return std::nullopt;
    auto const grant = folder_grant(folder.get());
    if (!grant || !holds(*grant, parts->second))
        return std::nullopt;
    ScopedEntry scoped { std::move(folder), std::move(parts->second), {} };
    // The path is built from the folder's real path, not from the caller's text.
    scoped.path = grant->folder / scoped.name;
    after_check(scoped.path);
    return scoped;
}

std::optional<fs::path> PathScope::resolve(fs::path const& path) const
{
    auto scoped = entry(path, LastComponent::Followed);
    if (!scoped)
        return std::nullopt;
    return std::move(scoped->path);
}

std::optional<FileDescriptor> PathScope::open_folder(fs::path const& path) const
{
    auto const canonical = checked_canonical_form(path);
    if (!canonical)
        return std::nullopt;
    auto folder = open_folder_path(*canonical, O_RDONLY);
    if (!folder.is_open())
        return std::nullopt;
    auto const grant = folder_grant(folder.get());
    if (!grant)
        return std::nullopt;
    {
        std::scoped_lock lock(m_mutex);
        // folder_grant leaves the name empty, so only a grant without a name, as allow_directory
        // makes, lets a folder be listed.
        if (!m_grants.contains(*grant))
            return std::nullopt;
    }
    after_check(grant->folder);
    return folder;
}

bool PathScope::holds_entry(int folder, std::string_view name) const
{
    // The name is judged without following it and without splitting it, so it must already be a
    // single UTF-8 component.
    if (!is_entry_name(name) || !text::is_valid_utf8(name))
        return false;
    auto const grant = folder_grant(folder);
    return grant && holds(*grant, name);
}

HttpScope::HttpScope(std::vector<std::string> allowed_prefixes)
    : m_allowed_prefixes(std::move(allowed_prefixes))
{ }

bool HttpScope::is_allowed(std::string_view url) const
{
    // A plain text prefix test on the address as given.
    return std::ranges::any_of(
        m_allowed_prefixes, [&](auto const& prefix) { return url.starts_with(prefix); });
}

ProgramScope::ProgramScope(std::vector<std::string> allowed_programs)
    : m_allowed_programs(std::move(allowed_programs))
{ }

bool ProgramScope::is_allowed(std::string_view program) const
{
    return std::ranges::find(m_allowed_programs, program) != m_allowed_programs.end();
}

RemoteScope::RemoteScope(std::vector<RemoteAccessRule> rules)
    : m_rules(std::move(rules))
{ }

bool RemoteScope::allows(std::string_view window_label, std::string_view url) const
{
    return std::ranges::any_of(m_rules, [&](auto const& rule) {
        return rule.window_label == window_label && url.starts_with(rule.url_prefix);
    });
}

void Scopes::allow_users_choice(fs::path const& path, PathKind kind)
{
    // Both path scopes receive the same grant from the one choice.
    for (auto* scope : { &file_access, &local_file_scheme }) {
        if (kind == PathKind::Folder)
            scope->allow_directory(path);
        else
            scope->allow_file(path);
    }
}

} // namespace kestrova
