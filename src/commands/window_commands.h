#pragma once

// The program's three commands, plain synchronous functions of the calling window.

#include "base/fatal.h"
#include "channel/app_window.h"

#include <optional>
#include <ostream>
#include <string>

namespace kestrova {

// A window operation that reported failure, with the place the fatal report names.
struct WindowOperationFailure {
    SourceLocation location;
    std::string details;
};

// Nothing means the command finished; the dispatcher answers it with null.
using CommandOutcome = std::optional<WindowOperationFailure>;

inline constexpr SourceLocation MINIMIZE_TO_TRAY_HIDE { "src/commands", 11, 19 };
inline constexpr SourceLocation RESTORE_FROM_TRAY_SHOW { "src/commands", 16, 19 };
inline constexpr SourceLocation RESTORE_FROM_TRAY_FOCUS { "src/commands", 17, 24 };

CommandOutcome minimize_to_tray(AppWindow& window);
// Writes "Setting tray icon: <path>" and a line feed to `standard_output` and flushes it. No tray
// icon exists; the path is only reported.
CommandOutcome set_tray_icon(AppWindow& window, std::string const& icon_path, std::ostream& standard_output);
CommandOutcome restore_from_tray(AppWindow& window);

} // namespace kestrova
