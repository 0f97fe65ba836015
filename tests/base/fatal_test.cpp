/*
 * Tests the text of the fatal-error report and the two ways of ending the process with it.
 * fatal_report builds the report from a thread name and id, a source location, a message and a
 * tail: a backtrace hint, a given backtrace, or nothing. fatal_stop reports and exits with status
 * 101. fatal_abort_in_callback reports more, including a backtrace, and ends by SIGABRT.
 * SourceLocation::here records the caller's file relative to the source tree, with line and
 * column.
 */
#include "base/fatal.h"

#include <csignal>
#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(FatalReport, LinesOfTheReportWithTheHint)
{
    // The location gives file, line and column, printed as file:line:column after the thread's
    // name and id.
    auto text = fatal_report("main", 4242, { "src/main", 14, 10 },
        "error while running the Kestrova application: input/output error: Not a directory (os error 20)",
        ReportTail::BacktraceHint);
    EXPECT_EQ(text,
        "\n"
        "thread 'main' (4242) stopped at src/main:14:10:\n"
        "error while running the Kestrova application: input/output error: Not a directory (os error 20)\n"
        "note: run with `KESTROVA_BACKTRACE=1` environment variable to display a backtrace\n");
}

TEST(FatalReport, TheBacktraceTakesThePlaceOfTheHint)
{
    auto text = fatal_report(
        "main", 1, { "src/main", 14, 10 }, "failed", ReportTail::Backtrace, "stack backtrace:\n");
    EXPECT_EQ(text, "\nthread 'main' (1) stopped at src/main:14:10:\nfailed\nstack backtrace:\n");
    EXPECT_EQ(fatal_report("worker", 2, { "src/commands", 11, 19 }, "m", ReportTail::Nothing),
        "\nthread 'worker' (2) stopped at src/commands:11:19:\nm\n");
}

TEST(FatalStop, EndsTheProcessWith101AndTheReport)
{
    // The thread name and id differ from run to run, so the pattern accepts any; here the report
    // ends with the backtrace hint.
    EXPECT_EXIT(fatal_stop({ "src/main", 14, 10 }, "it broke"), ::testing::ExitedWithCode(101),
        "\nthread '.*' \\([0-9]+\\) stopped at src/main:14:10:\nit broke\nnote: run with "
        "`KESTROVA_BACKTRACE=1`");
}

TEST(FatalAbort, ReportsTwiceThenAborts)
{
    // The pattern requires, in this order and with anything in between, the report, a line saying
    // a failure cannot pass through a web-view callback, a backtrace, and a final abort line.
    EXPECT_EXIT(fatal_abort_in_callback({ "src/commands", 11, 19 }, "the window could not be hidden"),
        ::testing::KilledBySignal(SIGABRT),
        "stopped at src/commands:11:19:\nthe window could not be hidden\n(.|\n)*a failure cannot pass "
        "through a "
        "web-view callback, aborting\nstack backtrace:(.|\n)*process aborted: fatal application exit\n$");
}

} // namespace
} // namespace kestrova

namespace kestrova {
namespace {

TEST(SourceLocation, NamesTheCallerRelativeToTheTree)
{
    // here() is called on the next line, so the recorded line must be the caller's and not a line
    // inside SourceLocation.
    auto const line = __LINE__ + 1;
    auto const where = SourceLocation::here();
    EXPECT_EQ(where.file, "tests/base/fatal_test.cpp");
    EXPECT_EQ(where.line, line);
    EXPECT_GT(where.column, 0);
}

} // namespace
} // namespace kestrova
