/*
 * Implements the argument readers and the move of a call to another thread. Arguments keeps a
 * pointer to one JSON object. Each typed reader goes through find and required and refuses a wrong
 * kind through fail or fail_type; both throw ServiceError, naming the key with m_prefix in front.
 * Readers made by object extend that prefix, so errors name nested keys such as "data.cmd.type".
 * post_to_loop and on_worker wrap the work in task_for, which shares the move-only invocation and
 * turns any exception that escapes the work into a rejection through reject_pending.
 */
#include "services/service_call.h"

#include "text/json_value_kind.h"

#include <limits>
#include <memory>

namespace kestrova::services {

// Only the address of object is kept, so the Json must outlive this reader and every nested reader
// made from it.
Arguments::Arguments(Json const& object, std::string command, std::string prefix)
    : m_object(&object)
    , m_command(std::move(command))
    , m_prefix(std::move(prefix))
{ }

// For example, key "type" with prefix "data.cmd." and command "manage" gives "invalid args
// `data.cmd.type` for command `manage`: " followed by the reason.
void Arguments::fail(std::string_view key, std::string const& reason) const
{
    throw ServiceError(
        "invalid args `" + m_prefix + std::string(key) + "` for command `" + m_command + "`: " + reason);
}

void Arguments::fail_type(std::string_view key, Json const& value, std::string_view expected) const
{
    fail(key, "invalid type: " + describe_value_kind(value) + ", expected " + std::string(expected));
}

// A value that is not an object makes every key absent. An explicit null counts as missing, so
// {"k": null} gives an optional reader its fallback.
Json const* Arguments::find(std::string_view key) const
{
    if (!m_object->is_object())
        return nullptr;
    auto found = m_object->find(key);
    if (found == m_object->end() || found->is_null())
        return nullptr;
    return &*found;
}

Json const& Arguments::required(std::string_view key) const
{
    if (auto const* value = find(key))
        return *value;
    // fail is [[noreturn]], so control never falls off the end of this function.
    fail(key, "command " + m_command + " missing required key " + m_prefix + std::string(key));
}

std::string Arguments::string(std::string_view key) const
{
    auto const& value = required(key);
    if (!value.is_string())
        fail_type(key, value, "a string");
    return value.get<std::string>();
}

std::optional<std::string> Arguments::optional_string(std::string_view key) const
{
    auto const* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail_type(key, *value, "a string");
    return value->get<std::string>();
}

std::string Arguments::c_string(std::string_view key) const
{
    auto text = string(key);
    if (text.find('\0') != std::string::npos)
        fail(key, "the text holds U+0000, where the system would cut it");
    return text;
}

// A missing or null key is absent. A present key gets every check of c_string, the type check
// included.
std::optional<std::string> Arguments::optional_c_string(std::string_view key) const
{
    if (!find(key))
        return std::nullopt;
    return c_string(key);
}

// Only a missing or null key takes the fallback; a value that is present but not a boolean is
// refused.
bool Arguments::optional_boolean(std::string_view key, bool fallback) const
{
    auto const* value = find(key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        fail_type(key, *value, "a boolean");
    return value->get<bool>();
}

// A float such as 1.0 is refused as the wrong type, because is_number_integer is false for it.
std::int32_t Arguments::int32(std::string_view key) const
{
    auto const& value = required(key);
    if (!value.is_number_integer())
        fail_type(key, value, "i32");
    auto const out_of_range = [&](std::string const& digits) {
        fail(key, "invalid value: integer `" + digits + "`, expected i32");
    };
    // An unsigned value is compared as uint64, with no conversion to a signed type. For example,
    // 3000000000 is refused as above 2147483647, while -5 takes the signed branch below and
    // passes.
    if (value.is_number_unsigned()) {
        auto const number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            out_of_range(std::to_string(number));
        return static_cast<std::int32_t>(number);
    }
    auto const number = value.get<std::int64_t>();
    if (number < std::numeric_limits<std::int32_t>::min()
        || number > std::numeric_limits<std::int32_t>::max())
        out_of_range(std::to_string(number));
    return static_cast<std::int32_t>(number);
}

std::uint64_t Arguments::unsigned_integer(std::string_view key) const
{
    auto const& value = required(key);
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // A non-negative signed integer is accepted too. Negatives and floats fall through to
    // fail_type, which does not return.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    fail_type(key, value, "a u64");
}

double Arguments::number(std::string_view key) const
{
    auto const& value = required(key);
    // Integers count as numbers here and are converted by get<double>.
    if (!value.is_number())
        fail_type(key, value, "a number");
    return value.get<double>();
}

std::vector<std::string> Arguments::string_list(std::string_view key) const
{
    auto const& value = required(key);
    if (!value.is_array())
        fail_type(key, value, "a sequence");
    std::vector<std::string> list;
    // A wrong element is named by its index: for ["a", 3] under "paths", the error names
    // "paths[1]".
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_string())
            fail_type(std::string(key) + "[" + std::to_string(i) + "]", value[i], "a string");
        list.push_back(value[i].get<std::string>());
    }
    return list;
}

