/*
 * Tests CommandChannel::receive, which takes a text posted by a window's page, checks its key,
 * form and origin, and hands it to one receiver from ChannelReceivers or answers with an error.
 * Each parametrized case gives a text, the page's URL, the expected route, what the channel writes
 * to its error stream, and what reaches the page. The fixture's receivers record one line per
 * delivery and leave invocations unanswered. Separate tests cover module calls without built-in
 * services, remote-access scopes, url_origin, per-window limits on key-check lines driven by an
 * injected clock and scheduler, and document ids carried by calls.
 */
#include "channel/channel_script.h"
#include "channel/command_channel.h"
#include "config/app_origin.h"
#include "fake_app_window.h"
#include "fake_page_reply.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using Json = nlohmann::ordered_json;

// The same key is built on every call, so texts made by with_key match the key each channel here
// is constructed with.
InvocationKey test_key()
{
    InvocationKey::Bytes bytes {};
    bytes.fill(0x5A);
    return InvocationKey::from_bytes(bytes);
}

// "$KEY" in a case's text stands for the run's key, as the bridge script writes it.
std::string with_key(std::string text)
{
    // Each pass replaces one "$KEY", four characters long, and searches again from the start, so
    // every occurrence is filled.
    for (auto at = text.find("$KEY"); at != std::string::npos; at = text.find("$KEY"))
        text.replace(at, 4, test_key().text());
    return text;
}

std::string console_error(std::string const& text)
{
    // Json(text).dump() writes the text as a quoted, escaped string literal, the form in which
    // parse errors are expected to reach the page as scripts.
    return "console.error(" + Json(text).dump() + ")";
}

// A rejection as the message's reply carries it.
std::string rejection(std::uint64_t error_id, std::string const& text)
{
    return channel::page_reply_text(error_id, Json(text).dump());
}

std::string const LOCAL_URL = "kestrova://localhost/dashboard";
std::string const SCOPE_TEXT_PREFIX = "Scope not defined for window `main` and URL `";

// One row of the routing table: name becomes the test name, text is the posted message before
// with_key fills the key, url is the window's page at the time, and error_output is what the
// channel writes to its error stream.
struct RouteCase {
    std::string name;
    std::string text;
    std::string url;
    // What reached a receiver, written as "<receiver> <details>"; empty when nothing did.
    std::string route;
    std::string error_output;
    // The console errors, which go into the page as scripts, and the answers, which go back through
    // the message's reply.
    std::vector<std::string> page_output;
};

// gtest prints a failing parameter through this operator, so the case name shows instead of a byte
// dump.
std::ostream& operator<<(std::ostream& stream, RouteCase const& route_case)
{
    return stream << route_case.name;
}

class ChannelRouting : public ::testing::TestWithParam<RouteCase> {
protected:
    std::shared_ptr<testing::FakeAppWindow> window = std::make_shared<testing::FakeAppWindow>();
    // A default RemoteScope holds no rules, so a command from a page outside the application
    // origin is rejected, as the remote cases show.
    RemoteScope remote_scope;
    std::ostringstream error_output;
    std::vector<std::string> routes;

    // Every receiver records one line and marks its invocation unanswered, since an invocation
    // dropped while pending rejects itself into the page and would add to page_output.
    CommandChannel make_channel()
    {
        ChannelReceivers receivers;
        // Any event other than Move is recorded as mouse down.
        receivers.window_mouse = [this](AppWindow&, WindowMouseEvent event) {
            routes.push_back(event == WindowMouseEvent::Move ? "mouse move" : "mouse down");
        };
        receivers.page_loaded = [this](AppWindow& from, std::string const& url) {
            routes.push_back("page_loaded " + from.label() + " " + url);
        };
        receivers.built_in_services = [this](std::string const& module, CommandInvocation invocation) {
            // The arguments shown are what remains after the channel takes out cmd, callback,
            // error, __module and __invokeKey, for example {"message":{"cmd":"platform"}}.
            routes.push_back(
                "module " + module + " " + invocation.command() + " " + invocation.arguments().dump());
            std::move(invocation).leave_unanswered();
        };
        receivers.program_commands = [this](CommandInvocation invocation) {
            // The callback and error ids print as "1/2" for the cases' callback 1 and error 2.
            routes.push_back("dispatcher " + invocation.command() + " " + invocation.arguments().dump() + " "
                + std::to_string(invocation.callback()) + "/" + std::to_string(invocation.error()));
            std::move(invocation).leave_unanswered();
        };
        // The channel writes its key-check lines to error_output, which each case compares after
        // receive.
        return CommandChannel(test_key(), remote_scope, std::move(receivers), error_output);
    }
};

