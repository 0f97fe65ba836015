#pragma once

#include "shell/fatal.h"

#include <stdexcept>
#include <string>

namespace kestrova::testing {

// What the test definitions of the fatal functions throw, so a test can see the fatal path taken.
struct FatalAbort : std::runtime_error {
    FatalAbort(SourceLocation where, std::string_view message)
        : std::runtime_error(std::string(message))
        , location(where)
    { }
    SourceLocation location;
};

} // namespace kestrova::testing
