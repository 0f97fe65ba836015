// Test-only definitions of the shell's fatal functions: they throw instead of ending the process.

#include "fatal_for_tests.h"

namespace kestrova {

void fatal_stop(SourceLocation location, std::string_view message)
{
    throw testing::FatalAbort(location, message);
}

void fatal_abort_in_callback(SourceLocation location, std::string_view message)
{
    throw testing::FatalAbort(location, message);
}

} // namespace kestrova