TEST_P(ChannelRouting, RoutesEachTextToOnePlace)
{
    auto const& expected = GetParam();
    window->set_url(expected.url);
    auto channel = make_channel();
    auto reply = std::make_shared<testing::FakePageReply>();
    // The reply collects the answers sent back through the message itself, such as rejections,
    // apart from scripts run in the window.
    channel.receive(window, with_key(expected.text), reply);

    // Only the first route is compared, and the next check makes sure no text reached two
    // receivers.
    EXPECT_EQ(routes.empty() ? std::string() : routes.front(), expected.route);
    EXPECT_LE(routes.size(), 1u);
    EXPECT_EQ(error_output.str(), expected.error_output);
    auto output = window->scripts();
    auto offered = reply->offered();
    // Console errors arrive as window scripts and rejections as offered reply texts, so appending
    // the offers after the scripts gives one list per case.
    output.insert(output.end(), offered.begin(), offered.end());
    EXPECT_EQ(output, expected.page_output);
    // A use count of one shows the channel kept no copy of the reply once receive returned.
    EXPECT_EQ(reply.use_count(), 1);
}

// A call that any page of ours would send, with the key.
std::string const SET_ICON
    = R"({"cmd":"set_tray_icon","callback":1,"error":2,"iconPath":"a.png","__invokeKey":"$KEY"})";

