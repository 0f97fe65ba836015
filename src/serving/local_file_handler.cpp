#include "serving/local_file_handler.h"

#include "scopes/scoped_file.h"
#include "config/app_origin.h"
#include "serving/asset_path.h"
#include "serving/content_type.h"
#include "text/url_scheme.h"
#include "text/utf8.h"

#include <exception>
#include <filesystem>
#include <unistd.h>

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

// Enough for every signature the sniffer knows.
constexpr std::size_t SNIFFED_BYTES = 4096;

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
        auto const path = percent_decode_bytes(encoded);

        // The scope's canonical form is what gets read, and without following a link in its last
        // component, so a link swapped in after the check cannot lead the read elsewhere.
        auto const resolved = m_scope->resolve(std::filesystem::path(path));
        if (!resolved)
            return empty_answer(403);

        std::error_code error;
        auto opened = open_file_no_follow(*resolved, error);
        if (!opened)
            return empty_answer(404);
        // The type is sniffed from the file's head; the file itself is streamed, whatever its size.
        std::string head(SNIFFED_BYTES, '\0');
        auto const count = ::pread(opened->file.get(), head.data(), head.size(), 0);
        head.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        platform::SchemeResponse response;
        response.status = 200;
        response.content_type = content_type_for(head, path);
        response.headers.push_back({ "Access-Control-Allow-Origin", m_window_origin });
        response.body_file = std::move(opened->file);
        response.body_file_size = opened->size;
        return response;
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

} // namespace kestrova::serving
