#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kestrova {

// Shortest text that reads back as the same double, always with a decimal point or an exponent so
// that it cannot be mistaken for a whole number.
std::string float_text(double value);

// How a value is named in type errors: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence" or "map". For either key order of the reader.
template<typename Json> std::string describe_value_kind(Json const& value)
{
    using Type = typename Json::value_t;
    switch (value.type()) {
    case Type::null:
        return "null";
    case Type::boolean:
        return value.template get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_unsigned:
        return "integer `" + std::to_string(value.template get<std::uint64_t>()) + "`";
    case Type::number_integer:
        return "integer `" + std::to_string(value.template get<std::int64_t>()) + "`";
    case Type::number_float:
        return "floating point `" + float_text(value.template get<double>()) + "`";
    case Type::string:
        return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Type::array:
        return "sequence";
    case Type::object:
        return "map";
    case Type::binary:
        return "byte array";
    case Type::discarded:
        break;
    }
    return "unknown value";
}

} // namespace kestrova