// Only the exact mouse texts go to the window layer, and anything else is parsed as JSON with line
// and column in its errors. Blanks and line feeds after the object are accepted. Missing, null or
// wrong keys write lines to the error stream, checked before the origin. The __initialized notice
// is delivered even from a remote page, but not with a non-string url. Every "plugin:" is removed
// and the name is cut at the first bar, so "plugin:a-plugin:b|plugin:c" names a-b, while "Plugin:"
// goes to the dispatcher.
INSTANTIATE_TEST_SUITE_P(Steps, ChannelRouting,
    ::testing::Values(RouteCase { "MouseMoveGoesToTheWindowLayer", "__WEBVIEW_MOUSE_MOVE__", LOCAL_URL,
                          "mouse move", "", {} },
        RouteCase {
            "MouseDownGoesToTheWindowLayer", "__WEBVIEW_LEFT_MOUSE_DOWN__", LOCAL_URL, "mouse down", "", {} },
        RouteCase { "MouseTextWithABlankIsAParseError", "__WEBVIEW_MOUSE_MOVE__ ", LOCAL_URL, "", "",
            { console_error("JSON error: expected value at line 1 column 1") } },
        RouteCase { "EmptyText", "", LOCAL_URL, "", "",
            { console_error("JSON error: EOF while parsing a value at line 1 column 0") } },
        RouteCase { "ProgramCommand", SET_ICON, LOCAL_URL,
            R"(dispatcher set_tray_icon {"iconPath":"a.png"} 1/2)", "", {} },
        RouteCase { "BlanksAndLineFeedsAfterTheObject", SET_ICON + " \n\t\r\n ", LOCAL_URL,
            R"(dispatcher set_tray_icon {"iconPath":"a.png"} 1/2)", "", {} },
        RouteCase { "OtherCharacterAfterTheObject", SET_ICON + "\n  ;", LOCAL_URL, "", "",
            { console_error("JSON error: trailing characters at line 2 column 3") } },
        RouteCase { "MissingCallback", R"({"cmd":"x","error":2,"__invokeKey":"$KEY"})", LOCAL_URL, "", "",
            { console_error("JSON error: missing field `callback` at line 1 column 58") } },
        RouteCase { "MissingAllThreeNamesCmd", R"({"__invokeKey":"$KEY"})", LOCAL_URL, "", "",
            { console_error("JSON error: missing field `cmd` at line 1 column 38") } },
        RouteCase { "CallbackAsDigitsIsNeverAnswered",
            R"({"cmd":"x","callback":"1","error":2,"__invokeKey":"$KEY"})", LOCAL_URL, "", "",
            { console_error(
                "JSON error: invalid type: string \"1\", expected an unsigned 64-bit integer at line 1 "
                "column 25") } },
        RouteCase { "NoKey", R"({"cmd":"set_tray_icon","callback":1,"error":2,"iconPath":"a.png"})",
            LOCAL_URL, "", std::string(channel::MISSING_KEY_LINE), {} },
        RouteCase { "NullKeyCountsAsMissing", R"({"cmd":"x","callback":1,"error":2,"__invokeKey":null})",
            LOCAL_URL, "", std::string(channel::MISSING_KEY_LINE), {} },
        RouteCase { "KeyWithABlankIsWrong", R"({"cmd":"x","callback":1,"error":2,"__invokeKey":"$KEY "})",
            LOCAL_URL, "", std::string(channel::WRONG_KEY_LINE), {} },
        RouteCase { "KeyCheckComesBeforeTheOrigin",
            R"({"cmd":"x","callback":1,"error":2,"__invokeKey":"nope"})", "https://example.com/", "",
            std::string(channel::WRONG_KEY_LINE), {} },
        RouteCase { "PageLoadedNotice",
            R"({"cmd":"__initialized","callback":1,"error":2,"url":"kestrova://localhost/","__invokeKey":"$KEY"})",
            LOCAL_URL, "page_loaded main kestrova://localhost/", "", {} },
        RouteCase { "PageLoadedNoticeFromARemotePage",
            R"({"cmd":"__initialized","callback":1,"error":2,"url":"https://example.com/","__invokeKey":"$KEY"})",
            "https://example.com/", "page_loaded main https://example.com/", "", {} },
        RouteCase { "PageLoadedNoticeWithoutAStringUrl",
            R"({"cmd":"__initialized","callback":1,"error":2,"url":5,"__invokeKey":"$KEY"})", LOCAL_URL, "",
            "", {} },
        RouteCase { "RemotePage", SET_ICON, "https://example.com/", "", "",
            { rejection(2,
                SCOPE_TEXT_PREFIX
                    + "https://example.com/`. Pages outside the application origin may send "
                      "commands only under a remote-access scope; see \"Remote access "
                      "scopes\" and \"Security configuration\" in the Kestrova shell "
                      "documentation.") } },
        RouteCase { "BlankPageIsNotLocal", SET_ICON, "about:blank", "", "",
            { rejection(2,
                SCOPE_TEXT_PREFIX
                    + "about:blank`. Pages outside the application origin may send "
                      "commands only under a remote-access scope; see \"Remote access "
                      "scopes\" and \"Security configuration\" in the Kestrova shell "
                      "documentation.") } },
        RouteCase { "OtherPortIsNotLocal", SET_ICON, "kestrova://localhost:8080/", "", "",
            { rejection(2,
                SCOPE_TEXT_PREFIX
                    + "kestrova://localhost:8080/`. Pages outside the application origin "
                      "may send commands only under a remote-access scope; see \"Remote "
                      "access scopes\" and \"Security configuration\" in the Kestrova "
                      "shell documentation.") } },
        RouteCase { "ModuleGoesToTheBuiltInServices",
            R"({"cmd":"service","callback":1,"error":2,"__module":"Os","message":{"cmd":"platform"},"__invokeKey":"$KEY"})",
            LOCAL_URL, R"(module Os service {"message":{"cmd":"platform"}})", "", {} },
        RouteCase { "NullModuleIsAProgramCommand",
            R"({"cmd":"minimize_to_tray","callback":1,"error":2,"__module":null,"__invokeKey":"$KEY"})",
            LOCAL_URL, "dispatcher minimize_to_tray {} 1/2", "", {} },
        RouteCase { "PluginPrefixAlone", R"({"cmd":"plugin:","callback":1,"error":2,"__invokeKey":"$KEY"})",
            LOCAL_URL, "", "", { rejection(2, "plugin  not found") } },
        RouteCase { "PluginNameCutAtTheFirstBar",
            R"({"cmd":"plugin:store|get|set","callback":1,"error":9,"__invokeKey":"$KEY"})", LOCAL_URL, "",
            "", { rejection(9, "plugin store not found") } },
        RouteCase { "EveryPluginPrefixIsRemoved",
            R"({"cmd":"plugin:a-plugin:b|plugin:c","callback":1,"error":2,"__invokeKey":"$KEY"})", LOCAL_URL,
            "", "", { rejection(2, "plugin a-b not found") } },
        RouteCase { "PluginPrefixInAnotherCaseIsAProgramCommand",
            R"({"cmd":"Plugin:x","callback":1,"error":2,"__invokeKey":"$KEY"})", LOCAL_URL,
            "dispatcher Plugin:x {} 1/2", "", {} }),
    [](auto const& info) { return info.param.name; });

