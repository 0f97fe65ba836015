#pragma once

#include "platform/scheme.h"
#include "scopes/scopes.h"

namespace kestrova {

// The local-file scheme as the web view reaches it: the user's files in `scope`, for a request from
// a document on the application origin; any other gets 403 and nothing else. `scope` must outlive
// the handler. Safe on several worker threads at once.
platform::SchemeHandler local_file_scheme_handler(PathScope const& scope);

} // namespace kestrova
