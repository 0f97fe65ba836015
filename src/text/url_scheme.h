#pragma once

#include <optional>
#include <string_view>

namespace kestrova::text {

// The scheme an address begins with: a letter, then letters, digits, "+", "-" or ".", up to its
// first colon. Nothing for a text that does not begin so.
std::optional<std::string_view> url_scheme(std::string_view address);

} // namespace kestrova::text
