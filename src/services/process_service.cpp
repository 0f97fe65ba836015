#include "services/modules.h"

namespace kestrova::services {

void run_process_service(ServiceCall& call)
{
    auto const& command = call.command;
    if (command == "exit") {
        // A page that misspells the code must not end the program as if it had succeeded.
        auto const code = call.arguments.int32("exitCode");
        // The process ends here; no answer could reach the page.
        std::move(call.invocation).leave_unanswered();
        call.host().exit_process(code);
    } else if (command == "relaunch") {
        std::move(call.invocation).leave_unanswered();
        call.host().relaunch_process();
    } else {
        throw ServiceError(unknown_command_rejection(call.module, command));
    }
}

} // namespace kestrova::services
