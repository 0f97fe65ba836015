#pragma once

namespace kestrova::text {

// A letter of any script (general category L) or a decimal digit of any script (Nd).
bool is_letter_or_digit(char32_t code_point);

} // namespace kestrova::text
