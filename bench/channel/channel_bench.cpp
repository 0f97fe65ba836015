// Parsing and routing of one page message, as the channel does it inside the web view's callback.

#include "channel/command_channel.h"
#include "channel/command_message.h"
#include "commands/command_dispatcher.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace kestrova;

// Keeps the last script so the work of building it cannot be optimised away.
class BenchWindow final : public AppWindow {
public:
    std::string const& label() const override { return m_label; }
    std::string current_url() const override { return "kestrova://localhost/dashboard"; }
    bool shows_app_document() const override { return true; }
    std::uint64_t current_document() const override { return 0; }
    bool hide() override { return true; }
    bool show() override { return true; }
    bool focus() override { return true; }
    bool minimize() override { return true; }
    bool unminimize() override { return true; }
    void declare_document(std::string_view) override { }
    std::uint64_t document_with_id(std::optional<std::string> const&) const override { return 0; }
    void run_in_app_page(std::string script, std::optional<std::uint64_t>) override
    {
        m_last_script = std::move(script);
    }
    void run_on_loop(std::function<void()> work) override { work(); }
    std::string const& last_script() const { return m_last_script; }

private:
    std::string m_label { "main" };
    std::string m_last_script;
};

InvocationKey bench_key()
{
    InvocationKey::Bytes bytes {};
    bytes.fill(0x5A);
    return InvocationKey::from_bytes(bytes);
}

// The message as the bridge script writes it: the page's own arguments, then the ids, then the key.
std::string message(std::string const& command, std::string const& arguments)
{
    return "{\"cmd\":\"" + command + "\"" + arguments
        + ",\"callback\":3735928559,\"error\":1279064401,\"__invokeKey\":\"" + bench_key().text() + "\"}";
}

void BM_ParseCommandMessage(benchmark::State& state)
{
    auto text
        = message("set_tray_icon", ",\"iconPath\":\"/usr/share/icons/hicolor/32x32/apps/kestrova.png\"");
    for (auto _ : state) {
        auto parsed = parse_command_message(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseCommandMessage);

// Parse, key check, origin test, dispatch and the reply script: everything between the posted text
// and the script handed to the web view.
void route(benchmark::State& state, std::string const& text)
{
    auto window = std::make_shared<BenchWindow>();
    RemoteScope remote_scope;
    std::ostringstream output;
    CommandDispatcher dispatcher(output);
    ChannelReceivers receivers;
    receivers.program_commands = dispatcher;
    CommandChannel channel(bench_key(), remote_scope, std::move(receivers), output);
    for (auto _ : state) {
        channel.receive(window, text);
        benchmark::DoNotOptimize(window->last_script().data());
        output.str({});
    }
}

void BM_RouteSetTrayIcon(benchmark::State& state)
{
    route(state,
        message("set_tray_icon", ",\"iconPath\":\"/usr/share/icons/hicolor/32x32/apps/kestrova.png\""));
}
BENCHMARK(BM_RouteSetTrayIcon);

void BM_RouteMinimizeToTray(benchmark::State& state)
{
    route(state, message("minimize_to_tray", ""));
}
BENCHMARK(BM_RouteMinimizeToTray);

void BM_RouteUnknownCommand(benchmark::State& state)
{
    route(state, message("open_tray", ""));
}
BENCHMARK(BM_RouteUnknownCommand);

void BM_RouteMouseMove(benchmark::State& state)
{
    route(state, "__WEBVIEW_MOUSE_MOVE__");
}
BENCHMARK(BM_RouteMouseMove);

} // namespace

BENCHMARK_MAIN();
