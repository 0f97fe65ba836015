#pragma once

#include <string>
#include <string_view>

namespace kestrova::text {

// A letter of any script (general category L) or a decimal digit of any script (Nd).
bool is_letter_or_digit(char32_t code_point);

// The characters that window labels and event names may hold beside letters and digits.
bool is_name_punctuation(char32_t code_point);

// The C library's own tests follow the locale; these never do.
bool is_ascii_letter(char c);
bool is_ascii_digit(char c);
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

} // namespace kestrova::text
