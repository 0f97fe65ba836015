#include "channel/command_invocation.h"

#include "channel/channel_script.h"
#include "text/json_literal.h"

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
    script += ");}else{console.warn(\"";
    script += channel::MISSING_CALLBACK_START;
    script += id_text;
    script += channel::MISSING_CALLBACK_END;
    script += "\");}})();";
    return script;
}

std::string unanswered_rejection(std::string_view command)
{
    return "the `" + std::string(command) + "` call ended without an answer";
}

CommandInvocation::CommandInvocation(std::shared_ptr<AppWindow> window, std::string command,
    nlohmann::ordered_json arguments, std::uint64_t callback, std::uint64_t error,
    std::shared_ptr<PageReply> reply, std::optional<std::uint64_t> document)
    : m_window(std::move(window))
    , m_command(std::move(command))
    , m_arguments(std::move(arguments))
    , m_callback(callback)
    , m_error(error)
    , m_document(document.value_or(m_window ? m_window->current_document() : 0))
    , m_reply(std::move(reply))
{ }

CommandInvocation::~CommandInvocation()
{
    if (!m_window)
        return;
    // A destructor must not throw; a rejection that cannot be written is lost with the call.
    try {
        deliver(m_error, unanswered_rejection(m_command));
    } catch (...) { }
}

CommandInvocation::CommandInvocation(CommandInvocation&& other) noexcept
    : m_window(std::move(other.m_window))
    , m_command(std::move(other.m_command))
    , m_arguments(std::move(other.m_arguments))
    , m_callback(other.m_callback)
    , m_error(other.m_error)
    , m_document(other.m_document)
    , m_reply(std::move(other.m_reply))
{
    other.m_window = nullptr;
}

CommandInvocation& CommandInvocation::operator=(CommandInvocation&& other) noexcept
{
    if (this == &other)
        return *this;
    // The call this one held is answered before it is replaced.
    CommandInvocation replaced(std::move(*this));
    m_window = std::move(other.m_window);
    other.m_window = nullptr;
    m_command = std::move(other.m_command);
    m_arguments = std::move(other.m_arguments);
    m_callback = other.m_callback;
    m_error = other.m_error;
    m_document = other.m_document;
    m_reply = std::move(other.m_reply);
    return *this;
}

bool CommandInvocation::caller_document_shows() const
{
    return m_window && m_document != 0 && m_window->current_document() == m_document;
}

void CommandInvocation::sendReply(nlohmann::ordered_json const& value) &&
{
    deliver(m_callback, value);
}

void CommandInvocation::sendRejection(nlohmann::ordered_json const& value) &&
{
    deliver(m_error, value);
}

void CommandInvocation::sendReplyJson(std::string json_text) &&
{
    deliver(m_callback, nullptr, &json_text);
}

void CommandInvocation::leave_unanswered() &&
{
    m_window = nullptr;
    m_reply = nullptr;
}

void CommandInvocation::deliver(std::uint64_t id, nlohmann::ordered_json const& value, std::string* json_text)
{
    // Taken first: whatever happens below, this invocation has given its one answer.
    auto window = std::move(m_window);
    m_window = nullptr;
    std::string text = json_text ? std::move(*json_text) : std::string();
    try {
        if (!json_text)
            text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (nlohmann::ordered_json::exception const& failure) {
        // A value that cannot be written (a string that is not UTF-8) still answers the call, on the
        // error side, with the writer's own words.
        id = m_error;
        text = text::string_literal(failure.what());
    }
    if (text.size() > channel::MAX_ANSWER_TEXT) {
        id = m_error;
        text = nlohmann::ordered_json("the answer to `" + m_command + "` is " + std::to_string(text.size())
            + " bytes of JSON, more than the " + std::to_string(channel::MAX_ANSWER_TEXT)
            + " a page can be sent")
                   .dump();
    }
    auto reply = std::move(m_reply);
    if (!reply) {
        // A document that is not known gets none: 0 is no document's number.
        window->run_in_app_page(reply_script(id, callback_argument(std::move(text))), m_document);
        return;
    }
    // Put together here, off the loop when answered from a worker. The reply refuses the text once
    // its document has gone, and the answer goes with it: no other document may read it.
    auto reply_text = channel::page_reply_text(id, text);
    window->run_on_loop([reply = std::move(reply), reply_text = std::move(reply_text)]() mutable {
        reply->send(std::move(reply_text));
    });
}

} // namespace kestrova
