/*
 * NaN and the infinities get fixed names; other values go through to_chars.
 */
#include "text/json_value_kind.h"

#include <charconv>
#include <cmath>

namespace kestrova {

std::string float_text(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    // For example, 5.0 comes out of to_chars as "5" and becomes "5.0".
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace kestrova
