#include "text/url_scheme.h"

namespace kestrova::text {

namespace {

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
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

} // namespace kestrova::text
