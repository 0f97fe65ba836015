/*
 * Turns a JSON value into the short phrase that type errors print, such as "integer `5`" or
 * "floating point `1.5`". describe_value_kind switches on the value's stored type, and only floats
 * go through float_text, which keeps them visibly apart from integers.
 */
#include "channel/value_kind.h"

#include <charconv>
#include <cmath>

namespace kestrova {

namespace {

// Shortest text that reads back as the same double, always with a decimal point or an exponent so
// that it cannot be mistaken for a whole number.
std::string float_text(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    // to_chars gives the shortest text that reads back as the same double, and for a whole number
    // that text has neither a point nor an exponent: 2.0 comes out as "2" and becomes "2.0", while
    // 1e+20 already has an "e" and stays as it is.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

std::string describe_value_kind(nlohmann::ordered_json const& value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::null:
        return "null";
    case nlohmann::ordered_json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::ordered_json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::ordered_json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::ordered_json::value_t::number_float:
        return "floating point `" + float_text(value.get<double>()) + "`";
    case nlohmann::ordered_json::value_t::string:
        // dump adds the quotes and escapes, so the string x is shown in double quotes;
        // ensure_ascii is off, and bytes that are not valid UTF-8 are replaced instead of making
        // dump throw.
        return "string " + value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    case nlohmann::ordered_json::value_t::array:
        return "sequence";
    case nlohmann::ordered_json::value_t::object:
        return "map";
    case nlohmann::ordered_json::value_t::binary:
        return "byte array";
    case nlohmann::ordered_json::value_t::discarded:
        break;
    }
    return "unknown value";
}

} // namespace kestrova
