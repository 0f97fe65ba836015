/*
 * Routes each posted text to one place: mouse texts to the window layer, a parse error to the page
 * console, a key fault to the error stream, and then declarations, the page-loaded notice, and
 * invocations for built-in services, plugins or the program. Key-check lines are limited per
 * window label and second in m_line_budgets; a Later task writes the count left out when the
 * second ends.
 */
#include "channel/command_channel.h"

#include "channel/channel_script.h"
#include "channel/command_message.h"
#include "text/json_literal.h"

namespace kestrova {

namespace {

constexpr std::string_view PLUGIN_PREFIX = "plugin:";

// Removes every "plugin:" wherever it occurs, not only at the front: "plugin:plugin:fs|read"
// becomes "fs|read".
std::string without_plugin_prefixes(std::string_view name)
{
    std::string result;
    result.reserve(name.size());
    while (!name.empty()) {
        auto at = name.find(PLUGIN_PREFIX);
        result.append(name.substr(0, at));
        if (at == std::string_view::npos)
            break;
        name.remove_prefix(at + PLUGIN_PREFIX.size());
    }
    return result;
}

std::string remote_scope_rejection(std::string const& label, std::string const& url)
{
    return "Scope not defined for window `" + label + "` and URL `" + url
        + "`. Pages outside the application origin may send commands only under a remote-access scope; see "
          "\"Remote access scopes\" and \"Security configuration\" in the Kestrova shell documentation.";
}

} // namespace

std::string channel::left_out_line(std::string_view label, std::uint64_t count)
{
    return "Dropped a page message: " + std::to_string(count) + " more such lines from window `"
        + std::string(label) + "` were left out.\n";
}

std::string disabled_module_rejection(std::string_view module)
{
    return "The `" + std::string(module)
        + "` module is not enabled. You must enable one of its APIs in the allowlist.";
}

void reject_disabled_module(std::string const& module, CommandInvocation invocation)
{
    std::move(invocation).sendRejection(disabled_module_rejection(module));
}

CommandChannel::CommandChannel(InvocationKey key, RemoteScope const& remote_scope, ChannelReceivers receivers,
    std::ostream& error_stream, Clock clock, Later later)
    : m_key(std::move(key))
    , m_remote_scope(remote_scope)
    , m_receivers(std::move(receivers))
    , m_error_stream(error_stream)
    , m_clock(std::move(clock))
    , m_later(std::move(later))
{
    // With this default, the module branch of receive calls the receiver without checking it; the
    // other receivers are tested before each call.
    if (!m_receivers.built_in_services)
        m_receivers.built_in_services = reject_disabled_module;
}

void CommandChannel::receive(
    std::shared_ptr<AppWindow> const& window, std::string_view text, std::shared_ptr<PageReply> reply)
{
    // The mouse texts are not JSON, so they are matched before parsing and never reach the key
    // check.
    if (text == channel::MOUSE_MOVE_TEXT || text == channel::LEFT_MOUSE_DOWN_TEXT) {
        if (m_receivers.window_mouse) {
            m_receivers.window_mouse(*window,
                text == channel::MOUSE_MOVE_TEXT ? WindowMouseEvent::Move : WindowMouseEvent::LeftButtonDown);
        }
        return;
    }

    auto parsed = parse_command_message(text);
    if (auto const* error = std::get_if<CommandMessageError>(&parsed)) {
        // With no document given, the message is shown only while the window's top document is on
        // the application origin.
        window->run_in_app_page("console.error(" + text::string_literal(error->text()) + ")", std::nullopt);
        return;
    }
    auto& message = std::get<CommandMessage>(parsed);

    // The key is checked before any command is looked at, so a document's id declaration and the
    // page-loaded notice also need it.
    if (!message.invoke_key) {
        key_check_line(*window, channel::MISSING_KEY_LINE);
        return;
    }
    if (!m_key.matches(*message.invoke_key)) {
        key_check_line(*window, channel::WRONG_KEY_LINE);
        return;
    }

    // A declaration without a document field is dropped; either way no invocation is made, so the
    // page gets no answer.
    if (message.cmd == channel::DOCUMENT_DECLARATION_COMMAND) {
        if (message.document)
            window->declare_document(*message.document);
        return;
    }

    // Scope lookup first, but the page-loaded notice is honoured from any page that has the key.
    auto url = window->current_url();
    bool allowed = window->shows_app_document() || m_remote_scope.allows(window->label(), url);

    if (message.cmd == channel::PAGE_LOADED_COMMAND) {
        auto page_url = message.arguments.find("url");
        if (page_url != message.arguments.end() && page_url->is_string() && m_receivers.page_loaded)
            m_receivers.page_loaded(*window, page_url->get_ref<std::string const&>());
        return;
    }

    // Counted to the document that stamped it: one that arrives after its document has gone is
    // counted to none, and registers nothing.
    auto document = window->document_with_id(message.document);
    // Made before the scope check so that a rejected call is answered through the same reply or
    // script path as any other.
    CommandInvocation invocation(window, std::move(message.cmd), std::move(message.arguments),
        message.callback, message.error, std::move(reply), document);

    if (!allowed) {
        std::move(invocation).sendRejection(remote_scope_rejection(window->label(), url));
        return;
    }
    if (message.module) {
        m_receivers.built_in_services(*message.module, std::move(invocation));
        return;
    }
    if (invocation.command().starts_with(PLUGIN_PREFIX)) {
        auto plugin = without_plugin_prefixes(invocation.command());
        // Cut at the first "|"; without one, find gives npos and the size is kept. Example:
        // "plugin:fs|read" gives "fs".
        plugin.resize(std::min(plugin.size(), plugin.find('|')));
        // No plugin is registered in this program.
        std::move(invocation).sendRejection("plugin " + plugin + " not found");
        return;
    }
    // leave_unanswered keeps the invocation's destructor from rejecting the call, so the page
    // stays waiting.
    if (m_receivers.program_commands)
        m_receivers.program_commands(std::move(invocation));
    else
        std::move(invocation).leave_unanswered();
}

void CommandChannel::end_second(std::string const& label, LineBudget& budget)
{
    if (budget.left_out != 0)
        m_error_stream << channel::left_out_line(label, budget.left_out);
    // The new second begins now; clearing count_due also makes a task still scheduled for the old
    // second do nothing.
    budget = LineBudget { m_clock() };
}

void CommandChannel::key_check_line(AppWindow const& window, std::string_view line)
{
    auto now = m_clock();
    auto found = m_line_budgets.find(window.label());
    if (found == m_line_budgets.end())
        found = m_line_budgets.emplace(window.label(), LineBudget { now }).first;
    auto& budget = found->second;
    if (now - budget.second_began >= std::chrono::seconds(1))
        end_second(found->first, budget);
    // Example: six faults within one second write four lines and count two left out; the Later
    // task, or the first fault after the second has passed, writes "2 more such lines" and starts
    // a new second.
    if (budget.written < channel::KEY_CHECK_LINES_PER_SECOND) {
        ++budget.written;
        m_error_stream << line;
        return;
    }
    ++budget.left_out;
    if (m_later && !budget.count_due) {
        budget.count_due = true;
        // Rounded up so the task never runs before the window's second has ended.
        auto rest = std::chrono::ceil<std::chrono::milliseconds>(
            budget.second_began + std::chrono::seconds(1) - now);
        // The channel lives as long as the loop runs its tasks.
        m_later(rest, [this, label = found->first] {
            auto due = m_line_budgets.find(label);
            if (due != m_line_budgets.end() && due->second.count_due)
                end_second(due->first, due->second);
        });
    }
}

} // namespace kestrova
