#pragma once

// The fatal report: what the program writes to standard error before it ends on an unrecoverable
// failure.

#include <source_location>
#include <string>
#include <string_view>

namespace kestrova {

struct SourceLocation {
    std::string_view file;
    int line;
    int column;

    // The caller's place; the build makes the file name relative to the source tree. Clang 14 cannot
    // build std::source_location with this C++ library, so it takes its own builtins.
#if __has_builtin(__builtin_source_location)
    static constexpr SourceLocation here(std::source_location where = std::source_location::current())
    {
        return { where.file_name(), static_cast<int>(where.line()), static_cast<int>(where.column()) };
    }
#else
    static constexpr SourceLocation here(
        char const* file = __builtin_FILE(), int line = __builtin_LINE(), int column = __builtin_COLUMN())
    {
        return { file, line, column };
    }
#endif
};

inline constexpr int FATAL_EXIT_CODE = 101;

// What follows the message: the hint after the first report of a run, the backtrace when
// KESTROVA_BACKTRACE asks for it, or nothing.
enum class ReportTail { BacktraceHint, Backtrace, Nothing };

// The report's text: an empty line, the line naming the thread and the location, the message, the tail.
std::string fatal_report(std::string_view thread_name, long thread_id, SourceLocation,
    std::string_view message, ReportTail, std::string_view backtrace = {});

// Writes the report for the calling thread and ends the process with FATAL_EXIT_CODE.
[[noreturn]] void fatal_stop(SourceLocation, std::string_view message);

// For a failure that cannot pass the web-view callback it happened in: the report, a second report
// saying so, the abort line, then abort().
[[noreturn]] void fatal_abort_in_callback(SourceLocation, std::string_view message);

} // namespace kestrova
