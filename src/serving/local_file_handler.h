#pragma once

#include "platform/scheme.h"
#include "scopes/scopes.h"

#include <optional>
#include <string>

namespace kestrova::serving {

// Serves asset://localhost/<percent-encoded absolute path> for paths inside the local-file scheme
// scope; 403 with an empty body for a ".." component, a path outside it, or a link out of it. Usable as a
// platform::SchemeHandler.
class LocalFileRequestHandler {
public:
    // `scope` must outlive the handler; it may grow while the handler is in use.
    LocalFileRequestHandler(PathScope const& scope, std::string window_origin);

    // Nothing for an address that is not a well-formed URL.
    std::optional<platform::SchemeResponse> operator()(platform::SchemeRequest const& request) const;

    std::optional<platform::SchemeResponse> answer(std::string_view address) const;

private:
    PathScope const* m_scope;
    std::string m_window_origin;
};

} // namespace kestrova::serving
