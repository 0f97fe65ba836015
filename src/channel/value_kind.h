#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kestrova {

// How a value is named in type errors: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence" or "map".
std::string describe_value_kind(nlohmann::ordered_json const& value);

} // namespace kestrova
