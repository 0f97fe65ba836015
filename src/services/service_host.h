#pragma once

// What the built-in services reach of the shell around them. The shell provides it and keeps it for
// the run; every member may be used from any thread unless it says otherwise.

#include "bridge/bridge_script.h"
#include "channel/app_window.h"
#include "config/window_spec.h"
#include "platform/platform.h"
#include "scopes/scopes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::services {

struct AppFacts {
    std::string name;
    std::string version;
    // The version of the shell itself, which the page may ask apart from the application's.
    std::string shell_version;
    // Names the application's own folders under the user's data, config, cache and state homes.
    std::string identifier;
};

// The name the main script gives the event entry in every document on the application origin.
using EventNames = BridgeRunNames;

struct ServiceHost {
    platform::Platform& platform;
    Scopes& scopes;
    AppFacts app;
    EventNames event_names;
    // The native window of the window labelled so. Event-loop thread only; null once it is destroyed.
    std::function<platform::NativeWindow*(std::string const& label)> native_window;
    // The window layer's side of the same window, which alone changes its visible and minimised
    // flags. Event-loop thread only; null once the window is destroyed.
    std::function<AppWindow*(std::string const& label)> app_window;
    // Runs `script` in the page of every window the shell knows whose document is on the application
    // origin, or with `only_label` in that window's page alone, if it is there. Event-loop thread
    // only.
    std::function<void(std::string const& script, std::optional<std::string> const& only_label)>
        evaluate_in_app_windows;
    // Opens a further window from its configuration, with its own web view, bridge script and
    // handlers. The error text when it is refused (a label that is not valid or already taken, a
    // value out of range). Event-loop thread only.
    std::function<std::optional<std::string>(WindowSpec const&)> create_window;
    // Neither returns.
    std::function<void(int exit_code)> exit_process;
    std::function<void()> relaunch_process;
};

} // namespace kestrova::services
