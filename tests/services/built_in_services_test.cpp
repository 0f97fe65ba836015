/*
 * Tests the built-in service modules reached through the kestrova:service command, using the
 * ServiceTest fixture and its fake platform. The fake keeps worker tasks and posted loop tasks in
 * queues that the tests run by hand. With send and those queues, a test shows that each call first
 * waits for a worker, and that anything touching a window, a notification or an address waits for
 * the loop. ask is used where only the final answer matters. The recorded effects, such as
 * notifications, opened addresses, native window calls, the exit code and the relaunch flag, show
 * what reached the system.
 */
#include "channel/command_channel.h"
#include "service_fixture.h"
#include "services/shell_service.h"

#include <limits>

namespace kestrova::testing {
namespace {

using BuiltInServices = ServiceTest;

TEST_F(BuiltInServices, EveryCallWaitsForAWorker)
{
    // An empty Answer, as expected right after send, means the call has not been answered yet.
    auto const number = send("App", { { "cmd", "getAppName" } });
    EXPECT_EQ(answer(number), Answer {});
    // A single call must queue exactly one worker task. The answer appears only after that task
    // runs.
    ASSERT_EQ(m_platform.worker_tasks.size(), 1u);
    m_platform.run_worker_tasks();
    EXPECT_EQ(answer(number), reply("Kestrova"));
}

TEST_F(BuiltInServices, ReachesEveryModuleAndRefusesOthers)
{
    struct Case {
        std::string module;
        Json message;
        Answer expected;
    };
    // Module names match exactly, so app in lower case and the empty name get the same
    // disabled-module rejection as Cli. An unknown command of a known module gets its own text
    // instead. The Shell, Fs and Http refusals come from their address policy and scopes, not from
    // the module being disabled.
    std::vector<Case> const cases {
        { "App", { { "cmd", "getAppName" } }, reply("Kestrova") },
        { "App", { { "cmd", "getAppVersion" } }, reply("1.0.0") },
        { "App", { { "cmd", "getShellVersion" } }, reply("2.0.1") },
        { "App", { { "cmd", "show" } }, reply(nullptr) },
        { "App", { { "cmd", "hide" } }, reply(nullptr) },
        { "Notification", { { "cmd", "isNotificationPermissionGranted" } }, reply(true) },
        { "Notification", { { "cmd", "requestNotificationPermission" } }, reply("granted") },
        { "Dialog", { { "cmd", "messageDialog" } },
            rejection("invalid args `message` for command `messageDialog`: command messageDialog missing "
                      "required key message") },
        { "Shell", { { "cmd", "open" }, { "path", "file:///etc/passwd" } },
            rejection("refusing to open `file:///etc/passwd`: only http, https, mailto and tel addresses are "
                      "opened") },
        { "Window", { { "cmd", "manage" }, { "data", { { "cmd", { { "type", "startDragging" } } } } } },
            reply(nullptr) },
        { "Event", { { "cmd", "emit" }, { "event", "tick" } }, reply(nullptr) },
        { "Fs", { { "cmd", "exists" }, { "path", "/etc/passwd" } },
            rejection("path not allowed on the configured scope: /etc/passwd") },
        { "Http", { { "cmd", "httpRequest" }, { "url", "https://example.com/" } },
            rejection("url not allowed on the configured scope: https://example.com/") },
        { "Process", { { "cmd", "frobnicate" } },
            rejection("unknown command `frobnicate` of the `Process` module") },
        { "App", { { "cmd", "getAppIcon" } }, rejection("unknown command `getAppIcon` of the `App` module") },
        { "Cli", { { "cmd", "getMatches" } }, rejection(disabled_module_rejection("Cli")) },
        { "app", { { "cmd", "getAppName" } }, rejection(disabled_module_rejection("app")) },
        { "", { { "cmd", "getAppName" } }, rejection(disabled_module_rejection("")) },
    };
    for (auto const& c : cases)
        EXPECT_EQ(ask(c.module, c.message), c.expected) << c.module << " " << c.message.dump();
    // This pins the full wording. The table above only compares against the same function, so it
    // would not notice a change in the text.
    EXPECT_EQ(disabled_module_rejection("Cli"),
        "The `Cli` module is not enabled. You must enable one of its APIs in the allowlist.");
}

TEST_F(BuiltInServices, ArgumentErrorsNameTheArgument)
{
    struct Case {
        std::string module;
        Json message;
        std::string expected;
    };
    // Each rejection names the argument by its path as the caller wrote it, down to nested keys
    // and list indices such as options.filters[0].extensions. A null value counts as missing, and
    // a misnamed key such as code is reported as the missing exitCode. Integers outside the i32
    // range are invalid values, while strings and fractions are invalid types. For copyFile, the
    // refused source is reported even though no destination was given.
    std::vector<Case> const cases {
        { "App", "not a map",
            "invalid args `message` for command `kestrova:service`: invalid type: string "
            "\"not a map\", expected a map" },
        { "App", Json::object(),
            "invalid args `message.cmd` for command `kestrova:service`: command "
            "kestrova:service missing required key message.cmd" },
        { "App", { { "cmd", 7 } },
            "invalid args `message.cmd` for command `kestrova:service`: invalid type: "
            "integer `7`, expected a string" },
        { "Process", { { "cmd", "exit" } },
            "invalid args `exitCode` for command `exit`: command exit missing required key exitCode" },
        { "Process", { { "cmd", "exit" }, { "exitCode", nullptr } },
            "invalid args `exitCode` for command `exit`: command exit missing required key exitCode" },
        { "Process", { { "cmd", "exit" }, { "code", 3 } },
            "invalid args `exitCode` for command `exit`: command exit missing required key exitCode" },
        { "Process", { { "cmd", "exit" }, { "exitCode", "1" } },
            "invalid args `exitCode` for command `exit`: invalid type: string \"1\", expected i32" },
        { "Process", { { "cmd", "exit" }, { "exitCode", 1.5 } },
            "invalid args `exitCode` for command `exit`: invalid type: floating point `1.5`, expected i32" },
        { "Process", { { "cmd", "exit" }, { "exitCode", 2147483648 } },
            "invalid args `exitCode` for command `exit`: invalid value: integer `2147483648`, expected i32" },
        { "Process", { { "cmd", "exit" }, { "exitCode", -2147483649 } },
            "invalid args `exitCode` for command `exit`: invalid value: integer `-2147483649`, expected "
            "i32" },
        { "Process", { { "cmd", "exit" }, { "exitCode", std::numeric_limits<std::uint64_t>::max() } },
            "invalid args `exitCode` for command `exit`: invalid value: integer `18446744073709551615`, "
            "expected i32" },
        { "Notification", { { "cmd", "notification" } },
            "invalid args `options` for command `notification`: command notification missing required key "
            "options" },
        { "Notification", { { "cmd", "notification" }, { "options", { { "body", "b" } } } },
            "invalid args `options.title` for command `notification`: command notification missing required "
            "key options.title" },
        { "Notification",
            { { "cmd", "notification" }, { "options", { { "title", "t" }, { "body", false } } } },
            "invalid args `options.body` for command `notification`: invalid type: boolean `false`, expected "
            "a "
            "string" },
        { "Dialog", { { "cmd", "messageDialog" }, { "message", "m" }, { "kind", "fatal" } },
            "invalid args `kind` for command `messageDialog`: unknown variant `fatal`, expected one of "
            "`info`, "
            "`warning`, `error`" },
        { "Dialog", { { "cmd", "confirmDialog" }, { "message", "m" }, { "title", 3 } },
            "invalid args `title` for command `confirmDialog`: invalid type: integer `3`, expected a "
            "string" },
        { "Dialog", { { "cmd", "openDialog" }, { "options", { { "multiple", "yes" } } } },
            "invalid args `options.multiple` for command `openDialog`: invalid type: string \"yes\", "
            "expected a "
            "boolean" },
        { "Dialog", { { "cmd", "openDialog" }, { "options", { { "filters", { { { "name", "Text" } } } } } } },
            "invalid args `options.filters[0].extensions` for command `openDialog`: command openDialog "
            "missing "
            "required key options.filters[0].extensions" },
        { "Shell", { { "cmd", "open" } },
            "invalid args `path` for command `open`: command open missing required key path" },
        // Texts that reach the system as C strings, which would end at the U+0000.
        { "Shell", { { "cmd", "open" }, { "path", std::string("https://a.example/\0b", 20) } },
            "invalid args `path` for command `open`: the text holds U+0000, where the system would cut it" },
        { "Notification",
            { { "cmd", "notification" }, { "options", { { "title", std::string("t\0u", 3) } } } },
            "invalid args `options.title` for command `notification`: the text holds U+0000, where the "
            "system would cut it" },
        { "Notification",
            { { "cmd", "notification" },
                { "options", { { "title", "t" }, { "body", std::string("\0", 1) } } } },
            "invalid args `options.body` for command `notification`: the text holds U+0000, where the system "
            "would cut it" },
        { "Dialog", { { "cmd", "messageDialog" }, { "message", std::string("a\0b", 3) } },
            "invalid args `message` for command `messageDialog`: the text holds U+0000, where the system "
            "would cut it" },
        { "Dialog", { { "cmd", "messageDialog" }, { "message", "m" }, { "title", std::string("a\0b", 3) } },
            "invalid args `title` for command `messageDialog`: the text holds U+0000, where the window "
            "system would cut it" },
        { "Dialog", { { "cmd", "openDialog" }, { "options", { { "title", std::string(65537, 'T') } } } },
            "invalid args `options.title` for command `openDialog`: 65537 bytes of UTF-8, more than the "
            "65536 the window system takes" },
        { "Dialog",
            { { "cmd", "saveDialog" }, { "options", { { "defaultPath", std::string("/tmp/a\0b", 8) } } } },
            "invalid args `options.defaultPath` for command `saveDialog`: the text holds U+0000, where the "
            "system would cut it" },
        { "Dialog",
            { { "cmd", "openDialog" },
                { "options",
                    { { "filters",
                        { { { "name", "Text" }, { "extensions", { std::string("t\0xt", 4) } } } } } } } },
            "invalid args `options.filters[0].extensions` for command `openDialog`: the text holds U+0000, "
            "where the system would cut it" },
        { "Shell", { { "cmd", "execute" }, { "args", Json::array() } },
            "invalid args `program` for command `execute`: command execute missing required key program" },
        { "Window", { { "cmd", "manage" }, { "data", { { "cmd", "close" } } } },
            "invalid args `data.cmd` for command `manage`: invalid type: string \"close\", expected a map" },
        { "Window",
            { { "cmd", "manage" }, { "data", { { "label", 1 }, { "cmd", { { "type", "close" } } } } } },
            "invalid args `data.label` for command `manage`: invalid type: integer `1`, expected a string" },
        { "Event", { { "cmd", "listen" }, { "event", "e" }, { "handler", -1 } },
            "invalid args `handler` for command `listen`: invalid type: integer `-1`, expected a u64" },
        { "Event", { { "cmd", "unlisten" }, { "event", "e" } },
            "invalid args `eventId` for command `unlisten`: command unlisten missing required key eventId" },
        { "Fs", { { "cmd", "copyFile" }, { "source", "/a" } },
            "path not allowed on the configured scope: /a" },
        { "Fs", { { "cmd", "renameFile" }, { "destination", "/a" } },
            "invalid args `source` for command `renameFile`: command renameFile missing required key "
            "source" },
        { "Http", { { "cmd", "httpRequest" }, { "options", { { "method", "GET" } } } },
            "invalid args `options.url` for command `httpRequest`: command httpRequest missing required key "
            "options.url" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(ask(c.module, c.message), rejection(c.expected)) << c.module << " " << c.message.dump();
    // Refused calls must have no side effects: no message box, no notification and no exit code.
    EXPECT_TRUE(m_native.message_boxes.empty());
    EXPECT_TRUE(m_platform.notifications.empty());
    EXPECT_FALSE(m_exit_code);
}

TEST_F(BuiltInServices, ProcessEndsWithTheCodeAndLeavesTheCallUnanswered)
{
    // exit hands the code to the fixture and never answers the call. The loop below checks both
    // ends of the i32 range and zero.
    EXPECT_EQ(ask("Process", { { "cmd", "exit" }, { "exitCode", -3 } }), Answer {});
    EXPECT_EQ(m_exit_code, -3);
    for (auto const code :
        { std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 0 }) {
        EXPECT_EQ(ask("Process", { { "cmd", "exit" }, { "exitCode", code } }), Answer {});
        EXPECT_EQ(m_exit_code, code);
    }
    // relaunch also leaves the call unanswered, and the flag is set only by the relaunch call, not
    // by the earlier exits.
    EXPECT_FALSE(m_relaunched);
    EXPECT_EQ(ask("Process", { { "cmd", "relaunch" } }), Answer {});
    EXPECT_TRUE(m_relaunched);
}

TEST_F(BuiltInServices, NotificationIsShownOnTheLoop)
{
    auto const number = send("Notification",
        { { "cmd", "notification" }, { "options", { { "title", "Saved" }, { "body", "All done" } } } });
    // Running worker tasks alone must not show the notification, because it waits for the posted
    // loop task.
    m_platform.run_worker_tasks();
    EXPECT_TRUE(m_platform.notifications.empty()) << "shown off the loop";
    m_platform.run_posted();
    EXPECT_EQ(answer(number), reply(nullptr));
    // A notification without a body is recorded with nullopt rather than an empty text.
    EXPECT_EQ(ask("Notification", { { "cmd", "notification" }, { "options", { { "title", "Bare" } } } }),
        reply(nullptr));
    using Shown = std::pair<std::string, std::optional<std::string>>;
    // Notifications are recorded in the order they were shown.
    EXPECT_EQ(
        m_platform.notifications, (std::vector<Shown> { { "Saved", "All done" }, { "Bare", std::nullopt } }));
}

TEST(ShellOpen, OpensOnlyWebMailAndTelephoneAddresses)
{
    struct Case {
        std::string address;
        bool opened;
    };
    // Scheme matching ignores case. https:example.com, which lacks the two slashes, is refused, as
    // are bare hosts, relative paths and the empty text. A leading space, or any control character
    // anywhere in the address, refuses it, even at the very end. That includes a newline, a tab,
    // NUL, DEL and a low byte inside the scheme.
    std::vector<Case> const cases {
        { "http://example.com/", true },
        { "https://example.com/a?b=c#d", true },
        { "mailto:someone@example.com", true },
        { "tel:+4930123456", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "data:text/html,<script>alert(1)</script>", false },
        { "/relative/path", false },
        { "example.com", false },
        { "", false },
        { "HTTPS://example.com/", true },
        { "Http://example.com/", true },
        { "MailTo:someone@example.com", true },
        { "TEL:+4930123456", true },
        { "FILE:///etc/passwd", false },
        { "DATA:text/html,x", false },
        { "https:example.com", false },
        { " https://example.com/", false },
        { "https://example.com/\n", false },
        { std::string("https://example.com/\0x", 22), false },
        { "https://exa\tmple.com/", false },
        { "mailto:a@example.com\x7f", false },
        { "https\x01://example.com/", false },
    };
    // open_refusal gives nothing for an address it lets through and the refusal text otherwise, so
    // negating it means "opened".
    for (auto const& c : cases)
        EXPECT_EQ(!services::open_refusal(c.address), c.opened) << Json(c.address).dump();
    // A control character draws a different refusal from a wrong scheme, and the address is quoted
    // raw inside the message.
    EXPECT_EQ(services::open_refusal("tel:1\r\n"),
        "refusing to open `tel:1\r\n`: the address holds a control character");
}

TEST_F(BuiltInServices, OpenHandsTheAddressOverOnTheLoopAndPassesItsError)
{
    EXPECT_EQ(ask("Shell", { { "cmd", "open" }, { "path", "https://example.com/" } }), reply(nullptr));
    EXPECT_EQ(ask("Shell", { { "cmd", "open" }, { "path", "javascript:alert(1)" } }),
        rejection(
            "refusing to open `javascript:alert(1)`: only http, https, mailto and tel addresses are opened"));
    // An error from the platform's opener comes back unchanged as the rejection text.
    m_platform.open_address_error = "no handler for mailto";
    EXPECT_EQ(ask("Shell", { { "cmd", "open" }, { "path", "mailto:a@example.com" } }),
        rejection("no handler for mailto"));
    // Only addresses that passed the check reach the opener. The mailto address is listed even
    // though opening it failed.
    EXPECT_EQ(m_platform.opened_addresses,
        (std::vector<std::string> { "https://example.com/", "mailto:a@example.com" }));
}

TEST_F(BuiltInServices, RunningProgramsIsRefusedWithTheProgramName)
{
    // All four process commands are refused with the same shell-scope text that names the program,
    // whatever the arguments are.
    for (auto const* command : { "execute", "executeAndReturn", "stdinWrite", "killChild" }) {
        EXPECT_EQ(ask("Shell", { { "cmd", command }, { "program", "sh" }, { "args", { "-c", "id" } } }),
            rejection("program not allowed on the configured shell scope: sh"))
            << command;
    }
}

TEST_F(BuiltInServices, HttpClientsAreNamedAndEveryRequestRefused)
{
    // Each createClient call answers a new unsigned number, whether or not options are given.
    auto const first = ask("Http", { { "cmd", "createClient" } });
    auto const second = ask("Http", { { "cmd", "createClient" }, { "options", Json::object() } });
    ASSERT_EQ(first.kind, AnswerKind::Reply);
    ASSERT_TRUE(first.value.is_number_unsigned());
    EXPECT_NE(first.value, second.value);
    EXPECT_EQ(ask("Http", { { "cmd", "dropClient" }, { "rid", first.value } }), reply(nullptr));
    // A request is refused by the url scope, here for a loopback address on an arbitrary client
    // number.
    EXPECT_EQ(ask("Http",
                  { { "cmd", "httpRequest" }, { "client", 1 },
                      { "options", { { "url", "http://localhost:1/" } } } }),
        rejection("url not allowed on the configured scope: http://localhost:1/"));
}

// Describes one manage call: the window's resizable and maximized state before it, and the native
// calls expected after it, in order.
struct WindowCase {
    std::string type;
    bool resizable;
    bool maximized;
    std::vector<std::string> calls;
};

TEST_F(BuiltInServices, ManageActsOnTheCallingWindowOnTheLoop)
{
    // The drag region's __toggleMaximize makes no call at all on a window that cannot be resized.
    // close destroys the window rather than asking it to close.
    std::vector<WindowCase> const cases {
        { "startDragging", true, false, { "start_dragging" } },
        { "__toggleMaximize", true, false, { "maximize" } },
        { "__toggleMaximize", true, true, { "unmaximize" } },
        { "__toggleMaximize", false, false, {} },
        { "__toggleMaximize", false, true, {} },
        // Unlike the drag region's, the page's own toggle does not ask whether the user may resize.
        { "toggleMaximize", false, false, { "maximize" } },
        { "toggleMaximize", false, true, { "unmaximize" } },
        { "close", true, false, { "destroy" } },
    };
    for (auto const& c : cases) {
        // The recorded calls are cleared before each case, so every expectation sees only that
        // case's calls.
        m_native_calls.clear();
        m_native.resizable = c.resizable;
        m_native.maximized = c.maximized;
        auto const number
            = send("Window", { { "cmd", "manage" }, { "data", { { "cmd", { { "type", c.type } } } } } });
        // Running only the worker must leave the window untouched. The native calls appear once
        // the posted loop task runs.
        m_platform.run_worker_tasks();
        EXPECT_TRUE(m_native_calls.empty()) << "window touched off the loop";
        m_platform.run_posted();
        EXPECT_EQ(answer(number), reply(nullptr)) << c.type;
        EXPECT_EQ(m_native_calls, c.calls)
            << c.type << " resizable " << c.resizable << " maximized " << c.maximized;
    }
}

TEST_F(BuiltInServices, ManageRefusesUnknownWindowsAndSubCommands)
{
    // main is the calling window's label here, so naming it closes that window.
    EXPECT_EQ(
        ask("Window",
            { { "cmd", "manage" }, { "data", { { "label", "main" }, { "cmd", { { "type", "close" } } } } } }),
        reply(nullptr));
    // Any other label is refused by name.
    EXPECT_EQ(ask("Window",
                  { { "cmd", "manage" },
                      { "data", { { "label", "other" }, { "cmd", { { "type", "close" } } } } } }),
        rejection("window not found: `other`"));
    EXPECT_EQ(ask("Window",
                  { { "cmd", "manage" },
                      { "data", { { "cmd", { { "type", "setShadow" }, { "payload", true } } } } } }),
        rejection("unknown window command `setShadow`"));
    EXPECT_EQ(
        ask("Window", { { "cmd", "print" } }), rejection("unknown command `print` of the `Window` module"));
    // Once the native window is gone, even the caller's own window is reported missing under its
    // label.
    m_native_alive = false;
    EXPECT_EQ(
        ask("Window", { { "cmd", "manage" }, { "data", { { "cmd", { { "type", "startDragging" } } } } } }),
        rejection("window not found: `main`"));
    // Only the close of main reached the native window. The refused calls touched nothing.
    EXPECT_EQ(m_native_calls, std::vector<std::string> { "destroy" });
}

TEST_F(BuiltInServices, ACallWhoseLoopHasEndedIsStillAnswered)
{
    // Once the loop has stopped, work posted to it can never run. The call must still get the
    // unanswered rejection, and the address must never be opened.
    m_platform.stopped = true;
    auto const number = send("Shell", { { "cmd", "open" }, { "path", "https://example.com/" } });
    m_platform.run_worker_tasks();
    EXPECT_EQ(answer(number), rejection(unanswered_rejection("kestrova:service")));
    EXPECT_TRUE(m_platform.opened_addresses.empty());
}

} // namespace
} // namespace kestrova::testing
