#pragma once

namespace kestrova {

// Reports a stack overflow of the calling thread before the process ends. Call once per thread.
void install_stack_overflow_guard();

} // namespace kestrova
