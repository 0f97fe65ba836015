// Feeds arbitrary texts to the channel as a page would post them, with the real dispatcher behind it.
// Besides the sanitizers, it checks that a call reaches the dispatcher or the built-in services only
// with the run's key, from a page it may come from, and that the channel's reader and the JSON library's
// own parser agree: on what they accept, on the values, and on the order of members.

#include "base/fatal.h"
#include "channel/command_channel.h"
#include "channel/command_message.h"
#include "channel/json_reader.h"
#include "commands/command_dispatcher.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// The fake window never fails, so the fatal path is a finding in itself.
[[noreturn]] void fuzz_stop(kestrova::SourceLocation, std::string_view message)
{
    std::fprintf(stderr, "fatal abort: %.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
}

} // namespace

namespace {

using namespace kestrova;

void require(bool condition, char const* what)
{
    if (!condition) {
        std::fprintf(stderr, "channel fuzz: %s\n", what);
        std::abort();
    }
}

class FuzzWindow final : public AppWindow {
public:
    explicit FuzzWindow(std::string url)
        : m_url(std::move(url))
    { }
    std::string const& label() const override { return m_label; }
    std::string current_url() const override { return m_url; }
    bool shows_app_document() const override { return is_on_app_origin(m_url); }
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
        require(!script.empty(), "empty script");
    }
    void run_on_loop(std::function<void()> work) override { work(); }

private:
    std::string m_label { "main" };
    std::string m_url;
};

// Takes every answer while its document shows: the id of a page function, a blank, and JSON text.
class FuzzReply final : public PageReply {
public:
    bool send(std::string text) override
    {
        auto blank = text.find(' ');
        require(blank != std::string::npos && blank > 0 && text.find_first_not_of("0123456789") == blank,
            "a reply without its id");
        require(nlohmann::json::accept(std::string_view(text).substr(blank + 1)), "a reply that is no JSON");
        return true;
    }
};

InvocationKey const& fuzz_key()
{
    // The same key as in the dictionary, so the fuzzer can reach the routes behind the key check.
    static InvocationKey const key = [] {
        InvocationKey::Bytes bytes {};
        bytes.fill(0x5A);
        return InvocationKey::from_bytes(bytes);
    }();
    return key;
}

// What an independent parser makes of the text; discarded when it refuses it.
nlohmann::json reference_reading(std::string_view text)
{
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

bool is_reserved(std::string const& key)
{
    return key == "cmd" || key == "callback" || key == "error" || key == channel::INVOKE_KEY_FIELD
        || key == channel::MODULE_FIELD;
}

// A call that got past the key check must carry the run's key, whatever the channel's reader made of it.
void check_reached_with_key(std::string_view text, CommandInvocation const& invocation)
{
    auto reference = reference_reading(text);
    require(reference.is_object(), "a receiver got a text that is no JSON object");
    auto key = reference.find(channel::INVOKE_KEY_FIELD);
    require(key != reference.end() && key->is_string() && fuzz_key().matches(key->get<std::string>()),
        "a receiver got a call without the right key");
    require(reference["cmd"] == invocation.command(), "cmd differs");
    require(reference["callback"] == invocation.callback(), "callback differs");
    require(reference["error"] == invocation.error(), "error differs");
    for (auto const& [name, value] : invocation.arguments().items())
        require(!is_reserved(name), "a reserved key reached the arguments");
}

void check_against_reference(std::string_view text)
{
    auto parsed = parse_command_message(text);
    auto const* message = std::get_if<CommandMessage>(&parsed);
    if (!message)
        return;
    auto reference = reference_reading(text);
    require(reference.is_object(), "the reader accepted what the reference refuses");
    require(reference["cmd"] == message->cmd, "cmd differs");
    auto const& key = reference[std::string(channel::INVOKE_KEY_FIELD)];
    require(message->invoke_key ? key == *message->invoke_key : key.is_null(), "key differs");
    nlohmann::json arguments = nlohmann::json::object();
    for (auto const& [name, value] : reference.items()) {
        if (!is_reserved(name))
            arguments[name] = value;
    }
    require(nlohmann::json::parse(message->arguments.dump()) == arguments, "arguments differ");
}

// The reader builds its own values from the library's events, orders members and drops repeated keys
// itself; the library's DOM parser must come to the same value. It accepts what the channel refuses on
// purpose: a byte order mark, a NUL byte between tokens (its end of text), deeper nesting.
void check_reader_against_reference(std::string_view text)
{
    auto parsed = json::parse(text);
    auto reference = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (!parsed.ok) {
        require(reference.is_discarded() || text.starts_with('\xEF') || text.find('\0') != text.npos
                || parsed.error.description == "recursion limit exceeded",
            "the reader refused what the reference accepts");
        return;
    }
    require(!reference.is_discarded(), "the reader accepted what the reference refuses");
    require(reference == parsed.value, "the reader's value differs");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks where the page was loaded from.
    static constexpr char const* urls[] = { "kestrova://localhost/", "https://example.com/", "about:blank" };
    auto url = urls[data[0] % 3];
    bool local = data[0] % 3 == 0;
    std::string_view text(reinterpret_cast<char const*>(data + 1), size - 1);

    check_reader_against_reference(text);
    check_against_reference(text);

    static RemoteScope const remote_scope;
    static std::ostringstream discarded_output;
    discarded_output.str({});
    CommandDispatcher dispatcher(discarded_output, fuzz_stop);
    ChannelReceivers receivers;
    receivers.program_commands = [&](CommandInvocation invocation) {
        check_reached_with_key(text, invocation);
        require(local, "a remote page reached the dispatcher");
        require(!invocation.command().starts_with("plugin:"), "a plugin command reached the dispatcher");
        require(invocation.command() != channel::PAGE_LOADED_COMMAND,
            "the page-loaded notice reached the dispatcher");
        dispatcher(std::move(invocation));
    };
    receivers.built_in_services = [&](std::string const& module, CommandInvocation invocation) {
        check_reached_with_key(text, invocation);
        require(local, "a remote page reached the built-in services");
        reject_disabled_module(module, std::move(invocation));
    };
    receivers.page_loaded = [&](AppWindow&, std::string const&) {
        auto reference = reference_reading(text);
        require(
            reference.is_object() && reference[std::string(channel::INVOKE_KEY_FIELD)] == fuzz_key().text(),
            "the page-loaded notice came without the right key");
    };

    auto window = std::make_shared<FuzzWindow>(url);
    CommandChannel channel(fuzz_key(), remote_scope, std::move(receivers), discarded_output);
    // The second byte picks whether the page posted expecting a reply.
    channel.receive(window, text, size > 1 && data[1] % 2 ? std::make_shared<FuzzReply>() : nullptr);
    return 0;
}
