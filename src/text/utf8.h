#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova::text {

// The length of the well-formed sequence that starts at `position` (1 for ASCII), or 0 when the
// bytes there are not UTF-8; then `invalid_length`, when given, receives the length of the maximal
// ill-formed subpart.
std::size_t valid_utf8_sequence_length(
    std::string_view bytes, std::size_t position, std::size_t* invalid_length = nullptr);

// The value of a hexadecimal digit of either letter case, or -1.
int hex_digit_value(char);

// The bytes as UTF-8, each invalid sequence (a maximal ill-formed subpart) replaced by U+FFFD.
std::string repair_utf8(std::string_view bytes);

// True when the bytes are already valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The code points of valid UTF-8 text; nothing when the bytes are not valid UTF-8.
std::optional<std::u32string> utf8_code_points(std::string_view bytes);

} // namespace kestrova::text
