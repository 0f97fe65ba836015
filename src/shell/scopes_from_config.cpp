/*
 * Turns the configuration's allow lists, remote domains and allowed programs into one Scopes
 * object.
 */
#include "shell/scopes_from_config.h"

namespace kestrova {

std::unique_ptr<Scopes> scopes_from_config(AppContext const& context)
{
    auto const& allow_list = context.config->allow_list;
    std::vector<RemoteAccessRule> remote;
    for (auto const& domain : context.config->security.remote_domain_access)
        remote.push_back({ .window_label = {}, .url_prefix = domain });
    auto paths = [](std::vector<std::string> const& texts) {
        // Each text becomes a path as written, with no resolution.
        return std::vector<std::filesystem::path>(texts.begin(), texts.end());
    };
    std::vector<std::string> programs;
    // Only the program names are kept; the entries' values are not used here.
    for (auto const& [name, _] : context.program_execution.allowed_programs)
        programs.push_back(name);
    // new with designated initialisers builds the Scopes in place, which std::make_unique cannot
    // do with designated initialisers.
    return std::unique_ptr<Scopes>(new Scopes {
        .remote = RemoteScope(std::move(remote)),
        .file_access = PathScope(paths(allow_list.file_access_paths)),
        .local_file_scheme = PathScope(paths(allow_list.local_file_scheme_paths)),
        .http = HttpScope(allow_list.http_addresses),
        .programs = ProgramScope(std::move(programs)),
    });
}

} // namespace kestrova
