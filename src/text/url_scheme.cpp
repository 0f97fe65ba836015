#include "text/url_scheme.h"

#include <algorithm>

namespace kestrova::text {

namespace {

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<std::string_view> url_scheme(std::string_view address)
{
    auto const colon = address.find(':');
    if (colon == 0 || colon == std::string_view::npos || !is_letter(address[0]))
        return std::nullopt;
    for (char c : address.substr(1, colon - 1)) {
        if (!is_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    return address.substr(0, colon);
}

bool has_scheme_prefix(std::string_view address, std::string_view prefix)
{
    if (address.size() < prefix.size())
        return false;
    auto const scheme_length = std::min(prefix.find(':'), prefix.size());
    for (std::size_t i = 0; i < scheme_length; ++i) {
        if (ascii_lower(address[i]) != ascii_lower(prefix[i]))
            return false;
    }
    return address.substr(scheme_length, prefix.size() - scheme_length) == prefix.substr(scheme_length);
}

} // namespace kestrova::text
