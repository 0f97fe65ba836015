#pragma once

// The shell's own scripts, placed in every document of a window after the channel script and before
// the page's own: the post function, the window metadata and the main script with the callback
// registry, the invoke function, the event entry and the page-loaded notice.

#include <array>
#include <string>
#include <vector>

namespace kestrova {

// Two names made once per run, the same in every document: the event entry and the listener store.
struct BridgeRunNames {
    std::string event_entry;
    std::string listener_store;

    // Random UUIDs in the 36-character hyphenated lower-case form.
    static BridgeRunNames generate();
};

struct BridgeScriptValues {
    std::string invocation_key;
    std::vector<std::string> window_labels;
    std::string current_window_label;
    BridgeRunNames run_names;
};

// The three scripts in their order: post function, window metadata, main script.
std::array<std::string, 3> bridge_scripts(BridgeScriptValues const&);

} // namespace kestrova
