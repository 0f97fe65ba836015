#include "services/modules.h"

#include <array>
#include <string_view>
#include <utility>

namespace kestrova::services {

namespace {

// What a sub-command of "manage" acts on, on the event-loop thread.
struct ManagedWindow {
    ServiceHost& host;
    std::string const& label;
    platform::NativeWindow& native;
    // The sub-command's "payload"; null when none was given. A setter reads its value from here.
    Json const& payload;
    Arguments const& arguments;
};

// Each answers the call's value or throws ServiceError. Queries answer what they read, setters null.
using SubCommand = Json (*)(ManagedWindow&);

Json start_dragging(ManagedWindow& window)
{
    window.native.start_dragging();
    return nullptr;
}

Json toggle_maximize(ManagedWindow& window)
{
    // A window the user may not resize keeps its size, maximise included.
    if (!window.native.is_resizable())
        return nullptr;
    if (window.native.is_maximized())
        window.native.unmaximize();
    else
        window.native.maximize();
    return nullptr;
}

Json close_window(ManagedWindow& window)
{
    // Destroyed at once: unlike the close button, this asks no close-request listener.
    window.native.destroy();
    return nullptr;
}

constexpr std::array<std::pair<std::string_view, SubCommand>, 3> SUB_COMMANDS { {
    { "startDragging", start_dragging },
    { "__toggleMaximize", toggle_maximize },
    { "close", close_window },
} };

SubCommand find_sub_command(std::string_view type)
{
    for (auto const& [name, run] : SUB_COMMANDS) {
        if (name == type)
            return run;
    }
    return nullptr;
}

void manage(ServiceCall& call)
{
    auto const data = call.arguments.object("data");
    auto label = data.optional_string("label").value_or(call.invocation.window().label());
    auto const sub_command = data.object("cmd");
    auto const type = sub_command.string("type");
    auto const run = find_sub_command(type);
    if (!run)
        throw ServiceError("unknown window command `" + type + "`");
    Json payload = sub_command.find("payload") ? *sub_command.find("payload") : Json(nullptr);
    on_loop(call.state, std::move(call.invocation),
        [label = std::move(label), run, payload = std::move(payload), command = call.command](
            ServiceState& state, CommandInvocation& invocation) {
            auto* native = state.host.native_window(label);
            if (!native)
                throw ServiceError("window not found: `" + label + "`");
            Arguments const arguments(payload, command, "data.cmd.payload.");
            ManagedWindow window { state.host, label, *native, payload, arguments };
            auto answer = run(window);
            std::move(invocation).sendReply(answer);
        });
}

} // namespace

void run_window_service(ServiceCall& call)
{
    // "createWebview" joins "manage" here when further windows are made on request.
    if (call.command == "manage")
        manage(call);
    else
        throw ServiceError(unknown_command_rejection(call.module, call.command));
}

} // namespace kestrova::services
