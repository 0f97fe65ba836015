/*
 * Tests CommandDispatcher, which runs a CommandInvocation against the calling window and answers
 * with a reply script in that window. The reply and rejection helpers build the exact scripts
 * expected for fixed callback and error ids. A parameterized suite covers each command and several
 * unknown names. Further tests pin the rejection wording for wrong iconPath types, the fatal path
 * when a window operation fails, and the flush of set_tray_icon's printed line.
 */
#include "commands/command_dispatcher.h"
#include "fake_app_window.h"
#include "fatal_for_tests.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using Json = nlohmann::ordered_json;

// Every invocation carries these two ids, so the id in the script shows whether it is a success or
// a rejection.
constexpr std::uint64_t CALLBACK_ID = 11;
constexpr std::uint64_t ERROR_ID = 12;

std::string reply(Json const& value)
{
    // A success is expected as the value's JSON text sent under the callback id.
    return reply_script(CALLBACK_ID, value.dump());
}
std::string rejection(std::string const& text)
{
    // A failure is expected as the message encoded as a JSON string under the error id, so any
    // quotes in it are escaped.
    return reply_script(ERROR_ID, Json(text).dump());
}

// One command run: its name and its arguments as JSON text, then the window operations, the
// printed output and the single script expected.
struct DispatchCase {
    std::string name;
    std::string command;
    std::string arguments;
    std::vector<std::string> operations;
    std::string standard_output;
    std::string answer;
};

std::ostream& operator<<(std::ostream& stream, DispatchCase const& dispatch_case)
{
    return stream << dispatch_case.name;
}

class Dispatch : public ::testing::TestWithParam<DispatchCase> { };

TEST_P(Dispatch, AnswersOnceAndTouchesOnlyTheCallingWindow)
{
    auto const& expected = GetParam();
    auto window = std::make_shared<testing::FakeAppWindow>();
    std::ostringstream standard_output;
    // Printed output goes to a string stream instead of the process's standard output.
    CommandDispatcher dispatcher(standard_output);
    dispatcher(
        CommandInvocation(window, expected.command, Json::parse(expected.arguments), CALLBACK_ID, ERROR_ID));

    EXPECT_EQ(window->operations, expected.operations);
    EXPECT_EQ(standard_output.str(), expected.standard_output);
    // Exactly one script must reach the window, so each command answers once, whether it succeeds
    // or is rejected.
    EXPECT_EQ(window->scripts(), std::vector { expected.answer });
}

// The prefix of every set_tray_icon argument error; the specific reason follows it.
std::string const ICON_ERROR = "invalid args `iconPath` for command `set_tray_icon`: ";

// Command names match exactly, with no case folding or trimming. A rejection repeats the name as
// given, which is why the trimming case shows two spaces. Unknown argument keys such as window and
// extra are ignored, and an empty iconPath is still printed. Each case's name becomes its gtest
// name.
INSTANTIATE_TEST_SUITE_P(Commands, Dispatch,
    ::testing::Values(
        DispatchCase { "MinimizeHides", "minimize_to_tray", "{}", { "hide" }, "", reply(nullptr) },
        DispatchCase {
            "RestoreShowsThenFocuses", "restore_from_tray", "{}", { "show", "focus" }, "", reply(nullptr) },
        DispatchCase { "WindowKeyIsIgnored", "minimize_to_tray", R"({"window":"other"})", { "hide" }, "",
            reply(nullptr) },
        DispatchCase { "TrayIconPrintsThePath", "set_tray_icon", R"({"iconPath":"/tmp/ä b.png","extra":1})",
            {}, "Setting tray icon: /tmp/ä b.png\n", reply(nullptr) },
        DispatchCase { "EmptyIconPath", "set_tray_icon", R"({"iconPath":""})", {}, "Setting tray icon: \n",
            reply(nullptr) },
        DispatchCase { "MissingIconPath", "set_tray_icon", "{}", {}, "",
            rejection(ICON_ERROR + "command set_tray_icon missing required key iconPath") },
        DispatchCase { "SnakeCaseKeyIsNotTheArgument", "set_tray_icon", R"({"icon_path":"a.png"})", {}, "",
            rejection(ICON_ERROR + "command set_tray_icon missing required key iconPath") },
        DispatchCase {
            "UnknownCommand", "open_tray", "{}", {}, "", rejection("command open_tray not found") },
        DispatchCase { "NamesAreCaseSensitive", "Minimize_To_Tray", "{}", {}, "",
            rejection("command Minimize_To_Tray not found") },
        DispatchCase { "NamesAreNotTrimmed", " restore_from_tray", "{}", {}, "",
            rejection("command  restore_from_tray not found") },
        DispatchCase { "TrailingBlank", "set_tray_icon ", R"({"iconPath":"a"})", {}, "",
            rejection("command set_tray_icon  not found") }),
    [](auto const& info) { return info.param.name; });

