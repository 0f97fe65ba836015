#include "serving/asset_path.h"

#include "text/letters.h"
#include "text/url_scheme.h"
#include "text/utf8.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kestrova::serving {

namespace {

using text::is_ascii_letter;

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// The end of the component that starts at `position`: the next separator or the end of the text.
std::size_t component_end(std::string_view text, std::size_t position)
{
    while (position < text.size() && !is_separator(text[position]))
        ++position;
    return position;
}

// The length of the Windows path prefix the text begins with, if any.
std::optional<std::size_t> windows_prefix_length(std::string_view text)
{
    if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':')
        return 2;
    if (text.size() < 2 || !is_separator(text[0]) || !is_separator(text[1]))
        return std::nullopt;

    // Verbatim (\\?\...) and device (\\.\...) forms: the prefix runs to the end of the name after
    // the marker; a verbatim network share also takes its server and share names.
    if (text.size() >= 4 && (text[2] == '?' || text[2] == '.') && is_separator(text[3])) {
        std::size_t const name_start = 4;
        std::size_t end = component_end(text, name_start);
        if (text[2] == '?' && text.substr(name_start, end - name_start) == "UNC" && end < text.size()) {
            end = component_end(text, end + 1);
            if (end < text.size())
                end = component_end(text, end + 1);
        }
        return end;
    }

    // A network share: two separators, a server name, a separator and a share name.
    std::size_t const server_end = component_end(text, 2);
    if (server_end == 2 || server_end == text.size())
        return std::nullopt;
    std::size_t const share_end = component_end(text, server_end + 1);
    if (share_end == server_end + 1)
        return std::nullopt;
    return share_end;
}

} // namespace

std::string percent_decode_bytes(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && kestrova::text::hex_digit_value(text[i + 1]) >= 0
            && kestrova::text::hex_digit_value(text[i + 2]) >= 0) {
            bytes += static_cast<char>(kestrova::text::hex_digit_value(text[i + 1]) * 16
                + kestrova::text::hex_digit_value(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::string percent_decode_lossy(std::string_view text)
{
    auto bytes = percent_decode_bytes(text);
    return kestrova::text::is_valid_utf8(bytes) ? bytes : kestrova::text::repair_utf8(bytes);
}

std::optional<std::string_view> text_after_origin(std::string_view address, std::string_view origin)
{
    if (!kestrova::text::has_scheme_prefix(address, origin))
        return std::nullopt;
    auto rest = address.substr(origin.size());
    // A page may be opened with a port on the origin's host; the port is no part of the path.
    if (rest.starts_with(':')) {
        auto const port_end = std::min(rest.find_first_not_of("0123456789", 1), rest.size());
        if (port_end == rest.size() || rest[port_end] == '/')
            rest.remove_prefix(port_end);
    }
    return rest;
}

std::string asset_request_path(std::string_view address, std::string_view scheme_prefix)
{
    auto const cut = address.find_first_of("?#");
    if (cut != std::string_view::npos)
        address = address.substr(0, cut);

    auto path = text_after_origin(address, scheme_prefix).value_or(std::string_view());
    if (path.ends_with('/'))
        path.remove_suffix(1);

    auto decoded = percent_decode_lossy(path);
    if (decoded.empty())
        return "index.html";
    // Drop the first character; after the repair above the text is valid UTF-8.
    decoded.erase(0, kestrova::text::valid_utf8_sequence_length(decoded, 0));
    return decoded;
}

std::string asset_path_from_text(std::string_view text)
{
    std::string key;
    std::size_t position = 0;
    if (auto prefix = windows_prefix_length(text)) {
        key = text.substr(0, *prefix);
        position = *prefix;
    }
    bool const has_prefix = !key.empty();

    bool wrote_component = false;
    while (position <= text.size()) {
        std::size_t const end = component_end(text, position);
        auto const component = text.substr(position, end - position);
        if (!component.empty() && component != ".") {
            key += '/';
            key += component;
            wrote_component = true;
        }
        position = end + 1;
    }
    if (!has_prefix && !wrote_component)
        return std::string(1, '/');
    return key;
}

} // namespace kestrova::serving
