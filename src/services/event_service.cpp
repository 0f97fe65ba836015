/*
 * Serves the page's listen, unlisten and emit commands and builds the scripts that carry events
 * and listeners into pages. Each command checks its arguments and builds its script on the calling
 * thread, then posts the rest to the loop, where the script runs and the reply is sent. listen
 * takes an id from the shared counter and records the listener in the state's listeners on the
 * loop; unlisten drops its record before posting. Every script goes through entry_script, which
 * hands the bridge's event entry an action and its data as JSON text to parse.
 */
#include "services/event_service.h"

#include "services/modules.h"
#include "text/json_literal.h"
#include "text/letters.h"

#include <algorithm>

namespace kestrova::services {

namespace {

// ASCII-only: an event's payload is the page's text, written into other documents' scripts.
std::string literal(Json const& value)
{
    return text::json_literal(value, text::NonAscii::Escaped);
}

std::string literal(std::string_view text)
{
    return text::string_literal(text, text::NonAscii::Escaped);
}

// A std::string converts equally well to Json and to std::string_view, so this exact overload is
// what lets such a call reach the string-literal form.
std::string literal(std::string const& text)
{
    return literal(std::string_view(text));
}

Json label_value(std::optional<std::string> const& label)
{
    // An absent label becomes JSON null, the page's value for "every window".
    return label ? Json(*label) : Json(nullptr);
}

std::string checked_event(Arguments const& arguments)
{
    auto event = arguments.string("event");
    // Rejects the argument with this message before any script is built.
    if (!is_valid_event_name(event))
        arguments.fail("event",
            "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`, and not be empty");
    return event;
}

std::optional<std::string> optional_label(Arguments const& arguments)
{
    return arguments.optional_string("windowLabel");
}

void listen(ServiceCall& call)
{
    auto const event = checked_event(call.arguments);
    auto const target = optional_label(call.arguments);
    auto const handler = call.arguments.unsigned_integer("handler");
    // fetch_add returns the value before the increment, so concurrent calls each get their own id:
    // with the counter at 7, this call takes 7 and leaves 8.
    auto const id = call.state->next_listener_id.fetch_add(1);
    auto script = listen_script(call.host().event_names, event, id, target, handler);
    // The record is in the page before the answer: both go the same way, in this order. Added on the
    // loop, where a new document clears the window's listeners, so none outlives its document.
    post_to_loop(call.state, std::move(call.invocation),
        [script = std::move(script), event, target, id](ServiceState& state, CommandInvocation& invocation) {
            // If the caller's document has gone by the time the loop runs this, nothing is
            // recorded, no script runs and the call fails.
            if (!invocation.caller_document_shows())
                throw ServiceError(std::string(DOCUMENT_GONE));
            state.listeners.add(invocation.window().label(), event, id, target);
            invocation.window().run_in_app_page(script, invocation.document());
            // The reply is the id, which the page later passes back as "eventId" to unlisten.
            std::move(invocation).sendReply(id);
        });
}

void unlisten(ServiceCall& call)
{
    auto const event = checked_event(call.arguments);
    auto const id = call.arguments.unsigned_integer("eventId");
    // Removed on the calling thread, before the page's script runs on the loop; the record store
    // takes its own lock.
    call.state->listeners.remove(call.invocation.window().label(), event, id);
    auto script = unlisten_script(call.host().event_names, event, id);
    post_to_loop(call.state, std::move(call.invocation),
        [script = std::move(script)](ServiceState&, CommandInvocation& invocation) {
            invocation.window().run_in_app_page(script, invocation.document());
            std::move(invocation).sendReply(nullptr);
        });
}

void emit(ServiceCall& call)
{
    auto const event = checked_event(call.arguments);
    auto const target = optional_label(call.arguments);
    // A missing payload is delivered as JSON null.
    auto const* payload = call.arguments.find("payload");
    auto script
        = event_delivery_script(call.host().event_names, event, target, payload ? *payload : Json(nullptr));
    post_to_loop(call.state, std::move(call.invocation),
        [script = std::move(script), target](ServiceState& state, CommandInvocation& invocation) {
            // An event that names a window is that window's alone.
            state.host.evaluate_in_app_windows(script, target);
            std::move(invocation).sendReply(nullptr);
        });
}

} // namespace

bool is_valid_event_name(std::string_view event)
{
    // The empty name is refused first; every other name is checked character by character.
    return !event.empty() && std::ranges::all_of(event, [](char c) {
        return text::is_ascii_letter(c) || text::is_ascii_digit(c) || text::is_name_punctuation(c);
    });
}

namespace {

// Every script calls the event entry with an action and its data. The data are parsed rather than
// written as an object literal, where a "__proto__" key of a payload would set the object's prototype
// instead of being a member.
std::string entry_script(EventNames const& names, std::string_view action, Json const& data)
{
    // The data are written as JSON text, and that text again as a script string literal: {"id":3}
    // becomes the string "{\"id\":3}", which JSON.parse turns back into the object inside the
    // page.
    return "(function(){var entry=window[" + literal(names.event_entry)
        + "];if(typeof entry===\"function\"){entry(" + literal(action) + ",JSON.parse("
        + literal(literal(data)) + "));}})();";
}

} // namespace

std::string event_delivery_script(EventNames const& names, std::string_view event,
    std::optional<std::string> const& window_label, Json const& payload)
{
    // The target label goes along so the page's entry can match it against each listener's wanted
    // window.
    return entry_script(names, "event",
        { { "event", event }, { "windowLabel", label_value(window_label) }, { "payload", payload } });
}

Json moved_payload(platform::PixelPoint outer_position)
{
    return { { "x", outer_position.x }, { "y", outer_position.y } };
}

Json resized_payload(platform::PixelSize inner_size)
{
    return { { "width", inner_size.width }, { "height", inner_size.height } };
}

Json scale_change_payload(double scale_factor, platform::PixelSize inner_size)
{
    // The size part is built by resized_payload, so it has the same shape as a resize event's
    // payload.
    return { { "scaleFactor", scale_factor }, { "size", resized_payload(inner_size) } };
}

Json theme_payload(platform::WindowTheme theme)
{
    // Every theme other than Dark reads as "light".
    return theme == platform::WindowTheme::Dark ? "dark" : "light";
}

std::string listen_script(EventNames const& names, std::string_view event, std::uint64_t listener_id,
    std::optional<std::string> const& window_label, std::uint64_t handler)
{
    return entry_script(names, "listen",
        { { "event", event }, { "id", listener_id }, { "windowLabel", label_value(window_label) },
            { "handler", handler } });
}

std::string unlisten_script(EventNames const& names, std::string_view event, std::uint64_t listener_id)
{
    // Unlisten carries only the event and id; the page finds its record by these two.
    return entry_script(names, "unlisten", { { "event", event }, { "id", listener_id } });
}

void run_event_service(ServiceCall& call)
{
    auto const& command = call.command;
    // Any other command name is rejected with the module's unknown-command message.
    if (command == "listen")
        listen(call);
    else if (command == "unlisten")
        unlisten(call);
    else if (command == "emit")
        emit(call);
    else
        throw ServiceError(unknown_command_rejection(call.module, command));
}

} // namespace kestrova::services
