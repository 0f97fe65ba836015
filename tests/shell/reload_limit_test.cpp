/*
 * ReloadLimit::record_end is told when each end happens and returns whether a reload may follow.
 * An end is refused once it would be the third or later within a minute. For example, with ends at
 * 0, 30 and 59 seconds the third returns false, but with ends at 0, 30 and 60 the first has aged
 * out and all three return true.
 */
#include "shell/reload_limit.h"

#include <gtest/gtest.h>
#include <vector>

namespace kestrova {
namespace {

using std::chrono::seconds;

TEST(ReloadLimit, TheThirdEndWithinAMinuteIsTheLast)
{
    struct Case {
        char const* name;
        std::vector<int> ends_at_seconds;
        std::vector<bool> reloads;
    };
    for (auto const& [name, ends, reloads] : {
             Case { "one a second", { 0, 1, 2, 3 }, { true, true, false, false } },
             Case { "the first has aged out", { 0, 30, 60 }, { true, true, true } },
             Case { "just inside the minute", { 0, 30, 59 }, { true, true, false } },
             Case { "sparse", { 0, 61, 122, 183 }, { true, true, true, true } },
             Case { "a burst after a quiet spell", { 0, 100, 101, 102 }, { true, true, true, false } },
         }) {
        ReloadLimit limit;
        // A default time_point is the clock's epoch. Only the gaps between ends matter.
        auto const start = ReloadLimit::Clock::time_point {};
        std::vector<bool> seen;
        for (int at : ends)
            seen.push_back(limit.record_end(start + seconds(at)));
        EXPECT_EQ(seen, reloads) << name;
    }
}

} // namespace
} // namespace kestrova
