/*
 * Runs the page-side channel script under Node with small JavaScript harnesses and compares the
 * JSON each harness prints with the expected text. The PageScript fixture skips every test when
 * node cannot start. It writes the harness and the script into a folder named after the process
 * id, runs node on both through command_output, and removes the folder afterwards. The first test
 * drives the script as a page and a user would. The second answers top-document calls through
 * ipcCall promises, and the third evaluates the answer scripts that CommandInvocation writes into
 * a window.
 */
#include "channel/channel_script.h"
#include "channel/command_invocation.h"
#include "command_output.h"
#include "fake_app_window.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace kestrova {
namespace {

// Runs the channel script in Node against a stand-in for WebKit's window, then drives it as a page
// and the user would, and prints what reached the message handler.
constexpr std::string_view HARNESS = R"js(
const fs = require('fs');
const vm = require('vm');
const posted = [];
const listeners = {};
const page = {
  webkit: { messageHandlers: { ipc: { postMessage: (text) => posted.push(text) } } },
  addEventListener: (type, listener) => { (listeners[type] = listeners[type] || []).push(listener); },
};
page.window = page;
vm.runInNewContext(fs.readFileSync(process.argv[2], 'utf8'), page);
const fire = (type, event) => (listeners[type] || []).forEach((listener) => listener(event));

const result = { frozen: Object.isFrozen(page.ipc) };
page.ipc.postMessage('{"cmd":"x"}');
vm.runInNewContext('window.ipc = null; window.webkit = { messageHandlers: {} };', page);
result.kept = page.ipc !== null;
page.ipc.postMessage('after tampering');
fire('mousedown', { buttons: 1 });
fire('mousedown', { buttons: 3 });
fire('mousedown', { buttons: 2 });
fire('mousemove', { buttons: 0 });
fire('mousemove', { buttons: 1 });
result.posted = posted;
console.log(JSON.stringify(result));
)js";

using testing::command_output;

// Runs `harness` in Node with the path of a file holding `script` as its argument.
class PageScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shell's exit status is nonzero when node is absent or fails, and its output is
        // discarded so the check leaves nothing in the test log.
        if (std::system("node --version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "node is not installed";
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // The harness finds the script through process.argv[2], the path given after its own, and the
    // returned text ends with the line feed that console.log adds.
    std::string run_in_node(std::string_view harness, std::string_view script)
    {
        // Each temporary stream is flushed and closed at the end of its statement, so both files
        // are complete before node opens them.
        std::ofstream(m_folder / "script.js") << script;
        std::ofstream(m_folder / "harness.js") << harness;
        return command_output(
            "node " + (m_folder / "harness.js").string() + " " + (m_folder / "script.js").string());
    }

private:
    // The process id keeps test processes running at the same time from writing into one folder.
    std::filesystem::path m_folder
        = std::filesystem::temp_directory_path() / ("kestrova-page-script-" + std::to_string(getpid()));
};

TEST_F(PageScript, ChannelScriptPostsThroughTheHandlerAndReportsTheMouse)
{
    auto output = run_in_node(HARNESS, channel::channel_script());
    // Reading the posts in order: both messages reach the handler, the second after the page
    // nulled window.ipc and the handler table. Only the mousedown with buttons 1 is reported, and
    // those with 3 and 2 post nothing. Each mousemove posts whatever its buttons.
    EXPECT_EQ(output,
        R"({"frozen":true,"kept":true,"posted":["{\"cmd\":\"x\"}","after tampering","__WEBVIEW_LEFT_MOUSE_DOWN__",)"
        R"("__WEBVIEW_MOUSE_MOVE__","__WEBVIEW_MOUSE_MOVE__"]})"
        "\n");
}

// The top document's calls: each is posted through ipcCall and answered through its promise, here
// with the replies a shell could give, after the page has replaced JSON.parse.
constexpr std::string_view CALL_HARNESS = R"js(
const fs = require('fs');
const vm = require('vm');
const script = fs.readFileSync(process.argv[2], 'utf8');
const replies = ['7 {"a":[1,"x y"]}', '8 true', undefined, '7 "late"'];
function makePage(top) {
  const seen = [];
  const page = {
    webkit: { messageHandlers: {
      ipc: { postMessage: (text) => { seen.push('ipc: ' + text); } },
      ipcCall: { postMessage: (text) => { seen.push('ipcCall: ' + text); return Promise.resolve(replies.shift()); } },
    } },
    addEventListener: () => {},
    console: { warn: (text) => seen.push('warn: ' + text) },
    JSON, Promise,
  };
  page.window = page;
  page.top = top ? page : {};
  vm.runInNewContext(script, page);
  vm.runInNewContext('JSON.parse = () => "tampered";', page);
  page._7 = (value) => { seen.push(value); };
  return { page, seen };
}
(async () => {
  const top = makePage(true);
  for (let i = 0; i < 4; i++) top.page.ipc.postMessage('call ' + i);
  await new Promise((resolve) => setTimeout(resolve, 10));
  const frame = makePage(false);
  frame.page.ipc.postMessage('from a frame');
  await new Promise((resolve) => setTimeout(resolve, 10));
  console.log(JSON.stringify({ top: top.seen, frame: frame.seen }));
})();
)js";

