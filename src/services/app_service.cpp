#include "services/modules.h"

namespace kestrova::services {

void run_app_service(ServiceCall& call)
{
    auto const& app = call.host().app;
    auto const& command = call.command;
    if (command == "getAppName") {
        std::move(call.invocation).sendReply(app.name);
    } else if (command == "getAppVersion") {
        std::move(call.invocation).sendReply(app.version);
    } else if (command == "getShellVersion") {
        std::move(call.invocation).sendReply(app.shell_version);
    } else if (command == "show" || command == "hide") {
        // Showing or hiding the application as a whole has no counterpart on this system; windows
        // are shown and hidden one by one.
        std::move(call.invocation).sendReply(nullptr);
    } else {
        throw ServiceError(unknown_command_rejection(call.module, command));
    }
}

} // namespace kestrova::services
