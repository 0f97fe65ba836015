#include "text/file_uri.h"

#include "text/letters.h"
#include "text/url_scheme.h"

namespace kestrova::text {

bool is_local_file_address(std::string_view address)
{
    auto const scheme = url_scheme(address);
    if (!scheme || ascii_lower(*scheme) != "file")
        return false;
    auto rest = address.substr(scheme->size() + 1);
    // "file:/path" has no host at all.
    if (!rest.starts_with("//"))
        return rest.starts_with('/');
    rest.remove_prefix(2);
    auto const slash = rest.find('/');
    if (slash == std::string_view::npos)
        return false;
    auto const host = rest.substr(0, slash);
    // A user, a port or an escape in the host is no spelling of this machine.
    return host.empty() || ascii_lower(host) == "localhost";
}

} // namespace kestrova::text
