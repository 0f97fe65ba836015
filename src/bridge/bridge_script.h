#pragma once

// The shell's own scripts, placed in the documents of a window after the channel script and before
// the page's own: the post function, the window metadata, the pattern object, and the main script,
// which only top-level documents on the application origin get. It holds the callback registry, the
// invoke function, the native behaviour behind links, drag regions, notifications, alert and
// confirm, the event entry with the listeners, the document's id and the page-loaded notice. Their
// JavaScript lives in the .js files beside this header.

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

// A name made once per run, the same in every document: the event entry's.
struct BridgeRunNames {
    std::string event_entry;

    // A random UUID in the 36-character hyphenated lower-case form.
    static BridgeRunNames generate();
};

struct BridgeScriptValues {
    std::string invocation_key;
    std::vector<std::string> window_labels;
    std::string current_window_label;
    BridgeRunNames run_names;
};

struct BridgeScripts {
    // For every document, in this order: the post function, the window metadata, and the pattern
    // object.
    std::array<std::string, 3> every_document;
    // Holds the key, so it belongs only in top-level documents on the application origin, after the
    // others.
    std::string main_script;
};

BridgeScripts bridge_scripts(BridgeScriptValues const&);

} // namespace kestrova
