#include "channel/command_message.h"

#include "channel/json_reader.h"
#include "text/json_value_kind.h"

namespace kestrova {

namespace {

using Json = nlohmann::ordered_json;

enum class Field { Cmd, Callback, Error, InvokeKey, Module, Argument };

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
    return Field::Argument;
}

std::string invalid_type(Json const& value, std::string_view expected)
{
    return "invalid type: " + describe_value_kind(value) + ", expected " + std::string(expected);
}

class MessageReader {
public:
    explicit MessageReader(std::string_view text)
        : m_text(text)
        , m_reader(text)
    { }

    CommandMessageResult read()
    {
        if (!read_object() || !m_reader.finish())
            return error(m_reader.error());
        return std::move(m_message);
    }

private:
    bool read_object()
    {
        if (!m_reader.begin_object())
            return not_an_object();
        json::ObjectBuilder arguments(m_message.arguments);
        std::string key;
        while (true) {
            switch (m_reader.next_member(key)) {
            case json::Reader::MemberStep::Fault:
                return false;
            case json::Reader::MemberStep::End:
                return check_required();
            case json::Reader::MemberStep::Member:
                break;
            }
            auto field = field_for(key);
            if (field != Field::Argument) {
                auto bit = 1u << static_cast<unsigned>(field);
                if (m_seen & bit)
                    return m_reader.fail("duplicate field `" + key + "`", m_reader.offset());
                m_seen |= bit;
            }
            Json value;
            if (!m_reader.read_value(value))
                return false;
            if (field == Field::Argument)
                arguments.set(std::move(key), std::move(value));
            else if (!take_field(field, std::move(value)))
                return false;
        }
    }

    // A text that does not start with an object is still read to its end, so that a syntax fault
    // in it is reported before the wrong type.
    bool not_an_object()
    {
        if (!m_reader.error().description.empty())
            return false;
        Json value;
        if (!m_reader.read_value(value))
            return false;
        return m_reader.fail(invalid_type(value, "a map"), m_reader.offset());
    }

    bool take_field(Field field, Json&& value)
    {
        // A wrong type is reported just after the value.
        auto consumed = m_reader.offset();
        switch (field) {
        case Field::Cmd:
            if (!value.is_string())
                return m_reader.fail(invalid_type(value, "a string"), consumed);
            m_message.cmd = std::move(value.get_ref<std::string&>());
            return true;
        case Field::Callback:
            return take_id(value, m_message.callback, consumed);
        case Field::Error:
            return take_id(value, m_message.error, consumed);
        case Field::InvokeKey:
            return take_optional_string(value, m_message.invoke_key, consumed);
        case Field::Module:
            return take_optional_string(value, m_message.module, consumed);
        case Field::Argument:
            break;
        }
        return true;
    }

    bool take_id(Json const& value, std::uint64_t& id, std::size_t consumed)
    {
        static constexpr std::string_view expected = "an unsigned 64-bit integer";
        if (value.is_number_unsigned()) {
            id = value.get<std::uint64_t>();
            return true;
        }
        if (value.is_number_integer()) {
            auto number = value.get<std::int64_t>();
            if (number >= 0) {
                id = static_cast<std::uint64_t>(number);
                return true;
            }
            return m_reader.fail(
                "invalid value: " + describe_value_kind(value) + ", expected " + std::string(expected),
                consumed);
        }
        return m_reader.fail(invalid_type(value, expected), consumed);
    }

    bool take_optional_string(Json& value, std::optional<std::string>& field, std::size_t consumed)
    {
        if (value.is_null())
            return true;
        if (!value.is_string())
            return m_reader.fail(invalid_type(value, "a string or null"), consumed);
        field = std::move(value.get_ref<std::string&>());
        return true;
    }

    bool check_required()
    {
        for (auto [field, name] : { std::pair { Field::Cmd, "cmd" },
                 std::pair { Field::Callback, "callback" }, std::pair { Field::Error, "error" } }) {
            if (!(m_seen & (1u << static_cast<unsigned>(field))))
                return m_reader.fail(std::string("missing field `") + name + "`", m_reader.offset());
        }
        return true;
    }

    CommandMessageError error(json::ReadError const& fault) const
    {
        auto position = json::position_after(m_text, fault.consumed);
        return CommandMessageError { fault.description, position.line, position.column };
    }

    std::string_view m_text;
    json::Reader m_reader;
    CommandMessage m_message;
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
    return MessageReader(text).read();
}

} // namespace kestrova
