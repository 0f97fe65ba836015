#pragma once

// The shell's built-in services for pages: the receiver of every channel call that names a module.

#include "channel/command_invocation.h"
#include "services/event_listeners.h"
#include "services/service_host.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kestrova::services {

struct ServiceState;

// Copies share one state, so the object can be handed to the channel as its receiver and kept by the
// shell for its listener questions.
class BuiltInServices {
public:
    explicit BuiltInServices(ServiceHost host);

    // Event-loop thread. Every call continues as a task on the worker pool; work that needs the
    // window system hops back to the loop and answers there.
    void operator()(std::string const& module, CommandInvocation invocation) const;

    // Event-loop thread. For a window whose document has gone (a reload, a navigation) or which is
    // gone itself: drops its event listeners and unregisters its global shortcuts, whose handlers went
    // with the document.
    void drop_window_registrations(std::string const& label) const;

    // Event-loop thread. Hands an event about the window `label` (one of the window events of
    // event_service.h) to every page that listens for it; builds nothing when no page does.
    void deliver_window_event(std::string const& label, std::string_view event,
        nlohmann::ordered_json const& payload = nullptr) const;

    // Thread-safe: which windows' pages listen for which events.
    EventListeners& event_listeners() const;

private:
    std::shared_ptr<ServiceState> m_state;
};

} // namespace kestrova::services
