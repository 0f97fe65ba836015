#pragma once

#include <functional>

namespace kestrova::platform {

// Runs `task` on a later turn of the default main loop, guarded as the program's own callback.
// Callable from any thread.
void run_when_idle(std::function<void()> task);
// The same once `milliseconds` have passed.
void run_after(unsigned milliseconds, std::function<void()> task);

} // namespace kestrova::platform
