// Prints, as one JSON object, the channel script and the bridge scripts exactly as the shell places
// them in documents (those for every document, and the main script for top-level documents on the
// application origin), filled with the values given on the command line:
//   bridge_script_writer KEY EVENT_ENTRY CURRENT_LABEL [LABEL...]

#include "bridge/bridge_script.h"
#include "channel/channel_script.h"

#include <iostream>
#include <nlohmann/json.hpp>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: " << argv[0] << " KEY EVENT_ENTRY CURRENT_LABEL [LABEL...]\n";
        return 2;
    }
    kestrova::BridgeScriptValues values {
        .invocation_key = argv[1],
        .window_labels = { argv + 4, argv + argc },
        .current_window_label = argv[3],
        .run_names = { .event_entry = argv[2] },
    };
    auto scripts = kestrova::bridge_scripts(values);
    nlohmann::json texts = {
        { "channel", kestrova::channel::channel_script() },
        { "everyDocument", scripts.every_document },
        { "main", scripts.main_script },
    };
    std::cout << texts.dump() << '\n';
    return 0;
}
