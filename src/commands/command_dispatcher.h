#pragma once

// The program's handler for page commands: every call the channel does not route elsewhere.

#include "base/fatal.h"
#include "channel/command_invocation.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

namespace kestrova {

// A string argument by its exact key, or the reason it cannot be taken: "command {} missing
// required key {}" or "invalid type: {}, expected a string".
struct ArgumentError {
    std::string reason;
};
std::variant<std::string, ArgumentError> string_argument(
    nlohmann::ordered_json const& arguments, std::string_view key, std::string_view command);

// What a failed window operation ends in. The program's is fatal_abort_in_callback: the failure
// happens inside the web view's message callback, which nothing may escape.
using WindowFailureStop = void (*)(SourceLocation, std::string_view message);

class CommandDispatcher {
public:
    // `standard_output` gets the line of set_tray_icon (std::cout in the program).
    explicit CommandDispatcher(
        std::ostream& standard_output, WindowFailureStop stop = fatal_abort_in_callback)
        : m_standard_output(standard_output)
        , m_stop(stop)
    { }

    // Answers the call exactly once before it returns; a failed window operation goes to the stop
    // function instead, which must not return.
    void operator()(CommandInvocation invocation) const;

private:
    std::ostream& m_standard_output;
    WindowFailureStop m_stop;
};

} // namespace kestrova
