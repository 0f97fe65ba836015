#include "scopes/scopes.h"

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;

PathScope::PathScope(std::vector<fs::path> const& allowed_paths)
{
    for (auto const& path : allowed_paths)
        m_files.insert(path.lexically_normal());
}

void PathScope::allow_file(fs::path const& path)
{
    std::scoped_lock lock(m_mutex);
    m_files.insert(path.lexically_normal());
}

void PathScope::allow_directory(fs::path const& path)
{
    auto normal = path.lexically_normal();
    if (!normal.has_filename())
        normal = normal.parent_path();
    std::scoped_lock lock(m_mutex);
    m_directories.insert(normal);
}

bool PathScope::is_allowed(fs::path const& path) const
{
    if (!path.is_absolute())
        return false;
    auto normal = path.lexically_normal();
    std::scoped_lock lock(m_mutex);
    if (m_files.contains(normal) || m_directories.contains(normal))
        return true;
    return m_directories.contains(normal.parent_path());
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

} // namespace kestrova
