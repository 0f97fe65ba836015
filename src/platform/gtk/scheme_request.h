#pragma once

#include "platform/gtk/worker_pool.h"
#include "platform/scheme.h"

#include <memory>
#include <webkit2/webkit2.h>

namespace kestrova::platform {

// Reads the request in full, asks `handler` and finishes the request with its answer; a request the
// handler leaves unanswered finishes as a failed load.
void answer_scheme_request(WebKitURISchemeRequest* request, SchemeHandler const& handler);

// The same with `handler` run on a worker of `workers`; the request is read and finished on the
// event-loop thread, and held until then.
void answer_scheme_request_on_worker(
    WebKitURISchemeRequest* request, std::shared_ptr<SchemeHandler const> handler, WorkerPool& workers);

} // namespace kestrova::platform