TEST(CommandChannel, ModulesAreRejectedUntilTheBuiltInServicesExist)
{
    auto window = std::make_shared<testing::FakeAppWindow>();
    RemoteScope remote_scope;
    std::ostringstream error_output;
    // With no built-in services receiver, a module call is rejected through the reply with error
    // id 2, naming the module.
    CommandChannel channel(test_key(), remote_scope, {}, error_output);
    auto reply = std::make_shared<testing::FakePageReply>();
    channel.receive(window,
        with_key(
            R"({"cmd":"x","callback":1,"error":2,"__module":"Notification","message":{},"__invokeKey":"$KEY"})"),
        reply);
    EXPECT_EQ(reply->offered(),
        std::vector { rejection(2,
            "The `Notification` module is not enabled. You must enable one of its APIs in the allowlist.") });
}

TEST(CommandChannel, RemoteScopeLetsAMatchingPageThrough)
{
    // The window's label and URL match the only rule, so the call reaches the dispatcher though
    // the page is outside the application origin.
    auto window = std::make_shared<testing::FakeAppWindow>("https://example.com/app", "main");
    RemoteScope remote_scope(std::vector { RemoteAccessRule { "main", "https://example.com/" } });
    std::ostringstream error_output;
    std::vector<std::string> commands;
    ChannelReceivers receivers;
    receivers.program_commands = [&](CommandInvocation invocation) {
        commands.push_back(invocation.command());
        std::move(invocation).leave_unanswered();
    };
    CommandChannel channel(test_key(), remote_scope, std::move(receivers), error_output);
    // receive is called here without a reply, and no script appears because the receiver leaves
    // the call unanswered.
    channel.receive(window, with_key(SET_ICON));
    EXPECT_EQ(commands, std::vector<std::string> { "set_tray_icon" });
    EXPECT_TRUE(window->scripts().empty());
}

TEST(Origin, SplitsSchemeHostAndPort)
{
    struct OriginCase {
        std::string url;
        std::optional<UrlOrigin> origin;
    };
    // Scheme and host are lowercased, and the path, query, fragment, user info and trailing slash
    // are dropped. The port stays as text and an IPv6 host keeps its brackets. A longer host is
    // its own origin, and texts without "://" give none.
    for (auto const& [url, origin] :
        {
            OriginCase { "kestrova://localhost/", UrlOrigin { "kestrova", "localhost", "" } },
            OriginCase { "kestrova://localhost", UrlOrigin { "kestrova", "localhost", "" } },
            OriginCase { "KESTROVA://LocalHost/x?y#z", UrlOrigin { "kestrova", "localhost", "" } },
            OriginCase { "https://user:pw@example.com:8443/a", UrlOrigin { "https", "example.com", "8443" } },
            OriginCase { "http://[::1]:80/", UrlOrigin { "http", "[::1]", "80" } },
            OriginCase {
                "kestrova://localhost.evil.com/", UrlOrigin { "kestrova", "localhost.evil.com", "" } },
            OriginCase { "about:blank", std::nullopt },
            OriginCase { "", std::nullopt },
            OriginCase { "localhost/", std::nullopt },
        }) {
        EXPECT_EQ(url_origin(url), origin) << url;
    }
    // Same origin needs scheme and host to match APP_ORIGIN exactly, so a host that only begins
    // with localhost, or the https scheme, does not match.
    EXPECT_TRUE(is_same_origin("kestrova://localhost/index.html", APP_ORIGIN));
    EXPECT_FALSE(is_same_origin("kestrova://localhost.evil.com/", APP_ORIGIN));
    EXPECT_FALSE(is_same_origin("https://localhost/", APP_ORIGIN));
}

} // namespace
} // namespace kestrova

