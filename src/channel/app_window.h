#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// A window as the channel, the commands and the built-in services see it. Callable from any thread:
// work requested off the event-loop thread is posted to the loop.
class AppWindow {
public:
    virtual ~AppWindow() = default;

    virtual std::string const& label() const = 0;

    // The address of the document the window shows now. Event-loop thread only.
    virtual std::string current_url() const = 0;

    // Whether that document lies on the application origin, judged once when it was committed: the one
    // answer to whether the shell's commands, scripts and files are the window's. Event-loop thread
    // only.
    virtual bool shows_app_document() const = 0;

    // Which document the window shows now: the count of its top-level document's committed loads.
    // Event-loop thread only.
    virtual std::uint64_t current_document() const = 0;

    // A document's main script stamps every message with an id of its own and declares it first. The
    // first id declared since the last commit becomes the shown document's. Should another be
    // declared, one of the two came late from a document that has gone: until the next commit no
    // document is known, and what was registered meanwhile is dropped. Event-loop thread only.
    virtual void declare_document(std::string_view id) = 0;
    // The document a message stamped `id` came from: the shown one when `id` is the id it declared,
    // otherwise none (0), whatever arrives from a document that has gone. Event-loop thread only.
    virtual std::uint64_t document_with_id(std::optional<std::string> const& id) const = 0;

    // Each reports false only when it had to be posted and the event loop no longer runs.
    virtual bool hide() = 0;
    virtual bool show() = 0;
    virtual bool focus() = 0;
    // The window layer's own minimise and unminimise, the only ways its minimised flag changes.
    virtual bool minimize() = 0;
    virtual bool unminimize() = 0;

    // The one way a script of the shell reaches a page. Runs `script` in the top document while that
    // document is on the application origin and, with `document`, only while it is that document;
    // otherwise the script is dropped. At once on the event-loop thread, posted from any other; a
    // failure to evaluate is ignored.
    virtual void run_in_app_page(std::string script, std::optional<std::uint64_t> document) = 0;

    // Runs `work` at once on the event-loop thread, posted from any other; dropped once the loop has
    // ended.
    virtual void run_on_loop(std::function<void()> work) = 0;
};

} // namespace kestrova
