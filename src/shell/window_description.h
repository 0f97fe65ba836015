#pragma once

// The one way from a window's configuration (compiled in, or sent by a page) to what the backend
// creates: every number checked against the window system's range.

#include "config/window_range.h"
#include "config/window_spec.h"
#include "platform/platform.h"

#include <variant>

namespace kestrova {

std::variant<platform::WindowDescription, WindowValueError> window_description(WindowSpec const&);

} // namespace kestrova