namespace kestrova {
namespace {

// A page elsewhere that posts without end: a few lines a second for each window, then, when the
// second ends, one that counts what was left out; each kind of fault keeps its own line.
TEST(CommandChannel, KeyCheckLinesAreLimitedPerWindow)
{
    // Both windows show the same page, and no message carries the right key, so every line comes
    // from the key check.
    auto main = std::make_shared<testing::FakeAppWindow>("http://127.0.0.1:8000/", "main");
    auto second = std::make_shared<testing::FakeAppWindow>("http://127.0.0.1:8000/", "second");
    RemoteScope remote_scope;
    std::ostringstream error_output;
    auto now = std::chrono::steady_clock::time_point {};
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> later;
    // The clock reads now by reference, so advancing now moves the channel's time; scheduled tasks
    // go into later instead of running, so the test fires the count when it chooses.
    CommandChannel channel(
        test_key(), remote_scope, {}, error_output, [&] { return now; },
        [&](std::chrono::milliseconds delay, std::function<void()> task) {
            later.emplace_back(delay, std::move(task));
        });
    std::string const missing = R"({"cmd":"x","callback":1,"error":2})";
    std::string const wrong = R"({"cmd":"x","callback":1,"error":2,"__invokeKey":"nope"})";

    // Texts alternate missing and wrong, starting with missing at i = 0. The 400 ms step after i =
    // 499 stays inside the first second, so it grants no new lines.
    for (int i = 0; i < 1000; ++i) {
        channel.receive(main, i % 2 ? wrong : missing);
        if (i == 499)
            now += std::chrono::milliseconds(400);
    }
    // The second window has its own share, so its line is written though main's is used up.
    channel.receive(second, missing);
    std::string expected;
    // The written lines follow the alternation of the inputs up to the limit.
    for (int i = 0; i < channel::KEY_CHECK_LINES_PER_SECOND; ++i)
        expected += i % 2 ? channel::WRONG_KEY_LINE : channel::MISSING_KEY_LINE;
    expected += channel::MISSING_KEY_LINE;
    EXPECT_EQ(error_output.str(), expected);

    // One count, due when the window's second ends.
    ASSERT_EQ(later.size(), 1u);
    // The count was scheduled 1'000 ms after the window's first line, and 400 plus the 600 ms
    // below brings now to that point.
    EXPECT_EQ(later[0].first, std::chrono::milliseconds(1'000));
    now += std::chrono::milliseconds(600);
    later[0].second();
    // Running the task writes one line counting the messages past the limit: with 1000 sent, 1000
    // - KEY_CHECK_LINES_PER_SECOND.
    expected += channel::left_out_line("main", 1000 - channel::KEY_CHECK_LINES_PER_SECOND);
    EXPECT_EQ(error_output.str(), expected);
    EXPECT_EQ(channel::left_out_line("main", 996),
        "Dropped a page message: 996 more such lines from window `main` were left out.\n");

    // The next second has its share again.
    channel.receive(main, wrong);
    expected += channel::WRONG_KEY_LINE;
    EXPECT_EQ(error_output.str(), expected);
    EXPECT_EQ(later.size(), 1u) << "nothing left out, nothing to count";
}

// Each call is counted to the document that stamped it, by the id it declared first: a call that
// arrives once its document has gone, a reload having committed meanwhile, registers nothing.
TEST(CommandChannel, ACallIsCountedToTheDocumentWhoseIdItCarries)
{
    auto window = std::make_shared<testing::FakeAppWindow>();
    RemoteScope remote_scope;
    std::ostringstream error_output;
    std::vector<std::pair<std::uint64_t, bool>> calls;
    ChannelReceivers receivers;
    receivers.program_commands = [&](CommandInvocation invocation) {
        calls.emplace_back(invocation.document(), invocation.caller_document_shows());
        std::move(invocation).leave_unanswered();
    };
    CommandChannel channel(test_key(), remote_scope, std::move(receivers), error_output);
    // A __document message declares an id for the window's current document, reaches no receiver
    // and leaves nothing in the page or the error stream.
    auto declare = [&](std::string const& id) {
        channel.receive(window,
            with_key(R"({"__invokeKey":"$KEY","__document":")" + id
                + R"(","cmd":"__document","callback":0,"error":0})"));
    };
    // A listen call names a document id, and the receiver records the document number and whether
    // that document still shows.
    auto call = [&](std::string const& id) {
        channel.receive(window,
            with_key(R"({"__invokeKey":"$KEY","__document":")" + id
                + R"(","cmd":"listen","callback":1,"error":2})"));
    };

    declare("old");
    call("old");
    window->commit_new_document();
    call("old");
    declare("new");
    call("old");
    call("new");
    declare("old");
    call("new");
    channel.receive(window, with_key(R"({"__invokeKey":"$KEY","cmd":"listen","callback":1,"error":2})"));

    // The first declared document is 1. After the reload, "old" names no showing document and
    // gives 0 and false. "new", declared in the new document, is 2, and declaring "old" there
    // again changes nothing because the first id counts. A call without __document gives 0 and
    // false.
    std::vector<std::pair<std::uint64_t, bool>> const expected { { 1, true }, { 0, false }, { 0, false },
        { 2, true }, { 2, true }, { 0, false } };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(error_output.str(), "");
    EXPECT_TRUE(window->scripts().empty());
}

} // namespace
} // namespace kestrova
