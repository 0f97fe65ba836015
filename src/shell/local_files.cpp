#include "shell/local_files.h"

#include "channel/origin.h"
#include "config/app_origin.h"
#include "serving/local_file_handler.h"
#include "text/letters.h"

#include <algorithm>

namespace kestrova {

namespace {

// The engine reports the top document of the view that asked, and names the document that asked
// in Origin (a cross-origin fetch) and Referer (any fetch) but in neither for an element's load
// (an image, a script, a frame's document). So a request is refused when its view shows an outside
// page, or when either header names an outside document: a frame inside the application's page
// that loads a file through an element cannot be told apart from the page.
bool is_asked_by_app_document(platform::SchemeRequest const& request)
{
    if (!request.top_document || !is_on_app_origin(*request.top_document))
        return false;
    return std::ranges::none_of(request.headers, [](platform::HttpHeader const& header) {
        auto const name = text::ascii_lower(header.name);
        return (name == "origin" || name == "referer") && !is_on_app_origin(header.value);
    });
}

} // namespace

platform::SchemeHandler local_file_scheme_handler(PathScope const& scope)
{
    return [files = serving::LocalFileRequestHandler(scope, std::string(APP_ORIGIN))](
               platform::SchemeRequest const& request) -> std::optional<platform::SchemeResponse> {
        if (!is_asked_by_app_document(request)) {
            platform::SchemeResponse refused;
            refused.status = 403;
            return refused;
        }
        return files(request);
    };
}

} // namespace kestrova
