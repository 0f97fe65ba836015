#include "services/modules.h"
#include "text/utf8.h"

namespace kestrova::services {

void run_clipboard_service(ServiceCall& call)
{
    auto const& command = call.command;
    if (command == "writeText") {
        auto text = call.arguments.c_string("data");
        post_to_loop(call.state, std::move(call.invocation),
            [text = std::move(text)](ServiceState& state, CommandInvocation& invocation) {
                state.host.platform.write_clipboard_text(text);
                std::move(invocation).sendReply(nullptr);
            });
    } else if (command == "readText") {
        post_to_loop(
            call.state, std::move(call.invocation), [](ServiceState& state, CommandInvocation& invocation) {
                // The platform may answer later, after the loop has fetched the clipboard's owner.
                auto held = std::make_shared<CommandInvocation>(std::move(invocation));
                state.host.platform.read_clipboard_text([held](std::optional<std::string> text) {
                    try {
                        // Bytes that are not UTF-8 are no text a page could be given; U+0000 is, and
                        // the page gets the whole text the owner offers.
                        if (text && !text::is_valid_utf8(*text))
                            throw ServiceError("the clipboard's text is not valid UTF-8");
                        std::move(*held).sendReply(text ? Json(*text) : Json(nullptr));
                    } catch (...) {
                        reject_pending(*held, std::current_exception());
                    }
                });
            });
    } else {
        throw ServiceError(unknown_command_rejection(call.module, command));
    }
}

} // namespace kestrova::services
