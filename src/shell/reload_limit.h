#pragma once

#include <chrono>
#include <deque>

namespace kestrova {

// How often a window loads its page again after its web process ended. A page that ends its process
// at every load (a size the engine cannot draw, memory it runs out of) would otherwise keep the
// program reloading it for good.
class ReloadLimit {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int MAX_ENDS = 3;
    static constexpr std::chrono::seconds PERIOD { 60 };

    // Records one end at `now`: whether the page may be loaded again, which it may not once this is
    // the MAX_ENDS-th end within PERIOD.
    bool record_end(Clock::time_point now);

private:
    std::deque<Clock::time_point> m_ends;
};

} // namespace kestrova
