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
        // Nothing to do on this system: the application has no window of its own apart from its
        // windows, which the Window module shows and hides.
        std::move(call.invocation).sendReply(nullptr);
    } else {
        throw ServiceError(unknown_command_rejection(call.module, command));
    }
}

} // namespace kestrova::services
