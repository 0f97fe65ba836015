#include "scopes/scopes.h"

#include "text/utf8.h"

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

// Links are followed as far as the path exists; the rest is taken lexically. Nothing when the
// system cannot resolve the existing part (a loop of links, a component that is no folder), or when
// what is left is a link that leads nowhere: where it would lead is unknown.
std::optional<fs::path> canonical_form(fs::path const& path)
{
    std::error_code error;
    auto canonical = fs::weakly_canonical(path, error);
    if (error)
        return std::nullopt;
    if (fs::is_symlink(fs::symlink_status(canonical, error)))
        return std::nullopt;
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

} // namespace

bool has_parent_component(std::string_view path)
{
    std::size_t start = 0;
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

void PathScope::allow_file(fs::path const& path)
{
    auto canonical = checked_canonical_form(path);
    if (!canonical)
        return;
    std::scoped_lock lock(m_mutex);
    m_files.insert(std::move(*canonical));
}

void PathScope::allow_directory(fs::path const& path)
{
    auto canonical = checked_canonical_form(path);
    if (!canonical)
        return;
    std::scoped_lock lock(m_mutex);
    m_directories.insert(std::move(*canonical));
}

std::optional<fs::path> PathScope::resolve(fs::path const& path) const
{
    // Resolved outside the lock: it asks the file system.
    auto canonical = checked_canonical_form(path);
    if (!canonical)
        return std::nullopt;
    std::scoped_lock lock(m_mutex);
    if (m_files.contains(*canonical) || m_directories.contains(*canonical)
        || m_directories.contains(canonical->parent_path()))
        return canonical;
    return std::nullopt;
}

std::optional<fs::path> PathScope::resolve_folder(fs::path const& path) const
{
    auto canonical = checked_canonical_form(path);
    if (!canonical)
        return std::nullopt;
    std::scoped_lock lock(m_mutex);
    if (m_directories.contains(*canonical))
        return canonical;
    return std::nullopt;
}

bool PathScope::holds_entry(fs::path const& folder, std::string_view name) const
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return false;
    auto const entry = folder / name;
    if (!is_checkable(entry))
        return false;
    std::scoped_lock lock(m_mutex);
    return m_directories.contains(folder) || m_files.contains(entry) || m_directories.contains(entry);
}

HttpScope::HttpScope(std::vector<std::string> allowed_prefixes)
    : m_allowed_prefixes(std::move(allowed_prefixes))
{ }

bool HttpScope::is_allowed(std::string_view url) const
{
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
    for (auto* scope : { &file_access, &local_file_scheme }) {
        if (kind == PathKind::Folder)
            scope->allow_directory(path);
        else
            scope->allow_file(path);
    }
}

} // namespace kestrova
