#pragma once

#include <optional>
#include <string_view>

namespace kestrova::text {

// The scheme an address begins with: a letter, then letters, digits, "+", "-" or ".", up to its
// first colon. Nothing for a text that does not begin so.
std::optional<std::string_view> url_scheme(std::string_view address);

// Whether `address` begins with `prefix`, a scheme with what follows it ("data:", "https://",
// "kestrova://localhost"): the scheme in any letter case, as schemes are, the rest as written.
bool has_scheme_prefix(std::string_view address, std::string_view prefix);

} // namespace kestrova::text
