#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kestrova::text {

// How characters outside ASCII stand in a literal. Escaped, no engine reads a line break into
// U+2028 or U+2029 and the literal reads back as exactly the value.
enum class NonAscii {
    AsIs,
    Escaped,
};

// The value as one line of JSON, which is also a JavaScript literal. Bytes that are not UTF-8 become
// U+FFFD, so writing never fails.
std::string json_literal(nlohmann::ordered_json const& value, NonAscii non_ascii = NonAscii::AsIs);
// The same for a text, as a string literal.
std::string string_literal(std::string_view text, NonAscii non_ascii = NonAscii::AsIs);

} // namespace kestrova::text
