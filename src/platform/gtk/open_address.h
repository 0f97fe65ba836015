#pragma once

#include <optional>
#include <string>

namespace kestrova::platform {

// Hands `address` to the desktop's default handler for its scheme; the system's error text when that
// fails.
std::optional<std::string> launch_default_handler(std::string const& address);

} // namespace kestrova::platform
