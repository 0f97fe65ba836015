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

std::string literal(std::string const& text)
{
    return literal(std::string_view(text));
}

Json label_value(std::optional<std::string> const& label)
{
    return label ? Json(*label) : Json(nullptr);
}

std::string checked_event(Arguments const& arguments)
{
    auto event = arguments.string("event");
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
    auto const id = call.state->next_listener_id.fetch_add(1);
    auto script = listen_script(call.host().event_names, event, id, target, handler);
    // The record is in the page before the answer: both go the same way, in this order. Added on the
    // loop, where a new document clears the window's listeners, so none outlives its document.
    post_to_loop(call.state, std::move(call.invocation),
        [script = std::move(script), event, target, id](ServiceState& state, CommandInvocation& invocation) {
            if (!invocation.caller_document_shows())
                throw ServiceError(std::string(DOCUMENT_GONE));
            state.listeners.add(invocation.window().label(), event, id, target);
            invocation.window().evaluate_script(script);
            std::move(invocation).sendReply(id);
        });
}

void unlisten(ServiceCall& call)
{
    auto const event = checked_event(call.arguments);
    auto const id = call.arguments.unsigned_integer("eventId");
    call.state->listeners.remove(call.invocation.window().label(), event, id);
    auto script = unlisten_script(call.host().event_names, event, id);
    post_to_loop(call.state, std::move(call.invocation),
        [script = std::move(script)](ServiceState&, CommandInvocation& invocation) {
            invocation.window().evaluate_script(script);
            std::move(invocation).sendReply(nullptr);
        });
}

void emit(ServiceCall& call)
{
    auto const event = checked_event(call.arguments);
    auto const target = optional_label(call.arguments);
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
    return !event.empty() && std::ranges::all_of(event, [](char c) {
        return text::is_ascii_letter(c) || text::is_ascii_digit(c) || text::is_name_punctuation(c);
    });
}

std::string event_delivery_script(EventNames const& names, std::string_view event,
    std::optional<std::string> const& window_label, Json const& payload)
{
    Json const data
        = { { "event", event }, { "windowLabel", label_value(window_label) }, { "payload", payload } };
    // Parsed rather than written as an object literal, where a "__proto__" key of the payload would
    // set the object's prototype instead of being a member.
    return "(function(){var entry=window[" + literal(names.event_entry)
        + "];if(typeof entry===\"function\"){entry(" + "JSON.parse(" + literal(literal(data)) + "));}})();";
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
    return { { "scaleFactor", scale_factor }, { "size", resized_payload(inner_size) } };
}

Json theme_payload(platform::WindowTheme theme)
{
    return theme == platform::WindowTheme::Dark ? "dark" : "light";
}

std::string listen_script(EventNames const& names, std::string_view event, std::uint64_t listener_id,
    std::optional<std::string> const& window_label, std::uint64_t handler)
{
    // A store without a prototype: an event named "__proto__" or "constructor" is a list like any
    // other there.
    auto const store = literal(names.listener_store);
    auto handler_name = std::to_string(handler);
    handler_name.insert(handler_name.begin(), '_');
    // A page without the handler is not the document that asked: it gets no record, which would throw
    // on the next event and keep it from the page's other listeners.
    return "(function(){var handler=window[" + literal(handler_name)
        + "];if(typeof handler!==\"function\"){return;}var store=window[" + store
        + "];if(!store){store=Object.create(null);Object.defineProperty(window," + store
        + ",{value:store});}var name=" + literal(event)
        + ";var list=store[name]||(store[name]=[]);list.push({id:" + std::to_string(listener_id)
        + ",windowLabel:" + literal(label_value(window_label)) + ",handler:handler});})();";
}

std::string unlisten_script(EventNames const& names, std::string_view event, std::uint64_t listener_id)
{
    return "(function(){var store=window[" + literal(names.listener_store) + "];var list=store&&store["
        + literal(event) + "];if(!list){return;}for(var i=list.length-1;i>=0;i--){if(list[i].id==="
        + std::to_string(listener_id) + "){list.splice(i,1);}}})();";
}

void run_event_service(ServiceCall& call)
{
    auto const& command = call.command;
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
