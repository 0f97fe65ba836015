#pragma once

#include <string_view>

namespace kestrova::serving {

// The content type of an answer: sniffed from the body's first bytes (92 signatures, the three text
// rules last), and otherwise, for a "text/plain" match and for ".svg" paths, by the extension of the
// request path.
std::string_view content_type_for(std::string_view body, std::string_view request_path);

// The type for the text after the last "." of the path (the whole path without a dot);
// "text/html" for any piece not in the table.
std::string_view content_type_for_extension(std::string_view request_path);

// The sniffed type alone; empty when no signature matches.
std::string_view sniff_content_type(std::string_view body);

} // namespace kestrova::serving