Arguments Arguments::object(std::string_view key) const
{
    auto const& value = required(key);
    if (!value.is_object())
        fail_type(key, value, "a map");
    // The nested reader keeps the command and extends the prefix: object("data") under prefix ""
    // names its keys as "data.x".
    return Arguments(value, m_command, m_prefix + std::string(key) + ".");
}

std::optional<Arguments> Arguments::optional_object(std::string_view key) const
{
    if (!find(key))
        return std::nullopt;
    return object(key);
}

// An invocation that is already answered or handed on is left alone.
void reject_pending(CommandInvocation& invocation, std::exception_ptr error)
{
    if (!invocation.is_pending())
        return;
    try {
        // The catch order matters. ServiceError's own text comes first, since it is kept whole
        // even with a NUL in it. Then the what() of any std::exception, and last a generic text
        // that names the command.
        std::rethrow_exception(error);
    } catch (ServiceError const& failure) {
        std::move(invocation).sendRejection(failure.text);
    } catch (std::exception const& failure) {
        std::move(invocation).sendRejection(failure.what());
    } catch (...) {
        std::move(invocation).sendRejection("the `" + invocation.command() + "` call failed");
    }
}

namespace {

// std::function needs a copyable task; the invocation is move-only, so the task shares it. Dropped
// unrun (a loop that has ended), the invocation rejects itself.
std::function<void()> task_for(
    std::shared_ptr<ServiceState> const& state, CommandInvocation invocation, ServiceWork work)
{
    auto held = std::make_shared<CommandInvocation>(std::move(invocation));
    // The lambda copies the shared state pointer, so ServiceState lives at least until the task is
    // destroyed.
    return [state, held, work = std::move(work)] {
        try {
            work(*state, *held);
        } catch (...) {
            try {
                reject_pending(*held, std::current_exception());
            } catch (...) {
                // Out of memory while rejecting: the invocation's own destructor tries once more.
            }
        }
    };
}

} // namespace

// Differs from on_worker only in the queue: the same task goes to the platform's loop.
void post_to_loop(std::shared_ptr<ServiceState> const& state, CommandInvocation invocation, ServiceWork work)
{
    state->host.platform.post(task_for(state, std::move(invocation), std::move(work)));
}

void on_worker(std::shared_ptr<ServiceState> const& state, CommandInvocation invocation, ServiceWork work)
{
    state->host.platform.run_on_worker(task_for(state, std::move(invocation), std::move(work)));
}

// For example, module "path" and command "foo" give "unknown command `foo` of the `path` module".
std::string unknown_command_rejection(std::string_view module, std::string_view command)
{
    return "unknown command `" + std::string(command) + "` of the `" + std::string(module) + "` module";
}

} // namespace kestrova::services
