/*
 * Keeps the ends within one PERIOD; ends at 0 s, 10 s and 20 s refuse a reload.
 */
#include "shell/reload_limit.h"

namespace kestrova {

bool ReloadLimit::record_end(Clock::time_point now)
{
    while (!m_ends.empty() && now - m_ends.front() >= PERIOD)
        m_ends.pop_front();
    m_ends.push_back(now);
    return m_ends.size() < MAX_ENDS;
}

} // namespace kestrova
