/*
 * Tests the Event service's listen, unlisten and emit commands, window events passed to
 * m_services, and the listener registry behind event_listeners(). EventScripts runs the generated
 * JavaScript in Node, and skips when Node is missing. The bridge scripts run first. Then come the
 * scripts the service put into the window, from page_scripts(), and the delivery scripts it sent
 * to every window, from m_broadcasts, in an order each test picks. The result is what the page
 * callbacks _11 and _12 recorded and whether page.pwned was set. The other tests check registry
 * state and recorded broadcasts directly.
 */
#include "bridge/bridge_script.h"
#include "command_output.h"
#include "service_fixture.h"
#include "services/event_service.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kestrova::testing {
namespace {

using services::CLOSE_REQUESTED_EVENT;
using services::event_delivery_script;

using EventService = ServiceTest;

// This name must match the one run_in_page passes to bridge_scripts, so delivery scripts built
// here find the entry the bridge installs.
services::EventNames const EVENT_NAMES { "entry-0b1c" };

// Runs the bridge scripts in Node, then each line of the scripts file as one script of the shell, in
// a page whose callbacks _11 and _12 record the events they get. Prints what they got and whether any
// script reached beyond its data.
constexpr std::string_view HARNESS = R"js(
const fs = require('fs');
const vm = require('vm');
const seen = [];
const page = {
  JSON, Object, Reflect, Promise, Uint32Array, console,
  crypto: require('crypto').webcrypto,
  ipc: { postMessage: () => {} },
  location: { href: 'kestrova://localhost/' },
  // Enough of a document for the bridge script's link handling and drag regions to attach.
  document: { readyState: 'complete', head: null, body: { addEventListener: () => {} }, addEventListener: () => {} },
  addEventListener: () => {},
};
page.window = page;
page.parent = page;
vm.createContext(page);
for (const script of JSON.parse(fs.readFileSync(process.argv[2], 'utf8')))
  vm.runInContext(script, page);
// Copied: the entry hands every listener the same object and sets its id for each.
page._11 = (event) => seen.push(['11', JSON.parse(JSON.stringify(event))]);
page._12 = (event) => seen.push(['12', JSON.parse(JSON.stringify(event))]);
for (const script of fs.readFileSync(process.argv[3], 'utf8').split('\n').filter(Boolean))
  vm.runInContext(script, page);
console.log(JSON.stringify({ seen, pwned: page.pwned === undefined ? null : page.pwned }));
)js";

// One entry of what the page's callbacks got: the callback and the event.
Json seen(std::string const& callback, Json event)
{
    // Matches the [callback, event] pairs the harness pushes into `seen`.
    return Json::array({ callback, std::move(event) });
}

using testing::command_output;

