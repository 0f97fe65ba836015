#pragma once

// What every module of the built-in services works with: the call as it reached the module, readers
// for its arguments, and the hop to the event-loop thread.

#include "channel/command_invocation.h"
#include "services/event_listeners.h"
#include "services/global_shortcuts.h"
#include "services/service_host.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::services {

using Json = nlohmann::ordered_json;

// A call refused with this text. Thrown by a module while it still holds the invocation; the
// dispatch turns it into the rejection.
// Carries the text whole: a path with a NUL in it is named as given.
struct ServiceError : std::runtime_error {
    explicit ServiceError(std::string message)
        : std::runtime_error(message)
        , text(std::move(message))
    { }
    std::string text;
};

// What the services keep for the run, shared by every copy of BuiltInServices and every task.
struct ServiceState : std::enable_shared_from_this<ServiceState> {
    explicit ServiceState(ServiceHost host_)
        : host(std::move(host_))
    { }

    ServiceHost host;
    EventListeners listeners;
    // Event-loop thread only.
    ShortcutRegistrations shortcuts;
    std::atomic<std::uint64_t> next_listener_id { 1 };
    std::atomic<std::uint64_t> next_http_client_id { 1 };
};

// The members of one JSON object as arguments of `command`. A missing key, or a null where a value
// is optional, reads as absent; `prefix` names the enclosing argument in error texts ("options.").
class Arguments {
public:
    Arguments(Json const& object, std::string command, std::string prefix = {});

    Json const* find(std::string_view key) const;
    Json const& required(std::string_view key) const;

    std::string string(std::string_view key) const;
    std::optional<std::string> optional_string(std::string_view key) const;
    // A string that goes to the system as a C string, which would end at a U+0000: one that holds
    // it is refused.
    std::string c_string(std::string_view key) const;
    std::optional<std::string> optional_c_string(std::string_view key) const;
    bool optional_boolean(std::string_view key, bool fallback) const;
    // A required 32-bit signed integer; every refusal names "i32", whatever was wrong.
    std::int32_t int32(std::string_view key) const;
    std::uint64_t unsigned_integer(std::string_view key) const;
    // Any JSON number, NaN and the infinities included: range checks belong to the caller.
    double number(std::string_view key) const;
    // A list whose every element is a string; an element of another kind is named by its index.
    std::vector<std::string> string_list(std::string_view key) const;
    Arguments object(std::string_view key) const;
    std::optional<Arguments> optional_object(std::string_view key) const;

    // "invalid args `{key}` for command `{command}`: {reason}".
    [[noreturn]] void fail(std::string_view key, std::string const& reason) const;
    [[noreturn]] void fail_type(std::string_view key, Json const& value, std::string_view expected) const;

    std::string const& command() const { return m_command; }
    Json const& json() const { return *m_object; }

private:
    Json const* m_object;
    std::string m_command;
    std::string m_prefix;
};

// One call of a built-in service as its module gets it, on a worker thread. The module answers
// the invocation, hands it on, or throws ServiceError while it still holds it. The arguments live in
// the invocation: read them all before handing it on.
struct ServiceCall {
    std::shared_ptr<ServiceState> const& state;
    std::string const& module;
    // The service's own command: the "cmd" of the argument "message".
    std::string const& command;
    Arguments const& arguments;
    CommandInvocation& invocation;

    ServiceHost& host() const { return state->host; }
};

using ServiceWork = std::function<void(ServiceState&, CommandInvocation&)>;

// Posts `work` to the event-loop thread with the invocation, which moves there; it runs on a later
// turn of the loop even when called there. A failure inside
// `work` rejects the call if it is still pending, and never leaves the task. The task keeps the
// state alive.
void post_to_loop(std::shared_ptr<ServiceState> const& state, CommandInvocation invocation, ServiceWork work);

// The same on a worker thread: for every call at first, and for blocking work after a native answer.
void on_worker(std::shared_ptr<ServiceState> const& state, CommandInvocation invocation, ServiceWork work);

// Answers the invocation with `error`'s text if it is still pending. For the catch sites of tasks.
void reject_pending(CommandInvocation& invocation, std::exception_ptr error);

// The rejection of a registration (a listener, a shortcut) whose document has gone before it could
// be made: it is dropped, not added.
inline constexpr std::string_view DOCUMENT_GONE = "the document that asked has gone";

// The rejection for a command a known module does not have.
std::string unknown_command_rejection(std::string_view module, std::string_view command);

} // namespace kestrova::services
