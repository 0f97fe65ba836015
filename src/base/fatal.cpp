/*
 * Builds the fatal report and writes it to standard error. write_report picks the tail: a
 * backtrace when forced or when KESTROVA_BACKTRACE asks for one, otherwise the hint on the first
 * such report of the process, otherwise nothing. Standard output is flushed first, so earlier
 * output comes before the report. fatal_stop then exits with FATAL_EXIT_CODE, and
 * fatal_abort_in_callback adds a second, backtraced report and aborts.
 */
#include "base/fatal.h"

#include "base/process.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>

namespace kestrova {

namespace {

constexpr char BACKTRACE_SETTING[] = "KESTROVA_BACKTRACE";

std::atomic<bool> g_reported_once { false };

std::string backtrace_text()
{
    void* frames[64];
    // At most 64 frames; if backtrace_symbols yields null, each frame prints as "?".
    int count = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, count);
    std::string text = "stack backtrace:\n";
    for (int i = 0; i < count; ++i) {
        text += "  " + std::to_string(i) + ": ";
        text += symbols ? symbols[i] : "?";
        text += '\n';
    }
    std::free(symbols);
    return text;
}

bool backtrace_requested()
{
    char const* setting = std::getenv(BACKTRACE_SETTING);
    // "1" or "full" ask for a backtrace; unset, empty or "0" do not.
    return setting && *setting && std::string_view(setting) != "0";
}

void write_report(SourceLocation location, std::string_view message, bool force_backtrace = false)
{
    ReportTail tail = ReportTail::Nothing;
    if (force_backtrace || backtrace_requested())
        tail = ReportTail::Backtrace;
    else if (!g_reported_once.exchange(true))
        tail = ReportTail::BacktraceHint;
    auto text = fatal_report(process::current_thread_name(), process::current_thread_id(), location, message,
        tail, tail == ReportTail::Backtrace ? backtrace_text() : std::string());
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

std::string fatal_report(std::string_view thread_name, long thread_id, SourceLocation location,
    std::string_view message, ReportTail tail, std::string_view backtrace)
{
    std::string text = "\nthread '";
    text += thread_name;
    // Example first line after the empty one: thread 'main' (4242) stopped at src/app.cpp:10:5:
    text += "' (" + std::to_string(thread_id) + ") stopped at ";
    text += location.file;
    text += ':' + std::to_string(location.line) + ':' + std::to_string(location.column) + ":\n";
    text += message;
    text += '\n';
    if (tail == ReportTail::Backtrace)
        text += backtrace;
    else if (tail == ReportTail::BacktraceHint)
        text += "note: run with `KESTROVA_BACKTRACE=1` environment variable to display a backtrace\n";
    return text;
}

void fatal_stop(SourceLocation location, std::string_view message)
{
    write_report(location, message);
    process::exit_now(FATAL_EXIT_CODE);
}

void fatal_abort_in_callback(SourceLocation location, std::string_view message)
{
    write_report(location, message);
    // A second failure is in progress now, so this report always carries its backtrace.
    write_report(SourceLocation::here(), "a failure cannot pass through a web-view callback, aborting", true);
    std::fputs("process aborted: fatal application exit\n", stderr);
    std::fflush(stderr);
    std::abort();
}

} // namespace kestrova
