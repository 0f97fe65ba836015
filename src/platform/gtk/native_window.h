#pragma once

#include "platform/platform.h"

#include <memory>

namespace kestrova::platform {

class WebContext;

// A GtkWindow holding one web view. Throws PlatformError when either cannot be created.
std::unique_ptr<NativeWindow> make_native_window(
    WebContext& context, NativeWindowOptions const& options, NativeWindowEvents& events);

} // namespace kestrova::platform
