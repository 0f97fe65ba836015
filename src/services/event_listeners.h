#pragma once

// Which events the page of each window listens for, so that the shell can ask before it decides a
// close itself. The page keeps the listeners; this only mirrors what listen and unlisten did.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace kestrova::services {

class EventListeners {
public:
    // `target_label` is the window the listener wants events of; none for events of every window.
    void add(std::string const& window_label, std::string const& event, std::uint64_t id,
        std::optional<std::string> target_label);
    void remove(std::string const& window_label, std::string const& event, std::uint64_t id);
    // For a new document in the window: its listeners went with the old one.
    void clear(std::string const& window_label);

    // Whether an event sent to `window_label` about itself reaches a listener in its page.
    bool has_listener(std::string const& window_label, std::string_view event) const;

    // Whether any page listens for `event` at all, of any window: so that the shell can skip
    // building an event nobody hears, a resize among them.
    bool anyone_listens(std::string_view event) const;

private:
    using Key = std::tuple<std::string, std::string, std::uint64_t>;

    mutable std::mutex m_mutex;
    std::map<Key, std::optional<std::string>, std::less<>> m_listeners;
};

} // namespace kestrova::services