TEST_F(PageScript, TopDocumentCallsAreAnsweredThroughTheirPromise)
{
    // Calls 0 and 3 reach _7 with parsed values though the page replaced JSON.parse. Call 1 warns
    // because there is no _8, and call 2, answered with undefined, leaves no trace. The four posts
    // come first because each reply resolves only after the loop. The frame, whose top is not
    // itself, posts through ipc.
    auto output = run_in_node(CALL_HARNESS, channel::channel_script());
    auto expected = nlohmann::ordered_json {
        { "top",
            { "ipcCall: call 0", "ipcCall: call 1", "ipcCall: call 2", "ipcCall: call 3",
                { { "a", { 1, "x y" } } },
                "warn: Kestrova: callback id 8 was not found in the page; it was probably reloaded while the "
                "call "
                "was pending.",
                "late" } },
        { "frame", { "ipc: from a frame" } },
    };
    EXPECT_EQ(output, expected.dump() + "\n");
}

// Evaluates each line of the script file as one answer script in a page that has the callback _7
// and no _8, and prints what the page saw.
constexpr std::string_view REPLY_HARNESS = R"js(
const fs = require('fs');
const vm = require('vm');
const seen = [];
const page = { console: { warn: (text) => seen.push('warn: ' + text) }, JSON };
page.window = page;
page._7 = (value) => seen.push(value);
for (const script of fs.readFileSync(process.argv[2], 'utf8').split('\n').filter(Boolean))
  vm.runInNewContext(script, page);
console.log(JSON.stringify(seen));
)js";

TEST_F(PageScript, AnswersReachThePageFunctionOrWarn)
{
    auto window = std::make_shared<testing::FakeAppWindow>();
    // The key holds a quote and a backslash and the value passes 10'300 characters, so the answer
    // takes the JSON.parse form checked below.
    nlohmann::ordered_json large = { { "quote'back\\slash", std::string(10'300, 'x') + "'\\\"" } };
    // Both ids are the same and no reply object is given, so each answer becomes a script added to
    // the window that calls _<id>.
    auto answer = [&](std::uint64_t id, nlohmann::ordered_json const& value) {
        CommandInvocation(window, "x", nlohmann::ordered_json::object(), id, id).sendReply(value);
    };
    answer(7, nullptr);
    answer(7, large);
    // A string longer than the object still goes in as a plain literal.
    answer(7, std::string(20'000, 'y'));
    // The page defines no _8, so this answer can only warn.
    answer(8, true);

    std::string scripts;
    // dump writes line feeds inside strings as escapes, so each answer script stays on one line
    // for the harness's split on '\n'.
    for (auto const& script : window->scripts())
        scripts += script + "\n";
    // The second script answers the large object, and asserting its JSON.parse form makes the
    // round trip below cover the escaping of ' and \.
    ASSERT_NE(window->scripts()[1].find("JSON.parse('"), std::string::npos);

    auto expected = nlohmann::ordered_json::array({ nullptr, large, std::string(20'000, 'y'),
        "warn: Kestrova: callback id 8 was not found in the page; it was probably reloaded while the call "
        "was "
        "pending." });
    // _7 receives null, the large object unchanged, then the long string, and the id-8 answer
    // becomes one warning.
    EXPECT_EQ(run_in_node(REPLY_HARNESS, scripts), expected.dump() + "\n");
}

} // namespace
} // namespace kestrova
