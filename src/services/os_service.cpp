/*
 * Answers the Os module's commands from os_facts with one reply per call: fixed platform and type
 * names, kernel facts whose OsError becomes a ServiceError, and the locale as null when the
 * environment names none. An unknown command or a failing fact throws before any reply is sent.
 */
#include "services/modules.h"
#include "services/os_facts.h"

namespace kestrova::services {

namespace {

// An OsError is thrown as a ServiceError with the same message, so the caller sees it as the
// command's failure.
Json fact_or_throw(std::variant<std::string, OsError> fact)
{
    if (auto const* error = std::get_if<OsError>(&fact))
        throw ServiceError(error->message);
    return std::get<std::string>(std::move(fact));
}

} // namespace

void run_os_service(ServiceCall& call)
{
    auto const& command = call.command;
    Json answer;
    if (command == "platform") {
        answer = OS_PLATFORM;
    } else if (command == "version") {
        answer = fact_or_throw(os_version());
    } else if (command == "osType") {
        answer = OS_TYPE;
    } else if (command == "arch") {
        answer = fact_or_throw(os_arch());
    } else if (command == "tempdir") {
        answer = os_tempdir();
    } else if (command == "locale") {
        auto locale = os_locale();
        answer = locale ? Json(*locale) : Json(nullptr);
    } else {
        throw ServiceError(unknown_command_rejection(call.module, command));
    }
    std::move(call.invocation).sendReply(answer);
}

} // namespace kestrova::services
