#include "text/url_scheme.h"

#include "text/letters.h"

#include <algorithm>

namespace kestrova::text {

std::optional<std::string_view> url_scheme(std::string_view address)
{
    auto const colon = address.find(':');
    if (colon == 0 || colon == std::string_view::npos || !is_ascii_letter(address[0]))
        return std::nullopt;
    for (char c : address.substr(1, colon - 1)) {
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.')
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
