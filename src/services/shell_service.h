#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova::services {

// Why the open command refuses `address`; nothing when it hands it to the desktop. Only web, mail
// and telephone addresses are opened, and none with a control character.
std::optional<std::string> open_refusal(std::string_view address);

} // namespace kestrova::services
