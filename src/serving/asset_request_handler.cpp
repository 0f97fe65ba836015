/*
 * Turns a scheme request into a response from the embedded asset table. The address becomes a
 * request path, and resolve_asset finds the bytes through its fallback chain. A 200 response is
 * then built with the body, a Content-Type and an Access-Control-Allow-Origin header. Only the URI
 * of the request is read.
 */
#include "serving/asset_request_handler.h"

#include "config/app_origin.h"
#include "serving/asset_fallback.h"
#include "serving/asset_path.h"
#include "serving/content_type.h"
#include "text/utf8.h"

#include <exception>

namespace kestrova::serving {

AssetRequestHandler::AssetRequestHandler(std::shared_ptr<assets::EmbeddedAssetTable const> table,
    std::string window_origin, std::ostream& error_stream)
    : m_table(std::move(table))
    , m_window_origin(std::move(window_origin))
    , m_error_stream(&error_stream)
{ }

std::optional<platform::SchemeResponse> AssetRequestHandler::operator()(
    platform::SchemeRequest const& request) const
{
    // The method, headers and body play no part in the answer.
    return answer(request.uri);
}

std::optional<platform::SchemeResponse> AssetRequestHandler::answer(std::string_view address) const
{
    // A failure here must leave the request to the web view rather than escape its callback.
    try {
        // The path is derived against APP_ORIGIN; the window origin given to the constructor only
        // fills the response header.
        auto const request_path = asset_request_path(address, APP_ORIGIN);
        auto resolved = resolve_asset(*m_table, request_path, *m_error_stream);
        if (!resolved)
            return std::nullopt;

        platform::SchemeResponse response;
        response.status = 200;
        // Only bodies served under an ".html" key are checked and repaired as UTF-8; every other
        // asset is moved through byte for byte.
        response.body = resolved->key.ends_with(".html") && !text::is_valid_utf8(resolved->bytes)
            ? text::repair_utf8(resolved->bytes)
            : std::move(resolved->bytes);
        // Typed from the request path, not the resolved key, so a fallback from "about" to
        // "about.html" still passes "about". content_type_for sniffs the body before looking at
        // the extension.
        response.content_type = content_type_for(response.body, request_path);
        response.headers.push_back({ "Access-Control-Allow-Origin", m_window_origin });
        return response;
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

} // namespace kestrova::serving
