#pragma once

// One routed page call as a receiver gets it. The answer goes back through the posted message's
// own reply, which reaches only the document that posted it; a call posted without one is answered
// by a script in that document. An answer whose document has gone is dropped. It may be given from
// any thread: both ways are taken on the event-loop thread.

#include "base/page_reply.h"
#include "channel/app_window.h"

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kestrova {

namespace channel {

// Objects and arrays longer than this are handed to the page through JSON.parse('…'), which the
// engine reads faster than the same value as a script literal.
inline constexpr std::size_t JSON_PARSE_THRESHOLD = 10'240;
// An expression this long or longer exceeds what the engine accepts in a string literal.
inline constexpr std::size_t MAX_JSON_PARSE_EXPRESSION = 1'073'741'822;
// The longest answer, as JSON text, that the page is sent; a longer one is refused in its place.
inline constexpr std::size_t MAX_ANSWER_TEXT = MAX_JSON_PARSE_EXPRESSION - 1;

} // namespace channel

// The argument text of the reply script for a value already written as compact JSON.
std::string callback_argument(
    std::string json_text, std::size_t max_expression_length = channel::MAX_JSON_PARSE_EXPRESSION);

// Calls the page global "_<id>" with `argument` when it exists, else warns in the page console.
std::string reply_script(std::uint64_t id, std::string_view argument);

// What an invocation answers with when it is destroyed still pending.
std::string unanswered_rejection(std::string_view command);

// Answered at most once: sendReply and sendRejection consume the invocation. One destroyed before
// it was answered, by a failing or cut-short receiver, rejects itself, so no fault leaves the page
// waiting; a receiver that is meant to leave the page waiting says so with leave_unanswered.
class CommandInvocation {
public:
    // `document` is the one the call came from (AppWindow::document_with_id); none stands for the
    // document the window shows now.
    CommandInvocation(std::shared_ptr<AppWindow> window, std::string command,
        nlohmann::ordered_json arguments, std::uint64_t callback, std::uint64_t error,
        std::shared_ptr<PageReply> reply = {}, std::optional<std::uint64_t> document = std::nullopt);
    ~CommandInvocation();

    CommandInvocation(CommandInvocation&&) noexcept;
    CommandInvocation& operator=(CommandInvocation&&) noexcept;
    CommandInvocation(CommandInvocation const&) = delete;
    CommandInvocation& operator=(CommandInvocation const&) = delete;

    AppWindow& window() const { return *m_window; }
    std::shared_ptr<AppWindow> const& window_handle() const { return m_window; }
    std::string const& command() const { return m_command; }
    nlohmann::ordered_json const& arguments() const { return m_arguments; }
    std::uint64_t callback() const { return m_callback; }
    std::uint64_t error() const { return m_error; }
    // Whether the document that made the call still shows in its window: what a document registers
    // goes with it. Event-loop thread only.
    bool caller_document_shows() const;
    // The calling document, for AppWindow::run_in_app_page; 0 when it is not known.
    std::uint64_t document() const { return m_document; }
    // False once answered, left unanswered on purpose, or moved from.
    bool is_pending() const { return m_window != nullptr; }

    // Safe on any thread: the answer is posted to the window's loop.
    void sendReply(nlohmann::ordered_json const& value) &&;
    void sendRejection(nlohmann::ordered_json const& value) &&;
    // A reply already written as compact JSON, for one too large to hold as a value first.
    void sendReplyJson(std::string json_text) &&;
    void leave_unanswered() &&;

private:
    void deliver(std::uint64_t id, nlohmann::ordered_json const& value, std::string* json_text = nullptr);

    std::shared_ptr<AppWindow> m_window;
    std::string m_command;
    nlohmann::ordered_json m_arguments;
    std::uint64_t m_callback;
    std::uint64_t m_error;
    std::uint64_t m_document;
    std::shared_ptr<PageReply> m_reply;
};

} // namespace kestrova
