#pragma once

#include <optional>
#include <string>

namespace kestrova::platform {

// Hands a notification to the desktop's notification service over the session bus and returns at once.
// Without a bus or a service it is dropped without a word.
void send_notification(std::string const& title, std::optional<std::string> const& body);

} // namespace kestrova::platform
