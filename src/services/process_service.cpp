#include "services/modules.h"

#include <limits>

namespace kestrova::services {

void run_process_service(ServiceCall& call)
{
    auto const& command = call.command;
    if (command == "exit") {
        auto const code = call.arguments.optional_integer("exitCode", 0);
        if (code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max())
            call.arguments.fail(
                "exitCode", "invalid value: integer `" + std::to_string(code) + "`, expected i32");
        // The process ends here; no answer could reach the page.
        std::move(call.invocation).leave_unanswered();
        call.host().exit_process(static_cast<int>(code));
    } else if (command == "relaunch") {
        std::move(call.invocation).leave_unanswered();
        call.host().relaunch_process();
    } else {
        throw ServiceError(unknown_command_rejection(call.module, command));
    }
}

} // namespace kestrova::services