// The fixture writes the bridge scripts, the test's scripts and the harness into a per-process
// temporary folder, runs them with Node and parses the printed result.
class EventScripts : public EventService {
protected:
    void SetUp() override
    {
        // A non-zero status from the version probe means Node cannot be run, so the test is
        // skipped instead of failed.
        if (std::system("node --version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "node is not installed";
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // The page after the bridge scripts and then `scripts`, one per line.
    Json run_in_page(std::vector<std::string> const& scripts)
    {
        // The entry name passed here matches EVENT_NAMES. The every-document scripts go before the
        // main script, written as one JSON array that the harness runs in order.
        auto const bridge = bridge_scripts({ "key", { "main" }, "main", { "entry-0b1c" } });
        std::vector<std::string> sources(bridge.every_document.begin(), bridge.every_document.end());
        sources.push_back(bridge.main_script);
        std::ofstream(m_folder / "bridge.json") << Json(sources).dump();
        std::ofstream lines(m_folder / "scripts.js");
        for (auto const& script : scripts) {
            // The harness splits the scripts file on newlines, so a script containing one would be
            // run as broken pieces.
            EXPECT_EQ(script.find('\n'), std::string::npos) << script;
            lines << script << "\n";
        }
        lines.close();
        std::ofstream(m_folder / "harness.js") << HARNESS;
        auto const output = command_output("node " + (m_folder / "harness.js").string() + " "
            + (m_folder / "bridge.json").string() + " " + (m_folder / "scripts.js").string());
        // Parsing without exceptions turns output that is not JSON into a value that fails the
        // comparison instead of throwing.
        return Json::parse(output, nullptr, false);
    }

    std::filesystem::path m_folder
        = std::filesystem::temp_directory_path() / ("kestrova-event-script-" + std::to_string(getpid()));
};

// Listener 11 hears every window (null windowLabel) and listener 12 hears only "main". The first
// emit, with no window, reaches both. After 11 is unlistened, the emit naming "main" reaches only
// 12. Listener ids are unsigned and distinct, because unlisten finds a listener by its id.
TEST_F(EventScripts, ListenersInThePageGetEmittedEventsUntilUnlistened)
{
    auto const first = ask("Event",
        { { "cmd", "listen" }, { "event", "progress" }, { "windowLabel", nullptr }, { "handler", 11 } });
    auto const second = ask("Event",
        { { "cmd", "listen" }, { "event", "progress" }, { "windowLabel", "main" }, { "handler", 12 } });
    ASSERT_EQ(first.kind, AnswerKind::Reply);
    ASSERT_TRUE(first.value.is_number_unsigned());
    ASSERT_TRUE(second.value.is_number_unsigned());
    EXPECT_NE(first.value, second.value);
    EXPECT_EQ(ask("Event", { { "cmd", "emit" }, { "event", "progress" }, { "payload", { { "done", 3 } } } }),
        reply(nullptr));
    EXPECT_EQ(ask("Event", { { "cmd", "unlisten" }, { "event", "progress" }, { "eventId", first.value } }),
        reply(nullptr));
    EXPECT_EQ(
        ask("Event",
            { { "cmd", "emit" }, { "event", "progress" }, { "windowLabel", "main" }, { "payload", 4 } }),
        reply(nullptr));

    // The page runs the listen and unlisten scripts in its own order, the emits reach every window.
    auto const own = page_scripts();
    // The three page scripts are the two listens and the unlisten; the two broadcasts are the
    // emits.
    ASSERT_EQ(own.size(), 3u);
    ASSERT_EQ(m_broadcasts.size(), 2u);
    // The scripts are interleaved in the order the calls were made, so the unlisten lands between
    // the two emits.
    auto const page = run_in_page({ own[0], own[1], m_broadcasts[0], own[2], m_broadcasts[1] });
    Json const expected = {
        { "seen",
            Json::array({
                seen("12",
                    { { "event", "progress" }, { "windowLabel", nullptr }, { "payload", { { "done", 3 } } },
                        { "id", second.value } }),
                seen("11",
                    { { "event", "progress" }, { "windowLabel", nullptr }, { "payload", { { "done", 3 } } },
                        { "id", first.value } }),
                seen("12",
                    { { "event", "progress" }, { "windowLabel", "main" }, { "payload", 4 },
                        { "id", second.value } }),
            }) },
        { "pwned", nullptr },
    };
    EXPECT_EQ(page, expected);
}

// Listeners for "main" (handler 11) and "other" (handler 12) are both registered in the page of
// "main". A window event builds a delivery script only when some page listens for that event, so
// resize produces nothing both before and after. Each scale-change event reaches only the listener
// naming its window. The second listener's id is one more than the first's.
TEST_F(EventScripts, WindowEventsReachTheListenersOfThatWindowOnly)
{
    // Nothing is built while no page listens.
    m_services.deliver_window_event("main", services::RESIZE_EVENT, services::resized_payload({ 3, 4 }));
    EXPECT_TRUE(m_broadcasts.empty());

    auto const mine = ask("Event",
        { { "cmd", "listen" }, { "event", services::SCALE_CHANGE_EVENT }, { "windowLabel", "main" },
            { "handler",
                11 } }).value;
    ask("Event",
        { { "cmd", "listen" }, { "event", services::SCALE_CHANGE_EVENT }, { "windowLabel", "other" },
            { "handler", 12 } });
    m_services.deliver_window_event("main", services::RESIZE_EVENT, services::resized_payload({ 3, 4 }));
    EXPECT_TRUE(m_broadcasts.empty());
    m_services.deliver_window_event(
        "main", services::SCALE_CHANGE_EVENT, services::scale_change_payload(1.25, { 640, 480 }));
    m_services.deliver_window_event(
        "other", services::SCALE_CHANGE_EVENT, services::scale_change_payload(2, { 1, 2 }));
    ASSERT_EQ(m_broadcasts.size(), 2u);

    auto const own = page_scripts();
    ASSERT_EQ(own.size(), 2u);
    // The page of "main" holds both listeners; each hears only the window it names.
    auto const page = run_in_page({ own[0], own[1], m_broadcasts[0], m_broadcasts[1] });
    ASSERT_TRUE(page.is_object()) << page.dump();
    EXPECT_EQ(page["seen"],
        Json::array({
            seen("11",
                { { "event", "kestrova://scale-change" }, { "windowLabel", "main" },
                    { "payload",
                        { { "scaleFactor", 1.25 }, { "size", { { "width", 640 }, { "height", 480 } } } } },
                    { "id", mine } }),
            seen("12",
                { { "event", "kestrova://scale-change" }, { "windowLabel", "other" },
                    { "payload",
                        { { "scaleFactor", 2.0 }, { "size", { { "width", 1 }, { "height", 2 } } } } },
                    { "id", mine.get<std::uint64_t>() + 1 } }),
        }));
}

// moved_payload gives x and y, and theme_payload gives a lowercase name. Every built-in window
// event name passes validation. anyone_listens looks across all windows. The listener added under
// "second" naming "main" makes a delivery for "main" produce a script equal to
// event_delivery_script with a null payload. drop_window_registrations("second") then removes it.
TEST_F(EventService, WindowEventPayloadsAndNames)
{
    EXPECT_EQ(services::moved_payload({ -3, 9 }), Json({ { "x", -3 }, { "y", 9 } }));
    EXPECT_EQ(services::theme_payload(platform::WindowTheme::Dark), "dark");
    EXPECT_EQ(services::theme_payload(platform::WindowTheme::Light), "light");
    for (auto const name :
        { services::MOVE_EVENT, services::RESIZE_EVENT, services::FOCUS_EVENT, services::BLUR_EVENT,
            services::SCALE_CHANGE_EVENT, services::THEME_CHANGED_EVENT, services::DESTROYED_EVENT })
        EXPECT_TRUE(services::is_valid_event_name(name)) << name;

    auto& listeners = m_services.event_listeners();
    EXPECT_FALSE(listeners.anyone_listens(services::DESTROYED_EVENT));
    listeners.add("second", std::string(services::DESTROYED_EVENT), 7, "main");
    EXPECT_TRUE(listeners.anyone_listens(services::DESTROYED_EVENT));
    EXPECT_FALSE(listeners.anyone_listens(services::FOCUS_EVENT));
    m_services.deliver_window_event("main", services::DESTROYED_EVENT);
    ASSERT_EQ(m_broadcasts.size(), 1u);
    EXPECT_EQ(m_broadcasts[0],
        services::event_delivery_script(EVENT_NAMES, services::DESTROYED_EVENT, "main", nullptr));
    m_services.drop_window_registrations("second");
    EXPECT_FALSE(listeners.anyone_listens(services::DESTROYED_EVENT));
}

// The hostile name, label and payload carry quotes, brackets, line and paragraph separators, a
// closing script tag and a "__proto__" key. The delivery with the hostile name reaches no
// listener. The "__proto__" payload arrives as plain data, and "constructor" reaches only its own
// listener. A null pwned shows none of the text ran as code.
TEST_F(EventScripts, HostileTextStaysALiteral)
{
    std::string const hostile_event = "\"]);window.pwned='event';//";
    std::string const hostile_label = "'});window.pwned='label';({'";
    Json const hostile_payload = { { "text", "\");window.pwned='payload';//\u2028\u2029</script>" },
        { "__proto__", { { "polluted", true } } } };
    // Names the service accepts that mean something to a plain object.
    auto const proto = ask("Event", { { "cmd", "listen" }, { "event", "__proto__" }, { "handler", 11 } });
    auto const constructor
        = ask("Event", { { "cmd", "listen" }, { "event", "constructor" }, { "handler", 12 } });
    ASSERT_EQ(proto.kind, AnswerKind::Reply);
    ASSERT_EQ(constructor.kind, AnswerKind::Reply);
    // page_scripts holds the two listen scripts, so the listeners exist before any delivery runs.
    auto scripts = page_scripts();
    scripts.push_back(event_delivery_script(EVENT_NAMES, hostile_event, hostile_label, hostile_payload));
    scripts.push_back(event_delivery_script(EVENT_NAMES, "__proto__", std::nullopt, hostile_payload));
    scripts.push_back(event_delivery_script(EVENT_NAMES, "constructor", std::nullopt, nullptr));
    auto const page = run_in_page(scripts);
    Json const expected = {
        { "seen",
            Json::array({
                seen("11",
                    { { "event", "__proto__" }, { "windowLabel", nullptr }, { "payload", hostile_payload },
                        { "id", proto.value } }),
                seen("12",
                    { { "event", "constructor" }, { "windowLabel", nullptr }, { "payload", nullptr },
                        { "id", constructor.value } }),
            }) },
        { "pwned", nullptr },
    };
    EXPECT_EQ(page, expected);
}

// The bare page has only window and JSON. With stderr merged into the output, an exact "ok\n"
// means the delivery script ran without throwing.
TEST_F(EventScripts, DeliveryToAPageWithoutTheEntryDoesNothing)
{
    auto script = event_delivery_script(EVENT_NAMES, CLOSE_REQUESTED_EVENT, "main", nullptr);
    // Evaluated in a page that has no bridge script: no entry, no failure.
    std::ofstream(m_folder / "script.js") << script;
    std::ofstream(m_folder / "bare.js")
        << "const page = {}; page.window = page; page.JSON = JSON;\n"
           "require('vm').runInNewContext(require('fs').readFileSync(process.argv[2], 'utf8'), page);\n"
           "console.log('ok');\n";
    EXPECT_EQ(command_output("node " + (m_folder / "bare.js").string() + " "
                  + (m_folder / "script.js").string() + " 2>&1"),
        "ok\n");
}

// Each rejected name breaks the allowed set: empty, a space, a dot, a quote, a non-ASCII letter, a
// newline or angle brackets. emit rejects with the exact message and listen also rejects. Neither
// adds a page script or a broadcast. The names that pass include "://" and mixed case.
TEST_F(EventService, EventNamesAreCheckedBeforeAnyScript)
{
    for (std::string const name : { "", "a b", "a.b", "quote\"", "é", "close\n", "<x>" }) {
        EXPECT_EQ(ask("Event", { { "cmd", "emit" }, { "event", name } }),
            rejection("invalid args `event` for command `emit`: Event name must include only alphanumeric "
                      "characters, `-`, `/`, `:` and `_`, and not be empty"))
            << name;
        EXPECT_EQ(ask("Event", { { "cmd", "listen" }, { "event", name }, { "handler", 1 } }).kind,
            AnswerKind::Rejection);
    }
    for (auto const name : { "kestrova://close-requested", "a-b_c:d/e", "Z9" })
        EXPECT_TRUE(services::is_valid_event_name(name)) << name;
    EXPECT_TRUE(page_scripts().empty());
    EXPECT_TRUE(m_broadcasts.empty());
}

// has_listener(window, event) counts a listener registered from that window's page with no
// windowLabel, or one naming that window. It is false for other windows and other events, and
// false again after unlisten.
TEST_F(EventService, TheShellCanAskWhetherAPageListens)
{
    auto& listeners = m_services.event_listeners();
    EXPECT_FALSE(listeners.has_listener("main", CLOSE_REQUESTED_EVENT));
    auto const id
        = ask("Event", { { "cmd", "listen" }, { "event", CLOSE_REQUESTED_EVENT }, { "handler", 5 } }).value;
    EXPECT_TRUE(listeners.has_listener("main", CLOSE_REQUESTED_EVENT));
    EXPECT_FALSE(listeners.has_listener("other", CLOSE_REQUESTED_EVENT));
    EXPECT_FALSE(listeners.has_listener("main", services::FILE_DROP_EVENT));
    ask("Event", { { "cmd", "unlisten" }, { "event", CLOSE_REQUESTED_EVENT }, { "eventId", id } });
    EXPECT_FALSE(listeners.has_listener("main", CLOSE_REQUESTED_EVENT));

    // A listener for another window's events does not decide this window's close.
    ask("Event",
        { { "cmd", "listen" }, { "event", CLOSE_REQUESTED_EVENT }, { "windowLabel", "other" },
            { "handler", 5 } });
    EXPECT_FALSE(listeners.has_listener("main", CLOSE_REQUESTED_EVENT));
    ask("Event",
        { { "cmd", "listen" }, { "event", CLOSE_REQUESTED_EVENT }, { "windowLabel", "main" },
            { "handler", 5 } });
    EXPECT_TRUE(listeners.has_listener("main", CLOSE_REQUESTED_EVENT));
    // A listener under "second" outlives clear("main"), which removes only the listeners of
    // "main".
    listeners.add("second", CLOSE_REQUESTED_EVENT.data(), 99, std::nullopt);
    listeners.clear("main");
    EXPECT_FALSE(listeners.has_listener("main", CLOSE_REQUESTED_EVENT));
    EXPECT_TRUE(listeners.has_listener("second", CLOSE_REQUESTED_EVENT)) << "clear is per window";
}

// For both a listener and a shortcut, the page's document is replaced while the call waits for a
// worker. The registration is then dropped: no answer goes to the new page, no script is added, no
// listener or shortcut is kept. A call from the new document registers as usual.
TEST_F(EventService, ARegistrationWhoseDocumentHasGoneIsDroppedNotAdded)
{
    struct Case {
        char const* name;
        char const* module;
        Json message;
    };
    Case const cases[] = {
        { "a listener", "Event",
            { { "cmd", "listen" }, { "event", CLOSE_REQUESTED_EVENT }, { "handler", 5 } } },
        { "a shortcut", "GlobalShortcut",
            { { "cmd", "register" }, { "shortcut", "Ctrl+K" }, { "handler", 5 } } },
    };
    for (auto const& [name, module, message] : cases) {
        SCOPED_TRACE(name);
        auto const before = m_window->scripts().size();
        auto const number = send(module, message);
        // The page reloads while the call waits for a worker.
        m_window->commit_new_document();
        settle();
        // Nothing went into the new page, the refusal neither: it was the old page's.
        EXPECT_EQ(answer(number).kind, AnswerKind::None);
        EXPECT_EQ(m_window->scripts().size(), before);
    }
    EXPECT_FALSE(m_services.event_listeners().has_listener("main", CLOSE_REQUESTED_EVENT));
    EXPECT_TRUE(m_platform.shortcuts.empty());

    // The new document registers as usual.
    EXPECT_EQ(ask("Event", cases[0].message).kind, AnswerKind::Reply);
    EXPECT_TRUE(m_services.event_listeners().has_listener("main", CLOSE_REQUESTED_EVENT));
}

// m_broadcast_targets records each broadcast's target: no target for an emit without windowLabel,
// and only "second" for one that names it.
TEST_F(EventService, AnEmittedEventThatNamesAWindowGoesToThatWindowAlone)
{
    ask("Event", { { "cmd", "emit" }, { "event", "saved" } });
    ask("Event", { { "cmd", "emit" }, { "event", "saved" }, { "windowLabel", "second" } });
    std::vector<std::optional<std::string>> const expected { std::nullopt, "second" };
    EXPECT_EQ(m_broadcast_targets, expected);
}

} // namespace
} // namespace kestrova::testing
