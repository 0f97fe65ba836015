/*
 * Carries out the tray commands as calls on the calling window. A failed call becomes a
 * WindowOperationFailure whose message names the operation and the window's label.
 */
#include "commands/window_commands.h"

namespace kestrova {

namespace {

WindowOperationFailure failure(SourceLocation location, std::string_view operation, AppWindow const& window)
{
    return { location,
        "failed to " + std::string(operation) + " window `" + window.label()
            + "`: the event loop no longer runs" };
}

} // namespace

CommandOutcome minimize_to_tray(AppWindow& window)
{
    if (!window.hide())
        return failure(MINIMIZE_TO_TRAY_HIDE, "hide", window);
    return std::nullopt;
}

CommandOutcome set_tray_icon(AppWindow&, std::string const& icon_path, std::ostream& standard_output)
{
    standard_output << ("Setting tray icon: " + icon_path + "\n") << std::flush;
    return std::nullopt;
}

CommandOutcome restore_from_tray(AppWindow& window)
{
    if (!window.show())
        return failure(RESTORE_FROM_TRAY_SHOW, "show", window);
    // Focus is tried only after show has succeeded; a failed show returns at once with the show
    // location.
    if (!window.focus())
        return failure(RESTORE_FROM_TRAY_FOCUS, "focus", window);
    return std::nullopt;
}

} // namespace kestrova