TEST(SetTrayIcon, NamesTheKindOfAWrongValue)
{
    struct KindCase {
        std::string value;
        std::string kind;
    };
    // Each non-string iconPath is named by its kind, with the value shown for scalars only. 1.0
    // keeps its fraction, so it reads as floating point rather than integer. Nothing is printed
    // for a rejected value.
    for (auto const& [value, kind] : {
             KindCase { "null", "null" },
             KindCase { "true", "boolean `true`" },
             KindCase { "false", "boolean `false`" },
             KindCase { "5", "integer `5`" },
             KindCase { "-5", "integer `-5`" },
             KindCase { "18446744073709551615", "integer `18446744073709551615`" },
             KindCase { "2.5", "floating point `2.5`" },
             KindCase { "1.0", "floating point `1.0`" },
             KindCase { "[\"a.png\"]", "sequence" },
             KindCase { "{\"path\":\"a.png\"}", "map" },
         }) {
        auto window = std::make_shared<testing::FakeAppWindow>();
        std::ostringstream standard_output;
        CommandDispatcher dispatcher(standard_output);
        dispatcher(CommandInvocation(
            window, "set_tray_icon", Json::parse("{\"iconPath\":" + value + "}"), CALLBACK_ID, ERROR_ID));
        EXPECT_EQ(window->scripts(),
            std::vector { rejection(ICON_ERROR + "invalid type: " + kind + ", expected a string") })
            << value;
        EXPECT_EQ(standard_output.str(), "") << value;
    }
}

TEST(WindowCommands, AFailedWindowOperationIsFatalAndNeverAnswered)
{
    struct FatalCase {
        std::string command;
        std::string failing;
        std::vector<std::string> operations;
        SourceLocation location;
        std::string details;
    };
    // Each case names the operation that fails, the operations that must have run, and the source
    // location and message the fatal stop must carry.
    for (auto const& [command, failing, operations, location, details] : {
             FatalCase { "minimize_to_tray", "hide", { "hide" }, { "src/commands", 11, 19 },
                 "failed to hide window `main`: the event loop no longer runs" },
             // After a failed show the focus is not tried.
             FatalCase { "restore_from_tray", "show", { "show" }, { "src/commands", 16, 19 },
                 "failed to show window `main`: the event loop no longer runs" },
             FatalCase { "restore_from_tray", "focus", { "show", "focus" }, { "src/commands", 17, 24 },
                 "failed to focus window `main`: the event loop no longer runs" },
         }) {
        auto window = std::make_shared<testing::FakeAppWindow>();
        window->failing_operations = { failing };
        std::ostringstream standard_output;
        // throwing_stop turns the fatal stop into a FatalAbort exception, so the test can inspect
        // it instead of the process ending.
        CommandDispatcher dispatcher(standard_output, testing::throwing_stop);
        try {
            dispatcher(CommandInvocation(window, command, Json::object(), CALLBACK_ID, ERROR_ID));
            // Reached only when no FatalAbort was thrown.
            ADD_FAILURE() << command << " did not take the fatal path";
        } catch (testing::FatalAbort const& fatal) {
            EXPECT_EQ(fatal.location.file, location.file);
            EXPECT_EQ(fatal.location.line, location.line) << command;
            EXPECT_EQ(fatal.location.column, location.column) << command;
            EXPECT_EQ(std::string(fatal.what()), details);
        }
        EXPECT_EQ(window->operations, operations) << command;
        // The fatal path sends no reply script.
        EXPECT_TRUE(window->scripts().empty()) << command;
    }
}

TEST(SetTrayIcon, FlushesTheLineAtOnce)
{
    // A stream whose buffer only reaches its target on flush.
    struct CountingBuffer : std::stringbuf {
        int flushes = 0;
        // Counts each flush of the stream before passing it on.
        int sync() override
        {
            ++flushes;
            return std::stringbuf::sync();
        }
    } buffer;
    std::ostream standard_output(&buffer);
    auto window = std::make_shared<testing::FakeAppWindow>();
    CommandDispatcher dispatcher(standard_output);
    dispatcher(
        CommandInvocation(window, "set_tray_icon", Json { { "iconPath", "x" } }, CALLBACK_ID, ERROR_ID));
    // A single sync means the line was flushed once, right after it was written, not left waiting
    // in the buffer.
    EXPECT_EQ(buffer.flushes, 1);
    EXPECT_EQ(buffer.str(), "Setting tray icon: x\n");
}

} // namespace
} // namespace kestrova
