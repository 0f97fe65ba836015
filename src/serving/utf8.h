#pragma once

#include <string>
#include <string_view>

namespace kestrova::serving {

// The bytes as UTF-8, each invalid sequence (a maximal ill-formed subpart) replaced by U+FFFD.
std::string repair_utf8(std::string_view bytes);

// True when the bytes are already valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

} // namespace kestrova::serving
