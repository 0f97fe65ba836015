/*
 * Tests CommandInvocation, which carries one page call's command, arguments, callback id and error
 * id and answers it once. sendReply answers the callback id and sendRejection the error id.
 * Destroying or replacing a pending invocation rejects it with "the `cmd` call ended without an
 * answer", unless leave_unanswered was called. Without a reply object an answer is a script in the
 * window that calls window["_<id>"] or warns. With one, the text "<id> <json>" is offered to the
 * reply. The tests also fix when large objects and arrays switch to a JSON.parse('…') argument.
 */
#include "channel/command_invocation.h"
#include "fake_app_window.h"
#include "fake_page_reply.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace kestrova {
namespace {

using Json = nlohmann::ordered_json;

// For example, id 7 with argument "null" gives a script that calls window["_7"](null) when it is a
// function and warns naming id 7 otherwise.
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
    // The check guards the arithmetic: length 10'241 gives 10'230 x's.
    EXPECT_EQ(value.dump().size(), length);
    return value;
}

struct InvocationFixture : ::testing::Test {
    std::shared_ptr<testing::FakeAppWindow> window = std::make_shared<testing::FakeAppWindow>();
    // The fixture's invocation answers to callback 7 and error 8 and, having no reply, writes its
    // answers into window as scripts.
    CommandInvocation invocation { window, "cmd", Json::object(), 7, 8 };

    std::string only_script()
    {
        auto scripts = window->scripts();
        EXPECT_EQ(scripts.size(), 1u);
        // Returning empty when nothing was written lets the comparison fail instead of reading
        // front() of an empty list.
        return scripts.empty() ? std::string() : scripts.front();
    }
};

TEST_F(InvocationFixture, ReplyCallsTheCallbackIdAndRejectionTheErrorId)
{
    std::move(invocation).sendReply(nullptr);
    // Each invocation answers once and the first was moved from, so the rejection needs its own.
    CommandInvocation rejected { window, "cmd", Json::object(), 7, 8 };
    std::move(rejected).sendRejection("command x not found");
    auto scripts = window->scripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], expected_script(7, "null"));
    EXPECT_EQ(scripts[1], expected_script(8, "\"command x not found\""));
}

TEST_F(InvocationFixture, AnsweredOnceWhateverHappensToIt)
{
    struct Case {
        char const* name;
        void (*handle)(CommandInvocation&);
        std::vector<std::string> scripts;
    };
    std::string const unanswered = expected_script(8, "\"the `cmd` call ended without an answer\"");
    // Moving hands the duty to answer to the new object and the moved-from call writes nothing, so
    // each case shows at most one script.
    for (auto const& [name, handle, scripts] : {
             Case { "answered", [](CommandInvocation& call) { std::move(call).sendReply(1); },
                 { expected_script(7, "1") } },
             Case { "dropped", [](CommandInvocation&) {}, { unanswered } },
             Case {
                 "left unanswered", [](CommandInvocation& call) { std::move(call).leave_unanswered(); }, {} },
             Case { "moved on and dropped",
                 [](CommandInvocation& call) { CommandInvocation taken(std::move(call)); }, { unanswered } },
             Case { "moved on and answered",
                 [](CommandInvocation& call) {
                     CommandInvocation taken(std::move(call));
                     std::move(taken).sendReply(2);
                 },
                 { expected_script(7, "2") } },
         }) {
        auto page = std::make_shared<testing::FakeAppWindow>();
        {
            // The block ends the call's life, so a pending one rejects itself before the scripts
            // are compared.
            CommandInvocation call { page, "cmd", Json::object(), 7, 8 };
            handle(call);
        }
        EXPECT_EQ(page->scripts(), scripts) << name;
    }
}

