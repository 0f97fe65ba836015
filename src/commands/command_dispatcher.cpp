/*
 * Routes a page command by name to one of the window commands and answers it. Each branch consumes
 * the invocation exactly once. An unknown name or a bad argument gets a rejection, and success
 * gets a null reply. When a window operation fails, the call is left unanswered and the failure is
 * handed to the stop function.
 */
#include "commands/command_dispatcher.h"

#include "commands/window_commands.h"
#include "text/json_value_kind.h"

namespace kestrova {

std::variant<std::string, ArgumentError> string_argument(
    nlohmann::ordered_json const& arguments, std::string_view key, std::string_view command)
{
    // Lookup is by the exact key. A present key that holds null still counts as found and then
    // fails the type check, giving "invalid type: null, expected a string".
    auto found = arguments.find(key);
    if (found == arguments.end())
        return ArgumentError { "command " + std::string(command) + " missing required key "
            + std::string(key) };
    if (!found->is_string())
        return ArgumentError { "invalid type: " + describe_value_kind(*found) + ", expected a string" };
    return found->get<std::string>();
}

void CommandDispatcher::operator()(CommandInvocation invocation) const
{
    auto const& name = invocation.command();
    CommandOutcome outcome;
    if (name == "minimize_to_tray") {
        outcome = minimize_to_tray(invocation.window());
    } else if (name == "set_tray_icon") {
        auto icon_path = string_argument(invocation.arguments(), "iconPath", name);
        if (auto const* error = std::get_if<ArgumentError>(&icon_path)) {
            // With {"iconPath": 5}, the page receives "invalid args `iconPath` for command
            // `set_tray_icon`: invalid type: integer `5`, expected a string".
            std::move(invocation)
                .sendRejection("invalid args `iconPath` for command `set_tray_icon`: " + error->reason);
            return;
        }
        outcome = set_tray_icon(invocation.window(), std::get<std::string>(icon_path), m_standard_output);
    } else if (name == "restore_from_tray") {
        outcome = restore_from_tray(invocation.window());
    } else {
        std::move(invocation).sendRejection("command " + name + " not found");
        return;
    }
    if (outcome) {
        // The process ends in the stop; the call is never answered.
        std::move(invocation).leave_unanswered();
        m_stop(outcome->location, outcome->details);
        return;
    }
    std::move(invocation).sendReply(nullptr);
}

} // namespace kestrova
