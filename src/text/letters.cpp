#include "text/letters.h"

#include <unicode/uchar.h>

namespace kestrova::text {

bool is_letter_or_digit(char32_t code_point)
{
    return u_isalnum(static_cast<UChar32>(code_point));
}

} // namespace kestrova::text
