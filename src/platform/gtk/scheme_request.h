#pragma once

#include "platform/scheme.h"

#include <webkit2/webkit2.h>

namespace kestrova::platform {

// Reads the request in full, asks `handler` and finishes the request with its answer; a request the
// handler leaves unanswered finishes as a failed load.
void answer_scheme_request(WebKitURISchemeRequest* request, SchemeHandler const& handler);

} // namespace kestrova::platform
