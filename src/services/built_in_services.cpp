/*
 * Maps the module named by a channel call to its service function and runs the call as a
 * worker-pool task with one shared ServiceState. The invocation's arguments carry a "message"
 * object whose "cmd" names the command. dispatch unwraps it into a ServiceCall for the module
 * function. The same state serves window teardown and event delivery on the loop thread.
 */
#include "services/built_in_services.h"

#include "channel/command_channel.h"
#include "services/event_service.h"
#include "services/modules.h"

#include <array>
#include <string_view>
#include <utility>

namespace kestrova::services {

namespace {

using ModuleEntry = void (*)(ServiceCall&);

// A module missing from this table is answered as disabled, without its arguments being read.
constexpr std::array<std::pair<std::string_view, ModuleEntry>, 13> MODULES { {
    { "App", run_app_service },
    { "Process", run_process_service },
    { "Notification", run_notification_service },
    { "Dialog", run_dialog_service },
    { "Shell", run_shell_service },
    { "Window", run_window_service },
    { "Event", run_event_service },
    { "Fs", run_fs_service },
    { "Http", run_http_service },
    { "Os", run_os_service },
    { "Path", run_path_service },
    { "Clipboard", run_clipboard_service },
    { "GlobalShortcut", run_global_shortcut_service },
} };

ModuleEntry find_module(std::string_view module)
{
    for (auto const& [name, entry] : MODULES) {
        if (name == module)
            return entry;
    }
    return nullptr;
}

void dispatch(
    std::shared_ptr<ServiceState> const& state, std::string const& module, CommandInvocation& invocation)
{
    auto const entry = find_module(module);
    if (!entry) {
        std::move(invocation).sendRejection(disabled_module_rejection(module));
        return;
    }
    // The command travels with each Arguments, both the outer one and the inner one built from the
    // message object.
    Arguments const outer(invocation.arguments(), invocation.command());
    auto const message = outer.object("message");
    auto const command = message.string("cmd");
    Arguments const arguments(message.json(), command);
    ServiceCall call { state, module, command, arguments, invocation };
    // The module function answers the invocation itself, hands it to the loop, or throws
    // ServiceError for a command it does not know.
    entry(call);
}

} // namespace

BuiltInServices::BuiltInServices(ServiceHost host)
    : m_state(std::make_shared<ServiceState>(std::move(host)))
{ }

void BuiltInServices::operator()(std::string const& module, CommandInvocation invocation) const
{
    // The module name is copied because the task runs later. shared_from_this gives dispatch an
    // owning pointer that a module can pass on to later tasks.
    on_worker(m_state, std::move(invocation), [module](ServiceState& state, CommandInvocation& held) {
        dispatch(state.shared_from_this(), module, held);
    });
}

void BuiltInServices::drop_window_registrations(std::string const& label) const
{
    m_state->listeners.clear(label);
    // The chords are taken out of the registry first, so each one is unregistered with the
    // platform only once.
    for (auto const& chord : m_state->shortcuts.take_window(label))
        m_state->host.platform.unregister_shortcut(chord);
}

void BuiltInServices::deliver_window_event(
    std::string const& label, std::string_view event, nlohmann::ordered_json const& payload) const
{
    if (!m_state->listeners.anyone_listens(event))
        return;
    m_state->host.evaluate_in_app_windows(
        event_delivery_script(m_state->host.event_names, event, label, payload), std::nullopt);
}

EventListeners& BuiltInServices::event_listeners() const
{
    return m_state->listeners;
}

} // namespace kestrova::services
