/*
 * Serves the shell module. "open" checks an address with open_refusal on the calling thread, then
 * hands it to the desktop on the event-loop thread. The program commands "execute",
 * "executeAndReturn", "stdinWrite" and "killChild" are refused in every case. Because the checks
 * run before the invocation moves, a bad address is rejected without a move to the loop.
 */
#include "services/shell_service.h"

#include "services/modules.h"
#include "text/url_scheme.h"

#include <algorithm>
#include <array>

namespace kestrova::services {

namespace {

// The four prefixes are matched through text::has_scheme_prefix; an address must begin with one of
// them.
constexpr std::array<std::string_view, 4> OPENED_PREFIXES { "http://", "https://", "mailto:", "tel:" };

void open_address(ServiceCall& call)
{
    // c_string already refuses an embedded NUL before the control-character check runs.
    auto address = call.arguments.c_string("path");
    if (auto refusal = open_refusal(address))
        throw ServiceError(*refusal);
    post_to_loop(call.state, std::move(call.invocation),
        [address = std::move(address)](ServiceState& state, CommandInvocation& invocation) {
            // An error text from the platform becomes the rejection; on success the answer is
            // null.
            if (auto error = state.host.platform.open_address(address))
                std::move(invocation).sendRejection(*error);
            else
                std::move(invocation).sendReply(nullptr);
        });
}

// Both branches throw. A program outside the scope gets the scope message and any other program
// gets the not-available one, so none of the four commands runs anything.
void run_program(ServiceCall& call)
{
    auto const program = call.arguments.string("program");
    if (!call.host().scopes.programs.is_allowed(program))
        throw ServiceError("program not allowed on the configured shell scope: " + program);
    // The configuration allows no program, and this shell carries no way to run one.
    throw ServiceError("running programs is not available in this shell: " + program);
}

} // namespace

std::optional<std::string> open_refusal(std::string_view address)
{
    auto const is_control = [](char c) {
        auto const byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    };
    if (std::ranges::any_of(address, is_control))
        return "refusing to open `" + std::string(address) + "`: the address holds a control character";
    if (std::ranges::none_of(
            OPENED_PREFIXES, [&](auto prefix) { return text::has_scheme_prefix(address, prefix); }))
        return "refusing to open `" + std::string(address)
            + "`: only http, https, mailto and tel addresses are opened";
    return std::nullopt;
}

void run_shell_service(ServiceCall& call)
{
    auto const& command = call.command;
    if (command == "open")
        open_address(call);
    else if (command == "execute" || command == "executeAndReturn" || command == "stdinWrite"
        || command == "killChild")
        run_program(call);
    else
        throw ServiceError(unknown_command_rejection(call.module, command));
}

} // namespace kestrova::services