TEST_F(InvocationFixture, ReplacingAPendingCallAnswersIt)
{
    auto other = std::make_shared<testing::FakeAppWindow>();
    CommandInvocation replacement { other, "next", Json::object(), 1, 2 };
    // Assigning over a pending call first rejects it in its own window with error id 8, then takes
    // on the replacement's window and ids.
    invocation = std::move(replacement);
    EXPECT_EQ(
        window->scripts(), std::vector { expected_script(8, "\"the `cmd` call ended without an answer\"") });
    EXPECT_TRUE(other->scripts().empty());
    std::move(invocation).sendReply(nullptr);
    EXPECT_EQ(other->scripts(), std::vector { expected_script(1, "null") });
}

TEST_F(InvocationFixture, ObjectsAboveTheThresholdGoThroughJsonParse)
{
    std::move(invocation).sendReply(object_of_length(10'240));
    // At 10'240 bytes the object is still written as a plain literal.
    EXPECT_EQ(only_script(), expected_script(7, object_of_length(10'240).dump()));

    window = std::make_shared<testing::FakeAppWindow>();
    CommandInvocation longer { window, "cmd", Json::object(), 7, 8 };
    std::move(longer).sendReply(object_of_length(10'241));
    auto text = object_of_length(10'241).dump();
    // One byte more switches to JSON.parse('…'). substr(9) skips {"v":"'\\, whose ' and two
    // backslashes the expected text writes escaped for a single-quoted literal.
    EXPECT_EQ(only_script(), expected_script(7, "JSON.parse('{\"v\":\"\\'\\\\\\\\" + text.substr(9) + "')"));
}

TEST_F(InvocationFixture, ArraysAboveTheThresholdGoThroughJsonParse)
{
    Json array = Json::array({ std::string(10'300, 'a') });
    std::move(invocation).sendReply(array);
    // Arrays switch as objects do, and this one has no ' or \, so its text goes in unchanged.
    EXPECT_EQ(only_script(), expected_script(7, "JSON.parse('" + array.dump() + "')"));
}

TEST_F(InvocationFixture, LongStringsStayPlainLiterals)
{
    std::string text(20'000, 'q');
    text[0] = '\'';
    std::move(invocation).sendReply(text);
    // A string gets no JSON.parse form at any length, and its leading ' needs no escape inside the
    // double-quoted literal.
    EXPECT_EQ(only_script(), expected_script(7, Json(text).dump()));
}

TEST(CallbackArgument, KeepsPlainTextWhenTheExpressionWouldReachTheLimit)
{
    std::string text = "[\"" + std::string(10'300, 'a') + "'\"]";
    // 12 counts "JSON.parse('", 1 the backslash added before the ', and 2 the closing "')". With
    // the second argument equal to that length the text stays, and one more gives the JSON.parse
    // form.
    auto expression_length = 12 + text.size() + 1 + 2;
    EXPECT_EQ(callback_argument(text, expression_length), text);
    EXPECT_EQ(callback_argument(text, expression_length + 1),
        "JSON.parse('[\"" + std::string(10'300, 'a') + "\\'\"]')");
}

TEST_F(InvocationFixture, UnwritableValueAnswersTheErrorIdWithTheWritersText)
{
    // The byte 0xFF is invalid UTF-8, so writing the value fails and the writer's message goes to
    // error id 8 instead of callback 7.
    std::move(invocation).sendReply(Json(std::string("bad \xff byte")));
    auto script = only_script();
    EXPECT_TRUE(script.starts_with("(function(){var callback=window[\"_8\"]")) << script;
    EXPECT_NE(script.find("invalid UTF-8 byte at index 4: 0xFF"), std::string::npos) << script;
}

TEST_F(InvocationFixture, AnswersFromAnotherThreadReachTheWindow)
{
    // The invocation is moved into the thread and answered there, and after join its script is in
    // the window.
    std::thread worker([answer = std::move(invocation)]() mutable { std::move(answer).sendReply(true); });
    worker.join();
    EXPECT_EQ(only_script(), expected_script(7, "true"));
}

TEST(InvocationReply, AnswersTakeTheMessagesOwnWayWhileItsDocumentShows)
{
    auto large = object_of_length(10'241);
    std::string const unanswered = "8 \"the `cmd` call ended without an answer\"";
    struct Case {
        char const* name;
        bool document_shows;
        void (*handle)(CommandInvocation&);
        std::vector<std::string> offered;
        std::vector<std::string> scripts;
    };
    // With a reply, every answer, large or not, is offered as "<id> <json>" text and no script is
    // written, whether or not the reply reports its document still showing.
    for (auto const& [name, document_shows, handle, offered, scripts] : {
             Case { "reply", true, [](CommandInvocation& call) { std::move(call).sendReply(nullptr); },
                 { "7 null" }, {} },
             Case { "rejection", true, [](CommandInvocation& call) { std::move(call).sendRejection("no"); },
                 { "8 \"no\"" }, {} },
             Case { "dropped", true, [](CommandInvocation&) {}, { unanswered }, {} },
             // The page parses every answer from its text, so large ones need no JSON.parse form.
             Case { "large object", true,
                 [](CommandInvocation& call) { std::move(call).sendReply(object_of_length(10'241)); },
                 { "7 " + large.dump() }, {} },
             Case { "left unanswered", true,
                 [](CommandInvocation& call) { std::move(call).leave_unanswered(); }, {}, {} },
             // No other document may read an answer: the one the reply refuses is dropped.
             Case { "document gone", false, [](CommandInvocation& call) { std::move(call).sendReply(true); },
                 { "7 true" }, {} },
             Case { "document gone, large object", false,
                 [](CommandInvocation& call) { std::move(call).sendReply(object_of_length(10'241)); },
                 { "7 " + large.dump() }, {} },
             Case { "document gone, unanswered", false, [](CommandInvocation&) {}, { unanswered }, {} },
         }) {
        auto page = std::make_shared<testing::FakeAppWindow>();
        auto reply = std::make_shared<testing::FakePageReply>(document_shows);
        {
            // The sixth argument is the reply, and the call ends with the block, so a dropped case
            // rejects itself through it.
            CommandInvocation call { page, "cmd", Json::object(), 7, 8, reply };
            handle(call);
        }
        EXPECT_EQ(reply->offered(), offered) << name;
        EXPECT_EQ(page->scripts(), scripts) << name;
        // Nothing keeps the reply once the call is over.
        EXPECT_EQ(reply.use_count(), 1) << name;
    }
}

// A call posted without a reply is answered by a script, which runs only in the document that asked.
TEST(InvocationReply, AScriptAnswerReachesOnlyTheDocumentThatAsked)
{
    struct Case {
        char const* name;
        std::optional<std::uint64_t> document;
        void (*after_the_call)(testing::FakeAppWindow&);
        bool answered;
    };
    // A nullopt document means the one showing when the call was made; here the window's first
    // document answers to 1, and 0 names none.
    for (auto const& [name, document, after_the_call, answered] : {
             Case { "its document", std::nullopt, [](testing::FakeAppWindow&) {}, true },
             Case { "the document it names", 1, [](testing::FakeAppWindow&) {}, true },
             Case { "a reload since", std::nullopt,
                 [](testing::FakeAppWindow& page) { page.commit_new_document(); }, false },
             Case { "a document that is not known", 0, [](testing::FakeAppWindow&) {}, false },
         }) {
        auto page = std::make_shared<testing::FakeAppWindow>();
        CommandInvocation call { page, "cmd", Json::object(), 7, 8, nullptr, document };
        after_the_call(*page);
        // The answer is written only while the named document still shows, so a reload since the
        // call or an unknown id leaves no script.
        std::move(call).sendReply("secret");
        EXPECT_EQ(page->scripts().size(), answered ? 1u : 0u) << name;
    }
}

} // namespace
} // namespace kestrova
