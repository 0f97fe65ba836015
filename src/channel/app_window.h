#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kestrova {

// A window as the channel, the commands and the built-in services see it. Callable from any thread:
// work requested off the event-loop thread is posted to the loop.
class AppWindow {
public:
    virtual ~AppWindow() = default;

    virtual std::string const& label() const = 0;

    // The address of the document the window shows now. Event-loop thread only.
    virtual std::string current_url() const = 0;

    // Which document the window shows now: the count of its top-level document's committed loads.
    // Event-loop thread only.
    virtual std::uint64_t current_document() const = 0;

    // Each reports false only when it had to be posted and the event loop no longer runs.
    virtual bool hide() = 0;
    virtual bool show() = 0;
    virtual bool focus() = 0;
    // The window layer's own minimise and unminimise, the only ways its minimised flag changes.
    virtual bool minimize() = 0;
    virtual bool unminimize() = 0;

    // Runs at once on the event-loop thread, posted from any other; a failure to evaluate is ignored.
    virtual void evaluate_script(std::string script) = 0;

    // Runs `work` at once on the event-loop thread, posted from any other; dropped once the loop has
    // ended.
    virtual void run_on_loop(std::function<void()> work) = 0;
};

} // namespace kestrova
