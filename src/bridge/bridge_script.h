#pragma once

// The shell's own scripts, placed in every document of a window after the channel script and before
// the page's own: the post function, the window metadata and the main script. The main script holds
// the callback registry, the invoke function, the native behaviour behind links, drag regions,
// notifications, alert and confirm, the event entry and the page-loaded notice. Their JavaScript
// lives in the .js files beside this header.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The "cmd" of every call that the scripts make to the shell's built-in services. The channel routes
// those calls by their module field, so this text only has to differ from the page-loaded notice's.
inline constexpr std::string_view BUILT_IN_COMMAND = "__kestrovaBuiltIn";

// The attribute that makes an element a handle that moves the window.
inline constexpr std::string_view DRAG_REGION_ATTRIBUTE = "data-kestrova-drag-region";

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
