#include "channel/command_invocation.h"

#include <algorithm>

namespace kestrova {

std::string callback_argument(std::string json_text, std::size_t max_expression_length)
{
    if (json_text.size() <= channel::JSON_PARSE_THRESHOLD
        || (json_text.front() != '{' && json_text.front() != '['))
        return json_text;
    constexpr std::string_view prefix = "JSON.parse('";
    constexpr std::string_view suffix = "')";
    auto escapes = static_cast<std::size_t>(
        std::ranges::count_if(json_text, [](char c) { return c == '\'' || c == '\\'; }));
    auto length = prefix.size() + json_text.size() + escapes + suffix.size();
    if (length >= max_expression_length)
        return json_text;
    std::string expression;
    expression.reserve(length);
    expression += prefix;
    for (char c : json_text) {
        if (c == '\'' || c == '\\')
            expression += '\\';
        expression += c;
    }
    expression += suffix;
    return expression;
}

std::string reply_script(std::uint64_t id, std::string_view argument)
{
    auto id_text = std::to_string(id);
    std::string script;
    script.reserve(argument.size() + 200);
    script += "(function(){var callback=window[\"";
    script += '_';
    script += id_text;
    script += "\"];if(typeof callback===\"function\"){callback(";
    script += argument;
    script += ");}else{console.warn(\"Kestrova: callback id ";
    script += id_text;
    script += " was not found in the page; it was probably reloaded while the call was pending.\");}})();";
    return script;
}

CommandInvocation::CommandInvocation(std::shared_ptr<AppWindow> window, std::string command,
    nlohmann::ordered_json arguments, std::uint64_t callback, std::uint64_t error)
    : m_window(std::move(window))
    , m_command(std::move(command))
    , m_arguments(std::move(arguments))
    , m_callback(callback)
    , m_error(error)
{ }

void CommandInvocation::sendReply(nlohmann::ordered_json const& value) const
{
    deliver(m_callback, value);
}

void CommandInvocation::sendRejection(nlohmann::ordered_json const& value) const
{
    deliver(m_error, value);
}

void CommandInvocation::deliver(std::uint64_t id, nlohmann::ordered_json const& value) const
{
    std::string text;
    try {
        text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (nlohmann::ordered_json::exception const& failure) {
        // A value that cannot be written (a string that is not UTF-8) still answers the call, on the
        // error side, with the writer's own words.
        id = m_error;
        text = nlohmann::ordered_json(failure.what())
                   .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    m_window->evaluate_script(reply_script(id, callback_argument(std::move(text))));
}

} // namespace kestrova
