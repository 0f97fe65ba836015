#include "services/modules.h"

namespace kestrova::services {

namespace {

// The request's address: "url" of the message or of its "options".
std::string request_url(Arguments const& arguments)
{
    if (arguments.find("url") || !arguments.find("options"))
        return arguments.string("url");
    return arguments.object("options").string("url");
}

} // namespace

void run_http_service(ServiceCall& call)
{
    auto const& command = call.command;
    if (command == "createClient") {
        // A client holds nothing while every address is refused; its id only names it.
        std::move(call.invocation).sendReply(call.state->next_http_client_id.fetch_add(1));
    } else if (command == "dropClient") {
        std::move(call.invocation).sendReply(nullptr);
    } else if (command == "httpRequest") {
        auto const url = request_url(call.arguments);
        if (!call.host().scopes.http.is_allowed(url))
            throw ServiceError("url not allowed on the configured scope: " + url);
        // The configuration allows no address, and this shell carries no HTTP client.
        throw ServiceError("the HTTP client is not available in this shell: " + url);
    } else {
        throw ServiceError(unknown_command_rejection(call.module, command));
    }
}

} // namespace kestrova::services
