#pragma once

#include "config/app_context.h"
#include "scopes/scopes.h"

#include <memory>

namespace kestrova {

// The services' and the local-file scheme's scopes as the compiled-in configuration sets them.
// Built in place: the path scopes hold a lock and cannot move.
std::unique_ptr<Scopes> scopes_from_config(AppContext const& context);

} // namespace kestrova
