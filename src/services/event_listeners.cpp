/*
 * Mirrors, under one mutex, which listener ids each window's page holds for each event and which
 * window each one wants to hear. Keys sort by window label, then event, then id, so all records of
 * one window, and of one window and event, sit next to each other. add and remove follow the
 * page's listen and unlisten, clear drops a window's whole run, and the two queries only read.
 */
#include "services/event_listeners.h"

namespace kestrova::services {

void EventListeners::add(std::string const& window_label, std::string const& event, std::uint64_t id,
    std::optional<std::string> target_label)
{
    std::scoped_lock lock(m_mutex);
    // An id added again keeps one record and takes the newer target.
    m_listeners.insert_or_assign(Key { window_label, event, id }, std::move(target_label));
}

void EventListeners::remove(std::string const& window_label, std::string const& event, std::uint64_t id)
{
    std::scoped_lock lock(m_mutex);
    m_listeners.erase(Key { window_label, event, id });
}

void EventListeners::clear(std::string const& window_label)
{
    std::scoped_lock lock(m_mutex);
    // The empty string and 0 are the least values of their parts, so this key sorts before every
    // key of the window and lower_bound lands on its first record.
    auto first = m_listeners.lower_bound(Key { window_label, std::string(), 0 });
    auto last = first;
    while (last != m_listeners.end() && std::get<0>(last->first) == window_label)
        ++last;
    m_listeners.erase(first, last);
}

bool EventListeners::has_listener(std::string const& window_label, std::string_view event) const
{
    std::scoped_lock lock(m_mutex);
    for (auto it = m_listeners.lower_bound(Key { window_label, std::string(event), 0 });
         it != m_listeners.end() && std::get<0>(it->first) == window_label && std::get<1>(it->first) == event;
         ++it) {
        // A listener with no target hears every window's events; one that targets another window
        // does not count here.
        if (!it->second || *it->second == window_label)
            return true;
    }
    return false;
}

bool EventListeners::anyone_listens(std::string_view event) const
{
    std::scoped_lock lock(m_mutex);
    for (auto const& [key, target] : m_listeners) {
        if (std::get<1>(key) == event)
            return true;
    }
    return false;
}

} // namespace kestrova::services
