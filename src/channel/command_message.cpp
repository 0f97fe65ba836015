/*
 * Turns one page message into a CommandMessage by handing a MessageChecker to json::read_members,
 * which feeds it each top-level key and then that key's value, in text order. key() picks the
 * field for the value that follows and refuses a repeated reserved key. value() stores the
 * reserved fields and passes every other member to the arguments. end() requires cmd, callback and
 * error. A fault from the reader or the checker carries a byte count, which is turned into a line
 * and column for CommandMessageError.
 */
#include "channel/command_message.h"

#include "channel/json_reader.h"
#include "text/json_value_kind.h"

namespace kestrova {

namespace {

using Json = nlohmann::ordered_json;

enum class Field { Cmd, Callback, Error, InvokeKey, Module, Document, Argument };

// Exact, case-sensitive match: "Cmd" or "CMD" is an ordinary argument.
Field field_for(std::string_view key)
{
    if (key == "cmd")
        return Field::Cmd;
    if (key == "callback")
        return Field::Callback;
    if (key == "error")
        return Field::Error;
    if (key == channel::INVOKE_KEY_FIELD)
        return Field::InvokeKey;
    if (key == channel::MODULE_FIELD)
        return Field::Module;
    if (key == channel::DOCUMENT_FIELD)
        return Field::Document;
    return Field::Argument;
}

std::string invalid_type(Json const& value, std::string_view expected)
{
    return "invalid type: " + describe_value_kind(value) + ", expected " + std::string(expected);
}

// Checks the reserved keys as they come, so that a wrong one is reported where it is met, before a
// syntax fault further on.
class MessageChecker final : public json::MemberChecker {
public:
    CommandMessage message;

    // Runs before the matching value(), which relies on m_field set here. Example: Field::Error is
    // 2, so its bit is 4; a second "error" key finds bit 4 already set and fails.
    std::string key(std::string const& key) override
    {
        m_field = field_for(key);
        if (m_field == Field::Argument)
            return {};
        auto bit = 1u << static_cast<unsigned>(m_field);
        if (m_seen & bit)
            return "duplicate field `" + key + "`";
        m_seen |= bit;
        return {};
    }

    // Only scalar, array or object values of an outer member reach here, once complete; m_field
    // still holds the field chosen by the key just read.
    std::string value(std::string&& key, Json&& value) override
    {
        switch (m_field) {
        case Field::Cmd:
            if (!value.is_string())
                return invalid_type(value, "a string");
            message.cmd = std::move(value.get_ref<std::string&>());
            return {};
        case Field::Callback:
            return take_id(value, message.callback);
        case Field::Error:
            return take_id(value, message.error);
        case Field::InvokeKey:
            return take_optional_string(value, message.invoke_key);
        case Field::Module:
            return take_optional_string(value, message.module);
        case Field::Document:
            return take_optional_string(value, message.document);
        case Field::Argument:
            // Arguments are not checked for repeats here; ObjectBuilder keeps the later value at
            // the key's first position.
            m_arguments.set(std::move(key), std::move(value));
            return {};
        }
        return {};
    }

    std::string end() override
    {
        // Only these three are required. The underscore fields may be left out. Example:
        // {"cmd":"x","callback":1} fails with "missing field `error`".
        for (auto [field, name] : { std::pair { Field::Cmd, "cmd" },
                 std::pair { Field::Callback, "callback" }, std::pair { Field::Error, "error" } }) {
            if (!(m_seen & (1u << static_cast<unsigned>(field))))
                return std::string("missing field `") + name + "`";
        }
        return {};
    }

    // The reader has read the whole value first, so that a syntax fault in it is reported before the
    // wrong type.
    std::string other(Json const& value) override { return invalid_type(value, "a map"); }

private:
    // An unsigned number is taken as is. A signed one is accepted when non-negative, so -3 gives
    // "invalid value". A float such as 1.0 fails the type test.
    static std::string take_id(Json const& value, std::uint64_t& id)
    {
        static constexpr std::string_view expected = "an unsigned 64-bit integer";
        if (value.is_number_unsigned()) {
            id = value.get<std::uint64_t>();
            return {};
        }
        if (value.is_number_integer()) {
            auto number = value.get<std::int64_t>();
            if (number >= 0) {
                id = static_cast<std::uint64_t>(number);
                return {};
            }
            return "invalid value: " + describe_value_kind(value) + ", expected " + std::string(expected);
        }
        return invalid_type(value, expected);
    }

    // Null leaves the optional empty, exactly as when the key is absent.
    static std::string take_optional_string(Json& value, std::optional<std::string>& field)
    {
        if (value.is_null())
            return {};
        if (!value.is_string())
            return invalid_type(value, "a string or null");
        field = std::move(value.get_ref<std::string&>());
        return {};
    }

    // Refers to message.arguments, so message must stay declared before this member to be built
    // first.
    json::ObjectBuilder m_arguments { message.arguments };
    Field m_field { Field::Argument };
    // One bit per reserved Field value; the Argument bit is never set.
    unsigned m_seen { 0 };
};

} // namespace

std::string CommandMessageError::text() const
{
    return "JSON error: " + description + " at line " + std::to_string(line) + " column "
        + std::to_string(column);
}

CommandMessageResult parse_command_message(std::string_view text)
{
    MessageChecker checker;
    if (auto fault = json::read_members(text, checker)) {
        // The column counts UTF-8 characters, not bytes, up to and including the offending byte.
        auto position = json::position_after(text, fault->consumed);
        return CommandMessageError { std::move(fault->description), position.line, position.column };
    }
    return std::move(checker.message);
}

} // namespace kestrova
