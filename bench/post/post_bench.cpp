// The page's cost of posting a message: the post function, exactly as the shell places it, against
// JSON.stringify of the same message, in a JavaScriptCore context of its own (the engine of the web
// process). Each call is made from under 50 frames of script, as from a page's handler: what an
// exception costs grows with the stack under it.
//
//   kestrova_post_bench [ROUNDS]     prints the median time of each and their ratio

#include "bridge/bridge_script.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <jsc/jsc.h>
#include <string>
#include <vector>

namespace {

// The messages, built once in the context; each names a case.
constexpr char const* SETUP = R"JS(
var window = globalThis;
var postedBytes = 0;
window.ipc = { postMessage: function (text) { postedBytes += text.length; } };
var numbers = [];
for (var i = 0; i < 100000; i++) numbers.push(i * 7 % 256);
var pixels = [];
for (var i = 0; i < 512 * 512 * 4; i++) pixels.push(i % 256);
var objects = [];
for (var i = 0; i < 100000; i++) objects.push({ name: 'file' + i, size: i, folder: false });
var maps = [];
for (var i = 0; i < 1000; i++) {
  var map = new Map();
  for (var j = 0; j < 10; j++) map.set('k' + j, j);
  maps.push(map);
}
var cases = {
  'a small call': { cmd: 'builtin', __module: 'App', message: { cmd: 'getAppName' }, callback: 1, error: 2 },
  '100,000 numbers': { cmd: 'builtin', __module: 'Fs', message: { cmd: 'writeFile', contents: numbers }, callback: 1, error: 2 },
  '512 x 512 icon, 1,048,576 numbers': { cmd: 'builtin', __module: 'Window', message: { cmd: 'setIcon', icon: { rgba: pixels, width: 512, height: 512 } }, callback: 1, error: 2 },
  '100,000 objects': { cmd: 'x', list: objects, callback: 1, error: 2 },
  '1,000 Maps of 10 entries': { cmd: 'x', maps: maps, callback: 1, error: 2 },
};
)JS";

// Run after the post function is in place.
constexpr char const* RUNNERS = R"JS(
function deep(depth, run) { return depth === 0 ? run() : deep(depth - 1, run) + 0; }
var post = window.__KESTROVA_POST_MESSAGE__;
var stringify = JSON.stringify;
function runPost(name) { return deep(50, function () { post(cases[name], 'a@Z9.-:+=^!/*?&<>()@'); return 0; }); }
function runStringify(name) { return deep(50, function () { stringify(cases[name]); return 0; }); }
)JS";

char const* const CASES[] = {
    "a small call",
    "100,000 numbers",
    "512 x 512 icon, 1,048,576 numbers",
    "100,000 objects",
    "1,000 Maps of 10 entries",
};

void evaluate(JSCContext* context, std::string const& code)
{
    g_autoptr(JSCValue) value = jsc_context_evaluate(context, code.data(), static_cast<gssize>(code.size()));
    if (JSCException* exception = jsc_context_get_exception(context)) {
        std::fprintf(stderr, "%s\n", jsc_exception_report(exception));
        std::exit(1);
    }
}

// The median of `rounds` runs of `code`, in µs; a small call runs 1,000 times a round.
double median_us(JSCContext* context, std::string const& code, int rounds, int repeat)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        auto const start = std::chrono::steady_clock::now();
        evaluate(context, "for (var r = 0; r < " + std::to_string(repeat) + "; r++) " + code);
        std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        times.push_back(took.count() / repeat);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int const rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    auto scripts = kestrova::bridge_scripts({
        .invocation_key = "a@Z9.-:+=^!/*?&<>()@",
        .window_labels = { "main" },
        .current_window_label = "main",
        .run_names = kestrova::BridgeRunNames::generate(),
    });
    g_autoptr(JSCContext) context = jsc_context_new();
    evaluate(context, SETUP);
    // Only the post function: the others need a document.
    auto post = std::find_if(
        scripts.every_document.begin(), scripts.every_document.end(), [](std::string const& script) {
            return script.find("__KESTROVA_POST_MESSAGE__") != std::string::npos;
        });
    if (post == scripts.every_document.end()) {
        std::fprintf(stderr, "no post function among the scripts\n");
        return 1;
    }
    evaluate(context, *post);
    evaluate(context, RUNNERS);

    std::printf("%-36s %14s %14s %8s   (median of %d rounds, µs a call; goal: at most 20 times)\n", "",
        "JSON.stringify", "post function", "ratio", rounds);
    for (auto const* name : CASES) {
        std::string const quoted = std::string("'") + name + "'";
        int const repeat = std::string(name) == "a small call" ? 1000 : 1;
        // One of each first, so that both are compiled before they are timed.
        evaluate(context, "runStringify(" + quoted + "); runPost(" + quoted + ");");
        double const bare = median_us(context, "runStringify(" + quoted + ");", rounds, repeat);
        double const posted = median_us(context, "runPost(" + quoted + ");", rounds, repeat);
        std::printf("%-36s %14.1f %14.1f %8.1f\n", name, bare, posted, posted / bare);
    }
    return 0;
}
