#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// Scheme, host and port of an address, the parts that decide whether two addresses share an origin.
// Scheme and host are lower-cased; an address without "//" after its scheme has no origin.
struct UrlOrigin {
    std::string scheme;
    std::string host;
    std::string port;

    bool operator==(UrlOrigin const&) const = default;
};

std::optional<UrlOrigin> url_origin(std::string_view url);

// True when `url` has the same scheme, host and port as `origin`.
bool is_same_origin(std::string_view url, std::string_view origin);

// True when `url` lies on the application's own origin: the one test of whether a document may be
// handed anything of the shell's (scripts, events, the user's files).
bool is_on_app_origin(std::string_view url);

} // namespace kestrova
