#include "serving/local_file_handler.h"

#include "serving/app_origin.h"
#include "serving/asset_path.h"
#include "serving/content_type.h"
#include "text/url_scheme.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kestrova::serving {

namespace {

// A URL here is a scheme, ":" and the rest, all of it visible ASCII: the web view hands over
// addresses in their serialised, percent-encoded form.
bool is_well_formed_url(std::string_view address)
{
    if (!kestrova::text::url_scheme(address))
        return false;
    for (char c : address) {
        auto const byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f)
            return false;
    }
    return true;
}

bool has_parent_component(std::string_view path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

std::optional<std::string> read_file(std::filesystem::path const& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    if (in.bad())
        return std::nullopt;
    return bytes;
}

platform::SchemeResponse empty_answer(std::uint16_t status)
{
    platform::SchemeResponse response;
    response.status = status;
    return response;
}

} // namespace

LocalFileRequestHandler::LocalFileRequestHandler(PathScope const& scope, std::string window_origin)
    : m_scope(&scope)
    , m_window_origin(std::move(window_origin))
{ }

std::optional<platform::SchemeResponse> LocalFileRequestHandler::operator()(
    platform::SchemeRequest const& request) const
{
    return answer(request.uri);
}

std::optional<platform::SchemeResponse> LocalFileRequestHandler::answer(std::string_view address) const
{
    try {
        if (!is_well_formed_url(address))
            return std::nullopt;
        auto const cut = address.find_first_of("?#");
        if (cut != std::string_view::npos)
            address = address.substr(0, cut);

        std::string_view encoded;
        if (auto rest = text_after_origin(address, LOCAL_FILE_ORIGIN); rest && rest->starts_with('/'))
            encoded = rest->substr(1);
        auto const path = percent_decode_lossy(encoded);

        if (has_parent_component(path) || !m_scope->is_allowed(std::filesystem::path(path)))
            return empty_answer(403);

        auto bytes = read_file(path);
        if (!bytes)
            return empty_answer(404);
        platform::SchemeResponse response;
        response.status = 200;
        response.content_type = content_type_for(*bytes, path);
        response.headers.push_back({ "Access-Control-Allow-Origin", m_window_origin });
        response.body = std::move(*bytes);
        return response;
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

} // namespace kestrova::serving
