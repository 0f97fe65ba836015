/*
 * Splits a URL into scheme, host and port, and compares two of them by those parts, or one URL
 * against APP_ORIGIN. Anything without "//" after the scheme, with an unclosed IPv6 bracket or
 * with a non-digit port has no origin, and then is_same_origin is false.
 */
#include "channel/origin.h"

#include "config/app_origin.h"
#include "text/letters.h"
#include "text/url_scheme.h"

#include <algorithm>

namespace kestrova {

std::optional<UrlOrigin> url_origin(std::string_view url)
{
    auto scheme = text::url_scheme(url);
    if (!scheme)
        return std::nullopt;
    auto rest = url.substr(scheme->size() + 1);
    if (!rest.starts_with("//"))
        return std::nullopt;
    rest.remove_prefix(2);
    // The authority runs to the first '/', '?' or '#', or to the end of the URL.
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    // Cut at the last '@', so user info that itself holds '@' is dropped whole.
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // The brackets stay part of the host; only ':' may follow the closing bracket.
        host = authority.substr(0, close + 1);
        auto after = authority.substr(close + 1);
        if (after.starts_with(':'))
            port = after.substr(1);
        else if (!after.empty())
            return std::nullopt;
    } else if (auto port_colon = authority.rfind(':'); port_colon != std::string_view::npos) {
        // Example: "example.com:8080" gives host "example.com" and port "8080". A port is kept as
        // written, never filled in with a default.
        host = authority.substr(0, port_colon);
        port = authority.substr(port_colon + 1);
    }
    // An empty port, as in "host:" or no colon at all, passes this test.
    if (!std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    return UrlOrigin { text::ascii_lower(*scheme), text::ascii_lower(host), std::string(port) };
}

bool is_same_origin(std::string_view url, std::string_view origin)
{
    auto left = url_origin(url);
    auto right = url_origin(origin);
    return left && right && *left == *right;
}

bool is_on_app_origin(std::string_view url)
{
    return is_same_origin(url, APP_ORIGIN);
}

} // namespace kestrova
