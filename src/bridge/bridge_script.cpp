/*
 * Builds the shell's page scripts from the JavaScript templates in bridge_texts by filling their
 * @NAME@ marks. Text values are filled in as JavaScript string literals and the window metadata as
 * a JSON literal, so each value lands in the script as one quoted literal.
 */
#include "bridge/bridge_script.h"

#include "base/random.h"
#include "bridge/bridge_script_texts.h"
#include "channel/command_channel.h"
#include "channel/command_message.h"
#include "text/json_literal.h"

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <utility>

namespace kestrova {

namespace {

using Marks = std::initializer_list<std::pair<std::string_view, std::string>>;

// Replaces each @NAME@ mark whose NAME is given, in one pass: a filled-in value is never searched
// again, so a key that happens to hold "@" cannot fill itself.
std::string fill(std::string_view text, Marks marks)
{
    std::string filled;
    filled.reserve(text.size());
    std::size_t at = 0;
    // Example: in "x@y@Z@" with only Z given, "@y@" is not a mark, so "x@y" is copied, the search
    // restarts at the second "@", and "@Z@" is replaced, giving "x@y" followed by Z's value.
    for (auto open = text.find('@'); open != std::string_view::npos; open = text.find('@', at)) {
        auto close = text.find('@', open + 1);
        // An unpaired "@" ends the search, and the rest of the text, that "@" included, is copied
        // unchanged.
        if (close == std::string_view::npos)
            break;
        auto name = text.substr(open + 1, close - open - 1);
        auto mark = std::find_if(
            marks.begin(), marks.end(), [&](auto const& entry) { return entry.first == name; });
        if (mark == marks.end()) {
            // The closing "@" may open the next mark.
            filled.append(text.substr(at, close - at));
            at = close;
            continue;
        }
        filled.append(text.substr(at, open - at));
        filled.append(mark->second);
        at = close + 1;
    }
    filled.append(text.substr(at));
    return filled;
}

// A JavaScript string literal; JSON's escaping is a subset of the language's.
std::string literal(std::string_view text)
{
    return text::string_literal(text);
}

} // namespace

BridgeRunNames BridgeRunNames::generate()
{
    return { random_uuid() };
}

BridgeScripts bridge_scripts(BridgeScriptValues const& values)
{
    // Starting from an empty array writes "__windows" as [] rather than null when there are no
    // labels; ordered_json keeps the metadata's keys in the order given.
    nlohmann::ordered_json windows = nlohmann::ordered_json::array();
    for (auto const& label : values.window_labels)
        windows.push_back({ { "label", label } });
    nlohmann::ordered_json metadata
        = { { "__windows", windows }, { "__currentWindow", { { "label", values.current_window_label } } } };

    // Field and command names come from the channel's constants rather than from the templates, so
    // both sides use the same text; every_document keeps the order the header gives.
    return {
        .every_document = {
            fill(bridge_texts::POST_FUNCTION,
                {
                    { "KEY_FIELD", literal(channel::INVOKE_KEY_FIELD) },
                    { "DOCUMENT_FIELD", literal(channel::DOCUMENT_FIELD) },
                }),
            fill(bridge_texts::WINDOW_METADATA, { { "METADATA", text::json_literal(metadata) } }),
            std::string(bridge_texts::EVERY_DOCUMENT),
        },
        .main_script = fill(bridge_texts::MAIN_SCRIPT,
            {
                { "INVOCATION_KEY", literal(values.invocation_key) },
                { "EVENT_ENTRY", literal(values.run_names.event_entry) },
                { "DOCUMENT_DECLARATION", literal(channel::DOCUMENT_DECLARATION_COMMAND) },
                { "MODULE_FIELD", literal(channel::MODULE_FIELD) },
                { "BUILT_IN_COMMAND", literal(BUILT_IN_COMMAND) },
                { "DRAG_REGION_ATTRIBUTE", literal(DRAG_REGION_ATTRIBUTE) },
            }),
    };
}

} // namespace kestrova
