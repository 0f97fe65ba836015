#pragma once

// The wire form of one page call: a JSON object with the reserved keys below; every other member is
// an argument of the command.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestrova {

namespace channel {

// The field names the bridge script writes; the other reserved keys are "cmd", "callback" and
// "error".
inline constexpr std::string_view INVOKE_KEY_FIELD = "__invokeKey";
inline constexpr std::string_view MODULE_FIELD = "__module";
// The id of the document that posted the message, stamped beside the key.
inline constexpr std::string_view DOCUMENT_FIELD = "__document";

} // namespace channel

struct CommandMessage {
    std::string cmd;
    std::uint64_t callback { 0 };
    std::uint64_t error { 0 };
    // Absent, or null in the text.
    std::optional<std::string> invoke_key;
    std::optional<std::string> module;
    std::optional<std::string> document;
    // Every other member, in the order of the text.
    nlohmann::ordered_json arguments = nlohmann::ordered_json::object();
};

struct CommandMessageError {
    std::string description;
    std::size_t line { 1 };
    std::size_t column { 0 };

    // "JSON error: <description> at line L column C", as the page console shows it.
    std::string text() const;
};

using CommandMessageResult = std::variant<CommandMessage, CommandMessageError>;

CommandMessageResult parse_command_message(std::string_view text);

} // namespace kestrova
