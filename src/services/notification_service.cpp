/*
 * Answers the Notification module's commands. Both permission commands report granted without
 * asking anyone. A notification's title and optional body are read from the message's "options" on
 * the worker thread, then shown and replied to on the event loop.
 */
#include "services/modules.h"

namespace kestrova::services {

void run_notification_service(ServiceCall& call)
{
    auto const& command = call.command;
    if (command == "isNotificationPermissionGranted") {
        std::move(call.invocation).sendReply(true);
    } else if (command == "requestNotificationPermission") {
        std::move(call.invocation).sendReply("granted");
    } else if (command == "notification") {
        auto const options = call.arguments.object("options");
        auto title = options.c_string("title");
        auto body = options.optional_c_string("body");
        // The reply is sent from the loop only after show_notification returns, so the page hears
        // back once the platform has been given the notification.
        post_to_loop(call.state, std::move(call.invocation),
            [title, body](ServiceState& state, CommandInvocation& invocation) {
                state.host.platform.show_notification(title, body);
                std::move(invocation).sendReply(nullptr);
            });
    } else {
        throw ServiceError(unknown_command_rejection(call.module, command));
    }
}

} // namespace kestrova::services
