#pragma once

#include "base/fatal.h"

#include <stdexcept>
#include <string>

namespace kestrova::testing {

// What the tests' stop function throws, so a test can see the fatal path taken.
struct FatalAbort : std::runtime_error {
    FatalAbort(SourceLocation where, std::string_view message)
        : std::runtime_error(std::string(message))
        , location(where)
    { }
    SourceLocation location;
};

[[noreturn]] inline void throwing_stop(SourceLocation location, std::string_view message)
{
    throw FatalAbort(location, message);
}

} // namespace kestrova::testing
