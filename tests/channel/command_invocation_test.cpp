#include "channel/command_invocation.h"
#include "fake_app_window.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace kestrova {
namespace {

using Json = nlohmann::ordered_json;

std::string expected_script(std::uint64_t id, std::string const& argument)
{
    auto name = "_" + std::to_string(id);
    return "(function(){var callback=window[\"" + name + "\"];if(typeof callback===\"function\"){callback("
        + argument + ");}else{console.warn(\"Kestrova: callback id " + std::to_string(id)
        + " was not found in the page; it was probably reloaded while the call was pending.\");}})();";
}

// An object whose compact text is exactly `length` bytes, with characters that need escaping.
Json object_of_length(std::size_t length)
{
    // {"v":"…"} is 8 bytes around the string; a ' and a \ (written "\\") add 3 more.
    Json value = { { "v", "'\\" + std::string(length - 11, 'x') } };
    EXPECT_EQ(value.dump().size(), length);
    return value;
}

struct InvocationFixture : ::testing::Test {
    std::shared_ptr<testing::FakeAppWindow> window = std::make_shared<testing::FakeAppWindow>();
    CommandInvocation invocation { window, "cmd", Json::object(), 7, 8 };

    std::string only_script()
    {
        auto scripts = window->scripts();
        EXPECT_EQ(scripts.size(), 1u);
        return scripts.empty() ? std::string() : scripts.front();
    }
};

TEST_F(InvocationFixture, ReplyCallsTheCallbackIdAndRejectionTheErrorId)
{
    invocation.sendReply(nullptr);
    invocation.sendRejection("command x not found");
    auto scripts = window->scripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], expected_script(7, "null"));
    EXPECT_EQ(scripts[1], expected_script(8, "\"command x not found\""));
}

TEST_F(InvocationFixture, ObjectsAboveTheThresholdGoThroughJsonParse)
{
    invocation.sendReply(object_of_length(10'240));
    EXPECT_EQ(only_script(), expected_script(7, object_of_length(10'240).dump()));

    window = std::make_shared<testing::FakeAppWindow>();
    CommandInvocation longer { window, "cmd", Json::object(), 7, 8 };
    longer.sendReply(object_of_length(10'241));
    auto text = object_of_length(10'241).dump();
    EXPECT_EQ(only_script(), expected_script(7, "JSON.parse('{\"v\":\"\\'\\\\\\\\" + text.substr(9) + "')"));
}

TEST_F(InvocationFixture, ArraysAboveTheThresholdGoThroughJsonParse)
{
    Json array = Json::array({ std::string(10'300, 'a') });
    invocation.sendReply(array);
    EXPECT_EQ(only_script(), expected_script(7, "JSON.parse('" + array.dump() + "')"));
}

TEST_F(InvocationFixture, LongStringsStayPlainLiterals)
{
    std::string text(20'000, 'q');
    text[0] = '\'';
    invocation.sendReply(text);
    EXPECT_EQ(only_script(), expected_script(7, Json(text).dump()));
}

TEST(CallbackArgument, KeepsPlainTextWhenTheExpressionWouldReachTheLimit)
{
    std::string text = "[\"" + std::string(10'300, 'a') + "'\"]";
    auto expression_length = 12 + text.size() + 1 + 2;
    EXPECT_EQ(callback_argument(text, expression_length), text);
    EXPECT_EQ(callback_argument(text, expression_length + 1),
        "JSON.parse('[\"" + std::string(10'300, 'a') + "\\'\"]')");
}

TEST_F(InvocationFixture, UnwritableValueAnswersTheErrorIdWithTheWritersText)
{
    invocation.sendReply(Json(std::string("bad \xff byte")));
    auto script = only_script();
    EXPECT_TRUE(script.starts_with("(function(){var callback=window[\"_8\"]")) << script;
    EXPECT_NE(script.find("invalid UTF-8 byte at index 4: 0xFF"), std::string::npos) << script;
}

TEST_F(InvocationFixture, AnswersFromAnotherThreadReachTheWindow)
{
    std::thread worker([answer = std::move(invocation)] { answer.sendReply(true); });
    worker.join();
    EXPECT_EQ(only_script(), expected_script(7, "true"));
}

} // namespace
} // namespace kestrova
