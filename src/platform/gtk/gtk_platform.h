#pragma once

#include "platform/platform.h"

#include <memory>

namespace kestrova::platform {

// Opens the display and sets up GTK on the calling thread. Throws PlatformError without a display.
std::unique_ptr<Platform> make_gtk_platform();

} // namespace kestrova::platform
