/*
 * Both functions use nlohmann's dump with no indent. Non-ASCII is escaped only for
 * NonAscii::Escaped, and invalid UTF-8 is replaced rather than thrown on.
 */
#include "text/json_literal.h"

namespace kestrova::text {

std::string json_literal(nlohmann::ordered_json const& value, NonAscii non_ascii)
{
    return value.dump(
        -1, ' ', non_ascii == NonAscii::Escaped, nlohmann::ordered_json::error_handler_t::replace);
}

std::string string_literal(std::string_view text, NonAscii non_ascii)
{
    return json_literal(nlohmann::ordered_json(text), non_ascii);
}

} // namespace kestrova::text
