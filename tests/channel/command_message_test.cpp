/*
 * Checks parse_command_message, which turns one JSON text into either a CommandMessage or a
 * CommandMessageError. A parameterized suite feeds it malformed texts and compares the whole error
 * text, which names the fault and its line and column. The plain tests check that cmd, callback,
 * error, __invokeKey and __module are taken out of the object. Every other member stays in
 * arguments, in its input order.
 */
#include "channel/command_message.h"

#include <gtest/gtest.h>
#include <string>

namespace kestrova {
namespace {

// One failing input and the exact error text it must yield, including the JSON error prefix and
// the position.
struct FaultCase {
    std::string text;
    std::string error_text;
};

// Prints only the input, so gtest shows a failing parameter by its text instead of dumping the
// struct's bytes.
std::ostream& operator<<(std::ostream& stream, FaultCase const& fault)
{
    return stream << fault.text;
}

class CommandMessageFaults : public ::testing::TestWithParam<FaultCase> { };

TEST_P(CommandMessageFaults, FailsTheWholeText)
{
    auto result = parse_command_message(GetParam().text);
    // The result is a variant, and get_if gives null when parsing succeeded; the assertion below
    // then fails and names the input.
    auto const* error = std::get_if<CommandMessageError>(&result);
    ASSERT_NE(error, nullptr) << GetParam().text;
    EXPECT_EQ(error->text(), GetParam().error_text);
}

// The cases pin these rules. cmd, callback and error are required, and callback and error must be
// unsigned 64-bit integers. __invokeKey and __module must be strings or null, and a repeated key
// fails. The top level must be an object, and only whitespace may follow it. A number one above
// the unsigned 64-bit maximum is read as floating point, so it is reported as a wrong type rather
// than an overflow.
INSTANTIATE_TEST_SUITE_P(Fields, CommandMessageFaults,
    ::testing::Values(FaultCase { "", "JSON error: EOF while parsing a value at line 1 column 0" },
        FaultCase { "{}", "JSON error: missing field `cmd` at line 1 column 2" },
        FaultCase { R"({"cmd":"a","error":2})", "JSON error: missing field `callback` at line 1 column 21" },
        FaultCase { R"({"cmd":"a","callback":1})", "JSON error: missing field `error` at line 1 column 24" },
        FaultCase { R"({"x":1})", "JSON error: missing field `cmd` at line 1 column 7" },
        FaultCase { R"({"cmd":"a","callback":"12","error":2})",
            "JSON error: invalid type: string \"12\", expected an unsigned 64-bit integer at line 1 column "
            "26" },
        FaultCase { R"({"cmd":"a","callback":-1,"error":2})",
            "JSON error: invalid value: integer `-1`, expected an unsigned 64-bit integer at line 1 column "
            "24" },
        FaultCase { R"({"cmd":"a","callback":1.5,"error":2})",
            "JSON error: invalid type: floating point `1.5`, expected an unsigned 64-bit integer at line 1 "
            "column 25" },
        FaultCase { R"({"cmd":"a","callback":1,"error":18446744073709551616})",
            "JSON error: invalid type: floating point `18446744073709551616.0`, expected an unsigned "
            "64-bit integer at line 1 column 52" },
        FaultCase { R"({"cmd":5,"callback":1,"error":2})",
            "JSON error: invalid type: integer `5`, expected a string at line 1 column 8" },
        FaultCase { R"({"cmd":"a","callback":1,"error":2,"__invokeKey":7})",
            "JSON error: invalid type: integer `7`, expected a string or null at line 1 column 49" },
        FaultCase { R"({"cmd":"a","callback":1,"error":2,"__module":true})",
            "JSON error: invalid type: boolean `true`, expected a string or null at line 1 column 49" },
        FaultCase { R"({"cmd":"a","cmd":"b","callback":1,"error":2})",
            "JSON error: duplicate field `cmd` at line 1 column 17" },
        FaultCase { "[1]", "JSON error: invalid type: sequence, expected a map at line 1 column 3" },
        FaultCase {
            "\"text\"", "JSON error: invalid type: string \"text\", expected a map at line 1 column 6" },
        FaultCase { "__WEBVIEW_MOUSE_MOVE__ ", "JSON error: expected value at line 1 column 1" },
        FaultCase { "{\"cmd\":\"a\",\"callback\":1,\"error\":2} x",
            "JSON error: trailing characters at line 1 column 36" },
        FaultCase { "{\"cmd\":\"a\",\"callback\":1,\"error\":2}\n\n;",
            "JSON error: trailing characters at line 3 column 1" },
        // A wrong type is reported where it is met, before a syntax fault further on.
        FaultCase { R"({"callback":"x","cmd":})",
            "JSON error: invalid type: string \"x\", expected an unsigned 64-bit integer at line 1 column "
            "15" }));

// 18446744073709551615 is the unsigned 64-bit maximum, so callback takes the full range; the
// trailing space, tab, CR and LF must be accepted after the object.
TEST(CommandMessage, TakesTheReservedKeysAndKeepsTheArgumentsInOrder)
{
    auto result = parse_command_message(
        R"({"zeta":1,"cmd":"set_tray_icon","callback":18446744073709551615,"iconPath":"/a.png",)"
        R"("error":0,"__invokeKey":"k","alpha":[null],"__module":null})"
        " \t\r\n");
    auto const* message = std::get_if<CommandMessage>(&result);
    // gtest evaluates the streamed message only when the assertion fails, so std::get runs only
    // when the variant holds the error.
    ASSERT_NE(message, nullptr) << std::get<CommandMessageError>(result).text();
    EXPECT_EQ(message->cmd, "set_tray_icon");
    EXPECT_EQ(message->callback, 18446744073709551615u);
    EXPECT_EQ(message->error, 0u);
    EXPECT_EQ(message->invoke_key, "k");
    EXPECT_EQ(message->module, std::nullopt);
    // The reserved keys sit between the others in the input, yet arguments keeps zeta, iconPath
    // and alpha in their original order with nothing else.
    EXPECT_EQ(message->arguments.dump(), R"({"zeta":1,"iconPath":"/a.png","alpha":[null]})");
}

TEST(CommandMessage, NullCountsAsAbsentForTheOptionalFields)
{
    auto result
        = parse_command_message(R"({"cmd":"a","callback":1,"error":2,"__invokeKey":null,"__module":"Os"})");
    auto const* message = std::get_if<CommandMessage>(&result);
    ASSERT_NE(message, nullptr);
    // A null __invokeKey gives nullopt, the same as an absent key.
    EXPECT_EQ(message->invoke_key, std::nullopt);
    EXPECT_EQ(message->module, "Os");
    // With no other members, arguments is still an empty object, not null.
    EXPECT_TRUE(message->arguments.is_object());
    EXPECT_TRUE(message->arguments.empty());
}

TEST(CommandMessage, KeysAreCaseSensitive)
{
    // Cmd and __InvokeKey differ from reserved keys only in case, so they go to arguments and do
    // not make cmd a duplicate.
    auto result = parse_command_message(R"({"Cmd":"a","cmd":"b","callback":1,"error":2,"__InvokeKey":"k"})");
    auto const* message = std::get_if<CommandMessage>(&result);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->cmd, "b");
    EXPECT_EQ(message->invoke_key, std::nullopt);
    EXPECT_EQ(message->arguments.dump(), R"({"Cmd":"a","__InvokeKey":"k"})");
}

} // namespace
} // namespace kestrova
