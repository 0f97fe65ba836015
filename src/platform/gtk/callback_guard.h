#pragma once

#include "base/fatal.h"

#include <exception>
#include <source_location>
#include <string>

namespace kestrova::platform {

// Where a callback runs decides how a failure in it ends the process: one in the program's own
// callbacks (windows, dialogs, posted tasks, workers) stops the program with 101; one inside a web-view
// callback cannot pass it and aborts.
enum class CallbackKind { Program, WebView };

inline SourceLocation location_of(std::source_location const& where)
{
    return { where.file_name(), static_cast<int>(where.line()), static_cast<int>(where.column()) };
}

// Nothing may escape a GTK or WebKit callback: a failure there ends the process with its report,
// located at the trampoline that called this.
template<typename Function>
void guarded(
    CallbackKind kind, Function&& function, std::source_location location = std::source_location::current())
{
    std::string failure;
    try {
        function();
        return;
    } catch (std::exception const& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown failure";
    }
    if (kind == CallbackKind::Program)
        fatal_stop(location_of(location), failure);
    fatal_abort_in_callback(location_of(location), failure);
}

} // namespace kestrova::platform
